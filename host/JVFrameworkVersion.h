#pragma once
// Version texts and the framework version a plug-in is linked against.
//
//   int major = 0, minor = 0;
//   JVVersionFromString(" 9.4.3", &major, &minor);   // 9, 4
//   if (JVLinkedToFrameworkVersionOrLater(JVMBFrameworkVersion_200)) ...
//
// Thread safety: every function may be called from any thread.

#include <string_view>

#include "host/Export.h"

inline constexpr int JVMBFrameworkVersion_200 = 200;

// Reads "major.minor": leading blanks are skipped, then an optional sign and digits give the
// major number, then "." and digits the minor number; the scan stops at anything else, and
// a part not read is 0 ("9.4.3" gives 9 and 4, "abc" 0 and 0). Numbers beyond the int range
// saturate. Either out-parameter may be null.
QHOST_API void JVVersionFromString(std::string_view text, int* major, int* minor);

// YES when the linked framework version is at least `version`. The linked version is
// JVMBFrameworkVersion_200 unless JVSetLinkedFrameworkVersion names another.
QHOST_API bool JVLinkedToFrameworkVersionOrLater(int version);
QHOST_API void JVSetLinkedFrameworkVersion(int version);

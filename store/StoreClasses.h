#pragma once
// The store's class registration. registerStoreClasses() enters every store class in the
// class registry (so that it is found by name) and registers the store's keyed-archive
// coders: row-id lists, locked row-id lists, row-id blocks and addresses. Those are
// written under the built class names ("JVMB_QUILLA_VxRidList"), as the system's own
// archives carry them, and read under the built and the plain names ("VxRidList").
// Registration of the layers above calls this first.
//
//   JVMB_QUILLA::registerStoreClasses();
//   auto r = platform::KeyedUnarchiver::unarchiveTopLevelObject(blob);
//
// Thread safety: may be called from any thread, any number of times.

#include <string>

#include "platform/Class.h"
#include "platform/KeyedArchiver.h"
#include "platform/KeyedUnarchiver.h"

namespace JVMB_QUILLA {

// What the build puts before the names of the store's classes.
inline constexpr const char* kBuiltClassPrefix = "JVMB_QUILLA_";

void registerStoreClasses();

// Registers the coders of one store class archived as `name` (without the prefix): the
// encoder under the built name, with `chain` (plain names, "NSObject" added) as its
// archived class chain, and the decoder under the built and the plain name.
void registerStoreArchiveCoders(const platform::Class* cls, const std::string& name,
                                platform::KeyedArchiver::Encoder encoder, platform::KeyedUnarchiver::Decoder decoder,
                                const std::vector<std::string>& chain = {});

}  // namespace JVMB_QUILLA

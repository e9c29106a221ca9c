#pragma once
// JVMediaBrowserUtilities: the host's utilities for plug-ins. Scripts for other applications
// are recorded, never run: a host shows them (the command-line host prints them).
//
//   JVMediaBrowserUtilities::executeOrvaneScript(script);
//   std::vector<std::string> sent = JVMediaBrowserUtilities::executedScripts();
//
// Thread safety: every member may be called from any thread.

#include <string>
#include <string_view>
#include <vector>

#include "host/Export.h"

class QHOST_API JVMediaBrowserUtilities {
 public:
  JVMediaBrowserUtilities() = delete;

  // Records the script text. Nothing is run.
  static void executeOrvaneScript(std::string_view script);

  // The scripts recorded so far, oldest first; and forgetting them.
  static std::vector<std::string> executedScripts();
  static void clearExecutedScripts();
};

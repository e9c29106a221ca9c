/*
 * Skipping and cancelling both end in setCanceled(true), so a reader of the flag cannot tell them
 * apart.
 */
#include "sql/VxKCanceler.h"

namespace JVMB_QUILLA {

QUILLAN_DEFINE_CLASS(VxKCanceler, platform::Object, nullptr, nullptr)

void VxKCanceler::skipProgressPanel(const platform::Ref<platform::Object>&) { setCanceled(true); }

void VxKCanceler::cancelProgressPanel(const platform::Ref<platform::Object>&) { setCanceled(true); }

}  // namespace JVMB_QUILLA

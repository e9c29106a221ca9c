/*
 * Defines JVQuillaMediaManager as a class based on JVMediaManager, adding no behaviour.
 */
#include "host/JVQuillaMediaManager.h"

QUILLAN_DEFINE_CLASS(JVQuillaMediaManager, JVMediaManager, nullptr, nullptr)

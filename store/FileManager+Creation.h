#pragma once
// Directory creation for the entity code generator. (Beside the store rather than the
// platform's file manager, like the other categories the store writes.)

#include <string>

namespace JVMB_QUILLA {

// Expands a leading "~"; YES when something stands at the path already, else creates the
// directory with its missing parents and answers whether that worked.
bool ensureDirectoryExists(const std::string& path);

}  // namespace JVMB_QUILLA

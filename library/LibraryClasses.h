#pragma once
// The registration of the library layer's classes that are found by name: the store's
// first, then the library's.
//
//   QZN::registerLibraryClasses();   // once at start-up; calling it again does nothing more
//
// Thread safety: may be called from any thread, also concurrently.

namespace QZN {

// Registers the library classes (and those of the store below them).
void registerLibraryClasses();

}  // namespace QZN

#pragma once
// The registration of the query layer's classes that are found by name: the layers below
// first, then the stored query classes, and the seams the library reaches the queries by.
//
//   QZN::registerQueryClasses();   // once at start-up; calling it again does nothing more
//
// Thread safety: may be called from any thread, also concurrently.

namespace QZN {

// Registers the query classes (and those of the layers below them).
void registerQueryClasses();

}  // namespace QZN

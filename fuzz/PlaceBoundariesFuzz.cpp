// The boundary archive of a place (keyed archive bytes from the library file): it reads as a
// list of shapes or not at all, and a shape read answers for any point.
#include "fuzz/FuzzSupport.h"
#include "library/model/WZPlaceShapes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string why;
  auto shapes = QZN::WZPlaceShapes::shapesFromArchive(std::span<const uint8_t>(data, size), &why);
  if (!shapes) {
    fuzz::require(!why.empty(), "an archive refused without a reason");
    return 0;
  }
  for (const auto& shape : *shapes) {
    fuzz::require(shape != nullptr, "a null shape");
    (void)shape->containsPoint({0, 0});
    (void)shape->containsPoint({1e308, -1e308});
  }
  return 0;
}

// The image-proxy state's preview files: absolute paths, thumbnail preview names and the
// preview's size measured from its header.
#include "library/model/WZImageProxyState.h"

#include "library/database/WZDatabase.h"
#include "platform/ImageSize.h"
#include "platform/Log.h"
#include "platform/Path.h"

namespace QZN {

using platform::Path;
using platform::Ref;
using platform::Value;

namespace {

// The path as it is when absolute, else below the library's previews folder; nil for none.
Value absoluteUnderPreviews(const WZImageProxyState& state, const Value& path) {
  const std::string* text = path.textIf();
  if (!text || text->empty()) return Value();
  if (Path::isAbsolutePath(*text)) return path;
  Ref<WZDatabase> db = state.rkDatabase();
  if (!db || db->previewsDirectoryPath().empty()) return Value();
  return Value(Path::appendingPathComponent(db->previewsDirectoryPath(), *text));
}

}  // namespace

ZXSize WZImageProxyState::previewJpegSize() {
  ZXSize stored = rawPreviewJpegSize();
  if (stored.width != 0 && stored.height != 0) return stored;
  if (fullSizePreviewUpToDate()) {
    Value path = fullSizePreviewAbsolutePath();
    if (const std::string* text = path.textIf(); text && !text->empty()) {
      // The header alone is read; an unreadable or foreign file leaves the stored size.
      if (std::optional<platform::PixelSize> measured = platform::ImageSize::ofFileAtPath(*text))
        cachePreviewJpegSize(ZXMakeSize(measured->width, measured->height));
    }
  }
  return rawPreviewJpegSize();
}

Value WZImageProxyState::fullSizePreviewAbsolutePath() const {
  return absoluteUnderPreviews(*this, fullSizePreviewPath());
}

Value WZImageProxyState::thumbnailPreviewAbsolutePath() const {
  return absoluteUnderPreviews(*this, thumbnailPreviewPath());
}

Value WZImageProxyState::thumbnailPreviewPathFromFullSizePreviewPath(const Value& path) {
  const std::string* text = path.textIf();
  if (!text || text->empty()) return Value();
  std::string name =
      std::string(THUMBNAIL_PREVIEW_PREFIX) + Path::deletingPathExtension(Path::lastPathComponent(*text)) + ".jpg";
  return Value(Path::appendingPathComponent(Path::deletingLastPathComponent(*text), name));
}

Value WZImageProxyState::valueForUndefinedKey(const std::string& key) const {
  platform::consoleLog("-[WZImageProxyState valueForUndefinedKey:" + key + "]");
  return Value();
}

}  // namespace QZN

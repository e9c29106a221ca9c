#pragma once
// JVMediaBrowserImageManager: named images of a bundle, and the host's default folder image.
//
// A bundle's image "<name>" is the file Resources/<name>.<ext> for the first of the
// extensions kImageExtensions that exists (or Resources/<name> when the name carries its
// extension). Its size is read from a PNG file's header; other formats have the size 0 by 0
// until the caller sets one.
//
//   Ref<JVImage> icon = JVMediaBrowserImageManager::sharedInstance().imageNamedInBundle("sl-icon_album", bundle);
//
// Thread safety: every member may be called from any thread; nothing is cached.

#include <string_view>

#include "host/Export.h"
#include "host/JVBundle.h"
#include "host/JVImage.h"

class QHOST_API JVMediaBrowserImageManager {
 public:
  static constexpr const char* kImageExtensions[] = {"png", "tiff", "tif", "icns", "jpg", "jpeg", "gif", "pdf"};
  // The name of the default folder image.
  static constexpr const char* kDefaultFolderImageName = "JVDefaultFolder";
  // The size of the default folder image.
  static constexpr JVSize kDefaultFolderImageSize{16, 16};

  static JVMediaBrowserImageManager& sharedInstance();

  // A new image for the bundle's image of that name; nil when the bundle is nil or has no
  // such image, or the name is no plain file name.
  platform::Ref<JVImage> imageNamedInBundle(std::string_view name, const platform::Ref<JVBundle>& bundle) const;
  // A new image of the host's own folder icon; never nil.
  platform::Ref<JVImage> defaultFolderImage() const;

  // The pixel size in a PNG file's header; zero by zero for other files and unreadable ones.
  static JVSize pngSizeAtPath(const std::string& path);
};

/*
 * Reads and writes the size and the scaling flag under one mutex per image, locked per call;
 * description needs no lock because name_ is const.
 */
#include "host/JVImage.h"

JVSize JVImage::size() const {
  std::lock_guard lock(mu_);
  return size_;
}

void JVImage::setSize(JVSize size) {
  std::lock_guard lock(mu_);
  size_ = size;
}

bool JVImage::scalesWhenResized() const {
  std::lock_guard lock(mu_);
  return scales_;
}

void JVImage::setScalesWhenResized(bool scales) {
  std::lock_guard lock(mu_);
  scales_ = scales;
}

std::string JVImage::description() const { return "<JVImage " + name_ + ">"; }

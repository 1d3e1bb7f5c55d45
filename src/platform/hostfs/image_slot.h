#pragma once
// A diskette drive on the host: an image file (with the series of images
// that follow it) or a block device. A missing image reads as a blank 1.44 MB
// diskette and is created, formatted, on the first write: whole, before it
// takes its name. The medium is locked (flock) while it is used: shared while
// only read, exclusive from the first write, so that two writers never share
// an image; of two programs that mean to write it at once, the first to say
// so writes and the other is refused.

#include <memory>
#include <string>

#include "platform/fatfs/block_device.h"

namespace qv {

// True when a drive mapped onto `hostPath` is a diskette drive: a regular
// file, a block device, or a path ending in .img or .ima (any case) where
// nothing exists yet.
bool IsDisketteMapping(const std::string& hostPath);
// True when two diskette mappings lead to one image or device: one file
// (device and inode), or for an image not made yet the same path.
bool SameDisketteMapping(const std::string& one, const std::string& other);

class ImageSlot : public DisketteSlot {
 public:
  explicit ImageSlot(std::string hostPath);
  ~ImageSlot() override;
  ImageSlot(const ImageSlot&) = delete;
  ImageSlot& operator=(const ImageSlot&) = delete;

  BlockDevice& Medium() override;
  std::string MediumName() const override;
  void Release() override;
  std::string Advance() override;

  class Device;

 private:
  std::string path_;
  std::unique_ptr<Device> device_;
};

}  // namespace qv

#pragma once
// Opening a picture for the window: read (a JPEG stored upright is kept as its
// file's bytes, its preview averaged from its rows as they are decoded) and
// fitted to the preview box, on a thread of its own, so that the window goes
// on drawing, or Qt starts, meanwhile.
#include <optional>
#include <stop_token>
#include <string>

#include "app/opened_picture.h"
#include "core/background_work.h"
#include "core/picture.h"
#include "formats/readers.h"

namespace zelvane {

struct OpenedWithPreview {
  OpenedPicture picture;
  // Fitted to `box`, never filtered; none when it could not be made.
  std::optional<Picture> fitted;
  PictureSize box;
};

// The picture at `path` with its preview fitted to `box`, or why it cannot be
// opened. A stop ends it early with a Stopped failure.
[[nodiscard]] Result<OpenedWithPreview> openPicture(const std::string& path, const Readers& readers, PictureSize box,
                                                    const std::stop_token& stop = {});

// The preview of an opened picture fitted to `box` (a held file's rows are
// decoded again), or none when it cannot be made.
std::optional<Picture> fittedPreview(const OpenedPicture& picture, PictureSize box);

// openPicture on a thread of its own, started at once.
class PictureOpening {
 public:
  // `readers` must outlive the opening.
  PictureOpening(std::string path, const Readers& readers, PictureSize box);
  // Stops the opening when it is still running, and waits for it.
  ~PictureOpening();
  PictureOpening(const PictureOpening&) = delete;
  PictureOpening& operator=(const PictureOpening&) = delete;

  const std::string& path() const { return path_; }
  BackgroundWork& work() { return *work_; }
  // What openPicture gave; waits for it. Once only.
  [[nodiscard]] Result<OpenedWithPreview> take();

 private:
  std::string path_;
  std::stop_source stop_;
  std::optional<Result<OpenedWithPreview>> result_;
  std::optional<BackgroundWork> work_;  // last: it ends before what it fills
};

}  // namespace zelvane

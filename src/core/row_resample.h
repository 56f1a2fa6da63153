#pragma once
// Area averaging of a picture whose rows come a few at a time, top first, as
// a decoder hands them over: the picture itself is never held. The result is
// byte for byte what resample() makes of the whole picture, since every
// target pixel sums the same weighted source values in whole numbers.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/area_spans.h"
#include "core/picture.h"

namespace zelvane {

class RowResampler {
 public:
  // For a picture of `source` size in `format`, made `target` size (both
  // sides at least 1); TooLarge as Picture::make when the target cannot be.
  [[nodiscard]] static Result<RowResampler> make(PictureSize source, PictureSize target, PixelFormat format);

  // The next `count` source rows, `stride` bytes apart.
  void addRows(const std::uint8_t* rows, std::size_t stride, int count);
  // The resampled picture, once every source row was added; Damaged before.
  [[nodiscard]] Result<Picture> finish();

 private:
  // The sums of one target row still taking source rows: `inner` of the
  // fully covered rows, `edges` of the partly covered ones, weighted.
  struct Pending {
    std::vector<std::uint32_t> inner;
    std::vector<std::uint32_t> edges;
  };

  RowResampler(Picture target, PictureSize source);
  void addRow(const std::uint8_t* row);
  void emitFirstPending();

  Picture target_;
  PictureSize source_;
  std::vector<AreaSpan> columns_;
  std::vector<AreaSpan> rows_;
  std::size_t values_ = 0;  // bytes of a source row
  int nextSourceRow_ = 0;
  int firstPendingRow_ = 0;       // the first target row not yet made
  std::vector<Pending> pending_;  // from firstPendingRow_ on, in order
  std::vector<Pending> spare_;    // emptied sums, for the next rows
  std::vector<std::uint32_t> column_;
};

}  // namespace zelvane

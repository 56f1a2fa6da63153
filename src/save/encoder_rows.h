#pragma once
// The rows the encoder takes, made ready ahead of it: copied (or flattened
// over white) and filtered, a band of rows at a time, on a second thread when
// the machine has a core to spare, so that the encoder rarely waits for them.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "core/band_queue.h"
#include "core/picture.h"
#include "core/pixel_memory.h"
#include "core/spare_cores.h"

namespace zelvane {

// Given each R,G,B row (`width` pixels) on its way to the encoder, to change
// in place; the picture itself is never changed.
using RowFilter = std::function<void(std::uint8_t* row, int width)>;

// Makes rows `first` to `first + count - 1` as packed R,G,B rows at `out`,
// always in order from row 0; false when they cannot be made (the source
// failed), after which no more are asked for.
using BandMaker = std::function<bool(int first, int count, std::uint8_t* out)>;

// Memory for the bands, `bytes` of it, or null when it cannot be had.
using BandMemory = PixelMemory (*)(std::size_t bytes);

class EncoderRows {
 public:
  // Bands are prepared ahead on a thread of their own when one of `cores`
  // is spare (null: always in turn, on the encoder's thread). The picture,
  // the filter and the cores must outlive this object.
  EncoderRows(const Picture& picture, const RowFilter& filter, SpareCores* cores);
  // Rows of `width` R,G,B pixels made by `make`, which must outlive this
  // object; prepared ahead, `make` runs on the preparing thread. Both sides
  // are at least 1. The bands' memory comes from `memory` (null:
  // allocatePixelMemory).
  EncoderRows(int width, int height, BandMaker make, SpareCores* cores, BandMemory memory = nullptr);
  ~EncoderRows();
  EncoderRows(const EncoderRows&) = delete;
  EncoderRows& operator=(const EncoderRows&) = delete;

  // False when the memory for the bands could not be had: no row can be
  // made, and nothing was started.
  bool ready() const { return passThrough_ || slots_ != nullptr; }

  // Row y as R,G,B bytes, valid until a row of a later band is asked for, or
  // null when the maker failed. Rows are asked for in order, from 0.
  const std::uint8_t* row(int y);

 private:
  // Bands in flight; the preparing thread sleeps when all are full until
  // half of them are free again (see band_queue.h).
  static constexpr int kSlots = 16;
  static constexpr int kRefillSlots = kSlots / 2;

  void start(SpareCores* cores, BandMemory memory);
  std::uint8_t* slotOf(int band) const;
  bool prepareBand(int band);
  void prepareAhead();

  const Picture* picture_ = nullptr;  // rows straight from it when passThrough_
  int width_;
  int height_;
  BandMaker make_;
  bool passThrough_ = false;
  bool ahead_ = false;  // bands are prepared on worker_, set before it starts
  SpareCore core_;      // the core worker_ runs on
  int bandRows_ = 1;
  int bandCount_ = 0;
  std::size_t rowBytes_ = 0;
  PixelMemory slots_;
  // The encoder's side only.
  int currentBand_ = -1;
  bool failed_ = false;
  BandQueue queue_{kSlots, kRefillSlots};
  std::thread worker_;
};

}  // namespace zelvane

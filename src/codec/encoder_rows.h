#pragma once
// The rows the encoder takes, made ready ahead of it: copied (or flattened
// over white) and filtered, a band of rows at a time, on a second thread when
// the machine has a core to spare, so that the encoder rarely waits for them.
#include <atomic>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "codec/spare_cores.h"
#include "core/picture.h"

namespace zelvane {

// Given each R,G,B row (`width` pixels) on its way to the encoder, to change
// in place; the picture itself is never changed.
using RowFilter = std::function<void(std::uint8_t* row, int width)>;

// Makes rows `first` to `first + count - 1` as packed R,G,B rows at `out`,
// always in order from row 0; false when they cannot be made (the source
// failed), after which no more are asked for.
using BandMaker = std::function<bool(int first, int count, std::uint8_t* out)>;

enum class RowPreparation { Ahead, InTurn };

class EncoderRows {
 public:
  // Ahead: bands are prepared on a thread of their own when a core is spare
  // (see spare_cores.h). The picture and the filter must outlive this object.
  EncoderRows(const Picture& picture, const RowFilter& filter, RowPreparation preparation = RowPreparation::Ahead);
  // Rows of `width` R,G,B pixels made by `make`, which must outlive this
  // object; with Ahead, `make` runs on the preparing thread.
  EncoderRows(int width, int height, BandMaker make, RowPreparation preparation = RowPreparation::Ahead);
  ~EncoderRows();
  EncoderRows(const EncoderRows&) = delete;
  EncoderRows& operator=(const EncoderRows&) = delete;

  // Row y as R,G,B bytes, valid until a row of a later band is asked for, or
  // null when the maker failed. Rows are asked for in order, from 0.
  const std::uint8_t* row(int y);

 private:
  // Bands in flight. The preparing thread sleeps when every slot is full and
  // wakes only when half of them are free again: waking a sleeping thread
  // takes long enough here that waking it for every band kept the encoder
  // waiting.
  static constexpr int kSlots = 16;
  static constexpr int kRefillSlots = kSlots / 2;

  void start(RowPreparation preparation);
  bool prepareBand(int band);
  void prepareAhead();

  const Picture* picture_ = nullptr;  // rows straight from it when passThrough_
  int width_;
  int height_;
  BandMaker make_;
  bool passThrough_ = false;
  bool ahead_ = false;  // bands are prepared on worker_
  SpareCore core_;      // the core worker_ runs on
  std::atomic<bool> failed_{false};
  int bandRows_ = 1;
  int bandCount_ = 0;
  std::size_t rowBytes_ = 0;
  std::unique_ptr<std::uint8_t[]> slots_;
  int currentBand_ = -1;
  // Bands prepared so far, and bands the encoder is done with; the preparing
  // thread stays fewer than kSlots bands ahead, and when it sleeps it waits
  // for released_ to reach wanted_.
  std::atomic<int> prepared_{0};
  std::atomic<int> released_{0};
  std::atomic<int> wanted_{INT_MAX};
  std::atomic<bool> stopping_{false};
  std::thread worker_;
};

}  // namespace zelvane

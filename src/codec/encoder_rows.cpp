#include "codec/encoder_rows.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <system_error>

namespace zelvane {
namespace {

// About 128 KB a band: big enough that handing bands over costs little, and
// the 16 bands in flight take 2 MB.
constexpr std::size_t kBandBytes = std::size_t{128} * 1024;

}  // namespace

EncoderRows::EncoderRows(const Picture& picture, const RowFilter& filter, RowPreparation preparation)
    : picture_(picture), filter_(filter), passThrough_(!picture.hasAlpha() && !filter) {
  if (passThrough_ || picture.height() == 0) return;
  rowBytes_ = std::size_t{3} * static_cast<std::size_t>(picture.width());
  bandRows_ = static_cast<int>(std::clamp<std::size_t>(kBandBytes / rowBytes_, 1, picture.height()));
  bandCount_ = (picture.height() + bandRows_ - 1) / bandRows_;
  ahead_ = preparation == RowPreparation::Ahead && bandCount_ > 1 && std::thread::hardware_concurrency() > 1;
  const int slots = ahead_ ? kSlots : 1;
  // Not cleared: every byte is written before the encoder reads it.
  slots_.reset(new std::uint8_t[rowBytes_ * static_cast<std::size_t>(bandRows_) * slots]);
  if (!ahead_) return;
  try {
    worker_ = std::thread([this] { prepareAhead(); });
  } catch (const std::system_error&) {
    ahead_ = false;  // no thread to be had: the rows are prepared in turn
  }
}

EncoderRows::~EncoderRows() {
  if (!ahead_) return;
  stopping_.store(true);
  released_.store(bandCount_);
  released_.notify_one();
  worker_.join();
}

void EncoderRows::prepareBand(int band) {
  const int slot = ahead_ ? band % kSlots : 0;
  std::uint8_t* out = slots_.get() + rowBytes_ * static_cast<std::size_t>(bandRows_) * slot;
  const int first = band * bandRows_;
  const int last = std::min(first + bandRows_, picture_.height());
  for (int y = first; y < last; ++y, out += rowBytes_) {
    if (picture_.hasAlpha()) flattenRowOverWhite(picture_.row(y), out, picture_.width());
    else std::memcpy(out, picture_.row(y), rowBytes_);
    if (filter_) filter_(out, picture_.width());
  }
}

void EncoderRows::prepareAhead() {
  for (int band = 0; band < bandCount_; ++band) {
    // Every slot full: sleep until half of them are free.
    if (band - released_.load() >= kSlots) {
      const int wanted = band - kSlots + kRefillSlots;
      wanted_.store(wanted);
      for (int released = released_.load(); released < wanted; released = released_.load()) {
        released_.wait(released);
      }
      wanted_.store(INT_MAX);  // awake: the encoder need not wake it
    }
    if (stopping_.load()) return;
    prepareBand(band);
    prepared_.store(band + 1);
    prepared_.notify_one();
  }
}

const std::uint8_t* EncoderRows::row(int y) {
  if (passThrough_) return picture_.row(y);
  const int band = y / bandRows_;
  if (band != currentBand_) {
    if (ahead_) {
      released_.store(band);  // every band before this one is encoded
      if (band >= wanted_.load()) released_.notify_one();
      for (int prepared = prepared_.load(); prepared <= band; prepared = prepared_.load()) {
        prepared_.wait(prepared);
      }
    } else {
      prepareBand(band);
    }
    currentBand_ = band;
  }
  const int slot = ahead_ ? band % kSlots : 0;
  return slots_.get() + rowBytes_ * (static_cast<std::size_t>(bandRows_) * slot + (y - band * bandRows_));
}

}  // namespace zelvane

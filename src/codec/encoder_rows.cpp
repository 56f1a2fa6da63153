#include "codec/encoder_rows.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <system_error>
#include <utility>

namespace zelvane {
namespace {

// About 128 KB a band: big enough that handing bands over costs little, and
// the 16 bands in flight take 2 MB.
constexpr std::size_t kBandBytes = std::size_t{128} * 1024;

}  // namespace

EncoderRows::EncoderRows(const Picture& picture, const RowFilter& filter, RowPreparation preparation)
    : picture_(&picture), width_(picture.width()), height_(picture.height()) {
  passThrough_ = !picture.hasAlpha() && !filter;
  if (passThrough_) return;
  make_ = [&picture, &filter](int first, int count, std::uint8_t* out) {
    const std::size_t rowBytes = std::size_t{3} * static_cast<std::size_t>(picture.width());
    for (int y = first; y < first + count; ++y, out += rowBytes) {
      if (picture.hasAlpha()) flattenRowOverWhite(picture.row(y), out, picture.width());
      else std::memcpy(out, picture.row(y), rowBytes);
      if (filter) filter(out, picture.width());
    }
    return true;
  };
  start(preparation);
}

EncoderRows::EncoderRows(int width, int height, BandMaker make, RowPreparation preparation)
    : width_(width), height_(height), make_(std::move(make)) {
  start(preparation);
}

void EncoderRows::start(RowPreparation preparation) {
  if (height_ <= 0 || width_ <= 0) return;
  rowBytes_ = std::size_t{3} * static_cast<std::size_t>(width_);
  bandRows_ = static_cast<int>(std::clamp<std::size_t>(kBandBytes / rowBytes_, 1, height_));
  bandCount_ = (height_ + bandRows_ - 1) / bandRows_;
  if (preparation == RowPreparation::Ahead && bandCount_ > 1) core_ = SpareCore::take();
  ahead_ = core_.held();
  const int slots = ahead_ ? kSlots : 1;
  // Not cleared: every byte is written before the encoder reads it.
  slots_.reset(new std::uint8_t[rowBytes_ * static_cast<std::size_t>(bandRows_) * slots]);
  if (!ahead_) return;
  try {
    worker_ = std::thread([this] { prepareAhead(); });
  } catch (const std::system_error&) {
    ahead_ = false;  // no thread to be had: the rows are prepared in turn
    core_ = SpareCore();
  }
}

EncoderRows::~EncoderRows() {
  if (!ahead_) return;
  stopping_.store(true);
  released_.store(bandCount_);
  released_.notify_one();
  worker_.join();
}

bool EncoderRows::prepareBand(int band) {
  const int slot = ahead_ ? band % kSlots : 0;
  std::uint8_t* out = slots_.get() + rowBytes_ * static_cast<std::size_t>(bandRows_) * slot;
  const int first = band * bandRows_;
  return make_(first, std::min(bandRows_, height_ - first), out);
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
    if (!prepareBand(band)) {
      failed_.store(true);
      prepared_.store(bandCount_);  // wakes the encoder, which then sees the failure
      prepared_.notify_one();
      return;
    }
    prepared_.store(band + 1);
    prepared_.notify_one();
  }
}

const std::uint8_t* EncoderRows::row(int y) {
  if (passThrough_) return picture_->row(y);
  if (failed_.load()) return nullptr;
  const int band = y / bandRows_;
  if (band != currentBand_) {
    if (ahead_) {
      released_.store(band);  // every band before this one is encoded
      if (band >= wanted_.load()) released_.notify_one();
      for (int prepared = prepared_.load(); prepared <= band; prepared = prepared_.load()) {
        prepared_.wait(prepared);
      }
      if (failed_.load()) return nullptr;
    } else if (!prepareBand(band)) {
      failed_.store(true);
      return nullptr;
    }
    currentBand_ = band;
  }
  const int slot = ahead_ ? band % kSlots : 0;
  return slots_.get() + rowBytes_ * (static_cast<std::size_t>(bandRows_) * slot + (y - band * bandRows_));
}

}  // namespace zelvane

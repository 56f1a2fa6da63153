#include "save/encoder_rows.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <utility>

namespace zelvane {
namespace {

// At most 128 KB a band: big enough that handing bands over costs little, and
// the 16 bands in flight fit in one 2 MB page (see pixel_memory.h), which
// their first writes would otherwise fault in 4 KB at a time.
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
  start(preparation, nullptr);
}

EncoderRows::EncoderRows(int width, int height, BandMaker make, RowPreparation preparation, BandMemory memory)
    : width_(width), height_(height), make_(std::move(make)) {
  start(preparation, memory);
}

void EncoderRows::start(RowPreparation preparation, BandMemory memory) {
  rowBytes_ = std::size_t{3} * static_cast<std::size_t>(width_);
  bandRows_ = static_cast<int>(std::clamp<std::size_t>(kBandBytes / rowBytes_, 1, height_));
  bandCount_ = (height_ + bandRows_ - 1) / bandRows_;
  if (preparation == RowPreparation::Ahead && bandCount_ > 1) core_ = SpareCore::take();
  const std::size_t bytes = rowBytes_ * static_cast<std::size_t>(bandRows_) * (core_.held() ? kSlots : 1);
  // Not cleared: every byte is written before the encoder reads it.
  slots_ = (memory ? memory : allocatePixelMemory)(bytes);
  if (!slots_) core_ = SpareCore();
  ahead_ = core_.held();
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
  queue_.close();
  worker_.join();
}

std::uint8_t* EncoderRows::slotOf(int band) const {
  const int slot = ahead_ ? band % kSlots : 0;
  return slots_.get() + rowBytes_ * static_cast<std::size_t>(bandRows_) * static_cast<std::size_t>(slot);
}

bool EncoderRows::prepareBand(int band) {
  const int first = band * bandRows_;
  return make_(first, std::min(bandRows_, height_ - first), slotOf(band));
}

void EncoderRows::prepareAhead() {
  for (int band = 0; band < bandCount_; ++band) {
    if (!queue_.waitForSlot(band)) return;
    if (!prepareBand(band)) {
      queue_.fail();
      return;
    }
    queue_.publish(band);
  }
}

const std::uint8_t* EncoderRows::row(int y) {
  if (passThrough_) return picture_->row(y);
  if (failed_) return nullptr;
  const int band = y / bandRows_;
  if (band != currentBand_) {
    if (!(ahead_ ? queue_.take(band, bandCount_ - 1) : prepareBand(band))) {
      failed_ = true;
      return nullptr;
    }
    currentBand_ = band;
  }
  return slotOf(band) + rowBytes_ * static_cast<std::size_t>(y - band * bandRows_);
}

}  // namespace zelvane

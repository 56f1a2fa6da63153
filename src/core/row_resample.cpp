#include "core/row_resample.h"

#include <algorithm>
#include <new>
#include <utility>

namespace zelvane {
namespace {

// Plain loops the compiler turns into vector adds.
void addValues(const std::uint8_t* __restrict row, std::size_t count, std::uint32_t* __restrict sums) {
  for (std::size_t i = 0; i < count; ++i) sums[i] += row[i];
}
void addWeighted(const std::uint8_t* __restrict row, std::size_t count, std::uint32_t weight,
                 std::uint32_t* __restrict sums) {
  for (std::size_t i = 0; i < count; ++i) sums[i] += row[i] * weight;
}

}  // namespace

Result<RowResampler> RowResampler::make(PictureSize source, PictureSize target, PixelFormat format) {
  if (source.width < 1 || source.height < 1) return Failure{FailureKind::TooLarge, "it is too large"};
  Result<Picture> made = Picture::make(target.width, target.height, format);
  if (!made) return made.failure();
  try {
    return RowResampler(std::move(made).value(), source);
  } catch (const std::bad_alloc&) {
    return Failure{FailureKind::TooLarge, "it is too large to hold in memory"};
  }
}

RowResampler::RowResampler(Picture target, PictureSize source)
    : target_(std::move(target)),
      source_(source),
      columns_(areaSpans(source.width, target_.width())),
      rows_(areaSpans(source.height, target_.height())),
      values_(static_cast<std::size_t>(source.width) * static_cast<std::size_t>(target_.bytesPerPixel())),
      column_(values_) {
  // Every sum a row can need, made now: adding rows allocates nothing. A
  // source row lies in at most two target rows when shrinking, in at most
  // target / source + 2 when enlarging.
  const std::size_t most = static_cast<std::size_t>(target_.height() / source.height) + 2;
  pending_.reserve(most);
  spare_.reserve(most);
  for (std::size_t i = 0; i < most; ++i)
    spare_.push_back({std::vector<std::uint32_t>(values_), std::vector<std::uint32_t>(values_)});
}

void RowResampler::addRows(const std::uint8_t* rows, std::size_t stride, int count) {
  for (int i = 0; i < count && nextSourceRow_ < source_.height; ++i, rows += stride) addRow(rows);
}

void RowResampler::addRow(const std::uint8_t* row) {
  const int sy = nextSourceRow_++;
  // The target rows this source row lies in: from the first one pending on,
  // as long as they begin at or above it (more than one only where rows meet
  // or the picture is enlarged).
  for (int ty = firstPendingRow_; ty < target_.height() && rows_[static_cast<std::size_t>(ty)].first <= sy; ++ty) {
    const std::size_t index = static_cast<std::size_t>(ty - firstPendingRow_);
    if (index == pending_.size()) {
      pending_.push_back(std::move(spare_.back()));
      spare_.pop_back();
    }
    Pending& sums = pending_[index];
    const AreaSpan& span = rows_[static_cast<std::size_t>(ty)];
    if (sy == span.first) addWeighted(row, values_, span.firstWeight, sums.edges.data());
    else if (sy == span.last) addWeighted(row, values_, span.lastWeight, sums.edges.data());
    else addValues(row, values_, sums.inner.data());
  }
  while (firstPendingRow_ < target_.height() && rows_[static_cast<std::size_t>(firstPendingRow_)].last == sy)
    emitFirstPending();
}

void RowResampler::emitFirstPending() {
  Pending sums = std::move(pending_.front());
  pending_.erase(pending_.begin());
  // As resample() sums them, in whole numbers modulo 2^32: the same values.
  const auto fullRow = static_cast<std::uint32_t>(target_.height());
  for (std::size_t i = 0; i < values_; ++i) column_[i] = sums.inner[i] * fullRow + sums.edges[i];
  const std::uint64_t area = std::uint64_t(source_.width) * std::uint64_t(source_.height);
  averageColumns(column_.data(), columns_, target_.bytesPerPixel(), area, static_cast<std::uint64_t>(target_.width()),
                 target_.writableRow(firstPendingRow_));
  ++firstPendingRow_;
  std::fill(sums.inner.begin(), sums.inner.end(), 0u);
  std::fill(sums.edges.begin(), sums.edges.end(), 0u);
  spare_.push_back(std::move(sums));
}

Result<Picture> RowResampler::finish() {
  if (firstPendingRow_ < target_.height()) return Failure{FailureKind::Damaged, "its rows end before the picture does"};
  return target_;
}

}  // namespace zelvane

/*
 * Opens a picture as background work while the window draws. openPicture holds the file: a decoded
 * picture gets a preview fitted to the box, a turned JPEG is decoded whole, and an upright JPEG
 * stays as its bytes while every row is decoded once in bands and averaged into the preview.
 * PictureOpening starts openPicture when it is built; take waits for the result, and the
 * destructor asks the work to stop before ending it. fittedPreview builds a preview for a new box
 * from either kind.
 */
#include "app/picture_opening.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "app/preview_fit.h"
#include "codec/jpeg_decoder.h"
#include "core/orientation.h"
#include "core/resample.h"
#include "core/row_resample.h"

namespace zelvane {
namespace {

// Bands of rows as the encoder takes them: small enough to stay in the cache
// while they are averaged.
constexpr std::size_t kBandBytes = std::size_t{128} * 1024;

// A failed resample gives no preview rather than a failure, so the open still succeeds.
std::optional<Picture> fittedWhole(const Picture& picture, PictureSize box) {
  Result<Picture> fitted = resample(picture, fittedPreviewSize(picture.size(), box));
  if (!fitted) return std::nullopt;
  return std::move(fitted).value();
}

// Every row of an upright JPEG through the area average of its preview, a
// band at a time; the preview is none when its memory cannot be had (the
// rows are read all the same: they decide whether the file opens). Notes
// what libjpeg said.
Result<std::optional<Picture>> averageRows(JpegRowReader& reader, PictureSize box, ReadNotes* notes) {
  const PictureSize size = reader.storedSize();
  // Should the resampler get no memory, the rows are still read, since they decide whether the
  // file opens, and the preview is none.
  Result<RowResampler> averaged = RowResampler::make(size, fittedPreviewSize(size, box), PixelFormat::Rgb);
  const std::size_t rowBytes = std::size_t{3} * static_cast<std::size_t>(size.width);
  // For a width of 4000, rowBytes is 12000 and 131072/12000 gives 10 rows per band; a row wider
  // than 128 KiB still gets 1 row, and a band never exceeds the height.
  const int bandRows = static_cast<int>(std::clamp<std::size_t>(kBandBytes / rowBytes, 1, size.height));
  const PixelMemory band = allocatePixelMemory(rowBytes * static_cast<std::size_t>(bandRows));
  if (!band) return Failure{FailureKind::TooLarge, "there is not enough memory to read it"};
  for (int y = 0; y < size.height; y += bandRows) {
    // The last band may be shorter: 13 rows in bands of 10 read 10 rows, then 3.
    const int count = std::min(bandRows, size.height - y);
    if (!reader.readRows(band.get(), rowBytes, count)) return reader.failure();
    if (averaged) averaged->addRows(band.get(), rowBytes, count);
  }
  // A failure at the end of the data fails the open even after every row was read.
  if (!reader.finish()) return reader.failure();
  // The notes are copied only after a full and finished read.
  if (notes) *notes = reader.notes();
  if (!averaged) return std::optional<Picture>();
  Result<Picture> preview = averaged->finish();
  if (!preview) return std::optional<Picture>();
  return std::optional<Picture>(std::move(preview).value());
}

Result<std::unique_ptr<JpegRowReader>> rowsOf(const FileBytes& bytes, const DecodeBudget& budget) {
  return JpegRowReader::open(JpegInput{bytes.span(), nullptr, bytes.size}, budget, JpegHolding::Rows);
}

}  // namespace

Result<OpenedWithPreview> openPicture(const std::string& path, const Readers& readers, PictureSize box,
                                      const std::stop_token& stop) {
  DecodeBudget budget = DecodeBudget::forAvailableMemory(availableMemory());
  budget.stop = &stop;
  Result<HeldFile> held = holdPictureFile(path, readers, budget, stop);
  if (!held) return held.failure();
  if (held->picture) {
    std::optional<Picture> fitted = fittedWhole(*held->picture, box);
    return OpenedWithPreview{OpenedPicture(std::move(*held->picture)), std::move(fitted), box};
  }
  const Result<std::unique_ptr<JpegRowReader>> reader = rowsOf(*held->rowsFile, budget);
  if (!reader) return reader.failure();
  // A photo stored sideways is turned upright whole, as before.
  if ((*reader)->orientation() != kUpright) {
    Result<Picture> picture = (*reader)->readPicture();
    if (!picture) return picture.failure();
    std::optional<Picture> fitted = fittedWhole(*picture, box);
    return OpenedWithPreview{OpenedPicture(std::move(picture).value()), std::move(fitted), box};
  }
  // The stored size is taken from the reader, and averageRows fills the notes.
  HeldJpeg file{std::move(*held->rowsFile), (*reader)->storedSize(), {}};
  Result<std::optional<Picture>> preview = averageRows(**reader, box, &file.notes);
  if (!preview) return preview.failure();
  return OpenedWithPreview{OpenedPicture(std::move(file)), std::move(preview).value(), box};
}

std::optional<Picture> fittedPreview(const OpenedPicture& picture, PictureSize box) {
  // For a held file the bytes are decoded again and the notes are dropped; any failure gives no
  // preview.
  if (const Picture* whole = picture.whole()) return fittedWhole(*whole, box);
  const Result<std::unique_ptr<JpegRowReader>> reader =
      rowsOf(picture.file()->bytes, DecodeBudget::forAvailableMemory(availableMemory()));
  if (!reader) return std::nullopt;
  Result<std::optional<Picture>> preview = averageRows(**reader, box, nullptr);
  if (!preview) return std::nullopt;
  return std::move(preview).value();
}

PictureOpening::PictureOpening(std::string path, const Readers& readers, PictureSize box) : path_(std::move(path)) {
  // The work captures this and readers by reference, so both must outlive it; the stop token lets
  // the destructor cut the open short.
  work_.emplace([this, &readers, box] { result_.emplace(openPicture(path_, readers, box, stop_.get_token())); });
}

PictureOpening::~PictureOpening() {
  // The stop is requested first, so a running openPicture sees it through its token before the
  // work is ended.
  stop_.request_stop();
  work_.reset();
}

Result<OpenedWithPreview> PictureOpening::take() {
  // Waits for the open, then moves the result out and clears it, so each opening yields its result
  // once.
  work_->wait();
  Result<OpenedWithPreview> result = std::move(*result_);
  result_.reset();
  return result;
}

}  // namespace zelvane

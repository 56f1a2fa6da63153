#include "platform/qt/qt_image_formats.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageIOHandler>
#include <QImageReader>
#include <algorithm>
#include <climits>
#include <cstring>

#include "codec/tiff_layout.h"
#include "core/orientation.h"
#include "core/pixel_memory.h"
#include "core/working_memory.h"
#include "platform/qt/qt_reader_messages.h"

namespace zelvane {
namespace {

// Each format by the first bytes of its files, with the name Qt reads it by.
struct Signature {
  const char* qtFormat;
  const char* name;
  const char* patterns;
  std::size_t offset;
  const char* magic;
  std::size_t length;
};

constexpr Signature kSignatures[] = {
    {"png", "PNG", "*.png", 0, "\x89PNG\r\n\x1a\n", 8},
    {"gif", "GIF", "*.gif", 0, "GIF8", 4},
    {"webp", "WebP", "*.webp", 8, "WEBP", 4},
    {"tiff", "TIFF", "*.tif *.tiff", 0, "II*\0", 4},
    {"tiff", "TIFF", "", 0, "MM\0*", 4},
};

bool matches(const Signature& signature, std::span<const std::uint8_t> head) {
  return head.size() >= signature.offset + signature.length &&
         std::memcmp(head.data() + signature.offset, signature.magic, signature.length) == 0;
}

// What a pixel of Qt's decoded image takes: 4 bytes for 8-bit color, 8 for
// 16-bit, 16 for float. When the reader cannot say before decoding, the most.
std::uint64_t decodedBytesPerPixel(QImage::Format format) {
  if (format == QImage::Format_Invalid) return 16;
  return static_cast<std::uint64_t>(std::max(1, QImage::toPixelFormat(format).bitsPerPixel() / 8));
}

// Whether Qt's image of this format can have no alpha (a color table can).
bool surelyOpaque(QImage::Format format) {
  if (format == QImage::Format_Invalid || format == QImage::Format_Indexed8 || format == QImage::Format_Mono ||
      format == QImage::Format_MonoLSB)
    return false;
  return QImage::toPixelFormat(format).alphaUsage() == QPixelFormat::IgnoresAlpha;
}

// An image of the size and format the reader will make, over memory of ours
// (in large pages when large, see pixel_memory.h), which QImageReader::read
// then decodes into instead of allocating its own; a null image when the
// format is not known ahead or the memory cannot be had, and Qt allocates.
QImage imageOver(PixelMemory& memory, QSize size, QImage::Format format) {
  if (format == QImage::Format_Invalid) return QImage();
  // QImage's rows start on 4-byte boundaries.
  const qsizetype bytesPerLine = (qsizetype(size.width()) * QImage::toPixelFormat(format).bitsPerPixel() + 31) / 32 * 4;
  memory = allocatePixelMemory(static_cast<std::size_t>(bytesPerLine) * static_cast<std::size_t>(size.height()));
  if (!memory) return QImage();
  return QImage(memory.get(), size.width(), size.height(), bytesPerLine, format);
}

// Qt's transformation as EXIF's orientation (TIFF's tag says the same).
int orientationOf(QImageIOHandler::Transformations transformation) {
  switch (static_cast<int>(transformation)) {
    case QImageIOHandler::TransformationMirror: return 2;
    case QImageIOHandler::TransformationRotate180: return 3;
    case QImageIOHandler::TransformationFlip: return 4;
    case QImageIOHandler::TransformationFlipAndRotate90: return 5;
    case QImageIOHandler::TransformationRotate90: return 6;
    case QImageIOHandler::TransformationMirrorAndRotate90: return 7;
    case QImageIOHandler::TransformationRotate270: return 8;
    default: return kUpright;
  }
}

bool qtReads(const char* format) { return QImageReader::supportedImageFormats().contains(format); }

// Qt's reason, with the first thing its reader's library said when that says
// more ("Unable to read image data: libtiff: ...").
Failure damaged(const QString& why, const ReaderMessages& messages) {
  std::string reason = why.toStdString();
  if (!messages.texts().empty()) reason += ": " + messages.texts().front();
  return {FailureKind::Damaged, "the picture data cannot be decoded (" + reason + ")"};
}

// Qt's GIF reader gives what it has of a frame whose data is cut short,
// without a word; a GIF that is whole ends with its end mark, ';'.
std::string damageOf(std::span<const std::uint8_t> bytes) {
  const bool gif = matches(kSignatures[1], bytes);
  if (gif && (bytes.empty() || bytes.back() != 0x3B)) return "its data ends before the GIF's end mark";
  return "";
}

}  // namespace

bool QtImageFormats::recognises(std::span<const std::uint8_t> head) const {
  for (const Signature& signature : kSignatures)
    if (matches(signature, head)) return qtReads(signature.qtFormat);
  return false;
}

Result<Picture> QtImageFormats::decode(std::span<const std::uint8_t> bytes, const DecodeBudget& budget) const {
  // Strips that repeat would make a few kilobytes decode into gigabytes; a
  // TIFF reader holds one strip or tile decoded beside the image.
  std::uint64_t pieceBytes = 0;
  if (looksLikeTiff(bytes)) {
    const Result<TiffLayout> layout = readTiffLayout(bytes);
    if (!layout) return layout.failure();
    pieceBytes = layout->decodedPieceBytes;
  }
  const QByteArray data =
      QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer;
  buffer.setData(data);
  buffer.open(QIODevice::ReadOnly);
  // What the readers say about this file is the file's, not standard error's.
  const ReaderMessages messages;
  QImageReader reader(&buffer);
  reader.setAutoTransform(false);                // the rows are put upright as they are copied
  if (reader.canRead()) catchLibtiffMessages();  // its reader is loaded now
  const QSize size = reader.size();
  if (!size.isValid()) return damaged(reader.errorString(), messages);
  if (size.width() > kMaxPictureSide || size.height() > kMaxPictureSide)
    return Failure{FailureKind::TooLarge, "it is too large"};
  // Qt's image in its own format, then ours, copied from it a row at a time;
  // the file's bytes, the reader's copy of a strip or chunk of them, and a
  // TIFF strip decoded.
  const QImage::Format qtFormat = reader.imageFormat();
  DecodeParts parts;
  parts.pixels = std::uint64_t(size.width()) * std::uint64_t(size.height());
  parts.readerBytesPerPixel = decodedBytesPerPixel(qtFormat);
  parts.pictureBytesPerPixel = surelyOpaque(qtFormat) ? 3 : 4;
  parts.otherBytes = plusSaturating(timesSaturating(bytes.size(), 2), pieceBytes);
  if (std::optional<Failure> refused = budget.refusal(parts.pixels, peakBytes(parts), bytes.size())) return *refused;
  // Qt's own limit on the image it makes: what was weighed for it, never more.
  const std::uint64_t decodedMegabytes = timesSaturating(parts.pixels, parts.readerBytesPerPixel) / (1 << 20) + 2;
  reader.setAllocationLimit(static_cast<int>(std::min<std::uint64_t>(decodedMegabytes, INT_MAX)));

  PixelMemory decoded;  // declared before the image over it, dropped after it
  QImage image = imageOver(decoded, size, qtFormat);
  if (!reader.read(&image) || image.isNull()) return damaged(reader.errorString(), messages);
  const bool alpha = image.hasAlphaChannel();
  const QImage::Format ours = alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888;
  const int orientation = orientationOf(reader.transformation());
  const PictureSize stored{image.width(), image.height()};
  const PictureSize upright = uprightSize(stored, orientation);
  Result<Picture> picture = Picture::make(upright.width, upright.height, alpha ? PixelFormat::Rgba : PixelFormat::Rgb);
  if (!picture) return picture;
  for (int y = 0; y < image.height(); ++y) {
    QImage row(image.constScanLine(y), image.width(), 1, image.bytesPerLine(), image.format());
    if (image.colorCount() > 0) row.setColorTable(image.colorTable());
    const QImage converted = row.convertToFormat(ours);
    if (converted.isNull()) return Failure{FailureKind::TooLarge, "it is too large to hold in memory"};
    placeStoredRow(*picture, orientation, stored, y, converted.constScanLine(0));
  }
  picture->setReadNotes({damageOf(bytes), messages.texts()});
  return picture;
}

std::string QtImageFormats::patterns() const {
  std::string all;
  for (const Signature& signature : kSignatures) {
    if (*signature.patterns == '\0' || !qtReads(signature.qtFormat)) continue;
    if (!all.empty()) all += ' ';
    all += signature.patterns;
  }
  return all;
}

std::string QtImageFormats::names() const {
  std::string all;
  for (const Signature& signature : kSignatures) {
    if (*signature.patterns == '\0' || !qtReads(signature.qtFormat)) continue;
    if (!all.empty()) all += ", ";
    all += signature.name;
  }
  return all;
}

}  // namespace zelvane

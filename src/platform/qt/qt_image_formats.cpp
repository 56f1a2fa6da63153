#include "platform/qt/qt_image_formats.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <cstring>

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
  const QByteArray data =
      QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer;
  buffer.setData(data);
  buffer.open(QIODevice::ReadOnly);
  // What the readers say about this file is the file's, not standard error's.
  const ReaderMessages messages;
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);  // a TIFF's orientation, as EXIF for JPEG
  reader.setAllocationLimit(static_cast<int>(std::min<std::uint64_t>(budget.maxBytes >> 20, 1 << 30)));
  if (reader.canRead()) catchLibtiffMessages();  // its reader is loaded now
  const QSize size = reader.size();
  if (!size.isValid()) return damaged(reader.errorString(), messages);
  const std::uint64_t pixels = std::uint64_t(size.width()) * std::uint64_t(size.height());
  if (std::optional<Failure> refused = budget.refusal(pixels, pixels * 8, bytes.size())) return *refused;
  if (size.width() > kMaxPictureSide || size.height() > kMaxPictureSide)
    return Failure{FailureKind::TooLarge, "it is too large"};

  QImage image = reader.read();
  if (image.isNull()) return damaged(reader.errorString(), messages);
  const bool alpha = image.hasAlphaChannel();
  image.convertTo(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
  if (image.isNull()) return Failure{FailureKind::TooLarge, "it is too large to hold in memory"};
  Result<Picture> picture = Picture::make(image.width(), image.height(), alpha ? PixelFormat::Rgba : PixelFormat::Rgb);
  if (!picture) return picture;
  for (int y = 0; y < image.height(); ++y)
    std::memcpy(picture->writableRow(y), image.constScanLine(y), picture->stride());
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

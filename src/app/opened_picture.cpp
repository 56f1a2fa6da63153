/*
 * Answers the size and the read notes from whichever kind the OpenedPicture holds. Saves either
 * kind filtered, with the same quality and ExistingName::Keep: a whole picture goes straight to
 * writeFilteredJpeg, and a held JPEG is decoded again from its bytes, its rows streamed through
 * writeFilteredJpegRows.
 */
#include "app/opened_picture.h"

#include <memory>

#include "save/filtered_save.h"

namespace zelvane {

PictureSize OpenedPicture::size() const {
  if (const Picture* picture = whole()) return picture->size();
  return file()->size;
}

const ReadNotes* OpenedPicture::readNotes() const {
  if (const Picture* picture = whole()) return picture->readNotes();
  // Empty notes give null, so callers check one pointer.
  return file()->notes.empty() ? nullptr : &file()->notes;
}

Outcome writeFilteredPicture(const std::string& target, const OpenedPicture& picture, const FilterSettings& settings,
                             SpareCores* cores) {
  if (const Picture* whole = picture.whole())
    return writeFilteredJpeg(target, *whole, settings, kSaveQuality, ExistingName::Keep, {}, cores);
  const FileBytes& bytes = picture.file()->bytes;
  const Result<std::unique_ptr<JpegRowReader>> reader =
      JpegRowReader::open(JpegInput{bytes.span(), nullptr, bytes.size},
                          DecodeBudget::forAvailableMemory(availableMemory()), JpegHolding::Rows);
  // When the rows cannot be opened again, this returns before anything is written.
  if (!reader) return reader.failure();
  const RowsSaved saved =
      writeFilteredJpegRows(target, **reader, settings, kSaveQuality, ExistingName::Keep, {}, cores);
  // The rows read at open read the same again; should they not (no memory),
  // the write has left no file.
  if (saved.unreadable) return *saved.unreadable;
  return saved.saved;
}

}  // namespace zelvane

#include "app/commands.h"

#include <filesystem>

#include "app/failure_text.h"
#include "app/file_choice.h"
#include "app/file_names.h"
#include "app/filtered_save.h"
#include "app/preview_fit.h"
#include "codec/picture_file.h"
#include "codec/save_leftovers.h"
#include "color/hue_band.h"
#include "core/resample.h"

namespace zelvane {
namespace {

constexpr const char* kOpenTitle = "SELECT IMAGE";
constexpr const char* kOwnPatterns = "*.bmp; *.jpg; *.jpeg";
constexpr const char* kSaveTitle = "Please select the file to save";
constexpr const char* kSaveFilter = "Image (*.jpg)|*.jpg";
constexpr const char* kProblemTitle = "Zelvane";
constexpr const char* kNameTaken = "Sorry, but that name is already taken!";

// The open dialog's filters: every format that opens, then every file.
std::string openFilter(const OtherFormats* otherFormats) {
  std::string patterns = kOwnPatterns;
  if (otherFormats && !otherFormats->patterns().empty()) {
    patterns += "; ";
    for (char c : otherFormats->patterns()) {
      if (c == ' ') patterns += "; ";
      else patterns += c;
    }
  }
  return "All supported formats|" + patterns + "|All files|*";
}

}  // namespace

void Commands::tell(const std::string& title, const std::string& text, int flags) {
  dialogs_.messageBox(title, text, flags);
}

void Commands::open() {
  const std::string chosen =
      chooseFile(dialogs_, FileDialogMode::Open, kOpenTitle, state_.openPath, openFilter(otherFormats_));
  if (chosen.empty()) {
    state_.openPath = chosen;
    tell("Information", "The requester was canceled.", kMessageOk);
    return;
  }
  openFile(chosen);
}

void Commands::openFile(const std::string& chosen) {
  state_.openPath = chosen;
  Result<Picture> picture = loadPictureFile(chosen, otherFormats_);
  if (!picture) {
    tell(kProblemTitle, "Zelvane cannot open " + baseNameOf(chosen) + ": " + asClause(picture.failure().reason) + ".",
         kMessageError);
    return;
  }
  state_.opened = std::move(picture).value();
  view_.showPath(chosen);
  showFreshPreview();
  // Shown as far as it could be read, then said: the picture is not whole.
  if (const ReadNotes* notes = state_.opened->readNotes(); notes && !notes->damage.empty())
    tell(kProblemTitle,
         "Zelvane opened " + baseNameOf(chosen) + ", but the file is damaged: " + asClause(notes->damage) + ".",
         kMessageWarning);
}

void Commands::test() {
  if (!state_.fitted) {
    open();
    return;
  }
  // A fresh copy of the unfiltered preview, filtered once with the settings
  // Save would use: Tests never add up, so the preview is the saved picture,
  // scaled. The copy gets pixels of its own at the filter's first write.
  state_.preview = *state_.fitted;
  applyFilter(*state_.preview, currentSettings());
  view_.showPreview(&*state_.preview);
}

void Commands::reset() {
  if (state_.fitted) showUnfilteredPreview();
  else view_.showPreview(nullptr);
}

void Commands::showFreshPreview() {
  const PictureSize size = fittedPreviewSize(state_.opened->size(), state_.previewBox);
  Result<Picture> fitted = resample(*state_.opened, size);
  if (fitted) state_.fitted = std::move(fitted).value();
  else state_.fitted.reset();
  showUnfilteredPreview();
}

void Commands::showUnfilteredPreview() {
  state_.preview = state_.fitted;
  view_.showPreview(state_.preview ? &*state_.preview : nullptr);
}

void Commands::save() {
  if (!state_.opened) {
    tell("Information", "There is no picture to save.", kMessageOk);
    return;
  }
  const std::string name = chooseFile(dialogs_, FileDialogMode::Save, kSaveTitle, state_.savePath, kSaveFilter);
  state_.savePath = name;
  if (!isNameFree(files_, name)) {
    tell("Information", kNameTaken, kMessageError);
    return;
  }
  if (name.empty()) {
    tell("Information", "Request canceled", kMessageOk);
    return;
  }
  std::string target = name;
  if (toLowerText(extensionOf(name)) != "jpg") {
    target = name + ".jpg";
    state_.savePath = target;
    // The name with its extension is the one written: it must be free too,
    // so that no file is replaced without a question.
    if (!isNameFree(files_, target)) {
      tell("Information", kNameTaken, kMessageError);
      return;
    }
  }
  // What a killed save left in that folder (its process is gone) goes first.
  removeSaveLeftovers(std::filesystem::path(target).parent_path().string());
  const Outcome saved = writeFilteredJpeg(target, *state_.opened, currentSettings());
  // A file that appeared under the name while the picture was written is kept.
  if (!saved && saved.failure().kind == FailureKind::NameTaken) tell("Information", kNameTaken, kMessageError);
  else if (!saved)
    tell(kProblemTitle, "Zelvane cannot save " + baseNameOf(target) + ": " + asClause(saved.failure().reason) + ".",
         kMessageError);
}

void Commands::pickColor() {
  screen_.cursorPosition(state_.cursor);
  const std::uint32_t color = screen_.pixelColor(state_.cursor);
  // An unreadable pixel gives hue 0 and the swatch's own background.
  state_.hueBand = hueBandAround(color);
  view_.showPickedColor(color == kUnreadablePixel ? std::nullopt : std::optional<PackedColor>(color));
}

FilterSettings Commands::currentSettings() {
  FilterSettings settings = view_.tickedFilter();
  settings.band = state_.hueBand;
  return settings;
}

}  // namespace zelvane

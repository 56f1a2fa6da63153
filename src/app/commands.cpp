#include "app/commands.h"

#include <filesystem>
#include <vector>

#include "app/failure_text.h"
#include "app/file_choice.h"
#include "app/file_names.h"
#include "color/hue_band.h"
#include "core/shown_name.h"
#include "save/save_leftovers.h"

namespace zelvane {
namespace {

constexpr const char* kOpenTitle = "SELECT IMAGE";
constexpr const char* kSaveTitle = "Please select the file to save";
constexpr const char* kProblemTitle = "Zelvane";
constexpr const char* kNameTaken = "Sorry, but that name is already taken!";

// The open dialog's filters: every format that opens, then every file.
std::vector<FileFilter> openFilters() { return {{"All supported formats", Readers::patterns()}, {"All files", {"*"}}}; }

std::vector<FileFilter> saveFilters() { return {{"Image (*.jpg)", {"*.jpg"}}}; }

}  // namespace

void Commands::tell(const std::string& title, const std::string& text, MessageIcon icon) {
  dialogs_.messageBox(title, text, icon);
}

void Commands::open() {
  const std::optional<std::string> chosen =
      chooseFile(dialogs_, FileDialogMode::Open, kOpenTitle, state_.openPath, openFilters());
  if (!chosen) {
    state_.openPath.clear();
    tell("Information", "The requester was canceled.", MessageIcon::None);
    return;
  }
  openFile(*chosen);
}

void Commands::openFile(const std::string& chosen) {
  PictureOpening opening(chosen, readers_, state_.previewBox);
  finishOpen(opening);
}

void Commands::finishOpen(PictureOpening& opening) {
  view_.drawUntilFinished(opening.work());
  const std::string& chosen = opening.path();
  state_.openPath = chosen;
  Result<OpenedWithPreview> opened = opening.take();
  if (!opened) {
    tell(kProblemTitle,
         "Zelvane cannot open " + shownName(baseNameOf(chosen)) + ": " + asClause(opened.failure().reason) + ".",
         MessageIcon::Error);
    return;
  }
  state_.opened = std::move(opened->picture);
  state_.fitted =
      opened->box == state_.previewBox ? std::move(opened->fitted) : fittedPreview(*state_.opened, state_.previewBox);
  view_.showPath(chosen);
  showUnfilteredPreview();
  // What the reader warned of (transparent parts drawn over white, a
  // damaged profile left out) is said in the status line, no dialog; a
  // picture without warnings clears it.
  std::string status;
  if (const ReadNotes* notes = state_.opened->readNotes())
    for (const std::string& warning : notes->warnings)
      status += (status.empty() ? shownName(baseNameOf(chosen)) + ": " : "; ") + asClause(warning);
  view_.showStatus(status);
  // Shown as far as it could be read, then said: the picture is not whole.
  if (const ReadNotes* notes = state_.opened->readNotes(); notes && !notes->damage.empty())
    tell(kProblemTitle,
         "Zelvane opened " + shownName(baseNameOf(chosen)) + ", but the file is damaged: " + asClause(notes->damage) +
             ".",
         MessageIcon::Warning);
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

void Commands::showUnfilteredPreview() {
  state_.preview = state_.fitted;
  view_.showPreview(state_.preview ? &*state_.preview : nullptr);
}

void Commands::save() {
  if (!state_.opened) {
    tell("Information", "There is no picture to save.", MessageIcon::None);
    return;
  }
  const std::optional<std::string> name =
      chooseFile(dialogs_, FileDialogMode::Save, kSaveTitle, state_.savePath, saveFilters());
  state_.savePath = name.value_or("");
  if (!name) {
    tell("Information", "Request canceled", MessageIcon::None);
    return;
  }
  if (!isNameFree(files_, *name)) {
    tell("Information", kNameTaken, MessageIcon::Error);
    return;
  }
  std::string target = *name;
  if (toLowerText(extensionOf(target)) != "jpg") {
    target += ".jpg";
    state_.savePath = target;
    // The name with its extension is the one written: it must be free too,
    // so that no file is replaced without a question.
    if (!isNameFree(files_, target)) {
      tell("Information", kNameTaken, MessageIcon::Error);
      return;
    }
  }
  // What a killed save left in that folder (its process is gone) goes first.
  removeSaveLeftovers(std::filesystem::path(target).parent_path().string());
  const Outcome saved = writeFilteredPicture(target, *state_.opened, currentSettings(), &cores_);
  // A file that appeared under the name while the picture was written is kept.
  if (!saved && saved.failure().kind == FailureKind::NameTaken) tell("Information", kNameTaken, MessageIcon::Error);
  else if (!saved)
    tell(kProblemTitle,
         "Zelvane cannot save " + shownName(baseNameOf(target)) + ": " + asClause(saved.failure().reason) + ".",
         MessageIcon::Error);
}

void Commands::pickColor() {
  if (const std::optional<ScreenPoint> cursor = screen_.cursorPosition()) state_.cursor = *cursor;
  const std::optional<PackedColor> color = screen_.pixelColor(state_.cursor);
  // An unreadable pixel gives hue 0, as black does, and the swatch's own
  // background.
  state_.hueBand = hueBandAround(color.value_or(makeColor(0, 0, 0)));
  view_.showPickedColor(color);
}

FilterSettings Commands::currentSettings() {
  FilterSettings settings = view_.tickedFilter();
  settings.band = state_.hueBand;
  return settings;
}

}  // namespace zelvane

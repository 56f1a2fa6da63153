// The event loop and MainWindow against a recording toolkit: the routing
// table, the order of start-up and closing, the busy pointer around each
// command, and what each window operation asks of the toolkit.
#include "ui/event_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/preview_fit.h"
#include "core/resample.h"
#include "platform/file_system.h"
#include "support/jpeg_fixtures.h"
#include "support/picture_files.h"
#include "support/pictures.h"
#include "support/recording_toolkit.h"
#include "support/scratch_folder.h"
#include "support/scripted_outside.h"
#include "ui/main_window.h"
#include "ui/window_layout.h"

namespace zelvane {
namespace {

using Kind = UiEventKind;
using Call = RecordingToolkit::Call;

// Builds a Control-kind event aimed at the given control, with no path.
UiEvent controlEvent(ControlId id) { return {Kind::Control, id}; }

// The cases expect PickColor, FileDropped and CloseRequest to route by kind whatever control they
// carry. Control events route by their id, and any id without a command, including -1, is ignored.
TEST(RouteEventTest, EachEventGoesToTheFirstMatchingRow) {
  struct Case {
    UiEvent event;
    LoopAction action;
  };
  const Case cases[] = {
      {{Kind::PickColor}, LoopAction::PickColor},
      {{Kind::PickColor, KeepRed}, LoopAction::PickColor},  // a control means nothing
      {controlEvent(TestButton), LoopAction::Test},
      {controlEvent(SaveButton), LoopAction::Save},
      {controlEvent(BrowseButton), LoopAction::Open},
      {controlEvent(ResetButton), LoopAction::Reset},
      {controlEvent(PreviewView), LoopAction::Ignore},
      {controlEvent(ClassFrame), LoopAction::Ignore},
      {controlEvent(KeepRed), LoopAction::Ignore},
      {controlEvent(KeepViolet), LoopAction::Ignore},
      {controlEvent(PathField), LoopAction::Ignore},
      {controlEvent(PickSwatch), LoopAction::Ignore},
      {controlEvent(CorrectionCheck), LoopAction::Ignore},
      {controlEvent(ControlId{-1}), LoopAction::Ignore},
      {{Kind::FileDropped, ControlId{}, "/tmp/a.png"}, LoopAction::OpenDropped},
      {{Kind::FileDropped, TestButton, "/tmp/a.png"}, LoopAction::OpenDropped},
      {{Kind::CloseRequest}, LoopAction::Close},
      {{Kind::CloseRequest, TestButton}, LoopAction::Close},
  };
  // The trace prints kind and control as numbers, so a failing row can be told apart from the
  // others.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(c.event.kind) << " control "
                                    << static_cast<int>(c.event.control));
    EXPECT_EQ(routeEvent(c.event), c.action);
  }
}

// The fixture pairs a recording toolkit, scripted dialogs and a scripted screen with the real
// POSIX file system and readers. run() starts the window with no start file.
class MainLoopTest : public ::testing::Test {
 protected:
  int run() { return runMainWindow(toolkit_, dialogs_, screen_, files_, readers_); }
  // Returns a copy of the call record from the first call equal to Call{op} to the end, or an
  // empty vector when there is no such call.
  std::vector<Call> callsFrom(Call::Op op) const {
    return {std::find(toolkit_.calls.begin(), toolkit_.calls.end(), Call{op}), toolkit_.calls.end()};
  }
  // Building the window issues no WaitEvent, as the next test's expected list shows, so the first
  // WaitEvent marks where the loop starts.
  std::vector<Call> callsAfterBuilding() const { return callsFrom(Call::WaitEvent); }

  RecordingToolkit toolkit_;
  ScriptedDialogs dialogs_;
  ScriptedScreen screen_;
  const Readers readers_;
  PosixFileSystem files_;
};

// A lone close request shows the whole start-up: one window, each control in the order of
// mainWindowControls, the preview disabled right after it is made, one wait, then the window
// destroyed.
TEST_F(MainLoopTest, BuildsTheWindowThenItsControlsInTableOrderWithTheViewDisabled) {
  toolkit_.script = {{Kind::CloseRequest}};
  EXPECT_EQ(run(), 0);

  std::vector<Call> expected = {{Call::CreateWindow}};
  for (const ControlLayout& control : mainWindowControls()) {
    expected.push_back({Call::CreateControl, control.id});
    if (control.id == PreviewView) expected.push_back({Call::Disable, PreviewView});
  }
  expected.push_back({Call::WaitEvent});
  expected.push_back({Call::DestroyWindow});
  EXPECT_EQ(toolkit_.calls, expected);
  EXPECT_STREQ(toolkit_.window.title, "Zelvane v 0.1 ");
  EXPECT_EQ(toolkit_.window.x, 582);
  EXPECT_EQ(toolkit_.window.y, 17);
  EXPECT_EQ(toolkit_.window.clientWidth, 800);
  EXPECT_EQ(toolkit_.window.clientHeight, 380);
  EXPECT_TRUE(dialogs_.requests.empty());
  EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(MainLoopTest, IgnoredEventsRunNothingAndTheLoopEndsAtTheCloseRequest) {
  // Five events are scripted, but the loop takes only four: three ignored controls, each costing
  // just a WaitEvent, then the close.
  toolkit_.script = {controlEvent(KeepRed),
                     controlEvent(PathField),
                     controlEvent(CorrectionCheck),
                     {Kind::CloseRequest},
                     controlEvent(TestButton)};
  EXPECT_EQ(run(), 0);
  const std::vector<Call> expected = {
      {Call::WaitEvent}, {Call::WaitEvent}, {Call::WaitEvent}, {Call::WaitEvent}, {Call::DestroyWindow}};
  // No Busy or Idle appears, so ignored events never enter a command.
  EXPECT_EQ(callsAfterBuilding(), expected);
  // The event after the close is never taken.
  ASSERT_EQ(toolkit_.script.size(), 1u);
  EXPECT_TRUE(dialogs_.requests.empty());
}

// Each button reaches its command, which runs whole under the busy pointer
// before the next event is taken; the window goes last.
TEST_F(MainLoopTest, CommandsRunUnderTheBusyPointerOneAtATime) {
  const ScratchFolder folder;
  writeBmpFile(folder.file("small.bmp"), blockPixels(32, 16));
  // The single answer is what the open dialog returns when the Browse button is handled.
  dialogs_.answers = {folder.file("small.bmp")};
  // This is the color the scripted screen gives at (0, 0); the swatch is expected to show it after
  // PickColor.
  screen_.pixels[{0, 0}] = makeColor(255, 0, 0);
  toolkit_.tickAllClassesBut({KeepRed});
  toolkit_.script = {{Kind::PickColor},
                     controlEvent(BrowseButton),
                     controlEvent(TestButton),
                     controlEvent(ResetButton),
                     {Kind::CloseRequest}};
  EXPECT_EQ(run(), 0);

  // Each command sits between Busy and Idle before the next WaitEvent. Browse sets the path and
  // then the preview, while Test and Reset each replace only the preview.
  const std::vector<Call> expected = {{Call::WaitEvent},
                                      {Call::Busy},
                                      {Call::SetBackground, PickSwatch},
                                      {Call::Idle},
                                      {Call::WaitEvent},
                                      {Call::Busy},
                                      {Call::SetText, PathField},
                                      {Call::SetImage, PreviewView},
                                      {Call::Idle},
                                      {Call::WaitEvent},
                                      {Call::Busy},
                                      {Call::SetImage, PreviewView},
                                      {Call::Idle},
                                      {Call::WaitEvent},
                                      {Call::Busy},
                                      {Call::SetImage, PreviewView},
                                      {Call::Idle},
                                      {Call::WaitEvent},
                                      {Call::DestroyWindow}};
  EXPECT_EQ(callsAfterBuilding(), expected);
  EXPECT_EQ(toolkit_.backgrounds[PickSwatch], makeColor(255, 0, 0));
  EXPECT_EQ(toolkit_.texts[PathField], folder.file("small.bmp"));
  EXPECT_TRUE(dialogs_.messages.empty());
  // The preview is gone from the toolkit after DestroyWindow, so closing releases it.
  EXPECT_TRUE(toolkit_.images.empty()) << "the window let go of the preview when it closed";
}

// The commands reach the dialogs they were given: Save with nothing open.
TEST_F(MainLoopTest, TheCommandsSpeakThroughTheDialogsGiven) {
  // Save with nothing open must produce exactly one message and no file dialog.
  toolkit_.script = {controlEvent(SaveButton), {Kind::CloseRequest}};
  EXPECT_EQ(run(), 0);
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].text, "There is no picture to save.");
}

// A file given at start opens before the first event, as if chosen in the
// open dialog: path, preview, and the next dialog starts there.
TEST_F(MainLoopTest, AStartFileOpensBeforeTheFirstEvent) {
  const ScratchFolder folder;
  writeBmpFile(folder.file("start.bmp"), blockPixels(32, 16));
  toolkit_.script = {controlEvent(BrowseButton), {Kind::CloseRequest}};
  // The Browse dialog is answered with nullopt, so Browse runs between Busy and Idle and changes
  // nothing.
  dialogs_.answers = {std::nullopt};
  EXPECT_EQ(runMainWindow(toolkit_, dialogs_, screen_, files_, readers_, folder.file("start.bmp")), 0);

  const std::vector<Call> expected = {{Call::Busy}, {Call::SetText, PathField}, {Call::SetImage, PreviewView},
                                      {Call::Idle}, {Call::WaitEvent},          {Call::Busy},
                                      {Call::Idle}, {Call::WaitEvent},          {Call::DestroyWindow}};
  // The start file's Busy is the first Busy recorded, so the list starts there and shows it
  // opening before the first WaitEvent.
  EXPECT_EQ(callsFrom(Call::Busy), expected);
  EXPECT_EQ(toolkit_.texts[PathField], folder.file("start.bmp"));
  ASSERT_EQ(dialogs_.requests.size(), 1u);
  // The open dialog proposes the start file's name, as it would for a file chosen in the dialog.
  EXPECT_EQ(dialogs_.requests[0].proposedName, "start.bmp");
}

// The start file is read while the window is made, fitted to the box of a
// window at a scale of 1; on a screen scaled twice its preview is fitted
// again to the window's box, from the rows of the photo held as its file.
TEST_F(MainLoopTest, AStartPhotoIsFittedToTheBoxTheWindowHas) {
  const ScratchFolder folder;
  JpegRecipe recipe;
  recipe.width = 1200;
  recipe.height = 900;
  writeFile(folder.file("start.jpg"), makeJpeg(recipe, rgbBytesOf(blockPixels(recipe.width, recipe.height))));
  // The whole photo is loaded at full size as the reference that each expected preview is
  // resampled from.
  const Result<Picture> whole = loadPictureFile(folder.file("start.jpg"));
  ASSERT_TRUE(whole.ok());
  for (const double scale : {1.0, 2.0}) {
    SCOPED_TRACE("scale " + std::to_string(scale));
    toolkit_.scale = scale;
    // The script is set again on each pass because the previous run consumed it. The toolkit's
    // calls accumulate across passes, so only the last preview is compared.
    toolkit_.script = {{Kind::CloseRequest}};
    // The opening is always made for kPreviewBox, the box at scale 1, so at scale 2 the window
    // must fit the preview again to its own larger box.
    PictureOpening opening(folder.file("start.jpg"), readers_, kPreviewBox);
    EXPECT_EQ(runMainWindow(toolkit_, dialogs_, screen_, files_, readers_, &opening), 0);
    ASSERT_TRUE(toolkit_.lastPreview.has_value());
    // The box is the 380 x 295 preview box in device pixels, cut to whole pixels: 760 x 590 at
    // scale 2.
    const PictureSize box{static_cast<int>(380 * scale), static_cast<int>(295 * scale)};
    const Result<Picture> expected = resample(*whole, fittedPreviewSize(whole->size(), box));
    ASSERT_TRUE(expected.ok());
    EXPECT_EQ(toolkit_.lastPreview->size(), expected->size());
    EXPECT_EQ(pixelsOf(*toolkit_.lastPreview), pixelsOf(*expected));
    EXPECT_TRUE(dialogs_.messages.empty());
  }
}

TEST_F(MainLoopTest, ADroppedFileOpensAsIfChosen) {
  const ScratchFolder folder;
  writeBmpFile(folder.file("dropped.bmp"), blockPixels(32, 16));
  // A dropped file carries its path as the event's third field.
  toolkit_.script = {{Kind::FileDropped, ControlId{}, folder.file("dropped.bmp")}, {Kind::CloseRequest}};
  EXPECT_EQ(run(), 0);

  const std::vector<Call> expected = {
      {Call::WaitEvent}, {Call::Busy},      {Call::SetText, PathField}, {Call::SetImage, PreviewView},
      {Call::Idle},      {Call::WaitEvent}, {Call::DestroyWindow}};
  EXPECT_EQ(callsAfterBuilding(), expected);
  EXPECT_EQ(toolkit_.texts[PathField], folder.file("dropped.bmp"));
  // No dialog request appears, so a dropped file bypasses the open dialog.
  EXPECT_TRUE(dialogs_.requests.empty());
  EXPECT_TRUE(dialogs_.messages.empty());
}

// On a screen scaled twice the preview is fitted to the box's device pixels.
TEST_F(MainLoopTest, ThePreviewBoxIsInDevicePixels) {
  struct Case {
    double scale;
    PictureSize box;
  };
  // The box is 380 x 295 times the scale, truncated. For example, at 1.5 the height 442.5 becomes
  // 442.
  for (const Case& c : {Case{1.0, {380, 295}}, Case{2.0, {760, 590}}, Case{1.5, {570, 442}}}) {
    SCOPED_TRACE(c.scale);
    RecordingToolkit toolkit;
    toolkit.scale = c.scale;
    MainWindow window(toolkit);
    EXPECT_EQ(window.previewBox(), c.box);
  }
  // A 1600 x 1200 picture: 380 x 285 at scale 1, 760 x 570 at scale 2.
  const ScratchFolder folder;
  writeBmpFile(folder.file("large.bmp"), blockPixels(1600, 1200));
  toolkit_.scale = 2.0;
  MainWindow window(toolkit_);
  // The window is built first, as runMainWindow does before any command reaches it.
  ASSERT_TRUE(window.build());
  ProgramState state;
  // The state takes the window's device-pixel box, which the open command fits previews to.
  state.previewBox = window.previewBox();
  Commands commands(state, window, dialogs_, screen_, files_, readers_);
  commands.openFile(folder.file("large.bmp"));
  ASSERT_NE(toolkit_.preview(), nullptr);
  // At scale 2 the box is 760 x 590. Keeping the 4:3 shape, the width limits the fit: 1200 × 760 /
  // 1600 = 570, which is within 590.
  EXPECT_EQ(toolkit_.preview()->size(), (PictureSize{760, 570}));
}

TEST_F(MainLoopTest, NoWindowMeansNoControlsNoLoopAndAFailureCode) {
  toolkit_.windowCanBeCreated = false;
  // When the window cannot be created, run returns 1, and CreateWindow is the only call recorded.
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(toolkit_.calls, std::vector<Call>{{Call::CreateWindow}});
}

TEST(MainWindowView, OperationsAddressTheirControls) {
  RecordingToolkit toolkit;
  MainWindow window(toolkit);
  const Picture picture = pictureOf(blockPixels(4, 2));
  window.showPreview(&picture);
  window.showPath("/tmp/a picture.bmp");
  window.showPickedColor(makeColor(255, 0, 0));
  ASSERT_NE(toolkit.preview(), nullptr);
  // The toolkit's preview shares the picture's pixels.
  EXPECT_TRUE(toolkit.preview()->sharesPixelsWith(picture));
  EXPECT_EQ(toolkit.texts[PathField], "/tmp/a picture.bmp");
  // makeColor(255, 0, 0) is recorded as 0x0000FF, with red in the low byte.
  EXPECT_EQ(toolkit.backgrounds[PickSwatch], PackedColor{0x0000FF});

  window.showPickedColor(std::nullopt);
  // A cleared swatch is recorded as an entry with no color, not removed.
  ASSERT_TRUE(toolkit.backgrounds.count(PickSwatch));
  EXPECT_EQ(toolkit.backgrounds[PickSwatch], std::nullopt);
  window.showPreview(nullptr);
  EXPECT_EQ(toolkit.preview(), nullptr);
  EXPECT_TRUE(toolkit.images.count(PreviewView)) << "null is shown, not left out";
}

TEST(MainWindowView, EachClassReadsItsOwnBox) {
  RecordingToolkit toolkit;
  MainWindow window(toolkit);
  struct Case {
    ControlId box;
    ColorClass kept;
  };
  const Case cases[] = {
      {KeepRed, ColorClass::Red},       {KeepOrange, ColorClass::Orange}, {KeepYellow, ColorClass::Yellow},
      {KeepGreen, ColorClass::Green},   {KeepCyan, ColorClass::Cyan},     {KeepBlue, ColorClass::Blue},
      {KeepViolet, ColorClass::Violet},
  };
  // Each Keep box ticked alone must give a filter keeping that class and no other, with correction
  // off.
  for (const Case& c : cases) {
    SCOPED_TRACE(namesOf(c.kept).caption);
    toolkit.tickOnly({c.box});
    const FilterSettings settings = window.tickedFilter();
    for (int k = 0; k < kColorClassCount; ++k)
      EXPECT_EQ(settings.keep[static_cast<std::size_t>(k)], k == static_cast<int>(c.kept)) << "class " << k;
    EXPECT_FALSE(settings.correction);
  }
  // With only the correction box ticked, correction is on, no class is kept, and both band ends
  // read 0.
  toolkit.tickOnly({CorrectionCheck});
  const FilterSettings correction = window.tickedFilter();
  EXPECT_TRUE(correction.correction);
  EXPECT_EQ(std::count(correction.keep.begin(), correction.keep.end(), true), 0);
  EXPECT_EQ(correction.band.low, 0);
  EXPECT_EQ(correction.band.high, 0);
}

}  // namespace
}  // namespace zelvane

// The event loop and MainWindow against a recording toolkit: the routing
// table, the order of start-up and closing, the busy pointer around each
// command, and what each window operation asks of the toolkit.
#include "ui/event_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/commands.h"
#include "platform/file_system.h"
#include "support/picture_files.h"
#include "support/pictures.h"
#include "support/recording_toolkit.h"
#include "support/scratch_folder.h"
#include "support/scripted_outside.h"
#include "ui/main_window.h"
#include "ui/window_layout.h"

namespace zelvane {
namespace {

TEST(RouteEventTest, EachEventGoesToTheFirstMatchingRow) {
  struct Case {
    UiEvent event;
    LoopAction action;
  };
  const Case cases[] = {
      {{RightButtonDown, 0, 0}, LoopAction::SampleColor},
      {{RightButtonDown, 9, 3}, LoopAction::SampleColor},  // control and window mean nothing
      {{ControlEvent, TestButton, 0}, LoopAction::Test},
      {{ControlEvent, SaveButton, 0}, LoopAction::Save},
      {{ControlEvent, BrowseButton, 0}, LoopAction::Open},
      {{ControlEvent, ResetButton, 0}, LoopAction::Reset},
      {{ControlEvent, PreviewView, 0}, LoopAction::Ignore},
      {{ControlEvent, ClassFrame, 0}, LoopAction::Ignore},
      {{ControlEvent, KeepRed, 0}, LoopAction::Ignore},
      {{ControlEvent, KeepViolet, 0}, LoopAction::Ignore},
      {{ControlEvent, PathField, 0}, LoopAction::Ignore},
      {{ControlEvent, SampleSwatch, 0}, LoopAction::Ignore},
      {{ControlEvent, CorrectionCheck, 0}, LoopAction::Ignore},
      {{ControlEvent, 16, 0}, LoopAction::Ignore},
      {{ControlEvent, -1, 0}, LoopAction::Ignore},
      {{FileDropped, 0, 0, "/tmp/a.png"}, LoopAction::OpenDropped},
      {{FileDropped, 9, 3, "/tmp/a.png"}, LoopAction::OpenDropped},
      {{CloseRequest, 0, 0}, LoopAction::Close},
      {{CloseRequest, TestButton, 0}, LoopAction::Close},
      {{CloseRequest, 0, 1}, LoopAction::Ignore},
      {{CloseRequest, 0, -1}, LoopAction::Ignore},
      {{517, 0, 0}, LoopAction::Ignore},  // right-button release
      {{518, 0, 0}, LoopAction::Ignore},  // right double click
      {{513, 9, 0}, LoopAction::Ignore},  // left press, even with a control number
      {{0, 0, 0}, LoopAction::Ignore},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.event.kind << " control " << c.event.control << " window "
                                    << c.event.window);
    EXPECT_EQ(routeEvent(c.event), c.action);
  }
}

class MainLoopTest : public ::testing::Test {
 protected:
  int run() { return runMainWindow(toolkit_, dialogs_, screen_, files_); }
  std::vector<std::string> callsAfterBuilding() const {
    const auto first = std::find(toolkit_.calls.begin(), toolkit_.calls.end(), "waitEvent");
    return {first, toolkit_.calls.end()};
  }

  RecordingToolkit toolkit_;
  ScriptedDialogs dialogs_;
  ScriptedScreen screen_;
  PosixFileSystem files_;
};

TEST_F(MainLoopTest, BuildsTheWindowThenItsControlsInTableOrderWithTheViewDisabled) {
  toolkit_.script = {{CloseRequest, 0, kMainWindowNumber}};
  EXPECT_EQ(run(), 0);

  const std::vector<std::string> expected = {
      "createWindow",     "createControl 0",  "disable 0",        "createControl 1", "createControl 2",
      "createControl 15", "createControl 14", "createControl 3",  "createControl 4", "createControl 5",
      "createControl 6",  "createControl 7",  "createControl 8",  "createControl 9", "createControl 11",
      "createControl 13", "createControl 10", "createControl 12", "waitEvent",       "destroyWindow"};
  EXPECT_EQ(toolkit_.calls, expected);
  EXPECT_STREQ(toolkit_.window.title, "Zelvane v 0.1 ");
  EXPECT_EQ(toolkit_.window.x, 582);
  EXPECT_EQ(toolkit_.window.y, 17);
  EXPECT_EQ(toolkit_.window.clientWidth, 800);
  EXPECT_EQ(toolkit_.window.clientHeight, 380);
  EXPECT_TRUE(dialogs_.requests.empty());
  EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(MainLoopTest, IgnoredEventsRunNothingAndTheLoopEndsOnlyForWindowZero) {
  toolkit_.script = {{ControlEvent, KeepRed, 0}, {ControlEvent, PathField, 0}, {CloseRequest, 0, 1}, {517, 0, 0},
                     {CloseRequest, 0, 0},       {ControlEvent, TestButton, 0}};
  EXPECT_EQ(run(), 0);
  const std::vector<std::string> expected = {"waitEvent", "waitEvent", "waitEvent",
                                             "waitEvent", "waitEvent", "destroyWindow"};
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
  dialogs_.answers = {folder.file("small.bmp")};
  screen_.pixels[{0, 0}] = makeColor(255, 0, 0);
  toolkit_.tickAllClassesBut({KeepRed});
  toolkit_.script = {{RightButtonDown, 0, 0},
                     {ControlEvent, BrowseButton, 0},
                     {ControlEvent, TestButton, 0},
                     {ControlEvent, ResetButton, 0},
                     {CloseRequest, 0, 0}};
  EXPECT_EQ(run(), 0);

  const std::vector<std::string> expected = {"waitEvent",
                                             "busy",
                                             "setControlBackground 14",
                                             "idle",
                                             "waitEvent",
                                             "busy",
                                             "setControlText 10",
                                             "setControlImage 0",
                                             "idle",
                                             "waitEvent",
                                             "busy",
                                             "setControlImage 0",
                                             "idle",
                                             "waitEvent",
                                             "busy",
                                             "setControlImage 0",
                                             "idle",
                                             "waitEvent",
                                             "destroyWindow"};
  EXPECT_EQ(callsAfterBuilding(), expected);
  EXPECT_EQ(toolkit_.backgrounds[SampleSwatch], static_cast<std::int32_t>(makeColor(255, 0, 0)));
  EXPECT_EQ(toolkit_.texts[PathField], folder.file("small.bmp"));
  EXPECT_TRUE(dialogs_.messages.empty());
  EXPECT_TRUE(toolkit_.images.empty()) << "the window let go of the preview when it closed";
}

// The commands reach the dialogs they were given: Save with nothing open.
TEST_F(MainLoopTest, TheCommandsSpeakThroughTheDialogsGiven) {
  toolkit_.script = {{ControlEvent, SaveButton, 0}, {CloseRequest, 0, 0}};
  EXPECT_EQ(run(), 0);
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].text, "There is no picture to save.");
}

// A file given at start opens before the first event, as if chosen in the
// open dialog: path, preview, and the next dialog starts there.
TEST_F(MainLoopTest, AStartFileOpensBeforeTheFirstEvent) {
  const ScratchFolder folder;
  writeBmpFile(folder.file("start.bmp"), blockPixels(32, 16));
  toolkit_.script = {{ControlEvent, BrowseButton, 0}, {CloseRequest, 0, 0}};
  dialogs_.answers = {""};
  EXPECT_EQ(runMainWindow(toolkit_, dialogs_, screen_, files_, nullptr, folder.file("start.bmp")), 0);

  const std::vector<std::string> expected = {"busy", "setControlText 10", "setControlImage 0",
                                             "idle", "waitEvent",         "busy",
                                             "idle", "waitEvent",         "destroyWindow"};
  const auto firstBusy = std::find(toolkit_.calls.begin(), toolkit_.calls.end(), "busy");
  EXPECT_EQ(std::vector<std::string>(firstBusy, toolkit_.calls.end()), expected);
  EXPECT_EQ(toolkit_.texts[PathField], folder.file("start.bmp"));
  ASSERT_EQ(dialogs_.requests.size(), 1u);
  EXPECT_EQ(dialogs_.requests[0].proposedName, "start.bmp");
}

TEST_F(MainLoopTest, ADroppedFileOpensAsIfChosen) {
  const ScratchFolder folder;
  writeBmpFile(folder.file("dropped.bmp"), blockPixels(32, 16));
  toolkit_.script = {{FileDropped, 0, 0, folder.file("dropped.bmp")}, {CloseRequest, 0, 0}};
  EXPECT_EQ(run(), 0);

  const std::vector<std::string> expected = {"waitEvent", "busy",      "setControlText 10", "setControlImage 0",
                                             "idle",      "waitEvent", "destroyWindow"};
  EXPECT_EQ(callsAfterBuilding(), expected);
  EXPECT_EQ(toolkit_.texts[PathField], folder.file("dropped.bmp"));
  EXPECT_TRUE(dialogs_.requests.empty());
  EXPECT_TRUE(dialogs_.messages.empty());
}

// On a screen scaled twice the preview is fitted to the box's device pixels.
TEST_F(MainLoopTest, ThePreviewBoxIsInDevicePixels) {
  struct Case {
    double scale;
    PictureSize box;
  };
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
  ASSERT_TRUE(window.build());
  ProgramState state;
  state.previewBox = window.previewBox();
  Commands commands(state, window, dialogs_, screen_, files_);
  commands.openFile(folder.file("large.bmp"));
  ASSERT_NE(toolkit_.preview(), nullptr);
  EXPECT_EQ(toolkit_.preview()->size(), (PictureSize{760, 570}));
}

TEST_F(MainLoopTest, NoWindowMeansNoControlsNoLoopAndAFailureCode) {
  toolkit_.windowCanBeCreated = false;
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(toolkit_.calls, std::vector<std::string>{"createWindow"});
}

TEST(MainWindowView, OperationsAddressTheirControls) {
  RecordingToolkit toolkit;
  MainWindow window(toolkit);
  const Picture picture = pictureOf(blockPixels(4, 2));
  window.showPreview(&picture);
  window.showPath("/tmp/a picture.bmp");
  window.showPickedColor(makeColor(255, 0, 0));
  ASSERT_NE(toolkit.preview(), nullptr);
  EXPECT_TRUE(toolkit.preview()->sharesPixelsWith(picture));
  EXPECT_EQ(toolkit.texts[PathField], "/tmp/a picture.bmp");
  EXPECT_EQ(toolkit.backgrounds[SampleSwatch], 0x0000FF);

  window.showPickedColor(std::nullopt);
  EXPECT_EQ(toolkit.backgrounds[SampleSwatch], kDefaultBackground);
  window.showPreview(nullptr);
  EXPECT_EQ(toolkit.preview(), nullptr);
  EXPECT_TRUE(toolkit.images.count(PreviewView)) << "null is shown, not left out";
}

TEST(MainWindowView, EachClassReadsItsOwnBox) {
  RecordingToolkit toolkit;
  MainWindow window(toolkit);
  struct Case {
    int box;
    ColorClass kept;
  };
  const Case cases[] = {
      {KeepRed, ColorClass::Red},       {KeepOrange, ColorClass::Orange}, {KeepYellow, ColorClass::Yellow},
      {KeepGreen, ColorClass::Green},   {KeepCyan, ColorClass::Cyan},     {KeepBlue, ColorClass::Blue},
      {KeepViolet, ColorClass::Violet},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "box " << c.box);
    toolkit.tickOnly({c.box});
    const FilterSettings settings = window.tickedFilter();
    for (int k = 0; k < kColorClassCount; ++k)
      EXPECT_EQ(settings.keep[static_cast<std::size_t>(k)], k == static_cast<int>(c.kept)) << "class " << k;
    EXPECT_FALSE(settings.correction);
  }
  toolkit.tickOnly({CorrectionCheck});
  const FilterSettings correction = window.tickedFilter();
  EXPECT_TRUE(correction.correction);
  EXPECT_EQ(std::count(correction.keep.begin(), correction.keep.end(), true), 0);
  EXPECT_EQ(correction.band.low, 0);
  EXPECT_EQ(correction.band.high, 0);
}

}  // namespace
}  // namespace zelvane

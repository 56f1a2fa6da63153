// MainWindow as a citizen of the desktop: the font that lets the frame show
// its whole caption, the keys, files dropped on the window, and message boxes
// over the window, wide enough for their titles.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QMessageBox>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <QWindow>

#include "gui_support.h"
#include "platform/qt/caption_fit.h"

namespace zelvane {
namespace {

class DesktopGuiTest : public QtMainWindowTest {
 protected:
  QGroupBox* frame() const { return qobject_cast<QGroupBox*>(control(ClassFrame)); }
};

// The application font for one test, the desktop's font given back after it.
class WithApplicationFont {
 public:
  explicit WithApplicationFont(const QFont& font) : saved_(QApplication::font()) { QApplication::setFont(font); }
  ~WithApplicationFont() { QApplication::setFont(saved_); }

 private:
  QFont saved_;
};

// Whether the frame's caption fits at a font, in a frame of the same place.
bool captionFitsAt(QGroupBox* frame, const QFont& font) {
  QGroupBox probe(frame->title());
  probe.setGeometry(frame->geometry());
  probe.setFont(font);
  return captionFits(probe);
}

TEST_F(DesktopGuiTest, AtDebiansDefaultFontTheFrameShowsItsWholeCaptionAtTheLargestSizeThatFits) {
  TearDown();
  const WithApplicationFont debian(QFont("DejaVu Sans", 9));
  SetUp();
  ASSERT_EQ(QFontInfo(QApplication::font()).family(), QString("DejaVu Sans"));
  ASSERT_EQ(QFontInfo(QApplication::font()).pixelSize(), 12);
  ASSERT_FALSE(captionFitsAt(frame(), QApplication::font())) << "the caption fits at 9 pt: nothing to check";

  // Only the frame's caption is smaller: the largest size that fits.
  EXPECT_EQ(window()->font(), QApplication::font());
  const QFont font = frame()->font();
  EXPECT_EQ(font.family(), QApplication::font().family());
  EXPECT_LT(font.pointSizeF(), 9.0);
  EXPECT_TRUE(captionFitsAt(frame(), font));
  QFont larger = font;
  larger.setPointSizeF(font.pointSizeF() + 0.5);
  EXPECT_FALSE(captionFitsAt(frame(), larger)) << "half a point larger fits too";
  // The caption keeps its ten blanks; every other control has the desktop's
  // font, and every control its place; the correction box, which the swatch
  // covers at any font, shows its whole caption in a tooltip.
  EXPECT_EQ(frame()->title(), QString("Select color          color correction (Use the right mouse button)"));
  for (const ControlLayout& layout : mainWindowControls()) {
    SCOPED_TRACE(layout.name);
    if (layout.id != ClassFrame) {
      EXPECT_EQ(control(layout.id)->font(), QApplication::font());
    }
    if (layout.id != PreviewView) {
      EXPECT_EQ(control(layout.id)->geometry(), QRect(layout.x, layout.y, layout.width, layout.height));
    }
  }
  EXPECT_EQ(control(CorrectionCheck)->toolTip(), QString("color correction"));
  EXPECT_EQ(frame()->toolTip(), QString());
}

TEST_F(DesktopGuiTest, AFontAtWhichTheCaptionFitsIsKept) {
  TearDown();
  const WithApplicationFont small(QFont("DejaVu Sans", 7));
  SetUp();
  EXPECT_EQ(window()->font(), QApplication::font());
  EXPECT_EQ(frame()->font(), QApplication::font());
  EXPECT_TRUE(captionFitsAt(frame(), window()->font()));
}

// A large desktop font (14 pt, as a user who reads better with it sets in the
// desktop's settings): every control whose caption fits keeps that size, no
// control moves, the frame's long caption is drawn smaller, down to the
// smallest legible size, and the caption the fixed layout cannot hold even
// then has its whole text in the tooltip.
TEST_F(DesktopGuiTest, ALargeDesktopFontIsKeptWhereCaptionsFitAndCutCaptionsHaveTooltips) {
  TearDown();
  const WithApplicationFont large(QFont("DejaVu Sans", 14));
  SetUp();
  ASSERT_EQ(QApplication::font().pointSizeF(), 14.0);
  EXPECT_EQ(window()->font(), QApplication::font());
  int keptSize = 0, smaller = 0, cut = 0;
  for (const ControlLayout& layout : mainWindowControls()) {
    SCOPED_TRACE(layout.name);
    QWidget* widget = control(layout.id);
    if (layout.id != PreviewView) {
      EXPECT_EQ(widget->geometry(), QRect(layout.x, layout.y, layout.width, layout.height));
    }
    QString caption;
    if (auto* box = qobject_cast<QGroupBox*>(widget)) caption = box->title();
    else if (auto* button = qobject_cast<QAbstractButton*>(widget)) caption = button->text();
    if (caption.isEmpty()) continue;
    if (captionFits(*widget)) {
      // Smaller only where the desktop's size would cut the caption.
      if (widget->font() == QApplication::font()) ++keptSize;
      else {
        ++smaller;
        EXPECT_LT(widget->font().pointSizeF(), 14.0);
        EXPECT_GE(widget->font().pointSizeF(), kSmallestCaptionPoints);
      }
    } else {
      ++cut;
      EXPECT_EQ(widget->font(), QApplication::font());
      EXPECT_TRUE(widget->toolTip().startsWith(caption)) << widget->toolTip().toStdString();
    }
  }
  // The class boxes and the buttons fit at 14 pt; the frame's long caption
  // fits smaller; the correction box, which the swatch covers, does not.
  EXPECT_EQ(keptSize, 11);
  EXPECT_EQ(smaller, 1);
  EXPECT_EQ(cut, 1);
  EXPECT_TRUE(captionFits(*frame()));
  EXPECT_LT(frame()->font().pointSizeF(), 14.0);
  EXPECT_EQ(frame()->toolTip(), QString());
  EXPECT_FALSE(captionFits(*control(CorrectionCheck)));
  EXPECT_EQ(control(CorrectionCheck)->toolTip(), QString("color correction"));
  EXPECT_EQ(control(KeepViolet)->font(), QApplication::font());
  EXPECT_EQ(control(TestButton)->font(), QApplication::font());
  EXPECT_EQ(control(TestButton)->toolTip(), QString("View test (Ctrl+T)"));
}

TEST_F(DesktopGuiTest, StandardKeysOpenSaveAndQuitAndTheChosenKeysTestAndReset) {
  window()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
  takeQueuedEvents(toolkit());
  struct Case {
    const char* name;
    QKeySequence key;
    UiEvent expected;
  };
  const Case cases[] = {
      {"Open", QKeySequence(QKeySequence::Open), {UiEventKind::Control, BrowseButton}},
      {"Save", QKeySequence(QKeySequence::Save), {UiEventKind::Control, SaveButton}},
      {"Test", QKeySequence(Qt::CTRL | Qt::Key_T), {UiEventKind::Control, TestButton}},
      {"Reset", QKeySequence(Qt::CTRL | Qt::Key_R), {UiEventKind::Control, ResetButton}},
      {"Quit", QKeySequence(QKeySequence::Quit), {UiEventKind::CloseRequest}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.key.isEmpty());
    QTest::keySequence(window()->windowHandle(), c.key);
    std::vector<UiEvent> events;
    // A button pressed by its key reports once its press has been shown.
    (void)QTest::qWaitFor(
        [&] {
          for (const UiEvent& event : takeQueuedEvents(toolkit())) events.push_back(event);
          return !events.empty();
        },
        3000);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, c.expected.kind);
    EXPECT_EQ(events[0].control, c.expected.control);
  }
  EXPECT_EQ(QKeySequence(QKeySequence::Open).toString(), QString("Ctrl+O"));
  EXPECT_EQ(QKeySequence(QKeySequence::Save).toString(), QString("Ctrl+S"));
}

// Drops `data` on a control as Qt delivers a drag: enter, move, drop; true
// when the window accepted it.
bool dropOn(QWidget* target, QMimeData& data) {
  const QPointF at = QRectF(target->rect()).center();
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &move);
  if (!move.isAccepted()) return false;
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  return drop.isAccepted();
}

TEST_F(DesktopGuiTest, AFileDroppedAnywhereOnTheWindowIsReportedWithItsPath) {
  for (ControlId id : {PreviewView, PathField, KeepRed, TestButton, ClassFrame}) {
    SCOPED_TRACE(id);
    QMimeData data;
    data.setUrls({QUrl("https://example.org/a.png"), QUrl::fromLocalFile("/tmp/first picture.png"),
                  QUrl::fromLocalFile("/tmp/second.jpg")});
    EXPECT_TRUE(dropOn(control(id), data));
    const std::vector<UiEvent> events = takeQueuedEvents(toolkit());
    ASSERT_EQ(countOfKind(events, UiEventKind::FileDropped), 1);
    for (const UiEvent& event : events) {
      if (event.kind == UiEventKind::FileDropped) {
        EXPECT_EQ(event.path, "/tmp/first picture.png");
      }
    }
  }
}

TEST_F(DesktopGuiTest, ADropOfNoFileIsRefusedAndReportsNothing) {
  QMimeData text;
  text.setText("just words");
  EXPECT_FALSE(dropOn(control(PreviewView), text));
  QMimeData web;
  web.setUrls({QUrl("https://example.org/a.png")});
  EXPECT_FALSE(dropOn(window(), web));
  EXPECT_EQ(countOfKind(takeQueuedEvents(toolkit()), UiEventKind::FileDropped), 0);
}

TEST_F(DesktopGuiTest, AMessageBoxOpensCenteredOverTheWindowAndWideEnoughForItsTitle) {
  // Another window is the active one: the box still opens over ours.
  QWidget other;
  other.setGeometry(10, 600, 200, 100);
  other.show();
  other.activateWindow();
  (void)QTest::qWaitForWindowActive(&other);

  QRect box, over;
  QWidget* parent = nullptr;
  int titleWidth = 0;
  WhenReady dismiss(
      [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        return box && box->isVisible() && box->windowHandle()->isExposed();
      },
      [&] {
        auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        box = shown->frameGeometry();
        parent = shown->parentWidget();
        QFont bold = QApplication::font();
        bold.setBold(true);
        titleWidth = QFontMetrics(bold).horizontalAdvance(shown->windowTitle());
        shown->accept();
      },
      [] {
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
      });
  session_->dialogs().messageBox("Information", "Request canceled", MessageIcon::None);
  over = window()->frameGeometry();
  ASSERT_TRUE(dismiss.acted());
  EXPECT_EQ(parent, window());
  EXPECT_LE(std::abs(box.center().x() - over.center().x()), 2) << "box " << box.x() << "," << box.y();
  EXPECT_LE(std::abs(box.center().y() - over.center().y()), 2);
  EXPECT_GE(box.width(), titleWidth + 100);
}

}  // namespace
}  // namespace zelvane

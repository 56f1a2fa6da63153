// The message box of the Qt dialogs: found among the top-level widgets
// while it waits for the user, checked, and dismissed with its OK button.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include "gui_support.h"

namespace zelvane {
namespace {

// Records what the dismissing callback saw of the box. found stays false if the box never came up.
struct SeenBox {
  bool found = false;
  bool modal = false;
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  int buttonCount = 0;
  QString okText;
  // BitmapCursor is no value a test expects, so it remains only when no override cursor was set
  // while the box was up.
  Qt::CursorShape cursor = Qt::BitmapCursor;
};

// The message box on the screen, or null.
QMessageBox* shownBox() {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(top);
    // A box counts as shown only once its native window is exposed; a box that is hidden or not
    // yet exposed is skipped.
    if (box && box->isVisible() && box->windowHandle() && box->windowHandle()->isExposed()) return box;
  }
  return nullptr;
}

// Rejects whatever box is up, so that a test that missed it does not hang.
void rejectAnyBox() {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    // Every message box is rejected, visible or not.
    if (auto* box = qobject_cast<QMessageBox*>(top)) box->reject();
  }
}

// Once the box is up: records it and presses OK.
std::unique_ptr<WhenReady> inspectAndDismissOnceUp(SeenBox& seen) {
  // WhenReady takes three functions: when the box is up, when the box is recorded and dismissed,
  // and rejectAnyBox.
  return std::make_unique<WhenReady>([] { return shownBox() != nullptr; },
                                     [&seen] {
                                       QMessageBox* box = shownBox();
                                       seen.found = true;
                                       seen.modal = box->isModal();
                                       seen.title = box->windowTitle();
                                       seen.text = box->text();
                                       seen.icon = box->icon();
                                       seen.buttonCount = static_cast<int>(box->buttons().size());
                                       if (QAbstractButton* ok = box->button(QMessageBox::Ok)) seen.okText = ok->text();
                                       // The override cursor is read while the box is up, if there
                                       // is one.
                                       if (QApplication::overrideCursor())
                                         seen.cursor = QApplication::overrideCursor()->shape();
                                       // OK is pressed with a mouse click; a box without OK is
                                       // rejected instead, so the call that showed it can return.
                                       if (QAbstractButton* ok = box->button(QMessageBox::Ok))
                                         QTest::mouseClick(ok, Qt::LeftButton);
                                       else box->reject();
                                     },
                                     rejectAnyBox);
}

class MessageBoxGuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session_ = startTestSession();
    // Without a session, every test in the suite stops here.
    ASSERT_NE(session_, nullptr);
  }
  // The session is released after each test, so the next test starts a new one.
  void TearDown() override { session_.reset(); }

  void showMessage(const std::string& title, const std::string& text, MessageIcon icon) {
    // Per the tests below, this call returns only after the box is dismissed, so dismissal must be
    // armed before it.
    session_->dialogs().messageBox(title, text, icon);
  }

  std::unique_ptr<QtSession> session_;
};

TEST_F(MessageBoxGuiTest, ShowsTitleTextIconAndOneOkButtonUntilDismissed) {
  struct Case {
    const char* title;
    const char* text;
    MessageIcon icon;
    QMessageBox::Icon qtIcon;
  };
  // Each MessageIcon maps to one Qt icon: None to NoIcon, Error to Critical, Warning to Warning.
  const Case cases[] = {
      {"Information", "The requester was canceled.", MessageIcon::None, QMessageBox::NoIcon},
      {"Information", "Request canceled", MessageIcon::None, QMessageBox::NoIcon},
      {"Information", "Sorry, but that name is already taken!", MessageIcon::Error, QMessageBox::Critical},
      {"Zelvane", "Zelvane cannot open a.bmp: it is not a BMP or JPEG picture.", MessageIcon::Error,
       QMessageBox::Critical},
      {"Zelvane", "Zelvane opened a.bmp, but the file is damaged: it is cut short.", MessageIcon::Warning,
       QMessageBox::Warning},
      {"Information", "<b>shown as written</b> & not as markup", MessageIcon::None, QMessageBox::NoIcon},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SeenBox seen;
    // The dismissal is armed before showMessage, which blocks while the box is up.
    const auto dismiss = inspectAndDismissOnceUp(seen);
    showMessage(c.title, c.text, c.icon);
    ASSERT_TRUE(seen.found);
    EXPECT_TRUE(seen.modal);
    EXPECT_EQ(seen.title, QString(c.title));
    // The text must match exactly; the last case's tags and ampersand are compared as written.
    EXPECT_EQ(seen.text, QString(c.text));
    EXPECT_EQ(seen.icon, c.qtIcon);
    EXPECT_EQ(seen.buttonCount, 1);
    EXPECT_EQ(seen.okText, QString("OK"));
  }
}

TEST_F(MessageBoxGuiTest, BoxShowsTheArrowWhileACommandHoldsTheBusyPointer) {
  QtToolkit& toolkit = session_->toolkit();
  toolkit.setBusy(true);
  SeenBox seen;
  const auto dismiss = inspectAndDismissOnceUp(seen);
  showMessage("Information", "Request canceled", MessageIcon::None);
  ASSERT_TRUE(seen.found);
  // While the box is up the cursor is the arrow, yet once the box closes the override is the wait
  // cursor again.
  EXPECT_EQ(seen.cursor, Qt::ArrowCursor);
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  toolkit.setBusy(false);
}

TEST_F(MessageBoxGuiTest, RightPressesOnTheBoxAreNotQueuedForTheLoop) {
  QtToolkit& toolkit = session_->toolkit();
  // 99 cannot pass the check below, so the test fails if the action never ran.
  std::size_t queuedDuringBox = 99;
  const WhenReady pressAndDismiss([] { return shownBox() != nullptr; },
                                  [&] {
                                    QMessageBox* box = shownBox();
                                    QTest::mouseClick(box->windowHandle(), Qt::RightButton, {}, QPoint(5, 5));
                                    // Queued events are counted while the box is still up, before
                                    // OK closes it.
                                    queuedDuringBox = toolkit.pendingEvents();
                                    box->button(QMessageBox::Ok)->click();
                                  },
                                  rejectAnyBox);
  showMessage("Information", "Request canceled", MessageIcon::None);
  EXPECT_EQ(queuedDuringBox, 0u);
}

}  // namespace
}  // namespace zelvane

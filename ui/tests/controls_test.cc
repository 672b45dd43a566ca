// The program's own controls: the gradient bar's range and redraw rule, the icon
// button's text fitting, keys and focus notifications, the push label's command, the
// link's targets, and the edit boxes' context menu.
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include "core/prompter.h"
#include "ui/controls/edit_context_menu.h"
#include "ui/controls/gradient_progress.h"
#include "ui/controls/icon_button.h"
#include "ui/controls/push_ctrl.h"
#include "ui/controls/web_link.h"
#include "ui/framework/dialog_page.h"
#include "ui/framework/menu_spec.h"
#include "ui/tests/ui_test_support.h"

namespace talvo::ui {
namespace {

using testing::ProcessEvents;

class ControlsTest : public testing::WindowTest {};

// The colour of the bar's last filled column, or of its empty face.
QColor RightEnd(GradientProgressCtrl& bar) {
  // The bar is painted into an image at its current size and read one column short of the right
  // edge, at half height. On a 100 by 12 image that is pixel (98, 6).
  const QImage image = bar.grab().toImage();
  return image.pixelColor(image.width() - 2, image.height() / 2);
}

TEST_F(ControlsTest, ProgressAboveTheMaximumShowsAFullBar) {
  GradientProgressCtrl bar;
  bar.resize(100, 12);
  // The empty colour is sampled before the first SetPos, so the comparisons below need no fixed
  // colour values.
  const QColor empty = RightEnd(bar);
  // SetPos returns the position it replaces, here the initial 0, while 250 itself is clamped to
  // 100.
  EXPECT_EQ(bar.SetPos(250), 0);
  EXPECT_EQ(bar.GetPos(), 100);
  EXPECT_DOUBLE_EQ(bar.FilledFraction(), 1.0);
  EXPECT_NE(RightEnd(bar), empty);
  bar.SetPos(-20);
  EXPECT_EQ(bar.GetPos(), 0);
  EXPECT_EQ(RightEnd(bar), empty);
}

TEST_F(ControlsTest, ProgressRedrawsOnlyWhenThePositionChanges) {
  GradientProgressCtrl bar;
  // Redraws are counted from this value, so requests made during construction do not matter.
  const int start = bar.redraw_requests();
  bar.SetPos(40);
  bar.SetPos(40);
  EXPECT_EQ(bar.redraw_requests(), start + 1);
  // 130 is clamped to 100 before it is compared with the old 40, so it counts as a change. The 100
  // that follows equals the stored position and asks for nothing.
  bar.SetPos(130);
  bar.SetPos(100);  // clamped to the same full bar
  EXPECT_EQ(bar.redraw_requests(), start + 2);
}

TEST_F(ControlsTest, ProgressRangeStepAndAdd) {
  GradientProgressCtrl bar;
  GradientProgressCtrl::Range range;
  // The flag chooses the end that is returned: false gives the maximum, true the minimum. The
  // pointer is optional and receives the range.
  EXPECT_EQ(bar.GetRange(false, &range), 100);
  EXPECT_EQ(range.minimum, 0);
  bar.SetPos(30);
  bar.SetRange(10, 20);
  EXPECT_EQ(bar.GetPos(), 0);  // the position goes back to 0
  EXPECT_EQ(bar.GetRange(true), 10);
  // The fraction is measured from the minimum: (15 - 10) / (20 - 10) = 0.5.
  bar.SetPos(15);
  EXPECT_DOUBLE_EQ(bar.FilledFraction(), 0.5);
  // With true as second argument the value is added to the position: 15 + 4 = 19.
  bar.SetPos(4, true);
  EXPECT_EQ(bar.GetPos(), 19);
  // Two steps are taken because, even with a step of 1, the second would pass 20 without the
  // clamp.
  bar.StepIt();
  bar.StepIt();
  EXPECT_EQ(bar.GetPos(), 20);  // not beyond the maximum
  bar.SetRange(5, 5);
  EXPECT_DOUBLE_EQ(bar.FilledFraction(), 0.0);  // an empty range draws nothing, never divides by 0
}

TEST_F(ControlsTest, IconButtonTextIsCutAtAWord) {
  // The test measures with the same metrics it hands to FitText, so the expected cuts do not
  // depend on the font installed.
  const QFontMetrics m(QApplication::font());
  const QString text = QStringLiteral("Restore all the sets now");
  EXPECT_EQ(TIconBtnCtrl::FitText(text, m, 10000), text);
  // The limit is exactly the width of the expected result, so a text as wide as the limit must
  // still count as fitting.
  const QString cut = TIconBtnCtrl::FitText(text, m, m.horizontalAdvance(QStringLiteral("Restore all the...")));
  EXPECT_EQ(cut, QStringLiteral("Restore all the..."));
  // One word that does not fit is cut inside.
  const QString word = TIconBtnCtrl::FitText(QStringLiteral("Synchronisation"), m, m.horizontalAdvance("Sync"));
  // Where the word is cut depends on the font, so the test checks just that it became narrower.
  EXPECT_LT(m.horizontalAdvance(word), m.horizontalAdvance("Synchronisation"));
}

TEST_F(ControlsTest, IconButtonsPassArrowKeysToTheirPageAndTellFocus) {
  DialogPage page(0, nullptr);
  // The page is the parent and deletes both buttons, so the raw pointers are valid as long as the
  // page is.
  auto* first = new TIconBtnCtrl(1, QStringLiteral("One"), &page);
  auto* second = new TIconBtnCtrl(2, QStringLiteral("Two"), &page);
  first->setGeometry(0, 0, 60, 30);
  second->setGeometry(0, 40, 60, 30);
  // Notifications are switched on, and the spy attached, before the page is shown, so the first
  // focus gain is recorded too.
  first->set_notify(true);
  QSignalSpy notes(first, &TIconBtnCtrl::focusNotification);
  page.show();
  // A widget reports hasFocus() only in the active window, so the page is activated before the
  // focus is set.
  QApplication::setActiveWindow(&page);
  first->setFocus();
  ProcessEvents();
  QTest::keyClick(first, Qt::Key_Down);
  ProcessEvents();
  EXPECT_TRUE(second->hasFocus());
  // One note comes from setFocus and one from the Down key moving on. The count is asserted
  // because the lines below index both.
  ASSERT_EQ(notes.count(), 2);
  EXPECT_EQ(notes[0][1].toInt(), kButtonNotifySetFocus);
  EXPECT_EQ(notes[1][1].toInt(), kButtonNotifyKillFocus);
  QSignalSpy clicked(second, &QAbstractButton::clicked);
  QTest::keyClick(second, Qt::Key_Return);
  EXPECT_EQ(clicked.count(), 1);
}

TEST_F(ControlsTest, ImagesTreatMagentaAsTransparent) {
  // This format stores no transparency, so the alpha of 0 found below has to come from SetImage.
  // The single black pixel shows that other colours stay opaque.
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(QColor(0xFF, 0x00, 0xFF));
  image.setPixelColor(4, 4, Qt::black);
  TIconBtnCtrl button(1, QStringLiteral("x"));
  button.SetImage(QPixmap::fromImage(image));
  const QImage keyed = button.image().toImage();
  EXPECT_EQ(qAlpha(keyed.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(keyed.pixel(4, 4)), 255);
}

TEST_F(ControlsTest, PushControlSendsItsCommandOnButtonDown) {
  TPushCtrl push(1024, QStringLiteral("Last Backup:"));
  push.resize(200, 30);
  QSignalSpy commands(&push, &TPushCtrl::command);
  // The mouse button is pressed and not released, so a command sent on release would fail the
  // count.
  QTest::mousePress(&push, Qt::LeftButton);
  ASSERT_EQ(commands.count(), 1);
  EXPECT_EQ(commands[0][0].toInt(), 1024);
  // A value of 40 characters is shortened to 31.
  push.SetValue(QString(40, 'x'));
  EXPECT_EQ(push.value().size(), 31);
}

TEST_F(ControlsTest, LinkTargets) {
  // The flag picks the mail program for a mailto target, whose prefix is dropped and whose address
  // is quoted. A web address goes to the browser whole and unquoted, even with the flag set. An
  // empty target leaves both strings empty.
  struct Case {
    const char* target;
    bool tmail;
    const char* program;
    const char* arguments;
  } cases[] = {
      {"mailto:support@example.com", true, "TMail.exe", "-to \"support@example.com\" -OId"},
      {"mailto:support@example.com", false, "PMail.exe", "-to \"support@example.com\" -OId"},
      {"http://www.example.com/", true, "iexplore.exe", "http://www.example.com/"},
      {"", true, "", ""},
  };
  for (const Case& c : cases) {
    QString program, arguments;
    TWebLink::TargetCommand(QString::fromLatin1(c.target), c.tmail, &program, &arguments);
    EXPECT_EQ(program, QString::fromLatin1(c.program)) << c.target;
    EXPECT_EQ(arguments, QString::fromLatin1(c.arguments)) << c.target;
  }
  // Without a target the tap sends the command, after the tap.
  TWebLink link(77, QStringLiteral("Exceptions"));
  // The click lands in the middle of the widget, so the link first gets the size its text asks
  // for.
  link.resize(link.sizeHint());
  QSignalSpy commands(&link, &TWebLink::command);
  QTest::mouseClick(&link, Qt::LeftButton);
  // The command is not sent from within the mouse handler. It waits for the event loop, which
  // ProcessEvents runs.
  EXPECT_EQ(commands.count(), 0);
  ProcessEvents();
  ASSERT_EQ(commands.count(), 1);
  EXPECT_EQ(commands[0][0].toInt(), 77);
}

// The enabled items of the box's menu, by their numbers.
std::vector<int> EnabledItems(QLineEdit* edit) {
  // The menu is built anew on each call, because the enabled states reflect the box and the
  // clipboard at that moment.
  std::unique_ptr<QMenu> menu = BuildEditContextMenu(edit);
  std::vector<int> enabled;
  for (QAction* a : menu->actions()) {
    // The numbers are collected in menu order, so the expected lists below check the order as
    // well.
    if (!a->isSeparator() && a->isEnabled()) enabled.push_back(a->data().toInt());
  }
  return enabled;
}

TEST_F(ControlsTest, EmptyEditBoxOffersOnlyPasteAndUndo) {
  QLineEdit edit;
  QApplication::clipboard()->setText(QStringLiteral("pasted"));
  EXPECT_EQ(EnabledItems(&edit), (std::vector<int>{kEditPaste}));
  QApplication::clipboard()->clear();
  EXPECT_TRUE(EnabledItems(&edit).empty());
  // Typed and deleted again: empty, but the typing can be undone.
  QTest::keyClicks(&edit, "ab");
  edit.selectAll();
  edit.del();
  EXPECT_EQ(EnabledItems(&edit), (std::vector<int>{kEditUndo}));
}

TEST_F(ControlsTest, EditMenuItemsForFullAndDisabledBoxes) {
  QApplication::clipboard()->setText(QStringLiteral("pasted"));
  QLineEdit edit(QStringLiteral("text"));
  // Nothing is selected here, yet cut, copy and clear are enabled: having text is enough. Undo is
  // missing because text given to the constructor is no edit.
  EXPECT_EQ(EnabledItems(&edit), (std::vector<int>{kEditCut, kEditCopy, kEditPaste, kEditClear, kEditSelectAll}));
  edit.setEnabled(false);
  EXPECT_EQ(EnabledItems(&edit), (std::vector<int>{kEditCopy}));
  edit.setEnabled(true);
  edit.setReadOnly(true);
  EXPECT_EQ(EnabledItems(&edit), (std::vector<int>{kEditCopy, kEditSelectAll}));
}

TEST_F(ControlsTest, EditMenuActions) {
  QApplication::clipboard()->setText(QStringLiteral("new"));
  QLineEdit edit;
  QTest::keyClicks(&edit, "old");
  auto trigger = [&](int id) {
    std::unique_ptr<QMenu> menu = BuildEditContextMenu(&edit);
    for (QAction* a : menu->actions()) {
      if (a->data().toInt() == id) a->trigger();
    }
  };
  // After typing, the cursor stands behind "old", so the paste appends.
  trigger(kEditPaste);
  EXPECT_EQ(edit.text(), QStringLiteral("oldnew"));
  EXPECT_EQ(edit.selectedText(), QStringLiteral("oldnew"));  // paste selects everything
  // Undo takes back the paste alone. The typing of "old" would be a further step, but the item
  // drops it from the history.
  trigger(kEditUndo);
  EXPECT_EQ(edit.text(), QStringLiteral("old"));
  EXPECT_FALSE(edit.isUndoAvailable());  // and the undo buffer is empty then
  trigger(kEditClear);
  EXPECT_TRUE(edit.text().isEmpty());
}

}  // namespace
}  // namespace talvo::ui

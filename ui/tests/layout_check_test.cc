// The check that the screenshots run over every window: each kind of fault it exists for
// is found on a small window that has it, and a window laid out by its layout has none.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "ui/controls/wrap_check_box.h"
#include "ui/tests/ui_test_support.h"
#include "ui/tools/layout_check.h"

namespace talvo::ui {
namespace {

using testing::ProcessEvents;

// Puts hand-built widgets into small windows, shows each one through ProblemsOf and checks the
// list that FindLayoutProblems returns. The first test places widgets with fixed geometry so that
// each window has one fault. The second leaves the placing to a QVBoxLayout and expects an empty
// list, then clicks the wrapped check box.
class LayoutCheckTest : public testing::WindowTest {};

// The check reads real geometry, and Qt applies a window's layout when it is shown, so showing it
// and handling the pending events must come first.
QStringList ProblemsOf(QWidget& window) {
  window.show();
  ProcessEvents();
  return FindLayoutProblems(&window);
}

TEST_F(LayoutCheckTest, FindsEachFault) {
  struct Case {
    const char* name;
    std::function<void(QWidget*)> build;
    const char* expected;
  };
  const QString long_text = QStringLiteral("Store Password (needed for Scheduler)");
  // The windows are 200x100. The child at x 150 with a width of 100 ends at 250, 50 past the right
  // edge; the two overlapping children share a 50x10 area starting at 50,10.
  const Case cases[] = {
      {"label cut", [&](QWidget* w) { (new QLabel(long_text, w))->setGeometry(0, 0, 60, 20); }, "text needs"},
      {"check box cut", [&](QWidget* w) { (new QCheckBox(long_text, w))->setGeometry(0, 0, 60, 20); }, "text needs"},
      {"button cut", [&](QWidget* w) { (new QPushButton(long_text, w))->setGeometry(0, 0, 60, 20); }, "text needs"},
      {"wrapped label cut",
       [&](QWidget* w) {
         auto* label = new QLabel(long_text + long_text, w);
         label->setWordWrap(true);
         label->setGeometry(0, 0, 80, 14);
       },
       "wrapped text needs"},
      {"outside the parent", [](QWidget* w) { (new QWidget(w))->setGeometry(150, 10, 100, 20); }, "outside its parent"},
      {"over each other",
       [](QWidget* w) {
         (new QWidget(w))->setGeometry(0, 0, 100, 20);
         (new QWidget(w))->setGeometry(50, 10, 100, 20);
       },
       "covers"},
  };
  for (const Case& c : cases) {
    QWidget window;
    window.resize(200, 100);
    c.build(&window);
    const QStringList problems = ProblemsOf(window);
    // Exactly one problem: a fault reported twice, or under a second kind as well, fails here. The
    // assert also protects problems[0] from an empty list.
    ASSERT_EQ(problems.size(), 1) << c.name << ": " << problems.join('\n').toStdString();
    EXPECT_TRUE(problems[0].contains(QLatin1String(c.expected))) << c.name << ": " << problems[0].toStdString();
  }
}

TEST_F(LayoutCheckTest, ANarrowPageWithAWrappingCheckBoxReadsWell) {
  QWidget window;
  window.resize(120, 200);
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(new QLabel(QStringLiteral("Password"), &window));
  auto* store = new WrapCheckBox(QStringLiteral("Store Password (needed for Scheduler)"), &window);
  layout->addWidget(store);
  layout->addStretch();
  EXPECT_TRUE(ProblemsOf(window).isEmpty()) << ProblemsOf(window).join('\n').toStdString();
  // The unparented QCheckBox with the same text gives the height of a single line to compare with.
  EXPECT_GT(store->height(), QCheckBox(store->text()).sizeHint().height()) << "the text takes more than one line";
  // A tap on the wrapped text toggles the box like one on its indicator.
  QTest::mouseClick(store, Qt::LeftButton, {}, QPoint(store->width() - 4, store->height() - 4));
  EXPECT_TRUE(store->isChecked());
}

}  // namespace
}  // namespace talvo::ui

// The save-file dialog: moving through the folders, taking a listed file's name, the
// extension added to a bare name, and a name the file system cannot take.
#include <QTest>
#include <QTimer>

#include "core/prompter.h"
#include "ui/framework/page_window.h"
#include "ui/framework/save_file_page.h"
#include "ui/tests/ui_test_support.h"

namespace talvo::ui {
namespace {

using testing::ModalScript;

// Reads the rows in display order, so comparing the result with a literal list checks the sorting
// as well as the contents.
QStringList Rows(const SaveFilePage& page) {
  QStringList rows;
  for (int i = 0; i < page.folder_list()->count(); ++i) rows << page.folder_list()->item(i)->text();
  return rows;
}

class SaveFilePageTest : public testing::WindowTest {};

TEST_F(SaveFilePageTest, MovesThroughTheFoldersAndListsTheFilesOfItsType) {
  dev().WriteFile(u"\\My Documents\\Notes\\old.txt", "x");
  dev().WriteFile(u"\\My Documents\\Notes\\Deep\\a.txt", "x");
  dev().WriteFile(u"\\My Documents\\Notes\\picture.jpg", "x");
  // The start folder is given without a closing backslash here, yet folder() must return it with
  // one.
  SaveFilePage page(QStringLiteral("Export"), QStringLiteral("Text Files"), QStringLiteral("txt"), u"\\My Documents",
                    QStringLiteral("Report.txt"), nullptr);
  EXPECT_EQ(page.folder(), u"\\My Documents\\");
  EXPECT_TRUE(Rows(page).contains(QStringLiteral("Notes")));
  ASSERT_TRUE(page.OpenEntry(QStringLiteral("Notes")));
  EXPECT_EQ(page.folder_line()->text(), QStringLiteral("\\My Documents\\Notes\\"));
  // The parent entry comes first, then the subfolder, then the file. picture.jpg is in the same
  // folder but is left out, because the page was made for txt files.
  EXPECT_EQ(Rows(page), (QStringList{QStringLiteral(".."), QStringLiteral("Deep"), QStringLiteral("old.txt")}));
  EXPECT_FALSE(page.OpenEntry(QStringLiteral("old.txt")));  // a file opens nothing
  // Row 2 is old.txt, after ".." and "Deep". The signal is emitted directly, so no mouse event is
  // needed.
  emit page.folder_list()->itemClicked(page.folder_list()->item(2));
  EXPECT_EQ(page.name_edit()->text(), QStringLiteral("old.txt"));
  // Two steps up lead from Notes through My Documents to the root, where ".." is neither listed
  // nor accepted.
  ASSERT_TRUE(page.OpenEntry(QStringLiteral("..")));
  ASSERT_TRUE(page.OpenEntry(QStringLiteral("..")));
  EXPECT_EQ(page.folder(), u"\\");
  EXPECT_FALSE(Rows(page).contains(QStringLiteral("..")));
  EXPECT_FALSE(page.OpenEntry(QStringLiteral("..")));
}

TEST_F(SaveFilePageTest, SaveAddsTheExtensionAndRefusesAnInvalidName) {
  SaveFilePage page(QStringLiteral("Export"), QStringLiteral("Text Files"), QStringLiteral("txt"), u"\\Storage Card\\",
                    QStringLiteral("Report.txt"), nullptr);
  ModalScript script;
  // Runs inside the event loop of DoModal below. The first command opens a nested message box and
  // returns once that is answered; the second one, with a valid name, ends the page.
  script.Then([&page](QWidget*) {
    page.name_edit()->setText(QStringLiteral("week:1"));
    page.SendCommand(kCommandOk);  // "Invalid file name", answered by the script; the page stays
    EXPECT_TRUE(page.path().empty());
    page.name_edit()->setText(QStringLiteral("week"));
    page.SendCommand(kCommandOk);
  });
  // Must be queued after the page's handler, since windows are served in the order they appear:
  // first the page, then the box.
  script.ThenAnswer(kIdOk);
  EXPECT_EQ(page.DoModal(), kResultOk);
  // Entry 0 is the page itself, so the message box is entry 1; the size check guards that index.
  ASSERT_GE(script.seen().size(), 2u);
  EXPECT_EQ(script.seen()[1].text, QStringLiteral("Invalid file name"));
  EXPECT_EQ(page.path(), u"\\Storage Card\\week.txt");
}

}  // namespace
}  // namespace talvo::ui

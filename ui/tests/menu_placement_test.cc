// Where a tap-and-hold menu opens: all of it on the screen, next to the tapped point.
#include <gtest/gtest.h>

#include "ui/framework/menu_placement.h"

namespace talvo::ui {
namespace {

TEST(MenuPositionTest, KeepsTheMenuOnTheScreen) {
  // A 240x320 screen that starts at 100,50 on the desktop, and a 150x200 menu.
  const QRect screen(100, 50, 240, 320);
  const QSize menu(150, 200);
  struct Case {
    const char* name;
    QPoint at;
    QPoint expected;
  };
  const Case cases[] = {
      {"room below and right", {110, 60}, {110, 60}},
      {"exactly fits at the bottom right", {190, 170}, {190, 170}},
      {"past the right edge opens to the left", {300, 60}, {150, 60}},
      {"past the bottom opens upwards", {110, 300}, {110, 100}},
      {"past both opens up and left", {330, 360}, {180, 160}},
      {"no room either side is pushed in", {180, 200}, {180, 170}},
  };
  for (const Case& c : cases) {
    const QPoint at = MenuPosition(screen, c.at, menu);
    EXPECT_EQ(at, c.expected) << c.name;
    EXPECT_TRUE(screen.contains(QRect(at, menu))) << c.name;
  }
  // Taller than the screen: its top stays on the screen.
  EXPECT_EQ(MenuPosition(screen, {110, 200}, QSize(100, 400)).y(), 50);
}

}  // namespace
}  // namespace talvo::ui

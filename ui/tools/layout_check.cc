/*
 * Searches a widget tree for text that does not fit, children that reach outside their parent, and
 * siblings that cover each other. A recursive walk checks a widget's own text, then compares its
 * visible children with the parent and with one another, and goes down into each child. Every
 * finding becomes one readable line in a shared list, so an empty list means that none of these
 * checks failed. Sizes are taken as they are at the time of the call: the window must be laid out
 * and shown first, because hidden children are skipped.
 */
#include "ui/tools/layout_check.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>

#include "ui/controls/icon_button.h"
#include "ui/controls/web_link.h"
#include "ui/controls/wrap_check_box.h"
#include "ui/framework/device_screen.h"

namespace talvo::ui {
namespace {

QString Describe(const QWidget* w) {
  QString text;
  if (auto* label = qobject_cast<const QLabel*>(w)) {
    text = label->text();
  } else if (auto* button = qobject_cast<const QAbstractButton*>(w)) {
    text = button->text();
  }
  // Line breaks and runs of spaces become single spaces, which keeps a problem on one line. Text
  // over 40 characters is cut to 37 plus three dots, so 40 at most.
  text = text.simplified();
  if (text.size() > 40) text = text.left(37) + QStringLiteral("...");
  QString name = QString::fromLatin1(w->metaObject()->className());
  if (!text.isEmpty()) name += QStringLiteral(" \"%1\"").arg(text);
  if (const QWidget* parent = w->parentWidget()) {
    name += QStringLiteral(" in ") + QString::fromLatin1(parent->metaObject()->className());
  }
  return name;
}

// Controls whose own children are theirs to place: scrolling views, tab bars, the parts
// of combo and spin boxes.
bool OwnsItsChildren(const QWidget* w) {
  return qobject_cast<const QAbstractScrollArea*>(w) != nullptr || qobject_cast<const QTabBar*>(w) != nullptr ||
         qobject_cast<const QComboBox*>(w) != nullptr || qobject_cast<const QAbstractSpinBox*>(w) != nullptr;
}

QString RectText(const QRect& r) {
  return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Where the text of `w` does not fit, or an empty string.
QString TextProblem(const QWidget* w) {
  const QSize size = w->size();
  if (auto* label = qobject_cast<const QLabel*>(w)) {
    // A label that shows a picture, or nothing, has no text to measure.
    if (label->text().isEmpty() || !label->pixmap().isNull()) return {};
    if (label->wordWrap()) {
      // For wrapped text the width is fixed and the height follows from it, so only the height can
      // be too small.
      const int needed = label->heightForWidth(size.width());
      if (needed > size.height()) return QStringLiteral("wrapped text needs %1 px of height, has %2").arg(needed).arg(size.height());
      return {};
    }
    const QSize hint = label->sizeHint();
    if (hint.width() > size.width()) return QStringLiteral("text needs %1 px, has %2").arg(hint.width()).arg(size.width());
    if (hint.height() > size.height()) {
      return QStringLiteral("text needs %1 px of height, has %2").arg(hint.height()).arg(size.height());
    }
    return {};
  }
  if (auto* icon = qobject_cast<const TIconBtnCtrl*>(w)) {
    // The face is the width less a margin of Px(3) on both sides. FitText returns the text
    // unchanged when it fits, so a different result means that it was shortened.
    const int face = size.width() - 2 * Px(3);
    if (TIconBtnCtrl::FitText(icon->text(), icon->fontMetrics(), face) != icon->text()) {
      return QStringLiteral("text cut: needs %1 px, has %2").arg(icon->fontMetrics().horizontalAdvance(icon->text())).arg(face);
    }
    return {};
  }
  if (auto* link = qobject_cast<const TWebLink*>(w)) {
    if (link->sizeHint().width() > size.width()) {
      return QStringLiteral("text needs %1 px, has %2").arg(link->sizeHint().width()).arg(size.width());
    }
    return {};
  }
  // Stands before the plain check box test, so that a wrapping box is judged by its height at the
  // given width and not by the width of a single line.
  if (auto* wrapping = qobject_cast<const WrapCheckBox*>(w)) {
    const int needed = wrapping->heightForWidth(size.width());
    if (needed > size.height()) return QStringLiteral("wrapped text needs %1 px of height, has %2").arg(needed).arg(size.height());
    return {};
  }
  if (qobject_cast<const QCheckBox*>(w) != nullptr || qobject_cast<const QRadioButton*>(w) != nullptr) {
    // Both types derive from QAbstractButton, so the cast holds whichever of the two matched.
    const auto* button = static_cast<const QAbstractButton*>(w);
    if (button->text().isEmpty()) return {};
    const QSize hint = button->sizeHint();
    if (hint.width() > size.width()) return QStringLiteral("text needs %1 px, has %2").arg(hint.width()).arg(size.width());
    return {};
  }
  if (auto* push = qobject_cast<const QPushButton*>(w)) {
    QString text = push->text();
    // An ampersand marks the shortcut letter and is not drawn, so it must not count towards the
    // width.
    text.remove(QLatin1Char('&'));
    if (text.isEmpty()) return {};
    // A text of 50 px with a 16 px icon needs 50 + 16 + 4 + 4 = 74 px; without an icon it needs
    // 54.
    const int needed = push->fontMetrics().horizontalAdvance(text) + (push->icon().isNull() ? 0 : push->iconSize().width() + 4) + 4;
    if (needed > size.width()) return QStringLiteral("text needs %1 px, has %2").arg(needed).arg(size.width());
    return {};
  }
  if (auto* combo = qobject_cast<const QComboBox*>(w)) {
    if (combo->count() == 0) return {};
    const int needed = combo->sizeHint().width();
    if (needed > size.width()) return QStringLiteral("items need %1 px, has %2").arg(needed).arg(size.width());
    return {};
  }
  if (auto* bar = qobject_cast<const NavigationBar*>(w)) {
    // Measured in the bar's own title font and against the title's rectangle, not the full width
    // of the bar.
    const int needed = QFontMetrics(NavigationBar::TitleFont()).horizontalAdvance(bar->title());
    const int room = bar->TitleRect().width();
    if (needed > room) return QStringLiteral("title needs %1 px, has %2").arg(needed).arg(room);
    return {};
  }
  return {};
}

void Walk(const QWidget* w, QStringList* problems) {
  if (const QString text = TextProblem(w); !text.isEmpty()) problems->append(Describe(w) + QStringLiteral(": ") + text);
  // The widget's own text has been checked by now; only its inner parts are left out.
  if (OwnsItsChildren(w)) return;
  QList<const QWidget*> shown;
  for (QObject* object : w->children()) {
    auto* child = qobject_cast<QWidget*>(object);
    // A child that is a window of its own has a position on the screen, not inside this parent, so
    // comparing the two would mean nothing.
    if (child == nullptr || child->isWindow() || !child->isVisible()) continue;
    if (child->width() <= 0 || child->height() <= 0) continue;
    // Both rectangles are in the parent's coordinates. In a parent 240 px wide, a child at x 200
    // with a width of 50 ends at 250 and is reported.
    if (!w->rect().contains(child->geometry())) {
      problems->append(Describe(child) + QStringLiteral(": at %1, outside its parent (%2)")
                                              .arg(RectText(child->geometry()), RectText(w->rect())));
    }
    // Compares only with the siblings seen before, so each overlapping pair is reported once.
    // Widgets that merely touch, such as x 0 to 9 and 10 to 19, share no pixel and pass.
    for (const QWidget* other : shown) {
      const QRect common = other->geometry().intersected(child->geometry());
      if (!common.isEmpty()) {
        problems->append(Describe(child) + QStringLiteral(": covers ") + Describe(other) +
                         QStringLiteral(" at ") + RectText(common));
      }
    }
    // Added after the comparison, so that a child is never compared with itself.
    shown.append(child);
    Walk(child, problems);
  }
}

}  // namespace

QStringList FindLayoutProblems(const QWidget* top) {
  QStringList problems;
  Walk(top, &problems);
  return problems;
}

}  // namespace talvo::ui

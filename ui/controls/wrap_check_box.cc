/*
 * Paints the style's indicator and the wrapped text separately, and reports a height that depends
 * on the width. Measuring and painting share the left edge from TextLeft and the flags in
 * kTextFlags. Changing either on one side only would make the measured lines differ from the drawn
 * ones.
 */
#include "ui/controls/wrap_check_box.h"

#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>

namespace talvo::ui {

namespace {
constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
}

WrapCheckBox::WrapCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

int WrapCheckBox::TextLeft() const {
  QStyleOptionButton option;
  initStyleOption(&option);
  return style()->subElementRect(QStyle::SE_CheckBoxContents, &option, this).left();
}

QRect WrapCheckBox::TextRect(int width) const {
  const int left = TextLeft();
  // The 100000 is just ample height for wrapping; the width stays at least 1 even when the box is
  // narrower than the indicator.
  return fontMetrics().boundingRect(QRect(left, 0, std::max(1, width - left), 100000), kTextFlags, text());
}

QSize WrapCheckBox::minimumSizeHint() const {
  // As narrow as the longest word allows.
  int widest = 0;
  for (const QString& word : text().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    widest = std::max(widest, fontMetrics().horizontalAdvance(word));
  }
  return QSize(TextLeft() + widest + 1, heightForWidth(TextLeft() + widest + 1));
}

int WrapCheckBox::heightForWidth(int width) const {
  return std::max(QCheckBox::sizeHint().height(), TextRect(width).height() + 2);
}

void WrapCheckBox::paintEvent(QPaintEvent*) {
  QStylePainter p(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  // The indicator beside the first line, the text below it wrapped to the width.
  const int first_line = QCheckBox::sizeHint().height();
  // Without its text the style draws only the indicator; otherwise the caption would appear twice.
  option.text.clear();
  option.rect.setHeight(std::min(option.rect.height(), first_line));
  p.drawControl(QStyle::CE_CheckBox, option);
  // Centres the first text line beside the indicator: a 20 pixel row and 14 pixel font give 3.
  const int top = std::max(0, (first_line - fontMetrics().height()) / 2);
  const QRect area(TextLeft(), top, std::max(1, width() - TextLeft()), height() - top);
  style()->drawItemText(&p, area, kTextFlags, palette(), isEnabled(), text(), QPalette::WindowText);
}

bool WrapCheckBox::hitButton(const QPoint& pos) const { return rect().contains(pos); }

}  // namespace talvo::ui

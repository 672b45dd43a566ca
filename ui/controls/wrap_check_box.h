#pragma once
// A check box whose text wraps at word boundaries onto further lines when the page is
// narrower than the text, instead of being cut at the page's edge. The indicator stays on
// the first line; a tap anywhere on the box toggles it.
//
// Threading: the window thread.

#include <QCheckBox>

namespace talvo::ui {

class WrapCheckBox : public QCheckBox {
  Q_OBJECT

 public:
  explicit WrapCheckBox(const QString& text, QWidget* parent = nullptr);

  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;

 private:
  // The left edge of the text, right of the indicator.
  int TextLeft() const;
  QRect TextRect(int width) const;
};

}  // namespace talvo::ui

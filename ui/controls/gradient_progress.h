#pragma once
// "GradientProgressCtrl": the progress bars of the progress windows, a gradient bar
// proportional to (position - minimum) / (maximum - minimum). Range 0 to 100 and
// position 0 at creation; positions are clamped to the range, and the bar is redrawn only
// when the position really changed. The background is never erased separately: the
// control paints its whole face.
//
// Threading: the window thread.

#include <QWidget>

namespace talvo::ui {

class GradientProgressCtrl : public QWidget {
  Q_OBJECT

 public:
  struct Range {
    int minimum = 0;
    int maximum = 100;
  };

  explicit GradientProgressCtrl(QWidget* parent = nullptr);

  // Sets the position, or with `add` adds `value` to it; returns the previous position.
  int SetPos(int value, bool add = false);
  // Steps by one, not beyond the maximum; returns the previous position.
  int StepIt();
  // Sets the range; the position goes back to 0.
  void SetRange(int minimum, int maximum);
  // The minimum or the maximum; `both` (may be null) receives the two.
  int GetRange(bool minimum, Range* both = nullptr) const;
  int GetPos() const { return position_; }

  // How often the control asked to be redrawn since it was created.
  int redraw_requests() const { return redraw_requests_; }
  // The filled share of the bar, 0 to 1.
  double FilledFraction() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void Redraw();

  Range range_;
  int position_ = 0;
  int redraw_requests_ = 0;
};

}  // namespace talvo::ui

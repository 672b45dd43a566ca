#pragma once
// Finds what does not read well on a window as it shows: a control that lies partly
// outside the area of its parent, two controls that cover each other, a text that is
// wider than its control (a label, check box, radio or push button, an icon button) or a
// wrapped text taller than its label.
//
// The contents of scrolling views (lists, trees, HTML views, tab bars) may lie outside
// their view and are not looked at.
//
// Threading: the window thread.

#include <QString>
#include <QStringList>

class QWidget;

namespace talvo::ui {

// One line per problem: the control's class, its text or name, and what is wrong.
QStringList FindLayoutProblems(const QWidget* top);

}  // namespace talvo::ui

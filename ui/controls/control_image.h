#pragma once
// Images of the custom controls: the program's bitmaps use magenta (0xFF00FF) as their
// transparent colour; images that carry an alpha channel keep it.
//
// Threading: the window thread.

#include <QPixmap>

namespace talvo::ui {

QPixmap WithMagentaTransparent(const QPixmap& image);

}  // namespace talvo::ui

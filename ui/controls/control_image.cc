/*
 * Masks out the magenta pixels of a pixmap; null pixmaps and those with an alpha channel return
 * unchanged.
 */
#include "ui/controls/control_image.h"

#include <QBitmap>
#include <QImage>

namespace talvo::ui {

QPixmap WithMagentaTransparent(const QPixmap& image) {
  if (image.isNull() || image.hasAlphaChannel()) return image;
  QPixmap keyed = image;
  keyed.setMask(image.createMaskFromColor(QColor(0xFF, 0x00, 0xFF), Qt::MaskInColor));
  return keyed;
}

}  // namespace talvo::ui

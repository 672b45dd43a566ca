// Draws the program's images into PNG files named after their resource numbers:
//   talvo_make_images OUTPUT_FOLDER ID...
// Each image exists in the size of the low-resolution screen and in twice that size for
// the high-resolution screen, under the numbers the windows ask for.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>

namespace {

using Drawing = std::function<void(QPainter&, double)>;  // painter, size in pixels

// Every coordinate is a fraction of s, so one drawing serves each pixel size. The hands start in
// the centre: the long one points straight up and the short one to the lower right, which reads as
// about four o'clock.
void Clock(QPainter& p, double s) {
  p.setPen(QPen(QColor(40, 70, 140), s / 12));
  p.setBrush(QColor(250, 250, 255));
  p.drawEllipse(QRectF(s * 0.08, s * 0.08, s * 0.84, s * 0.84));
  p.setPen(QPen(QColor(30, 30, 30), s / 12, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(s / 2, s / 2), QPointF(s / 2, s * 0.24));
  p.drawLine(QPointF(s / 2, s / 2), QPointF(s * 0.72, s * 0.6));
}

// Leaves its own pen and the fill brush set on the painter, so a caller has to choose its own pen
// before drawing on top. The margins leave room for half the outline: at s = 32 the rectangle
// starts at 1.92 and the pen is 2 wide, so the outer edge lies at 0.92, still inside the image.
void Disc(QPainter& p, double s, QColor fill) {
  p.setPen(QPen(fill.darker(140), s / 16));
  p.setBrush(fill);
  p.drawEllipse(QRectF(s * 0.06, s * 0.06, s * 0.88, s * 0.88));
}

void Valid(QPainter& p, double s) {
  Disc(p, s, QColor(46, 160, 67));
  p.setPen(QPen(Qt::white, s / 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  QPainterPath tick;
  tick.moveTo(s * 0.28, s * 0.52);
  tick.lineTo(s * 0.44, s * 0.68);
  tick.lineTo(s * 0.72, s * 0.34);
  // The brush of the disc is still active here, and drawPath would fill the open tick as if it
  // were closed. Without a brush just the white stroke is drawn.
  p.setBrush(Qt::NoBrush);
  p.drawPath(tick);
}

void Cancelled(QPainter& p, double s) {
  QPainterPath triangle;
  triangle.moveTo(s / 2, s * 0.06);
  triangle.lineTo(s * 0.96, s * 0.9);
  triangle.lineTo(s * 0.04, s * 0.9);
  triangle.closeSubpath();
  p.setPen(QPen(QColor(170, 110, 0), s / 16, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(QColor(250, 190, 30));
  p.drawPath(triangle);
  p.setPen(QPen(QColor(40, 30, 0), s / 8, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(s / 2, s * 0.36), QPointF(s / 2, s * 0.6));
  // The round cap turns a single point into a dot as wide as the pen, 4 pixels at s = 32, which
  // completes the exclamation mark.
  p.drawPoint(QPointF(s / 2, s * 0.76));
}

void Failed(QPainter& p, double s) {
  Disc(p, s, QColor(200, 40, 40));
  p.setPen(QPen(Qt::white, s / 7, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(s * 0.32, s * 0.32), QPointF(s * 0.68, s * 0.68));
  p.drawLine(QPointF(s * 0.68, s * 0.32), QPointF(s * 0.32, s * 0.68));
}

void Help(QPainter& p, double s) {
  Disc(p, s, QColor(40, 100, 200));
  QFont font("DejaVu Sans");
  font.setBold(true);
  // The cast cuts off the fraction: 16 gives a font of 11 pixels and 32 one of 22.
  font.setPixelSize(static_cast<int>(s * 0.7));
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QRectF(0, 0, s, s), Qt::AlignCenter, "?");
}

// A storage card with an arrow: into it for the backup, out of it for the restore.
void Card(QPainter& p, double s, bool into) {
  // The body is a rectangle whose upper right corner is cut off, from (0.66, 0.30) to (0.80,
  // 0.44). The arrow is drawn last so that it lies over the card's upper edge.
  QPainterPath card;
  card.moveTo(s * 0.22, s * 0.30);
  card.lineTo(s * 0.66, s * 0.30);
  card.lineTo(s * 0.80, s * 0.44);
  card.lineTo(s * 0.80, s * 0.94);
  card.lineTo(s * 0.22, s * 0.94);
  card.closeSubpath();
  QLinearGradient face(0, s * 0.3, 0, s * 0.94);
  face.setColorAt(0, QColor(90, 130, 200));
  face.setColorAt(1, QColor(40, 70, 150));
  p.setPen(QPen(QColor(25, 45, 100), s / 24, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(face);
  p.drawPath(card);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(235, 235, 240));
  p.drawRect(QRectF(s * 0.30, s * 0.56, s * 0.42, s * 0.26));
  const QColor arrow = into ? QColor(46, 160, 67) : QColor(230, 130, 20);
  QPainterPath head;
  const double x = s * 0.5;
  // With into the head points down and its tip ends inside the card at 0.5; otherwise it points up
  // and ends near the image's top edge at 0.02.
  if (into) {
    head.moveTo(x - s * 0.2, s * 0.28);
    head.lineTo(x + s * 0.2, s * 0.28);
    head.lineTo(x, s * 0.5);
  } else {
    head.moveTo(x - s * 0.2, s * 0.24);
    head.lineTo(x + s * 0.2, s * 0.24);
    head.lineTo(x, s * 0.02);
  }
  head.closeSubpath();
  p.setPen(QPen(arrow.darker(150), s / 32));
  p.setBrush(arrow);
  // The shaft overlaps the base of the head by 0.02 in both directions: into spans 0.04 to 0.30
  // with the base at 0.28, out starts at 0.22 with the base at 0.24. The head is drawn afterwards
  // and covers the joint.
  p.drawRect(QRectF(x - s * 0.08, into ? s * 0.04 : s * 0.22, s * 0.16, s * 0.26));
  p.drawPath(head);
}

// The icons a user can give a backup set, and the pin of a protected set.
void Star(QPainter& p, double s) {
  QPainterPath star;
  for (int i = 0; i < 10; ++i) {
    // Even points lie on the outer radius and odd ones on the inner, 36 degrees apart, which gives
    // five tips. The start angle of -90 degrees is the top, because y grows downwards.
    const double r = (i % 2 == 0 ? 0.46 : 0.2) * s;
    const double a = -M_PI / 2 + i * M_PI / 5;
    // The centre sits a little below the middle because the lower tips reach less far than the top
    // one: the star spans about 0.07 to 0.90 of the height.
    const QPointF at(s / 2 + r * std::cos(a), s * 0.53 + r * std::sin(a));
    i == 0 ? star.moveTo(at) : star.lineTo(at);
  }
  star.closeSubpath();
  p.setPen(QPen(QColor(170, 120, 0), s / 16, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(QColor(250, 200, 40));
  p.drawPath(star);
}

void Heart(QPainter& p, double s) {
  QPainterPath heart;
  // Two mirrored curves: from the bottom tip up the left side to the notch at 0.3, then back down
  // the right side. A change to one curve's control points needs the mirrored change in the other.
  heart.moveTo(s / 2, s * 0.9);
  heart.cubicTo(s * 0.05, s * 0.55, s * 0.1, s * 0.1, s / 2, s * 0.3);
  heart.cubicTo(s * 0.9, s * 0.1, s * 0.95, s * 0.55, s / 2, s * 0.9);
  p.setPen(QPen(QColor(140, 30, 90), s / 16));
  p.setBrush(QColor(220, 70, 140));
  p.drawPath(heart);
}

void Pin(QPainter& p, double s) {
  p.setPen(QPen(QColor(90, 90, 90), s / 10, Qt::SolidLine, Qt::RoundCap));
  // The needle comes first so that the head, which reaches down to 0.61, hides its upper end at
  // 0.55.
  p.drawLine(QPointF(s * 0.5, s * 0.55), QPointF(s * 0.5, s * 0.95));
  p.setPen(QPen(QColor(130, 20, 20), s / 16));
  p.setBrush(QColor(210, 40, 40));
  p.drawEllipse(QRectF(s * 0.22, s * 0.05, s * 0.56, s * 0.56));
  p.setBrush(QColor(255, 150, 150));
  p.setPen(Qt::NoPen);
  p.drawEllipse(QRectF(s * 0.34, s * 0.15, s * 0.16, s * 0.16));
}

struct Image {
  int size;
  Drawing draw;
};

// The keys are the numbers the windows request, such as those in RowPixmap of the backup set list,
// so a number changed here must change there too. A number entered twice would silently keep its
// first entry, as std::map does.
std::map<int, Image> Images() {
  return {
      {112, {16, Clock}},
      {113, {32, Clock}},
      {145, {16, Cancelled}},
      {144, {32, Cancelled}},
      {147, {16, Valid}},
      {148, {32, Valid}},
      {149, {16, Failed}},
      {150, {32, Failed}},
      {151, {16, Star}},
      {152, {32, Star}},
      {153, {16, Heart}},
      {146, {32, Heart}},
      {165, {16, Pin}},
      {164, {32, Pin}},
      {155, {16, Help}},
      {154, {32, Help}},
      {159, {32, [](QPainter& p, double s) { Card(p, s, true); }}},
      {167, {64, [](QPainter& p, double s) { Card(p, s, true); }}},
      {158, {32, [](QPainter& p, double s) { Card(p, s, false); }}},
      {166, {64, [](QPainter& p, double s) { Card(p, s, false); }}},
  };
}

}  // namespace

int main(int argc, char** argv) {
  // Has to exist before anything is drawn, since the question mark of Help needs Qt's font system.
  QGuiApplication app(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: talvo_make_images OUTPUT_FOLDER ID...\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(folder);
  const std::map<int, Image> images = Images();
  for (int i = 2; i < argc; ++i) {
    // Text that is no number becomes 0, which has no entry, so it ends in the "no image" error.
    // Images written before that stay in the folder.
    const int id = std::atoi(argv[i]);
    const auto found = images.find(id);
    if (found == images.end()) {
      std::fprintf(stderr, "talvo_make_images: no image %d\n", id);
      return 1;
    }
    QImage image(found->second.size, found->second.size, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it is cleared first; what the drawing leaves free
    // stays transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    found->second.draw(painter, found->second.size);
    painter.end();
    if (!image.save(folder + "/" + QString::number(id) + ".png")) {
      std::fprintf(stderr, "talvo_make_images: cannot write image %d\n", id);
      return 1;
    }
  }
  return 0;
}

/*
 * Draws the program's icon with QPainter, once per pixel size, instead of shrinking one bitmap.
 * VekPageIcon hands a size to Paint, which scales a 48 by 48 unit canvas to it and lays down the
 * back sheet, the front sheet, its fold, the text bars and the column rule. That order matters,
 * since later shapes cover earlier ones. Coordinates and pen widths are in canvas units, so
 * strokes shrink with the picture.
 */
#include "app/app_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace vekpage {

namespace {

// The text lines of the two columns: x, y, width on the 48-unit canvas.
struct Line {
  double x, y, width;
};
// The left column ends at x 22 and the right one runs from 26.2 to 32.5, so both stay clear of the
// rule at 24.6. Rows step by 2.3.
constexpr Line kLines[] = {
    {12.0, 14.2, 4.5}, {13.2, 16.5, 8.8}, {12.0, 18.8, 3.0}, {14.4, 21.1, 3.0},
    {12.0, 23.4, 8.5}, {12.0, 25.7, 8.5}, {12.0, 28.0, 3.0}, {12.0, 30.3, 7.5},
    {13.2, 32.6, 3.0}, {12.0, 34.9, 3.0}, {14.4, 37.2, 7.5}, {12.0, 39.5, 8.5},
    {26.2, 14.2, 4.5}, {28.6, 16.5, 3.0}, {28.6, 18.8, 3.9}, {27.4, 21.1, 3.0},
    {26.2, 23.4, 3.0}, {28.6, 25.7, 3.9}, {26.2, 28.0, 6.3}, {26.2, 30.3, 6.3},
    {26.2, 32.6, 6.3}, {26.2, 34.9, 6.3}, {26.2, 37.2, 3.0}, {28.6, 39.5, 3.9},
};

QPainterPath Sheet(double left, double top) {
  // 26 wide, 36 high, the top-right corner folded by 6.
  QPainterPath path;
  path.moveTo(left, top);
  path.lineTo(left + 20, top);
  path.lineTo(left + 26, top + 6);
  path.lineTo(left + 26, top + 36);
  path.lineTo(left, top + 36);
  path.closeSubpath();
  return path;
}

QPixmap Paint(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 48.0, size / 48.0);
  const auto pen = [](const char* colour, double width) {
    QPen result{QColor(QString::fromLatin1(colour)), width};
    result.setJoinStyle(Qt::RoundJoin);
    return result;
  };

  p.setPen(pen("#51607a", 1.2));
  p.setBrush(QColor(0xcf, 0xd8, 0xe3));
  p.drawPath(Sheet(14, 4));

  p.setPen(pen("#2f3b52", 1.4));
  p.setBrush(Qt::white);
  p.drawPath(Sheet(9, 8));
  // Matches the cut corner of Sheet(9, 8): 9 + 20 = 29 and 9 + 26 = 35. The path stays open, so
  // the brush fills the triangle but the pen draws just its two inner edges.
  QPainterPath fold;
  fold.moveTo(29, 8);
  fold.lineTo(29, 14);
  fold.lineTo(35, 14);
  p.setPen(pen("#2f3b52", 1.2));
  p.setBrush(QColor(0xe6, 0xeb, 0xf2));
  p.drawPath(fold);

  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xc0, 0x39, 0x2b));
  p.drawRoundedRect(QRectF(12, 10.6, 14, 1.4), 0.5, 0.5);
  p.setBrush(QColor(0x4a, 0x5a, 0x75));
  for (const Line& line : kLines) {
    p.drawRoundedRect(QRectF(line.x, line.y, line.width, 1.1), 0.4, 0.4);
  }
  QPen rule = pen("#b8c2d1", 0.6);
  // Qt counts dashes in pen widths, so 1 / 0.6 at width 0.6 gives 1 canvas unit.
  rule.setDashPattern({1.0 / 0.6, 1.0 / 0.6});
  p.setPen(rule);
  p.drawLine(QPointF(24.6, 14), QPointF(24.6, 41));
  return pixmap;
}

}  // namespace

QIcon VekPageIcon() {
  QIcon icon;
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) icon.addPixmap(Paint(size));
  return icon;
}

}  // namespace vekpage

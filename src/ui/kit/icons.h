#pragma once

#include <QColor>
#include <QPixmap>
#include <QRectF>
#include <QSize>
#include <QString>

class QPainter;

// The kit's symbols: our own single-colour SVG drawings compiled in as
// resources (":/quivera/icons/<name>.svg", e.g. "chevron.down",
// "checkmark", "xmark", "magnifyingglass", "book.closed.fill"), tinted with
// one colour when drawn.
namespace Icons {

// True when a symbol of that name is compiled in.
bool exists(const QString &name);

// Draws the symbol scaled to fit `rect` (aspect ratio kept, centred) in
// `color`. An unknown name draws nothing.
void paint(QPainter &painter, const QString &name, const QRectF &rect, const QColor &color);

// The symbol tinted in `color` on a transparent pixmap of `size` logical
// pixels at `devicePixelRatio`. An unknown name gives a null pixmap.
QPixmap pixmap(const QString &name, QSize size, const QColor &color, qreal devicePixelRatio = 1.0);

} // namespace Icons

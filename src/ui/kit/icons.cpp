/*
 * Draws named single-colour SVG symbols from the resources, tinted in the colour the caller asks
 * for. paint() works out a whole-pixel size and takes its image from pixmap(), which renders the
 * shape on transparency and then swaps its colour. Both go through one process-wide cache of
 * parsed drawings, which has no lock, so calls belong on the GUI thread that QPixmap needs anyway.
 */
#include "ui/kit/icons.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <memory>

namespace {

QString resourcePath(const QString &name)
{
    return QStringLiteral(":/quivera/icons/") + name + QStringLiteral(".svg");
}

// Parsed once per name; the interface draws the same few symbols often.
QSvgRenderer *renderer(const QString &name)
{
    static QHash<QString, std::shared_ptr<QSvgRenderer>> cache;
    auto found = cache.find(name);
    if (found == cache.end()) {
        // A missing or invalid drawing is cached as a null pointer, so an unknown name is looked
        // up in the resources once only.
        std::shared_ptr<QSvgRenderer> loaded;
        if (QFile::exists(resourcePath(name))) {
            loaded = std::make_shared<QSvgRenderer>(resourcePath(name));
            if (!loaded->isValid())
                loaded.reset();
        }
        found = cache.insert(name, loaded);
    }
    return found->get();
}

QRectF fitted(QSizeF natural, const QRectF &rect)
{
    // A drawing without a natural size has no ratio to keep and fills the rect.
    if (natural.isEmpty())
        return rect;
    // For example, a 24×12 drawing in a 14×14 rect becomes 14×7, placed 3.5 below the top.
    const QSizeF size = natural.scaled(rect.size(), Qt::KeepAspectRatio);
    return QRectF(rect.center().x() - size.width() / 2, rect.center().y() - size.height() / 2,
                  size.width(), size.height());
}

} // namespace

namespace Icons {

bool exists(const QString &name)
{
    return renderer(name) != nullptr;
}

QPixmap pixmap(const QString &name, QSize size, const QColor &color, qreal devicePixelRatio)
{
    QSvgRenderer *svg = renderer(name);
    if (!svg || size.isEmpty())
        return {};
    // The pixmap holds device pixels while the painter works in logical ones: 14×14 at ratio 2 is
    // stored as 28×28.
    QPixmap result(size * devicePixelRatio);
    result.setDevicePixelRatio(devicePixelRatio);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    svg->render(&painter, fitted(svg->defaultSize(), QRectF(QPointF(0, 0), QSizeF(size))));
    // Tint: keep the drawing's coverage, replace its colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(QPointF(0, 0), QSizeF(size)), color);
    return result;
}

void paint(QPainter &painter, const QString &name, const QRectF &rect, const QColor &color)
{
    if (rect.isEmpty() || !renderer(name))
        return;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QRect pixels = rect.toAlignedRect();
    const QPixmap tinted = pixmap(name, pixels.size(), color, ratio);
    // Centre the aligned pixmap over the requested (possibly fractional) rect.
    const QPointF origin(rect.center().x() - pixels.width() / 2.0, rect.center().y() - pixels.height() / 2.0);
    painter.drawPixmap(origin, tinted);
}

} // namespace Icons

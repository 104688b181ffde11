#include "ui/kit/shapeshadow.h"

#include <QPainter>
#include <QPainterPath>
#include <qdrawutil.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

// Three box blurs in a row come close to a Gaussian of `sigma`.
std::array<int, 3> boxRadii(qreal sigma)
{
    const qreal ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const qreal m = (12 * sigma * sigma - 3 * lower * lower - 12 * lower - 9) / (-4 * lower - 4);
    const int smaller = int(std::lround(m));
    std::array<int, 3> radii{};
    for (int i = 0; i < 3; ++i)
        radii[i] = ((i < smaller ? lower : upper) - 1) / 2;
    return radii;
}

// One box blur of `radius` along the rows (or the columns) of an 8-bit
// image, as a running sum over a copy of each line.
void boxBlur(QImage &image, int radius, bool horizontal)
{
    if (radius <= 0)
        return;
    uchar *bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const int lines = horizontal ? image.height() : image.width();
    const int length = horizontal ? image.width() : image.height();
    const qsizetype lineStep = horizontal ? stride : 1;
    const qsizetype step = horizontal ? 1 : stride;
    const int window = 2 * radius + 1;
    std::vector<uchar> line(static_cast<size_t>(length));
    for (int l = 0; l < lines; ++l) {
        uchar *first = bits + l * lineStep;
        for (int i = 0; i < length; ++i)
            line[size_t(i)] = first[i * step];
        int sum = 0;
        for (int i = 0; i <= std::min(radius, length - 1); ++i)
            sum += line[size_t(i)];
        for (int i = 0; i < length; ++i) {
            first[i * step] = uchar(sum / window);
            if (const int out = i - radius; out >= 0)
                sum -= line[size_t(out)];
            if (const int in = i + radius + 1; in < length)
                sum += line[size_t(in)];
        }
    }
}

} // namespace

ShapeShadow::ShapeShadow(Outline outline, QObject *parent) : QGraphicsEffect(parent), m_outline(std::move(outline))
{
}

void ShapeShadow::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void ShapeShadow::setBlurRadius(qreal radius)
{
    radius = std::max<qreal>(0, radius);
    if (qFuzzyCompare(radius + 1, m_blurRadius + 1))
        return;
    m_blurRadius = radius;
    updateBoundingRect();
}

void ShapeShadow::setOffset(const QPointF &offset)
{
    if (offset == m_offset)
        return;
    m_offset = offset;
    updateBoundingRect();
}

QRectF ShapeShadow::boundingRectFor(const QRectF &rect) const
{
    const qreal reach = std::ceil(m_blurRadius) + 1;
    return rect.united(rect.translated(m_offset).adjusted(-reach, -reach, reach, reach));
}

QImage ShapeShadow::blurredMask(const Rounded &outline, qreal blurRadius, qreal devicePixelRatio, int &padding)
{
    const qreal sigma = blurRadius * devicePixelRatio / 2;
    padding = int(std::ceil(blurRadius)) + 1;
    const QRectF &rect = outline.rect;
    const QSize size = (rect.size() + QSizeF(2 * padding, 2 * padding)).toSize() * devicePixelRatio;
    QImage mask(size.expandedTo(QSize(1, 1)), QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(devicePixelRatio, devicePixelRatio);
        QPainterPath path;
        path.addRoundedRect(QRectF(QPointF(padding, padding), rect.size()), outline.radius, outline.radius);
        painter.fillPath(path, Qt::black);
    }
    if (sigma > 0) {
        for (const int radius : boxRadii(sigma)) {
            boxBlur(mask, radius, true);
            boxBlur(mask, radius, false);
        }
    }
    return mask;
}

void ShapeShadow::draw(QPainter *painter)
{
    const QRectF bounds = sourceBoundingRect(Qt::LogicalCoordinates);
    if (m_color.alpha() > 0 && bounds.isValid()) {
        const Rounded outline = m_outline(bounds);
        // Only the corners need blurring: an outline wider or taller than
        // two corners and a pixel is drawn from a small one, its middle
        // stretched.
        const int corner = int(std::ceil(outline.radius + m_blurRadius)) + 1;
        const qreal core = 2 * corner + 1;
        const bool stretch = outline.rect.width() > core && outline.rect.height() > core;
        const Rounded drawn = stretch ? Rounded{QRectF(0, 0, core, core), outline.radius}
                                      : Rounded{QRectF(QPointF(0, 0), outline.rect.size()), outline.radius};
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        if (m_cached.isNull() || drawn != m_cachedOutline || m_color != m_cachedColor
            || !qFuzzyCompare(m_blurRadius + 1, m_cachedBlur + 1) || !qFuzzyCompare(ratio, m_cachedRatio)) {
            int padding = 0;
            const QImage mask = blurredMask(drawn, m_blurRadius, ratio, padding);
            QImage shadow(mask.size(), QImage::Format_ARGB32_Premultiplied);
            shadow.fill(m_color);
            QPainter tint(&shadow);
            tint.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            tint.drawImage(0, 0, mask);
            tint.end();
            m_cached = QPixmap::fromImage(std::move(shadow));
            m_cached.setDevicePixelRatio(ratio);
            m_cachedOutline = drawn;
            m_cachedColor = m_color;
            m_cachedBlur = m_blurRadius;
            m_cachedRatio = ratio;
            m_cachedPadding = padding;
        }
        const QRectF target = outline.rect.translated(m_offset).adjusted(-m_cachedPadding, -m_cachedPadding,
                                                                         m_cachedPadding, m_cachedPadding);
        if (stretch) {
            const int edge = m_cachedPadding + corner;
            qDrawBorderPixmap(painter, target.toAlignedRect(), QMargins(edge, edge, edge, edge), m_cached);
        } else {
            painter->drawPixmap(target.topLeft(), m_cached);
        }
    }
    drawSource(painter);
}

/*
 * Makes shadows by painting a shape into an alpha mask, blurring it with repeated box passes and
 * colouring the result. RoundedShadow::paint keeps that picture between calls and rebuilds it when
 * the look, the size or the pixel ratio differs; the offset is applied only when the picture is
 * placed. ShapeShadow asks its outline function for the shape at each draw, passes it to the
 * RoundedShadow it holds and then draws the widget on top. Padding is in logical pixels, while the
 * blur works on device pixels.
 */
#include "ui/kit/shapeshadow.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

// Three box blurs in a row come close to a Gaussian of `sigma`.
std::array<int, 3> boxRadii(qreal sigma)
{
    // The ideal box width is rarely an odd whole number, so the odd widths on either side of it
    // are mixed. For a sigma of 5 it is about 10.05, which gives 9 and 11.
    const qreal ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    // How many of the three passes take the smaller width: for a sigma of 5, (300 - 243 - 108 - 9)
    // / -40 = 1.5, rounded to 2, so the radii are 4, 4 and 5.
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
    // The copy is needed because pixels are overwritten while the window still has to subtract
    // their old values.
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

void drawNineSlice(QPainter &painter, const QRect &target, const QPixmap &picture, int edge, bool withMiddle)
{
    const qreal ratio = picture.devicePixelRatio();
    const QSizeF size = QSizeF(picture.size()) / ratio;
    const qreal fromX[] = {0, qreal(edge), size.width() - edge, size.width()};
    const qreal fromY[] = {0, qreal(edge), size.height() - edge, size.height()};
    const qreal toX[] = {qreal(target.left()), qreal(target.left() + edge), qreal(target.left() + target.width() - edge),
                         qreal(target.left() + target.width())};
    const qreal toY[] = {qreal(target.top()), qreal(target.top() + edge), qreal(target.top() + target.height() - edge),
                         qreal(target.top() + target.height())};
    for (int column = 0; column < 3; ++column) {
        for (int row = 0; row < 3; ++row) {
            if (column == 1 && row == 1 && !withMiddle)
                continue;
            const QRectF to(toX[column], toY[row], toX[column + 1] - toX[column], toY[row + 1] - toY[row]);
            // The source rectangle is in the picture's own pixels, so the logical cuts are
            // multiplied by its pixel ratio.
            const QRectF from(fromX[column] * ratio, fromY[row] * ratio, (fromX[column + 1] - fromX[column]) * ratio,
                              (fromY[row + 1] - fromY[row]) * ratio);
            if (to.width() > 0 && to.height() > 0 && from.width() > 0 && from.height() > 0)
                painter.drawPixmap(to, picture, from);
        }
    }
}

QImage RoundedShadow::blurredMask(const QRectF &rect, qreal radius, qreal blur, qreal devicePixelRatio, int &padding)
{
    const qreal sigma = blur * devicePixelRatio / 2;
    // Returned in logical pixels, whereas sigma is in device pixels: a blur of 10 at a ratio of 2
    // gives a sigma of 10 and a padding of 11.
    padding = int(std::ceil(blur)) + 1;
    const QSize size = (rect.size() + QSizeF(2 * padding, 2 * padding)).toSize() * devicePixelRatio;
    QImage mask(size.expandedTo(QSize(1, 1)), QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(devicePixelRatio, devicePixelRatio);
        QPainterPath path;
        path.addRoundedRect(QRectF(QPointF(padding, padding), rect.size()), radius, radius);
        painter.fillPath(path, Qt::black);
    }
    if (sigma > 0) {
        for (const int boxRadius : boxRadii(sigma)) {
            boxBlur(mask, boxRadius, true);
            boxBlur(mask, boxRadius, false);
        }
    }
    return mask;
}

qreal RoundedShadow::reach(const Look &look)
{
    // The mask's padding plus the larger offset, used for all sides alike: a blur of 10 with an
    // offset of (0, 3) reaches 14.
    return std::ceil(look.blur) + 1 + std::max(std::abs(look.offset.x()), std::abs(look.offset.y()));
}

void RoundedShadow::paint(QPainter &painter, const QRectF &rect, const Look &look, bool underOpaque)
{
    if (look.color.alpha() == 0 || rect.isEmpty())
        return;
    // Only the corners need blurring: an outline wider and taller than two
    // corners and a pixel is drawn from a small one, its middle stretched.
    const int corner = int(std::ceil(look.radius + look.blur)) + 1;
    // A radius of 8 and a blur of 10 give a corner of 19 and a core of 39. With a padding of 11
    // the picture is 61 pixels a side, cut at 30 and 31, and larger outlines share it.
    const qreal core = 2 * corner + 1;
    const bool stretch = rect.width() > core && rect.height() > core;
    const QSizeF size = stretch ? QSizeF(core, core) : rect.size();
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    if (m_picture.isNull() || !(look == m_look) || size != m_size || !qFuzzyCompare(ratio, m_ratio)) {
        const QImage mask = blurredMask(QRectF(QPointF(0, 0), size), look.radius, look.blur, ratio, m_padding);
        QImage shadow(mask.size(), QImage::Format_ARGB32_Premultiplied);
        shadow.fill(look.color);
        QPainter tint(&shadow);
        // Multiplies the flat colour by the mask's alpha, so the colour's own transparency is kept
        // as well.
        tint.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        tint.drawImage(0, 0, mask);
        tint.end();
        m_picture = QPixmap::fromImage(std::move(shadow));
        m_picture.setDevicePixelRatio(ratio);
        m_look = look;
        m_size = size;
        m_ratio = ratio;
    }
    const QRectF target =
        rect.translated(look.offset).adjusted(-m_padding, -m_padding, m_padding, m_padding);
    if (stretch)
        drawNineSlice(painter, target.toAlignedRect(), m_picture, m_padding + corner, !underOpaque);
    else
        painter.drawPixmap(target.topLeft(), m_picture);
}

ShapeShadow::ShapeShadow(Outline outline, QObject *parent) : QGraphicsEffect(parent), m_outline(std::move(outline))
{
}

void ShapeShadow::setColor(const QColor &color)
{
    if (color == m_look.color)
        return;
    m_look.color = color;
    update();
}

void ShapeShadow::setBlurRadius(qreal radius)
{
    radius = std::max<qreal>(0, radius);
    // qFuzzyCompare is relative and of no use next to zero, so both values are shifted by one.
    if (qFuzzyCompare(radius + 1, m_look.blur + 1))
        return;
    m_look.blur = radius;
    // Blur and offset change what boundingRectFor returns, so Qt must be told; a new colour needs
    // only a repaint.
    updateBoundingRect();
}

void ShapeShadow::setOffset(const QPointF &offset)
{
    if (offset == m_look.offset)
        return;
    m_look.offset = offset;
    updateBoundingRect();
}

QRectF ShapeShadow::boundingRectFor(const QRectF &rect) const
{
    // Has to equal the padding in blurredMask, or the rim of the shadow would be clipped.
    const qreal blurReach = std::ceil(m_look.blur) + 1;
    return rect.united(rect.translated(m_look.offset).adjusted(-blurReach, -blurReach, blurReach, blurReach));
}

void ShapeShadow::draw(QPainter *painter)
{
    // Inside another effect painting straight onto the window, Qt hands over
    // a painter that could not start; nothing can be drawn with it.
    if (!painter->isActive())
        return;
    const QRectF bounds = sourceBoundingRect(Qt::LogicalCoordinates);
    if (bounds.isValid()) {
        const Rounded outline = m_outline(bounds);
        RoundedShadow::Look look = m_look;
        // The radius comes from the outline at each draw; the one in m_look stays 0.
        look.radius = outline.radius;
        m_shadow.paint(*painter, outline.rect, look);
    }
    drawSource(painter);
}

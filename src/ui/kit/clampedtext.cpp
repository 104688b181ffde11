/*
 * Shows wrapped text in a limited number of lines and ends the last one with an ellipsis when text
 * is left over. shownLines() does the wrapping for both measuring and painting, so the height
 * asked for matches the lines drawn. Painting may cut further when the widget gets less height
 * than it asked for. Line spacing is the extra gap between lines, not their full pitch.
 */
#include "ui/kit/clampedtext.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

#include <cmath>

// At least one line is kept, which is also what makes lines.last() valid once the limit is reached
// in shownLines().
ClampedText::ClampedText(int maxLines, qreal lineSpacing, QWidget *parent)
    : QWidget(parent), m_maxLines(std::max(1, maxLines)), m_lineSpacing(lineSpacing)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The height depends on how the text wraps, so layouts have to ask heightForWidth() for it.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ClampedText::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

void ClampedText::setColor(const QColor &color)
{
    m_color = color;
    update();
}

// Alignment moves lines sideways without changing the wrapping, so a repaint is enough and the
// layout is not told.
void ClampedText::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

QStringList ClampedText::shownLines(int width) const
{
    QStringList lines;
    if (width <= 0)
        return lines;
    const QFontMetricsF metrics(font());
    // Each newline starts a paragraph that is wrapped by itself, and all paragraphs share one line
    // limit.
    for (const QString &paragraph : m_text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font());
        layout.beginLayout();
        bool any = false;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            any = true;
            // The check comes after a further line was created, so text that exactly fills the
            // limit gets no ellipsis. With a limit of 2, it is the third valid line that marks the
            // second.
            if (lines.size() == m_maxLines) {
                // Text is left over: the last shown line says so.
                lines.last() = metrics.elidedText(lines.last() + QStringLiteral("…"), Qt::ElideRight, width);
                layout.endLayout();
                return lines;
            }
            // Trimming drops the space left at a wrap, which would otherwise count in the line's
            // width and shift centred or right-aligned text.
            lines.append(paragraph.mid(line.textStart(), line.textLength()).trimmed());
        }
        layout.endLayout();
        // A paragraph that yields no line still takes up a blank one and counts towards the limit.
        if (!any) {
            if (lines.size() == m_maxLines) {
                lines.last() = metrics.elidedText(lines.last() + QStringLiteral("…"), Qt::ElideRight, width);
                return lines;
            }
            lines.append(QString());
        }
    }
    return lines;
}

int ClampedText::linesHeight(qsizetype count) const
{
    const QFontMetricsF metrics(font());
    // There is one gap fewer than lines: 3 lines of height 16 with spacing 4 take 48 + 8 = 56.
    // Rounding up keeps a fraction of a pixel from cutting the last line.
    return int(std::ceil(count * metrics.height() + (count - 1) * m_lineSpacing));
}

int ClampedText::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    const int text = width - margins.left() - margins.right();
    // With no room for text shownLines() is empty, yet the height of one line is still reported.
    return linesHeight(std::max<qsizetype>(1, shownLines(text).size())) + margins.top() + margins.bottom();
}

QSize ClampedText::sizeHint() const
{
    const QMargins margins = contentsMargins();
    const QFontMetrics metrics(font());
    // The text is measured unwrapped and capped at 520 pixels before margins; longer text gets its
    // height from wrapping at that width.
    const int width = std::min(metrics.horizontalAdvance(m_text) + 2, 520) + margins.left() + margins.right();
    return {width, heightForWidth(width)};
}

QSize ClampedText::minimumSizeHint() const
{
    const QMargins margins = contentsMargins();
    return {margins.left() + margins.right(), QFontMetrics(font()).height() + margins.top() + margins.bottom()};
}

void ClampedText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(m_color.isValid() ? m_color : palette().color(QPalette::WindowText));
    painter.setFont(font());
    const QFontMetricsF metrics(font());
    const QRect area = contentsRect();
    // A layout short of room may give less height than asked for: only
    // whole lines are drawn, and the last one says that more follows.
    QStringList lines = shownLines(area.width());
    // n lines need n * height + (n - 1) * spacing, hence the spacing added on both sides of the
    // division. With 50 pixels, height 16 and spacing 4, 54 / 20 gives 2 lines. The minimum of 1
    // draws a line even in too little room and keeps lines.last() valid after the cut.
    const qsizetype fitting
        = std::max<qsizetype>(1, qsizetype((area.height() + m_lineSpacing) / (metrics.height() + m_lineSpacing)));
    if (lines.size() > fitting) {
        lines = lines.mid(0, fitting);
        lines.last() = metrics.elidedText(lines.last() + QStringLiteral("…"), Qt::ElideRight, area.width());
    }
    // Resolves left and right for the layout direction, so a leading alignment ends up on the
    // right in a right-to-left layout.
    const Qt::Alignment across = QStyle::visualAlignment(layoutDirection(), m_alignment) & Qt::AlignHorizontal_Mask;
    // drawText() with a point places the baseline there, so the first line starts one ascent below
    // the top.
    qreal y = area.top() + metrics.ascent();
    for (const QString &line : std::as_const(lines)) {
        const qreal advance = metrics.horizontalAdvance(line);
        qreal x = area.left();
        if (across & Qt::AlignHCenter)
            x += (area.width() - advance) / 2;
        else if (across & Qt::AlignRight)
            x += area.width() - advance;
        painter.drawText(QPointF(x, y), line);
        y += metrics.height() + m_lineSpacing;
    }
}

// A new font changes line heights and wrapping, so the layout must ask for the size again.
void ClampedText::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

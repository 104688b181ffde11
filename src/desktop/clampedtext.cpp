/*
 * Shows wrapped text cut to a maximum number of lines, with an ellipsis where text is left out.
 * shownLines() does the wrapping for a given width, and both the height calculation and the
 * painting rely on it, so the space asked for matches what is drawn. Painting cuts once more if
 * the widget ended up lower than it asked for.
 */
#include "desktop/clampedtext.h"

#include <QEvent>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

ClampedText::ClampedText(int maxLines, qreal lineSpacing, QWidget *parent)
    : QWidget(parent), m_maxLines(std::max(1, maxLines)), m_lineSpacing(lineSpacing)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag, layouts would not ask heightForWidth() at all.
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

QStringList ClampedText::shownLines(int width) const
{
    QStringList lines;
    if (width <= 0)
        return lines;
    const QFontMetricsF metrics(font());
    for (const QString &paragraph : m_text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font());
        layout.beginLayout();
        bool any = false;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            any = true;
            if (lines.size() == m_maxLines) {
                // Text is left over: the last shown line says so.
                lines.last() = metrics.elidedText(lines.last() + QStringLiteral("…"), Qt::ElideRight, width);
                layout.endLayout();
                return lines;
            }
            lines.append(paragraph.mid(line.textStart(), line.textLength()).trimmed());
        }
        layout.endLayout();
        // A paragraph that yields no layout line still takes up an empty one, and counts toward
        // the limit.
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

int ClampedText::heightForWidth(int width) const
{
    const int count = std::max<qsizetype>(1, shownLines(width).size());
    const QFontMetricsF metrics(font());
    // Spacing lies only between lines: three lines of height 16 with spacing 4 need 48 + 8 = 56.
    return int(std::ceil(count * metrics.height() + (count - 1) * m_lineSpacing));
}

QSize ClampedText::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Long text asks for 520 at most and wraps from there.
    const int width = std::min(metrics.horizontalAdvance(m_text) + 2, 520);
    return {width, heightForWidth(std::max(width, 1))};
}

QSize ClampedText::minimumSizeHint() const
{
    return {0, QFontMetrics(font()).height()};
}

void ClampedText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(m_color.isValid() ? m_color : palette().color(QPalette::WindowText));
    painter.setFont(font());
    const QFontMetricsF metrics(font());
    // A layout short of room may give less height than asked for: only
    // whole lines are drawn, and the last one says that more follows.
    QStringList lines = shownLines(width());
    // The spacing is added to the height because the last line has none below it. With height 40,
    // lines of 16 and spacing 4, 44 / 20 gives two whole lines.
    const qsizetype fitting = std::max<qsizetype>(1, qsizetype((height() + m_lineSpacing) / (metrics.height() + m_lineSpacing)));
    if (lines.size() > fitting) {
        lines = lines.mid(0, fitting);
        lines.last() = metrics.elidedText(lines.last() + QStringLiteral("…"), Qt::ElideRight, width());
    }
    // drawText() takes the baseline, so the first line starts one ascent down.
    qreal y = metrics.ascent();
    for (const QString &line : std::as_const(lines)) {
        painter.drawText(QPointF(0, y), line);
        y += metrics.height() + m_lineSpacing;
    }
}

void ClampedText::changeEvent(QEvent *event)
{
    // A new font changes the wrapping and line height, so the layout has to ask for the size
    // again.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

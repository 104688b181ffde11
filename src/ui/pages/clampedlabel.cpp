/*
 * Breaks the label's text into lines by hand and gives QLabel the finished lines joined by
 * newlines, so the clamping is settled before QLabel paints. The full text is kept apart from what
 * QLabel holds, because the shown text may be cut short. The height for a width and the displayed
 * text both come from the same cached lines, which hold for one width, one text and one font. A
 * change of text or font must therefore drop the cache before wrapping again.
 */
#include "ui/pages/clampedlabel.h"

#include <QEvent>
#include <QTextLayout>

#include <cmath>

// At least one line, so that `m_maxLines - 1` in layOut is a valid line index.
ClampedLabel::ClampedLabel(int maxLines, QWidget *parent) : QLabel(parent), m_maxLines(std::max(1, maxLines))
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ClampedLabel::setFullText(const QString &text)
{
    setAccessibleName(text);
    if (text == m_text)
        return;
    m_text = text;
    m_linesWidth = -1;
    updateGeometry();
    rewrap();
}

QStringList ClampedLabel::linesFor(int width) const
{
    if (width == m_linesWidth)
        return m_lines;
    m_linesWidth = width;
    m_lines = layOut(width);
    return m_lines;
}

QStringList ClampedLabel::layOut(int width) const
{
    if (m_text.isEmpty())
        return {};
    QString text = m_text;
    // QTextLayout breaks a line at a line separator but not at "\n". One character replaces one,
    // so positions still match the text.
    text.replace(u'\n', QChar::LineSeparator);
    const QFontMetrics metrics(font());
    if (width <= 0)
        return {metrics.elidedText(QString(text).replace(QChar::LineSeparator, u' '), Qt::ElideRight, 1)};

    QTextLayout layout(text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (lines.size() == m_maxLines - 1) {
            // The last line that may show takes the rest, cut short if it
            // does not fit.
            QString rest = text.mid(line.textStart());
            rest.replace(QChar::LineSeparator, u' ');
            // Also true when a written line break ends this line. With one line, "ab\ncd" becomes
            // "ab cd", shown whole if it fits.
            const bool more = line.textStart() + line.textLength() < text.size();
            lines.append(more ? metrics.elidedText(rest.trimmed(), Qt::ElideRight, width) : rest);
            break;
        }
        QString piece = text.mid(line.textStart(), line.textLength());
        // A separator left here would add a blank line once rewrap joins the pieces.
        while (!piece.isEmpty() && (piece.back().isSpace() || piece.back() == QChar::LineSeparator))
            piece.chop(1);
        lines.append(piece);
    }
    layout.endLayout();
    return lines;
}

int ClampedLabel::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    // Empty text has no lines but still takes the height of one.
    const qsizetype lines = std::max<qsizetype>(1, linesFor(width - margins.left() - margins.right()).size());
    return int(lines * QFontMetrics(font()).lineSpacing()) + margins.top() + margins.bottom();
}

QSize ClampedLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    QString oneLine = m_text;
    oneLine.replace(u'\n', u' ');
    const int width = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(oneLine))) + margins.left()
                      + margins.right();
    return {width, heightForWidth(width)};
}

QSize ClampedLabel::minimumSizeHint() const
{
    const QMargins margins = contentsMargins();
    return {margins.left() + margins.right(), QFontMetrics(font()).lineSpacing() + margins.top() + margins.bottom()};
}

void ClampedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    rewrap();
}

void ClampedLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        m_linesWidth = -1;
        updateGeometry();
        rewrap();
    }
}

void ClampedLabel::rewrap()
{
    setText(linesFor(contentsRect().width()).join(u'\n'));
}

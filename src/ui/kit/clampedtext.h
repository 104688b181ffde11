#pragma once

#include <QWidget>

// Plain text wrapped to the widget's width and cut after a number of lines,
// the last shown line ending in "…" when text was left out. Only whole lines
// are ever drawn: a text cut short ends after its last line, never through
// one. The contents margins pad it; never rich text.
class ClampedText final : public QWidget
{
    Q_OBJECT
public:
    ClampedText(int maxLines, qreal lineSpacing, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }
    void setColor(const QColor &color);
    // How each line stands across the width: leading (the default), centred
    // or trailing.
    void setAlignment(Qt::Alignment alignment);
    Qt::Alignment alignment() const { return m_alignment; }
    int maxLines() const { return m_maxLines; }
    // The lines shown when the text has `width` (the margins left out),
    // after the cut (for tests and layout).
    QStringList shownLines(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int linesHeight(qsizetype count) const;

    QString m_text;
    int m_maxLines;
    qreal m_lineSpacing;
    QColor m_color;
    Qt::Alignment m_alignment = Qt::AlignLeading;
};

#pragma once

#include <QWidget>

// Plain text wrapped to the widget's width and cut after a number of lines,
// the last shown line ending in "…" when text was left out. Never rich text.
class ClampedText final : public QWidget
{
    Q_OBJECT
public:
    ClampedText(int maxLines, qreal lineSpacing, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }
    void setColor(const QColor &color);
    // The lines shown at `width`, after the cut (for tests and layout).
    QStringList shownLines(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString m_text;
    int m_maxLines;
    qreal m_lineSpacing;
    QColor m_color;
};

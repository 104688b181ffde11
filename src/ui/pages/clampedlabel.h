#pragma once

#include <QLabel>

// A plain-text label of at most `maxLines` lines: the text wraps at word
// boundaries, or inside a word too long for a line, and what does not fit
// ends the last line with "…". Its height follows the width it gets.
class ClampedLabel final : public QLabel
{
    Q_OBJECT
public:
    explicit ClampedLabel(int maxLines, QWidget *parent = nullptr);

    // Also names the label for accessibility clients.
    void setFullText(const QString &text);
    QString fullText() const { return m_text; }

    // The lines shown at `width`.
    QStringList linesFor(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void rewrap();
    QStringList layOut(int width) const;

    int m_maxLines;
    QString m_text;
    // The last width measured and its lines: layouts ask again and again.
    mutable int m_linesWidth = -1;
    mutable QStringList m_lines;
};

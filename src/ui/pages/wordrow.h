#pragma once

#include <QAbstractButton>

// One clickable word of a page's list: the word with a small note under it
// (a match kind, a phonetic) in a column on the left, its meaning beside
// them, on a rounded paper-coloured panel; the whole row is the button.
class WordRow final : public QAbstractButton
{
    Q_OBJECT
public:
    // `emphasised` draws the note in the deep accent colour instead of
    // muted.
    WordRow(const QString &word, const QString &note, bool emphasised, const QString &meaning,
            QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
};

#pragma once

#include "base/j.h"

#include <QAbstractButton>

// One key word of a translation on the translation page: a small rounded
// chip with "✓" or "＋", the word and its first exam tag, that selects or
// deselects the word for the batch add when clicked. Its tool tip gives the
// phonetic and the meaning; its context menu looks the word up or saves the
// sentence it stands in.
class KeyWordChip final : public QAbstractButton
{
    Q_OBJECT
public:
    // What a chip shows of a key-word entry; a missing member reads as empty.
    struct Entry
    {
        QString word;
        QString phonetic;
        QString meaning;
        QString tag; // the first of "tags" when it is text
    };
    static Entry entryOf(const J &keyWord);
    // The word; " /phonetic/" when there is one; a line break and the meaning.
    static QString helpText(const Entry &entry);
    static QString lookupItemText(const QString &word);
    static QString saveItemText() { return QStringLiteral("收藏所在例句"); }

    explicit KeyWordChip(const Entry &entry, QWidget *parent = nullptr);

    const Entry &entry() const { return m_entry; }
    // Selected is checked: a click (or an accessibility client's toggle)
    // flips it and reports it through toggled().
    bool isSelected() const { return isChecked(); }
    void setSelected(bool selected);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void lookupRequested(const QString &word);
    void saveRequested(const QString &word);

protected:
    void paintEvent(QPaintEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    Entry m_entry;
};

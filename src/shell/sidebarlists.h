#pragma once

#include "shell/mainbuttons.h"

#include <QList>
#include <QScrollArea>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

// One row of the sidebar's word lists: the word on one line, then either a
// look-up count badge ("3次") or an arrow.
class SidebarRow final : public DecoratedButton
{
    Q_OBJECT
public:
    enum class Trailing { None, Arrow };

    explicit SidebarRow(QWidget *parent = nullptr);

    QString word() const { return m_word; }
    void setWord(const QString &word);
    // The count badge's text; nullopt for none.
    std::optional<QString> badge() const { return m_badge; }
    void setBadge(const std::optional<QString> &badge);
    void setTrailing(Trailing trailing);
    bool isSelected() const;
    void setSelected(bool selected);

private:
    void paintLabel(QPainter &painter, const QRectF &content, const ChromeLook &look) const;
    QSizeF badgeSize() const;

    QString m_word;
    std::optional<QString> m_badge;
    Trailing m_trailing = Trailing::None;
};

// A scrolling list of sidebar rows, spaced one pixel apart and paged by
// whole rows under a classic mouse wheel while it is short. Rows are made
// when first needed and reused afterwards, so refreshing the list only
// changes what the rows show.
class SidebarRowList final : public QScrollArea
{
    Q_OBJECT
public:
    explicit SidebarRowList(QWidget *parent = nullptr);

    // Shows `count` rows, each set up by `configure` (called for every
    // shown row on every refresh).
    void setRows(int count, const std::function<void(SidebarRow &row, int index)> &configure);
    int rowCount() const { return m_count; }
    SidebarRow *row(int index) const;
    // Every row made so far, shown or not, top to bottom.
    const QList<SidebarRow *> &madeRows() const { return m_rows; }

    // A text shown in place of the rows while there are none (nullopt: no
    // text), inset by `inset` on all sides.
    void setEmptyText(const std::optional<QString> &text);
    void setEmptyInset(int inset);
    QLabel *emptyLabel() const { return m_empty; }

signals:
    void rowClicked(int index);

private:

    QWidget *m_content;
    QVBoxLayout *m_layout;
    QLabel *m_empty;
    QList<SidebarRow *> m_rows;
    int m_count = 0;
    std::optional<QString> m_emptyText;
};

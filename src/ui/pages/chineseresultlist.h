#pragma once

#include "base/j.h"

#include <QHash>
#include <QListView>
#include <QStringList>

// The rows of the Chinese results page: the word with its match kind in a
// column on the left and the meaning beside it, on a rounded panel that is
// clicked as a whole. A list view with a painting delegate, so the hundreds
// of rows a query can bring cost only their text layout until they are
// scrolled to, and screen readers see a list of words. The list does not
// scroll itself: it is as tall as its rows at the width it is given, for the
// page's scroll area, which also holds what follows the rows.
class ChineseResultList final : public QListView
{
    Q_OBJECT
public:
    // One result as the page shows it; a missing member reads as empty.
    struct Row
    {
        QString word;
        QString kind;
        QString meaning;
    };
    static Row rowOf(const J &result);

    // The badge under a word: none without a kind; the exact match
    // ("完全匹配") emphasised; any other kind muted.
    enum class Badge { None, Exact, Other };
    static Badge badgeOf(const QString &kind);

    // A row's text laid out on a panel `width` wide: the word broken over
    // its column, the meaning in at most three lines (the third cut short
    // with "…" when more follows), and the panel's height.
    struct RowLayout
    {
        QStringList wordLines;
        QStringList meaningLines;
        int height = 0;
    };
    static RowLayout layOut(const Row &row, int width);

    // The room under each panel, and right of them.
    static constexpr int rowGap = 5;
    static constexpr int trailingGap = 5;

    explicit ChineseResultList(QWidget *parent = nullptr);
    ~ChineseResultList() override;

    // Replaces the rows.
    void setRows(const J::Array &results);
    int rowCount() const;
    Row row(int index) const;

    // The layout of row `index` on panels `width` wide (kept until the rows
    // or the width change).
    const RowLayout &layoutOf(int index, int width) const;
    // The panel of an item within its rectangle.
    static QRect panelRect(const QRect &itemRect);
    // The row being pressed, -1 when none.
    int pressedRow() const { return m_pressed; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // A row was clicked, or activated from the keyboard.
    void wordChosen(const QString &word);
    // The current row moved to `rect` (in the list's coordinates), for the
    // scroll area to bring it into view.
    void currentRowMoved(const QRect &rect);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    class Model;
    class Delegate;

    int panelWidth(int width) const;
    void choose(const QModelIndex &index);
    void setPressed(int row);

    Model *m_model;
    // By panel width, then by row.
    mutable QHash<int, QHash<int, RowLayout>> m_layouts;
    // By the list's width.
    mutable QHash<int, int> m_heights;
    int m_pressed = -1;
};

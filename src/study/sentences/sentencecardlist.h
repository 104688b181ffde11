#pragma once

#include "base/j.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QVector>

#include <functional>

// A scrolling column of cards, one per item, that builds only the cards in
// view (and one screen around them) and drops the rest, so ten thousand
// saved sentences open and scroll as fast as ten. A card's height is
// estimated until it has been built once at the current width.
class SentenceCardList final : public QAbstractScrollArea
{
    Q_OBJECT
public:
    // Builds the card of `item`, the `index`-th of the list, as a child of `parent`.
    using CardFactory = std::function<QWidget *(const J &item, int index, QWidget *parent)>;

    explicit SentenceCardList(CardFactory factory, QWidget *parent = nullptr);
    ~SentenceCardList() override;

    // Replaces the items; every card is built anew.
    void setItems(const J::Array &items);
    const J::Array &items() const { return m_items; }
    // The cards that exist now, for tests and the benchmark.
    int builtCount() const { return int(m_cards.size()); }
    QWidget *card(int index) const { return m_cards.value(index); }

    static constexpr int spacing = 8;
    static constexpr int trailingPadding = 4;
    static constexpr int estimatedHeight = 120;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;

private:
    void layoutCards();
    void recomputeOffsets();

    CardFactory m_factory;
    J::Array m_items;
    QVector<int> m_heights;
    QVector<qint64> m_offsets; // top of each card, and the total at the end
    QHash<int, QWidget *> m_cards;
    int m_measuredWidth = -1;
    bool m_layingOut = false;
};

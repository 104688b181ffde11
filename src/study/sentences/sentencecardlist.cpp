#include "study/sentences/sentencecardlist.h"

#include "ui/kit/surfaces.h"

#include <QEvent>
#include <QScrollBar>

#include <algorithm>
#include <limits>

SentenceCardList::SentenceCardList(CardFactory factory, QWidget *parent)
    : QAbstractScrollArea(parent), m_factory(std::move(factory))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    slimScrollBar(verticalScrollBar());
    viewport()->setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
    verticalScrollBar()->setSingleStep(40);
}

SentenceCardList::~SentenceCardList() = default;

void SentenceCardList::setItems(const J::Array &items)
{
    for (QWidget *card : std::as_const(m_cards))
        card->deleteLater();
    m_cards.clear();
    m_items = items;
    m_heights = QVector<int>(items.size(), estimatedHeight);
    recomputeOffsets();
    // The list stays where it was (a deleted card's neighbours stay in
    // view); a shorter list moves it up as far as it must.
    layoutCards();
}

void SentenceCardList::recomputeOffsets()
{
    m_offsets.resize(m_heights.size() + 1);
    qint64 top = 0;
    for (qsizetype i = 0; i < m_heights.size(); ++i) {
        m_offsets[i] = top;
        top += m_heights[i] + spacing;
    }
    m_offsets[m_heights.size()] = std::max<qint64>(0, top - spacing);
}

void SentenceCardList::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    layoutCards();
}

void SentenceCardList::scrollContentsBy(int, int)
{
    layoutCards();
}

bool SentenceCardList::viewportEvent(QEvent *event)
{
    // A card that grows or shrinks (a wrapped line more after a change of
    // appearance) asks for a new layout.
    if (event->type() == QEvent::LayoutRequest) {
        layoutCards();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void SentenceCardList::layoutCards()
{
    if (m_layingOut)
        return;
    m_layingOut = true;
    const int width = std::max(0, viewport()->width() - trailingPadding);
    const int viewHeight = viewport()->height();
    if (width != m_measuredWidth) {
        // Heights measured at another width are estimates again.
        m_measuredWidth = width;
        for (QWidget *card : std::as_const(m_cards))
            card->setProperty("measuredWidth", -1);
    }

    int first = 0;
    int last = -1;
    // Measuring a card can change the offsets of those below it; a few
    // rounds settle the cards in view.
    for (int round = 0; round < 3; ++round) {
        const qint64 top = verticalScrollBar()->value();
        // One screen before and after the view stays built, so a scroll by
        // a page finds its cards ready.
        const qint64 from = top - viewHeight;
        const qint64 to = top + 2 * qint64(viewHeight);
        first = int(std::upper_bound(m_offsets.cbegin(), m_offsets.cend() - 1, from) - m_offsets.cbegin()) - 1;
        first = std::max(first, 0);
        bool changed = false;
        last = first - 1;
        for (int i = first; i < m_items.size() && m_offsets[i] < to; ++i) {
            last = i;
            QWidget *card = m_cards.value(i);
            if (!card) {
                card = m_factory(m_items[i], i, viewport());
                m_cards.insert(i, card);
            }
            if (card->property("measuredWidth").toInt() != width) {
                card->setProperty("measuredWidth", width);
                const int height = card->hasHeightForWidth() ? card->heightForWidth(width) : card->sizeHint().height();
                if (height > 0 && height != m_heights[i]) {
                    m_heights[i] = height;
                    changed = true;
                }
            }
        }
        if (!changed)
            break;
        recomputeOffsets();
    }

    // Cards out of reach go; the ones in reach take their places.
    for (auto card = m_cards.begin(); card != m_cards.end();) {
        if (card.key() < first || card.key() > last) {
            card.value()->hide();
            card.value()->deleteLater();
            card = m_cards.erase(card);
        } else {
            ++card;
        }
    }
    const qint64 top = verticalScrollBar()->value();
    for (auto card = m_cards.cbegin(); card != m_cards.cend(); ++card) {
        card.value()->setGeometry(0, int(m_offsets[card.key()] - top), width, m_heights[card.key()]);
        card.value()->show();
    }

    const qint64 total = m_offsets.isEmpty() ? 0 : m_offsets.last();
    verticalScrollBar()->setPageStep(viewHeight);
    verticalScrollBar()->setRange(0, int(std::clamp<qint64>(total - viewHeight, 0, std::numeric_limits<int>::max())));
    m_layingOut = false;
    // A range that shrank below the position moved it: lay out once more.
    if (verticalScrollBar()->value() != top)
        layoutCards();
}

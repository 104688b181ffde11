/*
 * Shows the listed mistakes as cards in a scroll area and builds them in pages. show() stores the
 * list, clears the old cards and either fills in the empty state or makes the first page;
 * scrolling near the end then calls addPage() for the next. The number of cards in m_cards doubles
 * as the position of the next mistake to build, so that layout must hold cards and nothing else.
 */
#include "study/sentences/mistakelist.h"

#include "study/sentences/sheetparts.h"
#include "study/sentences/studywidgets.h"
#include "ui/kit/palette.h"
#include "ui/kit/searchbox.h"
#include "ui/kit/surfaces.h"
#include "ui/pages/tintedbox.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace MistakeBook;

MistakeList::MistakeList(MistakeCard::Actions actions, QWidget *parent) : QWidget(parent), m_actions(std::move(actions))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_scroller = verticalScroller(this);
    m_scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroller->setAccessibleName(QStringLiteral("错题列表"));
    // Tab goes straight to the cards' buttons; the area scrolls to each.
    m_scroller->setFocusPolicy(Qt::NoFocus);
    m_cardsHost = new QWidget;
    auto *hostLayout = new QVBoxLayout(m_cardsHost);
    hostLayout->setContentsMargins(0, 0, 4, 0);
    hostLayout->setSpacing(8);

    // The empty state and the cards share one host. The box stays built and is shown or hidden by
    // show().
    m_empty = new TintedBox({Palette::canvas, Palette::border, 0.8, 12}, m_cardsHost);
    auto *empty = new QVBoxLayout(m_empty);
    empty->setContentsMargins(16, 44, 16, 44);
    empty->setSpacing(8);
    m_emptyIcon = new SymbolIcon(QString(), 28, Palette::muted, m_empty);
    empty->addWidget(m_emptyIcon, 0, Qt::AlignHCenter);
    m_emptyTitle = new TintedLabel(QString(), 15, QFont::DemiBold, Palette::ink, m_empty);
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    empty->addWidget(m_emptyTitle);
    m_emptyText = new TintedLabel(QString(), 12, QFont::Normal, Palette::muted, m_empty);
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setWordWrap(true);
    empty->addWidget(m_emptyText);
    hostLayout->addWidget(m_empty);

    m_cards = new QVBoxLayout;
    m_cards->setSpacing(8);
    hostLayout->addLayout(m_cards);
    // Keeps a few cards at the top instead of spreading them over the height.
    hostLayout->addStretch(1);
    setScrollerContent(m_scroller, m_cardsHost);
    layout->addWidget(m_scroller);

    // The margin is one viewport: with a maximum of 2000 and a viewport 500 high, the next page is
    // made from 1500 on.
    connect(m_scroller->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // Near the end of what is made: make the next page.
        if (value >= m_scroller->verticalScrollBar()->maximum() - m_scroller->viewport()->height())
            addPage();
    });
}

MistakeList::EmptyState MistakeList::emptyState(BookTab tab, bool bookEmpty)
{
    // A book with entries gets the filter message whichever tab is active; the tab matters only
    // when the book itself is empty.
    if (!bookEmpty)
        return {QStringLiteral("line.3.horizontal.decrease.circle"), QStringLiteral("没有符合当前筛选条件的错题"),
                QStringLiteral("可以清空搜索关键词或切换「全部」查看该分类下的其他错题。")};
    if (tab == BookTab::sentence)
        return {QStringLiteral("checkmark.seal"), QStringLiteral("暂无例句错题"),
                QStringLiteral("在「例句四选一自测」中选错的题目会自动收录到这里，方便继续刷选择题。")};
    return {QStringLiteral("checkmark.seal"), QStringLiteral("暂无拼写错题"),
            QStringLiteral("在「拼写默写」中输入有效英文但拼错的单词会自动进入这里，方便集中抽测。")};
}

void MistakeList::show(const J::Array &listed, BookTab tab, bool bookEmpty)
{
    m_listed = listed;
    m_tab = tab;
    // takeAt() hands over just the layout item, so the card is deleted separately. Emptying the
    // layout also brings its count back to 0, where addPage() starts again.
    while (QLayoutItem *item = m_cards->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const bool empty = listed.isEmpty();
    m_empty->setVisible(empty);
    if (empty) {
        const EmptyState state = emptyState(tab, bookEmpty);
        m_emptyIcon->setSymbol(state.icon);
        m_emptyTitle->setPlainText(state.title);
        m_emptyText->setPlainText(state.explanation);
        m_empty->setAccessibleName(state.title);
        return;
    }
    addPage();
}

void MistakeList::addPage()
{
    // With 70 mistakes, successive calls make cards 0–29, 30–59 and 60–69. After that `made`
    // equals `end` and further calls do nothing, as with an empty list.
    const qsizetype made = m_cards->count();
    const qsizetype end = std::min<qsizetype>(m_listed.size(), made + cardsPerPage);
    for (qsizetype i = made; i < end; ++i)
        m_cards->addWidget(new MistakeCard(m_listed.at(i), m_tab, m_actions, m_cardsHost));
}

QList<MistakeCard *> MistakeList::cards() const
{
    QList<MistakeCard *> list;
    for (int i = 0; i < m_cards->count(); ++i) {
        if (auto *card = qobject_cast<MistakeCard *>(m_cards->itemAt(i)->widget()))
            list.append(card);
    }
    return list;
}

bool MistakeList::showsEmptyState() const
{
    // isHidden() reflects what show() set on the box itself; isVisible() would also be false while
    // a parent is not on screen.
    return !m_empty->isHidden();
}

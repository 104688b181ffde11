#pragma once

#include "base/j.h"
#include "study/sentences/mistakebookrules.h"
#include "study/sentences/mistakecard.h"

#include <QWidget>

class QScrollArea;
class QVBoxLayout;
class SymbolIcon;
class TintedLabel;

// The mistake book's scrolling list: one card per listed mistake, in the
// order given, or the empty state saying why nothing is listed. Cards stand
// for positions, not words, and are made a page at a time as the list
// scrolls towards them, so a long book costs only what is seen.
class MistakeList : public QWidget
{
    Q_OBJECT
public:
    explicit MistakeList(MistakeCard::Actions actions, QWidget *parent = nullptr);

    // Shows `listed` from the book of `tab`; `bookEmpty`: the book itself
    // holds nothing (else the filters hid everything).
    void show(const J::Array &listed, MistakeBook::BookTab tab, bool bookEmpty);

    struct EmptyState
    {
        QString icon;
        QString title;
        QString explanation;
    };
    static EmptyState emptyState(MistakeBook::BookTab tab, bool bookEmpty);

    // The cards made so far, top to bottom.
    QList<MistakeCard *> cards() const;
    bool showsEmptyState() const;
    QScrollArea *scroller() const { return m_scroller; }

    static constexpr int cardsPerPage = 30;

private:
    void addPage();

    MistakeCard::Actions m_actions;
    J::Array m_listed;
    MistakeBook::BookTab m_tab = MistakeBook::BookTab::spelling;
    QScrollArea *m_scroller;
    QWidget *m_cardsHost;
    QVBoxLayout *m_cards;
    QWidget *m_empty;
    SymbolIcon *m_emptyIcon;
    TintedLabel *m_emptyTitle;
    TintedLabel *m_emptyText;
};

#pragma once

#include "base/j.h"
#include "study/sentences/mistakebookrules.h"

#include <QWidget>

#include <functional>

class QAbstractButton;

// One mistake of the book: its weight tier, the word (a button that looks
// it up), phonetic, wrong and right counts, 朗读 and 移出; below, the last
// wrong answer, the meaning on at most two lines and, in the sentence book,
// the sentence the mistake was made in. Any value it cannot read shows as
// empty.
class MistakeCard : public QWidget
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<void(const QString &word)> lookUp;
        std::function<void(const QString &word)> speak;
        std::function<void(const QString &word)> remove;
    };

    MistakeCard(const J &item, MistakeBook::BookTab tab, Actions actions, QWidget *parent = nullptr);

    QAbstractButton *wordButton() const { return m_word; }
    QAbstractButton *speakButton() const { return m_speak; }
    QAbstractButton *removeButton() const { return m_remove; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QAbstractButton *m_word;
    QAbstractButton *m_speak;
    QAbstractButton *m_remove;
};

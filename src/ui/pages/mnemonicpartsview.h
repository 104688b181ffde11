#pragma once

#include "base/j.h"

#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

// What one breakdown shows as chips are picked: the overview (nothing, or
// every clickable part, picked) or a focus on some parts, with their
// explanation lines and example words, and the word family on show.
struct BreakdownState
{
    J breakdown;
    QSet<int> selected;
    std::optional<QString> familyKey;
    QString familyTitle;
    std::optional<std::pair<QString, QString>> familyPart;
    J::Array familyMembers;
    bool loadingFamily = false;

    J::Array parts() const { return breakdown["parts"].arrayValue(); }
    QList<int> clickable() const;
    bool overview() const;
    // The picked parts in position order; none in the overview.
    QList<int> picked() const;
    QString explanation() const;
    // Up to 6 example words of the picked parts, each once ignoring case.
    QStringList relatedWords() const;
    // A click on the chip at `position`; closes the family on show.
    void click(int position);
    // The word button: back to the overview, family closed.
    void reset();
    // "form|meaning".
    static QString familyKeyOf(const QString &form, const QString &meaning);
    // The family fetched for (form, meaning): shown when not empty.
    void familyLoaded(const QString &form, const QString &meaning, const J::Array &members);
};

// The morpheme breakdowns of a mnemonic note. For each breakdown: its parts
// as chips joined by "＋" (a part without meaning is a plain box), then
// "→" and an explanation box with the word and how it is formed. Picking
// chips narrows the explanation to them and offers their hints, example
// words, family, practice and handbook entry, through the caller's actions;
// an absent action leaves its controls out.
class MnemonicPartsView : public QWidget
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<void(const QString &word)> lookupWord;
        std::function<void(const QString &form, const QString &meaning,
                           std::function<void(const J::Array &members)> done)>
            loadFamily;
        std::function<void(const QString &form, const QString &meaning)> practiceGroup;
        std::function<void(const std::optional<QString> &entryId)> openGuide;
    };

    MnemonicPartsView(const J::Array &breakdowns, Actions actions, QWidget *parent = nullptr);

    const J::Array &breakdowns() const { return m_breakdowns; }

    // The text of a part's chip: its form, and its meaning after a space
    // when it has one.
    static QString chipText(const J &part);

private:
    J::Array m_breakdowns;
    Actions m_actions;
};

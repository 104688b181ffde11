#pragma once

#include "base/j.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

// The morpheme breakdowns of a mnemonic note: for each breakdown its parts
// as chips (the form, with the meaning beside it), joined by "＋", then the
// word they build and the breakdown's explanation. A plain first form of the
// breakdown view: it shows the breakdowns and keeps the actions a fuller
// view offers (looking a word up, a word family, a practice group, the
// handbook), which it does not use yet.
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

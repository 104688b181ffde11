#pragma once

#include "base/j.h"

#include <QString>
#include <QWidget>

#include <optional>

class AppModel;
class QVBoxLayout;

// The look-alike or synonym contrast of the word on the word page: one card
// per compared word, filterable by word chips.
class WordContrastSheet : public QWidget
{
    Q_OBJECT
public:
    WordContrastSheet(AppModel &model, std::optional<int> availableHeight, QWidget *parent = nullptr);

    // The items whose word equals `selected` ignoring case; all of them
    // when nothing (or an empty word) is selected.
    static J::Array visibleItems(const J::Array &items, const std::optional<QString> &selected);
    // The synonym card's main line: the usage note, else the unique senses,
    // else the meaning.
    static QString mainLine(const QString &usageNote, const QStringList &uniqueSenses, const QString &meaning);
    // The verdict a synonym card shows: none when it only repeats one of
    // the usage notes shown in the columns beneath it.
    static QString verdictShown(const J &item);
    // A recall tip: the hook unless it is blank, else the mnemonic.
    static QString recallTip(const QString &hook, const QString &mnemonic);
    // A text list: non-text and empty elements dropped.
    static QStringList textList(const J &value);
    // Spans, or one plain span of `word` when there are none.
    static J::Array spansOr(const J &spans, const QString &word);
    static bool focused(const J &item, const QString &focusWord);

private:
    void rebuild();
    // A card's outlined frame with its header row, and the column under it.
    std::pair<QWidget *, QVBoxLayout *> cardFrame(const J &item, QWidget *parent);
    QWidget *cardHeader(const J &item, bool isFocused, QWidget *parent);
    QWidget *similarCard(const J &item, QWidget *parent);
    QWidget *synonymCard(const J &item, QWidget *parent);

    AppModel &m_model;
    std::optional<QString> m_selectedWord;
    QVBoxLayout *m_column;
    QWidget *m_content = nullptr;
};

#pragma once

#include "base/j.h"

#include <QStringList>
#include <QWidget>

class AppModel;
class Card;
class PageLabel;
class QAbstractButton;
class QScrollArea;
class QVBoxLayout;

// The word entry page: the looked-up word with its phonetic, definitions and
// forms, or the spelling suggestions when nothing was found, or the welcome
// when no word has been looked up yet.
class WordPage : public QWidget
{
    Q_OBJECT
public:
    WordPage(AppModel &model, bool compact, QWidget *parent = nullptr);

    // The main view's compact flag (window under 920 wide).
    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }

    // The phonetic as shown: between slashes, unless it has them already.
    static QString phoneticText(const QString &phonetic);
    // The entry's exam tags by name, then "核心词汇" for an Oxford core
    // word, then up to five stars for its Collins rating.
    static QStringList tagList(const J &entry);
    // The dictionary's text with its written "\n" turned into line breaks.
    static QString dictionaryText(const QString &text);
    // What the definition block says: the welcome line before any lookup,
    // the entry's Chinese definition, the waiting line, the online
    // definition, or "暂无释义。".
    static QString definitionText(const QString &word, const J &entry, bool definitionLoading,
                                  const J &onlineDefinition);

    QScrollArea *scrollArea() const { return m_scroll; }

private:
    void refresh();
    void refreshSuggestions();

    AppModel &m_model;
    bool m_compact;
    QScrollArea *m_scroll;
    Card *m_card;
    PageLabel *m_title;
    PageLabel *m_phonetic;
    PageLabel *m_tags;
    QWidget *m_suggestionBox;
    QWidget *m_suggestionButtons;
    QStringList m_shownSuggestions;
    QString m_shownWord;
    QWidget *m_recall;
    PageLabel *m_definition;
    QWidget *m_english;
    PageLabel *m_englishText;
};

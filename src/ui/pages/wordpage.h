#pragma once

#include <QWidget>

class AppModel;
class Card;
class DefinitionBlock;
class ExamSentencesSection;
class MnemonicSection;
class PageLabel;
class PendingSentenceBanner;
class PhoneticRow;
class QScrollArea;
class QTimer;
class RecallMask;
class RelatedWordsSection;
class RepeatLookupHint;
class SavedSentencesSection;
class SpellingSuggestionBox;
class WordForms;
class WordHeader;
class WordTagChips;

// The word page: one scrolling card with the current word's entry and its
// sections, top to bottom: the word with the cloud and today's-study
// buttons, the phonetic with the pronunciation and Haici buttons, the tags
// and the definition's source, the three hint boxes, the definition (or the
// recall mask), the word forms, related words, mnemonics, the learner's own
// sentences and the exam sentences. It reads the model and calls it; it keeps
// no state of its own. A new word updates the rows in place; a row that is
// not shown is built the first time it is.
class WordPage : public QWidget
{
    Q_OBJECT
public:
    WordPage(AppModel &model, bool compact, QWidget *parent = nullptr);

    // The main view's compact flag (the narrow window).
    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }

    // The phonetic between slashes, unless it has them already (for lists
    // of words; the page itself shows the entry's phonetic as it is).
    static QString phoneticText(const QString &phonetic);

    QScrollArea *scrollArea() const { return m_scroll; }
    WordHeader *header() const { return m_header; }
    // Null until first shown.
    RecallMask *recallMask() const { return m_recallMask; }
    DefinitionBlock *definition() const { return m_definition; }
    WordForms *wordForms() const { return m_forms; }

protected:
    bool focusNextPrevChild(bool next) override;

private:
    void refresh();
    // Tab follows the card top to bottom, rows and chips made late included.
    void orderTabStopsSoon();
    void refreshRecall();
    void recallModeChanged();
    void refreshHints(const QString &word);
    void refreshDefinition(const QString &word, bool recalling);
    // Puts a row that is built late into the card at its place: before the
    // first of `later` that is already there.
    void insertRow(QWidget *row, std::initializer_list<QWidget *> later);
    void followTour();
    void checkTourTarget();

    AppModel &m_model;
    bool m_compact;
    QScrollArea *m_scroll;
    Card *m_card;
    WordHeader *m_header;
    PhoneticRow *m_phonetic;
    WordTagChips *m_tags;
    PageLabel *m_source;
    SpellingSuggestionBox *m_suggestions = nullptr;
    RepeatLookupHint *m_repeatHint = nullptr;
    PendingSentenceBanner *m_pending = nullptr;
    QWidget *m_rule;
    DefinitionBlock *m_definition = nullptr;
    RecallMask *m_recallMask = nullptr;
    WordForms *m_forms = nullptr;
    RelatedWordsSection *m_related;
    MnemonicSection *m_mnemonics;
    SavedSentencesSection *m_savedSentences;
    ExamSentencesSection *m_examSentences;

    QString m_shownWord;
    bool m_recalling = false;
    QTimer *m_tourTimer;
    bool m_tourTargetAway = false;
    bool m_tabOrderDue = false;
};

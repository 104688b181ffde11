#pragma once

#include "base/j.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class AppModel;
class QVBoxLayout;
class SavedSentenceCard;
class SectionHeader;

// The word page's saved sentences of the word (我的例句): a row per sentence with speaking, editing and deleting, and adding a new one.
class SavedSentencesSection : public QWidget
{
    Q_OBJECT
public:
    // Where a saved sentence lives: in the cloud, local but known to the
    // cloud and waiting to be synced, or only here.
    enum class Kind { cloud, unsynced, local };
    static Kind kind(const J &sentence);
    static QString kindText(Kind kind);
    // "本词 3 条（云端 1）", or "本词 2 条" without cloud sentences.
    static QString countText(const J::Array &sentences);
    // The source, and " · 已自测 N 次" once it has been self-tested.
    static QString sourceLine(const J &sentence);
    // The first three non-empty tags.
    static QStringList shownTags(const J &sentence);
    // The words the sentence highlights: the word shown, then the form
    // found in the sentence, each when not empty.
    static QStringList highlightWords(const QString &word, const J &sentence);

    explicit SavedSentencesSection(AppModel &model, QWidget *parent = nullptr);

    // The main view's narrow layout.
    void setCompact(bool compact);

    // False while the word has no saved sentence: then nothing of the
    // section shows, not even its divider.
    bool hasContent() const;
    SectionHeader *header() const { return m_header; }
    QList<QWidget *> cards() const;

private:
    void refresh();

    AppModel &m_model;
    bool m_compact = false;
    QWidget *m_body;
    SectionHeader *m_header;
    QVBoxLayout *m_cardsLayout;
    QList<SavedSentenceCard *> m_cards;
};

#pragma once

#include "base/j.h"
#include "base/records.h"

#include <QStringList>
#include <QWidget>

#include <optional>

class AppModel;
class ClampedLabel;
class PageLabel;
class StyledButton;

// The three hint boxes under the word page's tag row: close spellings when
// the dictionary has no definition, the repeat-lookup hint, and the sentence
// the word was looked up from.

// Close spellings show only while the entry has no definition of its own.
bool showsSpellingSuggestions(const J &entry, const QStringList &suggestions);

// The repeat-lookup hint shows for a word looked up at least three times that
// is not in the cloud word book, and not while recall mode runs.
bool showsRepeatHint(bool recallMode, const QString &word, qint64 lookupCount, bool membership);
QString repeatHintText(qint64 lookupCount);

// The pending sentence shows on the page of its own word (ignoring case).
bool showsPendingSentence(const std::optional<PendingWordContext> &pending, const QString &word);
QString pendingSourceText(const QString &source);
QString pendingSaveTitle(bool saved);

// "未找到精确匹配，你是不是要查：" and a button per close spelling, which
// looks it up.
class SpellingSuggestionBox final : public QWidget
{
    Q_OBJECT
public:
    explicit SpellingSuggestionBox(AppModel &model, QWidget *parent = nullptr);

    // Rebuilds the buttons only when the list changes.
    void setSuggestions(const QStringList &suggestions);

private:
    AppModel &m_model;
    QStringList m_suggestions;
    QWidget *m_buttons;
};

// "已查 N 次 …" with "先回想", which starts recall mode.
class RepeatLookupHint final : public QWidget
{
    Q_OBJECT
public:
    explicit RepeatLookupHint(AppModel &model, QWidget *parent = nullptr);

    void setLookupCount(qint64 count);

private:
    PageLabel *m_text;
};

// The sentence the word was looked up from, with its source and the button
// that saves it to the learner's sentences.
class PendingSentenceBanner final : public QWidget
{
    Q_OBJECT
public:
    explicit PendingSentenceBanner(AppModel &model, QWidget *parent = nullptr);

    void setSentence(const PendingWordContext &context, bool saved);
    StyledButton *saveButton() const { return m_save; }

private:
    AppModel &m_model;
    PendingWordContext m_context;
    PageLabel *m_source;
    ClampedLabel *m_sentence;
    StyledButton *m_save;
};

#pragma once

#include <QString>
#include <QWidget>

class AppModel;
class ClampedLabel;
class PageLabel;
class StyledButton;
class WordActions;
class QVariantAnimation;

// The page's title: the word, or "查词" before the first lookup.
QString wordTitle(const QString &word);
// The phonetic line: the phonetic between slashes; the page's motto before
// the first lookup; nothing for a word without one.
QString phoneticLine(const QString &phonetic, const QString &word);

// The first row of the word page: the word in large bold type (two lines at
// most, selectable), and the cloud word book and today's-study buttons. A
// new word fades in unless the desktop asks for less motion.
class WordHeader final : public QWidget
{
    Q_OBJECT
public:
    WordHeader(AppModel &model, bool compact, QWidget *parent = nullptr);

    void setCompact(bool compact);
    void setWord(const QString &word);

    ClampedLabel *title() const { return m_title; }
    WordActions *actions() const { return m_actions; }

private:
    void fadeIn();

    ClampedLabel *m_title;
    WordActions *m_actions;
    QString m_word;
    QVariantAnimation *m_fade = nullptr;
};

// The second row: the phonetic, the two pronunciation buttons and "海词词典".
class PhoneticRow final : public QWidget
{
    Q_OBJECT
public:
    explicit PhoneticRow(AppModel &model, QWidget *parent = nullptr);

    void setPhonetic(const QString &phonetic, const QString &word);

    PageLabel *phonetic() const { return m_phonetic; }

private:
    PageLabel *m_phonetic;
    QList<StyledButton *> m_buttons;
};

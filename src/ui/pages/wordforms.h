#pragma once

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

// One form of the word: what it is ("过去式") and the form itself.
struct WordForm
{
    QString label;
    QString form;
    friend bool operator==(const WordForm &, const WordForm &) = default;
};

// The forms in an entry's "exchange" text ("p:went/d:gone", code ":" form
// pairs between "/"), in the text's order; pieces with an unknown code, no
// form or a blank form are left out. Nothing is sorted or merged.
QList<WordForm> parseWordForms(const QString &exchange);

// The app-scheme link that looks `form` up; nullopt when it makes no valid
// link.
std::optional<QString> wordFormLink(const QString &form);

// One form as a chip: its label and the form, on a paper-coloured rounded
// rectangle. A click opens the form's link.
class WordFormChip final : public QAbstractButton
{
    Q_OBJECT
public:
    explicit WordFormChip(QWidget *parent = nullptr);

    void setForm(const WordForm &form);
    const WordForm &form() const { return m_form; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    WordForm m_form;
};

// The word page's panel of word forms; each chip looks its form up through
// the page's link handler. Draws nothing (and stays hidden) when the text
// holds no form.
class WordForms final : public QWidget
{
    Q_OBJECT
public:
    explicit WordForms(QWidget *parent = nullptr);

    // Parses `exchange` and shows its forms, keeping the chips it has.
    void setExchange(const QString &exchange);
    const QList<WordForm> &forms() const { return m_forms; }

private:
    QString m_exchange;
    QList<WordForm> m_forms;
    QWidget *m_panel;
    QList<WordFormChip *> m_chips;
};

#pragma once

#include "base/j.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <optional>

class AppModel;
class NoteCard;
class QAbstractButton;
class QVBoxLayout;
class SectionHeader;

// The word page's mnemonics (我的助记): the section header, the root primer while no word is shown, and one card per note of the word.
class MnemonicSection : public QWidget
{
    Q_OBJECT
public:
    // How a note is shown, read from the note as the engine or the cloud
    // gives it (a note that is not an object is a local plain note with no
    // text).
    struct NoteView
    {
        bool breakdown = false; // has at least one morpheme breakdown
        QString title;          // "本地助记" / "云端助记", after "词根拆解 · " for a breakdown
        QString shownText;      // the rest of the text for a breakdown, the text otherwise
        QString badge;          // the note's type
        QSet<QString> allowedLinks;
    };
    static NoteView noteView(const J &note);
    // The summary beside the title.
    static QString summary(const QString &word, const J::Array &notes);

    explicit MnemonicSection(AppModel &model, QWidget *parent = nullptr);

    // The main view's narrow layout.
    void setCompact(bool compact);

    // The header's "词根入门" button, which the guided tour points at.
    QWidget *rootsButton() const;

    SectionHeader *header() const { return m_header; }
    QWidget *primer() const { return m_primer; }
    // The note cards shown, in order.
    QList<QWidget *> cards() const;

private:
    void refresh();
    void openGuide(const std::optional<QString> &entryId);

    AppModel &m_model;
    bool m_compact = false;
    SectionHeader *m_header;
    QAbstractButton *m_roots;
    QAbstractButton *m_edit;
    QWidget *m_primer;
    QVBoxLayout *m_cardsLayout;
    QList<NoteCard *> m_cards;
};

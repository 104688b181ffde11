#pragma once

#include "base/j.h"

#include <QString>

class StudyDatabase;

// The user's own mnemonic notes, kept in the study database (table
// mnemonic_notes). Every call holds the database's session, so concurrent
// saves never lose each other.
class NoteStore
{
public:
    // Far beyond any note a person writes.
    static constexpr qsizetype maxTextLength = 20000;

    explicit NoteStore(StudyDatabase &database);

    struct Note
    {
        QString id;
        QString noteType;
        QString text;
    };
    // The word's notes, oldest first, as {id, noteType, text, cloudId "",
    // origin "local"}; the word is compared ignoring case. None when the
    // database is unusable.
    J::Array notes(const QString &word);
    // The text of each word's first note, or an empty text, in the order of
    // `words`: one read of the store for them all.
    QStringList firstTexts(const QStringList &words);
    // Adds the note, or replaces the word's note of the same id; a note
    // without an id gets a new one. Throws MethodError when the database
    // cannot be written.
    void save(const QString &word, const Note &note);

private:
    StudyDatabase &m_database;
};

#pragma once

#include "base/j.h"

#include <QString>

#include <mutex>

struct sqlite3;

// The user's own mnemonic notes, kept in the study database in the profile
// folder ("study.sqlite", table mnemonic_notes). Opened on first use; every
// call holds one lock, so concurrent saves never lose each other.
class NoteStore
{
public:
    static QString fileName() { return QStringLiteral("study.sqlite"); }
    // Far beyond any note a person writes.
    static constexpr qsizetype maxTextLength = 20000;

    explicit NoteStore(QString profileFolder);
    ~NoteStore();
    NoteStore(const NoteStore &) = delete;
    NoteStore &operator=(const NoteStore &) = delete;

    struct Note
    {
        QString id;
        QString noteType;
        QString text;
    };
    // The word's notes, oldest first, as {id, noteType, text, cloudId "",
    // origin "local"}; the word is compared ignoring case.
    J::Array notes(const QString &word);
    // Adds the note, or replaces the word's note of the same id; a note
    // without an id gets a new one. Throws MethodError when the database
    // cannot be written.
    void save(const QString &word, const Note &note);

private:
    sqlite3 *open();

    QString m_folder;
    sqlite3 *m_db = nullptr;
    std::mutex m_mutex;
};

#pragma once

#include "base/j.h"

#include <QString>

#include <functional>
#include <mutex>

// The user's saved example sentences, kept as one JSON file in the profile
// folder: {"version": 1, "items": [record…]}. Every operation reads the file
// afresh and writes it back whole by atomic replace, under one lock per
// store, so concurrent requests never lose each other's changes and a crash
// never leaves half a file. A file that does not decode is moved aside
// ("context-sentences.json.bad-<time>") before anything is written, never
// overwritten.
//
// A record: {id, word, sentence, translation, source, matchedForm, tags[],
// reviewCount, origin "local", cloudId "", createdAt, updatedAt}; times are
// seconds since 2001-01-01T00:00:00Z.
class ContextSentenceStore
{
public:
    static QString fileName() { return QStringLiteral("context-sentences.json"); }
    // A bound on the file: far beyond any learner's list.
    static constexpr qsizetype maxItems = 20000;

    explicit ContextSentenceStore(QString profileFolder);

    QString path() const;

    // Every record, oldest first. A missing file is an empty list; so is one
    // that does not decode (it stays where it is until the next write).
    J::Array list() const;

    struct Entry
    {
        QString word;
        QString sentence;
        QString translation;
        QString source;
        QString matchedForm;
    };
    // Adds a sentence, or updates the record of the same word and sentence
    // (ignoring case and white space): a new translation, source or form
    // replaces the old one only when not empty. Returns the record.
    // Throws MethodError when the file cannot be written or is full.
    J save(const Entry &entry);

private:
    J::Array load(bool moveAsideWhenBad) const;
    void write(const J::Array &items) const;

    QString m_folder;
    mutable std::mutex m_mutex;
};

#pragma once

#include "base/j.h"
#include "core/store/clozebuilder.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <limits>
#include <optional>
#include <random>
#include <vector>

class StudyDatabase;

// The user's saved example sentences, in the study database. A record as
// the application reads it: {id, word, sentence, translation, source,
// matchedForm, tags[], reviewCount, origin, cloudId, createdAt, updatedAt}
// (times in seconds since 2001-01-01T00:00:00Z), plus any members an
// imported record carried that have no column. Listed oldest first.
class SentenceStore
{
public:
    // A bound on the list: far beyond any learner's.
    static constexpr qsizetype maxItems = 50000;

    explicit SentenceStore(StudyDatabase &database);

    J::Array list();
    // The same list as JSON text, written from the rows; with a limit (not
    // negative), that many records from `offset` on; `total` gets the
    // number of all records, read together with them.
    QByteArray listJson(qint64 offset = 0, qint64 limit = -1, qint64 *total = nullptr);
    // The records with these ids, in the order asked; unknown ids are skipped.
    J::Array byIds(const QStringList &ids);
    // What a cloze question needs of each of those records, in the same
    // order, the missing ones left out.
    std::vector<ClozeBuilder::Source> clozeSources(const QStringList &ids);
    // The same of the first `limit` records a round over the whole list
    // meets, the least reviewed first.
    std::vector<ClozeBuilder::Source> leastReviewed(qsizetype limit);
    std::optional<J> find(const QString &id);

    // Where a round over the whole list has got to. The round meets the
    // sentences the least reviewed first, in random order among equals;
    // it reads only the ones it meets.
    class RoundDraw
    {
    public:
        RoundDraw() = default;

    private:
        friend class SentenceStore;
        // The review count being drawn from, once known; the last one used up.
        std::optional<qint64> level;
        qint64 after = std::numeric_limits<qint64>::min();
        bool finished = false;
        // The rows of this level met so far.
        QSet<qint64> taken;
        // Once random picks stop finding the level's rows, the rest of them,
        // in random order, met from the back.
        std::optional<std::vector<qint64>> rest;
    };
    // What a cloze question needs of the next `count` sentences of the
    // round (fewer once every sentence was met).
    std::vector<ClozeBuilder::Source> drawForRound(RoundDraw &draw, qsizetype count, std::mt19937 &random);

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
    J save(const Entry &entry);

    struct Edit
    {
        // Empty: a new record.
        QString id;
        QString word;
        QString sentence;
        QString translation;
        QString source;
        QString matchedForm;
        QStringList tags;
        // Kept unless empty.
        QString cloudId;
    };
    // Writes the editor's fields over the record `edit.id`; without an id,
    // over the record of the same word and sentence, or a new one. Throws
    // "not_found" for an unknown id.
    J update(const Edit &edit);
    // Marks a record as published under `cloudId`.
    void setCloud(const QString &id, const QString &cloudId);

    // False when no record has the id.
    bool remove(const QString &id);
    // One more self-test of the record; throws "not_found" for an unknown id.
    J review(const QString &id);
    // Removes every record; returns how many there were.
    qint64 clear();

private:
    StudyDatabase &m_database;
};

// Time stamps of the study records: seconds since 2001-01-01T00:00:00Z.
double studyClockNow();

// The key under which one word's sentence is saved once: the word in lower
// case, a line feed, the sentence in lower case with its white space collapsed.
QString sameSentenceKey(const QString &word, const QString &sentence);

#pragma once

#include "base/j.h"

#include <QList>
#include <QString>
#include <QStringList>

// The review sheet's list rules over one collection of saved sentences,
// worked out when the collection changes: whether each item is a cloud item
// and whether it has been self-tested, and the counts the sheet's header
// shows; then, apart, since it costs more than a frame for fifty thousand
// sentences, the searchable texts of each item (word, sentence,
// translation, source, tags) case-folded into one string. A search then
// scans prepared text only, and the sheet narrows the rows of the previous
// search when the new one extends it.
class SentenceListIndex
{
public:
    SentenceListIndex() = default;
    explicit SentenceListIndex(const J::Array &items);

    qsizetype size() const { return m_rows.size(); }
    bool isCloud(qsizetype row) const { return m_rows[row].cloud; }
    bool isUnreviewed(qsizetype row) const { return m_rows[row].unreviewed; }

    qsizetype cloudCount() const { return m_cloudCount; }
    qsizetype unreviewedCount() const { return m_unreviewedCount; }
    // Distinct words, trimmed and lower-cased, blanks left out.
    qsizetype distinctWordCount() const { return m_distinctWordCount; }

    // The searchable texts of `items`, one string each: safe on any thread.
    static QStringList searchTexts(const J::Array &items);
    // Takes the searchTexts of this index's items; until then it cannot search.
    void setSearchTexts(QStringList texts);
    bool searchable() const { return m_texts.size() == m_rows.size(); }

    // The search text as the index compares it: trimmed and case-folded.
    static QString searchKey(const QString &filterText);
    // Of `rows` (in order), those whose texts contain `key` (a searchKey);
    // an empty key keeps them all. Needs the search texts.
    QList<qsizetype> matching(const QList<qsizetype> &rows, const QString &key) const;

private:
    struct Row
    {
        bool cloud = false;
        bool unreviewed = false;
    };
    QList<Row> m_rows;
    QStringList m_texts;
    qsizetype m_cloudCount = 0;
    qsizetype m_unreviewedCount = 0;
    qsizetype m_distinctWordCount = 0;
};

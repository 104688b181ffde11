/*
 * Readies a collection of saved sentences for filtering in two separate steps. The constructor
 * takes the flags and counts, while searchTexts builds one folded string per item and
 * setSearchTexts hands the list to the index. Rows and texts are paired by position, so the texts
 * must come from the same items in the same order.
 */
#include "study/sentences/sentencelistindex.h"

#include "model/sentencerecords.h"

#include <QSet>
#include <QStringMatcher>

namespace {

// Between two texts of an item, so that no search runs from one into the
// next; a search field cannot hold it.
constexpr QChar separator = QChar(0);

} // namespace

SentenceListIndex::SentenceListIndex(const J::Array &items)
{
    m_rows.reserve(items.size());
    QSet<QString> words;
    for (const J &item : items) {
        const Row row{sentenceOrigin(item) == SentenceOrigin::cloud, sentenceReviewCount(item) == 0};
        m_cloudCount += row.cloud;
        m_unreviewedCount += row.unreviewed;
        m_rows.append(row);
        // " Run" and "run" both become "run", so together they add 1 to the distinct count.
        if (const QString key = item["word"].text().trimmed().toLower(); !key.isEmpty())
            words.insert(key);
    }
    m_distinctWordCount = words.size();
}

QStringList SentenceListIndex::searchTexts(const J::Array &items)
{
    QStringList all;
    all.reserve(items.size());
    for (const J &item : items) {
        QString texts = item["word"].text();
        for (const char *key : {"sentence", "translation", "source"})
            texts += separator + item[key].text();
        for (const QString &tag : item["tags"].texts()) {
            if (!tag.isEmpty())
                texts += separator + tag;
        }
        all.append(texts.toCaseFolded());
    }
    return all;
}

void SentenceListIndex::setSearchTexts(QStringList texts)
{
    m_texts = std::move(texts);
}

QString SentenceListIndex::searchKey(const QString &filterText)
{
    return filterText.trimmed().toCaseFolded();
}

QList<qsizetype> SentenceListIndex::matching(const QList<qsizetype> &rows, const QString &key) const
{
    if (key.isEmpty())
        return rows;
    // A case-sensitive match is enough because key and texts are both case-folded already; the
    // matcher prepares the key once for all rows.
    const QStringMatcher matcher(key, Qt::CaseSensitive);
    QList<qsizetype> kept;
    for (const qsizetype row : rows) {
        if (matcher.indexIn(m_texts[row]) >= 0)
            kept.append(row);
    }
    return kept;
}

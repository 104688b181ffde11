#pragma once

#include "base/j.h"
#include "core/store/studydatabase.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <vector>


// The mistake book: one entry per word and book ("spelling" or
// "sentence"), with a weight that wrong answers raise and right answers
// lower. Several right answers in a row take a word out of the book.
class MistakeBook
{
public:
    // A new entry's weight, what each further wrong answer adds, the ceiling.
    static constexpr int firstWeight = 3;
    static constexpr int wrongStep = 2;
    static constexpr int maxWeight = 12;
    // Right answers in a row that take a word out of the book.
    static constexpr int rightsToRemove = 3;

    explicit MistakeBook(StudyDatabase &database);

    // The book of a mistake reported without one: "拼写…" is the spelling
    // book, "例句…" the sentence book; otherwise a mistake made in a
    // sentence is a sentence mistake and any other a spelling one.
    static QString categoryFor(const QString &reason, bool inSentence);

    struct Wrong
    {
        QString word;
        QString category;
        QString reason;
        QString wrongInput;
        QString contextSentence;
        QString contextTranslation;
        QString contextItemId;
        // From the dictionary, shown with the entry.
        QString meaning;
        QString phonetic;
    };
    // {word, category, weight, wrongCount}.
    J recordWrong(const Wrong &wrong);
    // {wasInBook, removed, remainingWeight}. Without a category every book
    // holding the word counts the answer.
    J recordRight(const QString &word, const QString &category);
    // The entry (the heaviest one without a category) with "inBook" true,
    // or {word, weight: 0, inBook: false}.
    J get(const QString &word, const QString &category);
    // Every entry of both books, heaviest first, then latest first, as JSON
    // text written from the rows: [{word, category, meaning, phonetic,
    // weight, wrongCount, rightCount, lastWrongInput, lastReason,
    // contextSentence, contextTranslation, contextItemId, updatedAt}]; with
    // a limit (not negative), that many entries from `offset` on; `total`
    // gets the number of all entries, read together with them.
    QByteArray listJson(qint64 offset = 0, qint64 limit = -1, qint64 *total = nullptr);
    bool hasUnread();
    void markViewed();
    // Entries removed (every book of the word without a category).
    qint64 remove(const QString &word, const QString &category);
    qint64 clear();

    struct Entry
    {
        QString word;
        QString category;
        qint64 weight = 0;
        QString contextSentence;
        QString contextTranslation;
        QString contextItemId;
    };
    // The entries of a book (all books when empty), limited to `words`
    // (ignoring case) when not empty.
    std::vector<Entry> entries(const QString &category, const QStringList &words);

    struct Weighted
    {
        QString word;
        qint64 weight = 0;
    };
    // As `entries`, the word and weight alone.
    std::vector<Weighted> weights(const QString &category, const QStringList &words);

    // At most `limit` words of a book (both when empty), limited to `words`
    // when not empty, drawn as `heavierFirst` orders them; a word in both
    // books comes once. Without a filter, only the drawn entries are read
    // (see `draw`).
    QStringList sample(const QString &category, const QStringList &words, qint64 limit, std::mt19937 &random);

    // Where a draw over a book (both when empty) has got to.
    class Draw
    {
    public:
        // Without `context`, the entries drawn carry their word, book and
        // weight alone.
        explicit Draw(QString category, bool context = true);

    private:
        friend class MistakeBook;
        // One book's entries of one weight.
        struct Pool
        {
            QString category;
            qint64 weight = 0;
            qint64 size = 0;
            // Places in their index already drawn, in ascending order.
            std::vector<qint64> drawn;
            double share() const { return double(std::max<qint64>(weight, 1)) * double(size - qint64(drawn.size())); }
        };
        QString m_category;
        bool m_context;
        std::vector<Pool> m_pools;
        // The mark of the file the pools were counted under.
        std::optional<std::pair<qint64, qint64>> m_mark;
        // "category\nword key" of the entries given so far.
        QSet<QString> m_given;
    };
    // The next `count` entries of a draw, fewer once the book is used up,
    // in the order `heavierFirst` would give, reading only those entries:
    // each pick takes a book and weight by its share of the weight left,
    // then an entry of it evenly by its place in their index. A book changed
    // between calls is counted again; entries given already are passed over.
    std::vector<Entry> draw(Draw &draw, qsizetype count, std::mt19937 &random);

private:
    // `count` places drawn (pool, place in its index), fewer when the
    // pools run out; and the entries at them, in the order drawn, those
    // missing or given already left out.
    static std::vector<std::pair<std::size_t, qint64>> pick(Draw &drawing, qsizetype count, std::mt19937 &random);
    std::vector<Entry> read(StudyDatabase::Session &session, Draw &drawing,
                            const std::vector<std::pair<std::size_t, qint64>> &picks);

    StudyDatabase &m_database;
    // The size of each book's part of each weight, with the mark of the
    // file it was counted under; read while holding a session.
    struct Group
    {
        QString category;
        qint64 weight = 0;
        qint64 size = 0;
    };
    std::vector<Group> m_groups;
    std::optional<std::pair<qint64, qint64>> m_groupsMark;
    // A book's entries of one weight as their index has them, (word key,
    // word), once a draw has picked from them; read again once the file
    // has changed (`m_groupsMark`). One scan of the index then, where each
    // round would step over most of them anyway.
    struct Member
    {
        QString key;
        QString word;
    };
    QHash<QString, std::vector<Member>> m_members;
};

// The order in which a practice round meets `weights.size()` items: a
// weighted shuffle (heavier items tend to come first, every item can), as
// indexes into `weights`.
template<typename Random>
std::vector<std::size_t> heavierFirst(const std::vector<qint64> &weights, Random &random)
{
    // Each item draws u^(1/w); sorting by the draws is sampling without
    // replacement in proportion to the weights.
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    std::vector<std::pair<double, std::size_t>> keys;
    keys.reserve(weights.size());
    for (std::size_t i = 0; i < weights.size(); ++i) {
        const double weight = double(std::max<qint64>(weights[i], 1));
        keys.emplace_back(std::log(std::max(uniform(random), 1e-300)) / weight, i);
    }
    std::sort(keys.begin(), keys.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    std::vector<std::size_t> order;
    order.reserve(keys.size());
    for (const auto &key : keys)
        order.push_back(key.second);
    return order;
}

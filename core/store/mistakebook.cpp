/*
 * Keeps the words a learner got wrong, one row for each word key and category, and weighs them for
 * practice. recordWrong() raises a row's weight and recordRight() lowers it until the row is
 * deleted; the other methods read, list or remove rows, or draw from them at random. For a
 * drawing, draw() counts rows by category and weight, pick() chooses places in those groups and
 * read() turns places into entries. Counts and member lists are kept between calls until the
 * session's change mark differs.
 */
#include "core/store/mistakebook.h"

#include "base/jsontext.h"
#include "core/store/sentencestore.h"
#include "core/store/studydatabase.h"

#include <QSet>

namespace {

// Reads by position: the query must select these 13 columns in this order, with integers at 4 to 6
// and a real at 12.
J itemAt(const StudyStatement &row)
{
    return J(J::Object{
        {QStringLiteral("word"), row.text(0)},
        {QStringLiteral("category"), row.text(1)},
        {QStringLiteral("meaning"), row.text(2)},
        {QStringLiteral("phonetic"), row.text(3)},
        {QStringLiteral("weight"), row.integer(4)},
        {QStringLiteral("wrongCount"), row.integer(5)},
        {QStringLiteral("rightCount"), row.integer(6)},
        {QStringLiteral("lastWrongInput"), row.text(7)},
        {QStringLiteral("lastReason"), row.text(8)},
        {QStringLiteral("contextSentence"), row.text(9)},
        {QStringLiteral("contextTranslation"), row.text(10)},
        {QStringLiteral("contextItemId"), row.text(11)},
        {QStringLiteral("updatedAt"), row.real(12)},
    });
}

// Rows are matched on word_key, so words must pass through here first: " Apple " and "apple" are
// one entry. White space inside the word is kept.
QString keyOf(const QString &word)
{
    return word.trimmed().toLower();
}

} // namespace

MistakeBook::MistakeBook(StudyDatabase &database)
    : m_database(database)
{
}

// The order of the tests decides: a reason with both 例句 and 拼写 gives spelling, even when
// inSentence is true. inSentence counts only when the reason names neither.
QString MistakeBook::categoryFor(const QString &reason, bool inSentence)
{
    if (reason.contains(QStringLiteral("拼写")))
        return QStringLiteral("spelling");
    if (reason.contains(QStringLiteral("例句")))
        return QStringLiteral("sentence");
    return inSentence ? QStringLiteral("sentence") : QStringLiteral("spelling");
}

// One statement inserts or updates, so no lookup comes first. A first mistake starts at
// firstWeight with a count of 1; a repeat adds wrongStep, capped at maxWeight, and sets
// right_streak back to 0. viewed goes to 0 either way, which is what hasUnread() looks for.
J MistakeBook::recordWrong(const Wrong &wrong)
{
    StudyDatabase::Session session(m_database);
    // Blank context members keep what the entry holds; the meaning is
    // refreshed only when the dictionary gave one.
    StudyStatement &upsert = session.statement(
        "INSERT INTO mistakes (word_key, category, word, meaning, phonetic, weight, wrong_count, last_wrong_input,"
        " last_reason, context_sentence, context_translation, context_item_id, created_at, updated_at, viewed)"
        " VALUES (?1, ?2, ?3, ?4, ?5, ?6, 1, ?8, ?9, ?10, ?11, ?12, ?13, ?13, 0)"
        " ON CONFLICT (word_key, category) DO UPDATE SET"
        " word = excluded.word,"
        " meaning = CASE WHEN excluded.meaning = '' THEN meaning ELSE excluded.meaning END,"
        " phonetic = CASE WHEN excluded.phonetic = '' THEN phonetic ELSE excluded.phonetic END,"
        " weight = min(weight + ?7, ?14), wrong_count = wrong_count + 1, right_streak = 0,"
        " last_wrong_input = excluded.last_wrong_input, last_reason = excluded.last_reason,"
        " context_sentence = CASE WHEN excluded.context_sentence = '' THEN context_sentence ELSE excluded.context_sentence END,"
        " context_translation = CASE WHEN excluded.context_sentence = '' THEN context_translation"
        "  ELSE excluded.context_translation END,"
        " context_item_id = CASE WHEN excluded.context_sentence = '' AND excluded.context_item_id = '' THEN context_item_id"
        "  ELSE excluded.context_item_id END,"
        " updated_at = excluded.updated_at, viewed = 0"
        " RETURNING weight, wrong_count");
    // In the update, bare column names are the stored row and excluded is the row just offered.
    // The translation follows the sentence: a new sentence replaces the old translation even with
    // a blank one, so the two stay a pair. ?7 and ?14 serve the update alone.
    upsert.bind(1, keyOf(wrong.word))
        .bind(2, wrong.category)
        .bind(3, wrong.word.trimmed())
        .bind(4, wrong.meaning)
        .bind(5, wrong.phonetic)
        .bind(6, firstWeight)
        .bind(7, wrongStep)
        .bind(8, wrong.wrongInput)
        .bind(9, wrong.reason)
        .bind(10, wrong.contextSentence)
        .bind(11, wrong.contextTranslation)
        .bind(12, wrong.contextItemId)
        .bind(13, studyClockNow())
        .bind(14, maxWeight);
    qint64 weight = 0;
    qint64 wrongCount = 0;
    if (upsert.next()) {
        weight = upsert.integer(0);
        wrongCount = upsert.integer(1);
    }
    upsert.run();
    return J(J::Object{
        {QStringLiteral("word"), wrong.word.trimmed()},
        {QStringLiteral("category"), wrong.category},
        {QStringLiteral("weight"), weight},
        {QStringLiteral("wrongCount"), wrongCount},
    });
}

// An empty category counts the answer in all categories of the word. Each touched row loses 1
// weight, not below 0, and leaves at weight 0 or after rightsToRemove right answers in a row. Rows
// at 1 and 4 become 0 and 3: the first is deleted and, unless its streak removes the second too,
// remainingWeight is 3 and removed is false.
J MistakeBook::recordRight(const QString &word, const QString &category)
{
    StudyDatabase::Session session(m_database);
    StudyDatabase::Transaction transaction(session);
    StudyStatement &update = session.statement(
        "UPDATE mistakes SET weight = max(weight - 1, 0), right_count = right_count + 1,"
        " right_streak = right_streak + 1, updated_at = ?3"
        " WHERE word_key = ?1 AND (?2 = '' OR category = ?2) RETURNING category, weight, right_streak");
    update.bind(1, keyOf(word)).bind(2, category).bind(3, studyClockNow());
    struct Touched
    {
        QString category;
        qint64 weight;
        bool leaves;
    };
    // Collected first and deleted after, so the table is not changed while the update still hands
    // out rows.
    std::vector<Touched> touched;
    while (update.next())
        touched.push_back({update.text(0), update.integer(1), update.integer(1) == 0 || update.integer(2) >= rightsToRemove});
    qint64 remaining = 0;
    for (const Touched &entry : touched) {
        if (entry.leaves)
            session.statement("DELETE FROM mistakes WHERE word_key = ?1 AND category = ?2")
                .bind(1, keyOf(word))
                .bind(2, entry.category)
                .run();
        else
            remaining = std::max(remaining, entry.weight);
    }
    transaction.commit();
    // all_of() is true for an empty range, so a word not in the book needs the first test to count
    // as not removed.
    const bool removed = !touched.empty() && std::all_of(touched.cbegin(), touched.cend(), [](const Touched &e) { return e.leaves; });
    return J(J::Object{
        {QStringLiteral("wasInBook"), !touched.empty()},
        {QStringLiteral("removed"), removed},
        {QStringLiteral("remainingWeight"), remaining},
    });
}

// Without a category the heaviest entry of the word answers. A word not in the book gives a short
// object with weight 0 and inBook false, not an error.
J MistakeBook::get(const QString &word, const QString &category)
{
    StudyDatabase::Session session(m_database);
    StudyStatement &query = session.statement(
        "SELECT word, category, meaning, phonetic, weight, wrong_count, right_count, last_wrong_input, last_reason,"
        " context_sentence, context_translation, context_item_id, updated_at FROM mistakes"
        " WHERE word_key = ?1 AND (?2 = '' OR category = ?2) ORDER BY weight DESC LIMIT 1");
    query.bind(1, keyOf(word)).bind(2, category);
    if (!query.next())
        return J(J::Object{{QStringLiteral("word"), word.trimmed()}, {QStringLiteral("weight"), 0}, {QStringLiteral("inBook"), false}});
    J::Object item = itemAt(query).objectValue();
    item.insert(QStringLiteral("inBook"), true);
    return J(std::move(item));
}

// A negative limit means no limit, and total, when asked for, counts the whole table and not the
// page. Rows go straight to JSON text; the member names match those of itemAt() and must change
// with them.
QByteArray MistakeBook::listJson(qint64 offset, qint64 limit, qint64 *total)
{
    StudyDatabase::Session session(m_database);
    if (total) {
        StudyStatement &count = session.statement("SELECT count(*) FROM mistakes");
        *total = count.next() ? count.integer(0) : 0;
    }
    // Ties in the order go by the key, as the index has them, so that pages
    // and the whole list agree. A page after the first finds its keys in
    // the index alone, then reads just its rows: stepping over entries of
    // the table itself would look up each one.
    StudyStatement &query = session.statement(
        limit < 0 && offset <= 0
            ? "SELECT word, category, meaning, phonetic, weight, wrong_count, right_count, last_wrong_input, last_reason,"
              " context_sentence, context_translation, context_item_id, updated_at FROM mistakes"
              " ORDER BY weight DESC, updated_at DESC, word_key, category"
            : "SELECT m.word, m.category, m.meaning, m.phonetic, m.weight, m.wrong_count, m.right_count, m.last_wrong_input,"
              " m.last_reason, m.context_sentence, m.context_translation, m.context_item_id, m.updated_at"
              " FROM (SELECT word_key, category FROM mistakes ORDER BY weight DESC, updated_at DESC, word_key, category"
              " LIMIT ?1 OFFSET ?2) AS page JOIN mistakes AS m ON m.word_key = page.word_key AND m.category = page.category"
              " ORDER BY m.weight DESC, m.updated_at DESC, m.word_key, m.category");
    // The exact opposite of the condition above, as only the paged query has parameters. With
    // limit -1 and offset 5, SQLite takes LIMIT -1 as no limit and gives everything from the sixth
    // row on.
    if (limit >= 0 || offset > 0)
        query.bind(1, limit < 0 ? qint64(-1) : limit).bind(2, std::max<qint64>(offset, 0));
    static constexpr const char *texts[] = {"word", "category", "meaning", "phonetic"};
    static constexpr const char *counts[] = {"weight", "wrongCount", "rightCount"};
    static constexpr const char *more[] = {"lastWrongInput", "lastReason", "contextSentence", "contextTranslation", "contextItemId"};
    JsonText out;
    out.beginArray();
    while (query.next()) {
        out.beginObject();
        for (int c = 0; c < 4; ++c)
            out.key(texts[c]).string(query.view(c));
        for (int c = 0; c < 3; ++c)
            out.key(counts[c]).number(query.integer(4 + c));
        for (int c = 0; c < 5; ++c)
            out.key(more[c]).string(query.view(7 + c));
        out.key("updatedAt").real(query.real(12));
        out.endObject();
    }
    out.endArray();
    return out.take();
}

bool MistakeBook::hasUnread()
{
    StudyDatabase::Session session(m_database);
    StudyStatement &query = session.statement("SELECT EXISTS (SELECT 1 FROM mistakes WHERE viewed = 0)");
    return query.next() && query.integer(0) != 0;
}

void MistakeBook::markViewed()
{
    StudyDatabase::Session session(m_database);
    session.statement("UPDATE mistakes SET viewed = 1 WHERE viewed = 0").run();
}

// Gives the number of rows deleted: 0 for an unknown word, and possibly more than 1 when the
// category is empty.
qint64 MistakeBook::remove(const QString &word, const QString &category)
{
    StudyDatabase::Session session(m_database);
    session.statement("DELETE FROM mistakes WHERE word_key = ?1 AND (?2 = '' OR category = ?2)")
        .bind(1, keyOf(word))
        .bind(2, category)
        .run();
    return session.changes();
}

qint64 MistakeBook::clear()
{
    return m_database.clear(QStringLiteral("mistakes"));
}

// The word filter runs here, on keys, not in SQL. An empty list means no filter, but a list with
// just a blank word does filter, on the empty key.
std::vector<MistakeBook::Weighted> MistakeBook::weights(const QString &category, const QStringList &words)
{
    QSet<QString> wanted;
    for (const QString &word : words)
        wanted.insert(keyOf(word));
    StudyDatabase::Session session(m_database);
    StudyStatement &query
        = session.statement("SELECT word_key, word, weight FROM mistakes WHERE ?1 = '' OR category = ?1 ORDER BY weight DESC");
    query.bind(1, category);
    std::vector<Weighted> weights;
    while (query.next()) {
        if (wanted.isEmpty() || wanted.contains(query.text(0)))
            weights.push_back({query.text(1), query.integer(2)});
    }
    return weights;
}

std::vector<MistakeBook::Entry> MistakeBook::entries(const QString &category, const QStringList &words)
{
    QSet<QString> wanted;
    for (const QString &word : words)
        wanted.insert(keyOf(word));
    StudyDatabase::Session session(m_database);
    StudyStatement &query = session.statement(
        "SELECT word_key, word, category, weight, context_sentence, context_translation, context_item_id FROM mistakes"
        " WHERE ?1 = '' OR category = ?1 ORDER BY weight DESC, updated_at DESC");
    query.bind(1, category);
    std::vector<Entry> entries;
    while (query.next()) {
        if (!wanted.isEmpty() && !wanted.contains(query.text(0)))
            continue;
        entries.push_back({query.text(1), query.text(2), query.integer(3), query.text(4), query.text(5), query.text(6)});
    }
    return entries;
}

// Without words, entries are drawn through the pools; with words, the matching rows are loaded and
// ordered by heavierFirst(). Either way fewer than limit may come back.
QStringList MistakeBook::sample(const QString &category, const QStringList &words, qint64 limit, std::mt19937 &random)
{
    QStringList sample;
    QSet<QString> seen;
    const auto take = [&sample, &seen](const QString &word) {
        if (!seen.contains(word.toLower())) {
            seen.insert(word.toLower());
            sample.append(word);
        }
    };

    if (words.isEmpty()) {
        Draw drawing(category, false);
        // Goes on because take() may drop some of a batch: for a limit of 3, a batch of apple,
        // Apple and pear leaves 2, and the next draw asks for 1. An empty batch means the pools
        // are used up.
        while (sample.size() < limit) {
            const std::vector<Entry> drawn = draw(drawing, limit - sample.size(), random);
            if (drawn.empty())
                break;
            for (const Entry &entry : drawn)
                take(entry.word);
        }
        return sample;
    }

    const std::vector<Weighted> all = weights(category, words);
    // From here on this vector hides the method of the same name, so the call above must come
    // first.
    std::vector<qint64> weights;
    weights.reserve(all.size());
    for (const Weighted &entry : all)
        weights.push_back(entry.weight);
    for (const std::size_t index : heavierFirst(weights, random)) {
        if (sample.size() >= limit)
            break;
        take(all[index].word);
    }
    return sample;
}

MistakeBook::Draw::Draw(QString category, bool context)
    : m_category(std::move(category))
    , m_context(context)
{
}

// Gives up to count entries, fewer when the drawing has no more. The read transaction holds one
// snapshot, so the mark, the counts and the entries read for them belong together.
std::vector<MistakeBook::Entry> MistakeBook::draw(Draw &drawing, qsizetype count, std::mt19937 &random)
{
    StudyDatabase::Session session(m_database);
    const StudyDatabase::Transaction reading(session, StudyDatabase::Transaction::Mode::Read);
    const auto mark = session.changeMark();
    // m_groups and m_members belong to the book and serve all drawings; the pools belong to this
    // one. Rebuilding the pools forgets the places drawn, which mean nothing once rows have
    // changed, but m_given stays, so entries given before are still passed over.
    if (mark != drawing.m_mark) {
        // Counted over the index alone, and again only once the file changed.
        if (mark != m_groupsMark) {
            m_groups.clear();
            StudyStatement &sizes = session.statement("SELECT category, weight, count(*) FROM mistakes GROUP BY category, weight");
            while (sizes.next())
                m_groups.push_back({sizes.text(0), sizes.integer(1), sizes.integer(2)});
            m_groupsMark = mark;
            m_members.clear();
        }
        drawing.m_pools.clear();
        for (const Group &group : m_groups) {
            if (drawing.m_category.isEmpty() || group.category == drawing.m_category)
                drawing.m_pools.push_back({group.category, group.weight, group.size, {}});
        }
        drawing.m_mark = mark;
    }

    std::vector<Entry> entries;
    // Entries gone since they were counted, or given already, are passed
    // over: pick again for them.
    while (qsizetype(entries.size()) < count) {
        const std::vector<std::pair<std::size_t, qint64>> picks = pick(drawing, count - qsizetype(entries.size()), random);
        if (picks.empty())
            break;
        for (Entry &entry : read(session, drawing, picks))
            entries.push_back(std::move(entry));
    }
    return entries;
}

// Each round picks a pool with a chance in proportion to its share, then one of its unused places
// evenly. It works on counts alone and reads no rows.
std::vector<std::pair<std::size_t, qint64>> MistakeBook::pick(Draw &drawing, qsizetype count, std::mt19937 &random)
{
    std::vector<std::pair<std::size_t, qint64>> picks;
    while (qsizetype(picks.size()) < count) {
        double left = 0;
        for (const Draw::Pool &pool : drawing.m_pools)
            left += pool.share();
        if (left <= 0)
            break;
        // With shares 6, 3 and 1, a value of 7 is past the first pool, becomes 1, and falls in the
        // second.
        double at = std::uniform_real_distribution<double>(0.0, left)(random);
        std::size_t chosen = drawing.m_pools.size();
        std::size_t lastWithRoom = 0;
        for (std::size_t i = 0; i < drawing.m_pools.size() && chosen == drawing.m_pools.size(); ++i) {
            const double share = drawing.m_pools[i].share();
            if (share <= 0)
                continue;
            lastWithRoom = i;
            if (at < share)
                chosen = i;
            at -= share;
        }
        // Rounding can leave `at` past the last share.
        if (chosen == drawing.m_pools.size())
            chosen = lastWithRoom;
        Draw::Pool &pool = drawing.m_pools[chosen];
        // The range below needs this to be at least 1, so a pool whose places are used up must
        // have a share of 0.
        const qint64 free = pool.size - qint64(pool.drawn.size());
        // The place of the chosen one among those not drawn yet.
        qint64 place = std::uniform_int_distribution<qint64>(0, free - 1)(random);
        // Steps over used places, which must be in ascending order; the insert below keeps them
        // so. With size 6 and places 1 and 3 used, the free ones are 0, 2, 4 and 5: a place of 2
        // becomes 3, then 4, the third free one.
        for (const qint64 drawn : pool.drawn) {
            if (drawn <= place)
                ++place;
        }
        pool.drawn.insert(std::upper_bound(pool.drawn.begin(), pool.drawn.end(), place), place);
        picks.emplace_back(chosen, place);
    }
    return picks;
}

std::vector<MistakeBook::Entry> MistakeBook::read(StudyDatabase::Session &session, Draw &drawing,
                                                  const std::vector<std::pair<std::size_t, qint64>> &picks)
{
    std::vector<std::optional<Entry>> found(picks.size());
    std::vector<QString> keys(picks.size());
    for (std::size_t i = 0; i < picks.size(); ++i) {
        const Draw::Pool &pool = drawing.m_pools[picks[i].first];
        const QString poolKey = pool.category + QLatin1Char('\n') + QString::number(pool.weight);
        auto members = m_members.find(poolKey);
        // The first pick in a group loads the keys and words of all its rows; later ones are
        // answered from memory until the mark changes.
        if (members == m_members.end()) {
            StudyStatement &query = session.statement(
                "SELECT word_key, word FROM mistakes WHERE category = ?1 AND weight = ?2 ORDER BY word, word_key");
            query.bind(1, pool.category).bind(2, pool.weight);
            std::vector<Member> read;
            while (query.next())
                read.push_back({query.text(0), query.text(1)});
            members = m_members.insert(poolKey, std::move(read));
        }
        // The pool's count and entries are read under one mark of the file,
        // so a place is within them; should one not be, it is picked again.
        if (picks[i].second >= qint64(members->size()))
            continue;
        const Member &member = (*members)[std::size_t(picks[i].second)];
        // Holds no weight, so an entry that moved to another weight between two calls is still
        // known as given.
        const QString given = pool.category + QLatin1Char('\n') + member.key;
        if (drawing.m_given.contains(given))
            continue;
        drawing.m_given.insert(given);
        keys[i] = member.key;
        found[i] = Entry{member.word, pool.category, pool.weight, {}, {}, {}};
    }
    std::vector<Entry> entries;
    StudyStatement &context = session.statement(
        "SELECT context_sentence, context_translation, context_item_id FROM mistakes WHERE word_key = ?1 AND category = ?2");
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (!found[i])
            continue;
        Entry &entry = *found[i];
        if (drawing.m_context) {
            // Looked up only for a drawing that wants context, one row by its full key. With no
            // row the three fields stay empty.
            context.reset().bind(1, keys[i]).bind(2, entry.category);
            if (context.next()) {
                entry.contextSentence = context.text(0);
                entry.contextTranslation = context.text(1);
                entry.contextItemId = context.text(2);
            }
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

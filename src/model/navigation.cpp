/*
 * Keeps the back and forward stack with the index of the current location, and the lookup history
 * with its counts, which is saved after each change. lookup() feeds both. move() changes only the
 * index and restores a translation from the stack, but looks a word up again, so such a step can
 * still raise that word's count.
 */
#include "model/appmodel.h"

#include "base/scheduler.h"

namespace {

constexpr qsizetype historyLimit = 500;
const QString historyFile = QStringLiteral("history.json");

} // namespace

// Repeating the current location adds nothing. With four locations and index 1, the list is cut to
// two, the new one becomes the third and the index 2. An empty stack has index -1, which cuts to
// zero and ends at index 0.
void AppModel::appendLocation(const ViewLocation &location)
{
    if (m_navigationIndex >= 0 && m_navigationIndex < m_navigation.size()
        && m_navigation.at(m_navigationIndex) == location)
        return;
    // A new location drops the forward part of the stack.
    m_navigation.resize(m_navigationIndex + 1);
    m_navigation.append(location);
    m_navigationIndex = int(m_navigation.size()) - 1;
    navigationFlags();
}

void AppModel::navigationFlags()
{
    setCanGoBack(m_navigationIndex > 0);
    setCanGoForward(m_navigationIndex >= 0 && m_navigationIndex < m_navigation.size() - 1);
}

void AppModel::move(int step)
{
    // Added in 64 bits, so that a large step cannot overflow before the range test.
    const qint64 target = qint64(m_navigationIndex) + step;
    if (target < 0 || target >= m_navigation.size())
        return;
    // Must run before setPage(), while m_page still names the page being left.
    if (m_page == ViewLocation::Page::translation)
        cancelTranslation();
    m_navigationIndex = int(target);
    const ViewLocation location = m_navigation.at(m_navigationIndex);
    setPage(location.page);

    if (location.page == ViewLocation::Page::translation) {
        // Restored as it was, without asking the engine again.
        stopPronunciation();
        // The version is not raised here, so without this a pending word reply would still pass as
        // current and write over the restored page.
        m_lookupTask.cancel();
        setTranslationInput(location.input);
        setTranslationSource(location.input);
        setTranslationOutput(location.translated);
        setTranslationDirection(location.direction);
    } else {
        lookup(location.query, false, false, false, false);
    }
    navigationFlags();
}

// Spellings that differ only in case share one record: "Run" with count 3, looked up as "run",
// becomes a single "run" with count 4 at the front.
void AppModel::recordHistory(const QString &word)
{
    const QString identity = word.toLower();
    qint64 count = 0;
    for (const SearchRecord &record : std::as_const(m_history)) {
        if (record.identity() == identity) {
            count = record.count;
            break;
        }
    }
    QList<SearchRecord> history = m_history;
    history.removeIf([&](const SearchRecord &record) { return record.identity() == identity; });
    history.prepend(SearchRecord{word, m_env.scheduler.now(), count + 1});
    // The list runs from newest to oldest, so the 501st record, the one looked up longest ago, is
    // dropped.
    if (history.size() > historyLimit)
        history.resize(historyLimit);
    setHistory(history);
    writeHistory();
}

qint64 AppModel::lookupCount(const QString &word) const
{
    const QString trimmed = word.trimmed();
    if (trimmed.isEmpty())
        return 0;
    for (const SearchRecord &record : m_history) {
        if (record.word.compare(trimmed, Qt::CaseInsensitive) == 0)
            return record.count;
    }
    return 0;
}

// The words must already be in lower case, since they are compared with identity() as they are.
void AppModel::removeHistory(const QSet<QString> &lowerCaseWords)
{
    QList<SearchRecord> history = m_history;
    history.removeIf([&](const SearchRecord &record) { return lowerCaseWords.contains(record.identity()); });
    setHistory(history);
    writeHistory();
}

void AppModel::clearHistory()
{
    // The file is not deleted: an empty list is saved over it.
    setHistory({});
    writeHistory();
}

void AppModel::writeHistory()
{
    // Encoded on the writer's thread from a copy of the list.
    saveProfile(historyFile, [history = m_history] {
        J::Array records;
        records.reserve(history.size());
        for (const SearchRecord &record : history)
            records.append(record.toJson());
        return J(std::move(records));
    });
}

/*
 * Shows a text as a word page: the text is normalized, what belonged to the last word is cleared,
 * and the engine is asked for the entry, while Chinese text goes to lookupChinese() instead. The
 * reply starts the requests for related words, examples and cloud data, and for an online
 * definition when the entry has no translation. Late replies are held off by m_wordVersion, raised
 * by each accepted lookup, and by the token taken from m_lookupTask.
 */
#include "model/appmodel.h"

#include "base/preferences.h"
#include "base/querytext.h"

#include <QRegularExpression>

// The word lookup: the one road by which every screen shows a word, its
// English branch, and the follow-ups of an English reply.

namespace {

// Longer texts are sentences or paragraphs, not something to look up.
constexpr qsizetype maxLookupLength = 100;

// One Han character anywhere is enough, so a mixed text such as "run 跑" takes the Chinese branch.
bool containsHan(const QString &text)
{
    static const QRegularExpression han(QStringLiteral("\\p{Han}"));
    return han.match(text).hasMatch();
}

} // namespace

// `navigate` adds the lookup to the back stack and lets recall mode start by itself; move() passes
// false so that stepping through the stack does not grow it. `recallMode` starts recall mode
// whatever the preference says.
void AppModel::lookup(const QString &text, bool navigate, bool recallMode, bool keepPendingContext,
                      bool keepSearchQuery)
{
    // The query as looked up: what the search field, the history and the
    // engine see.
    const QString query = normalizedQuery(text);
    // Refused before anything is touched, so the page on show stays. A count of 100 still passes,
    // 101 does not.
    if (!m_ready || query.isEmpty() || graphemeCount(query) > maxLookupLength)
        return;

    stopPronunciation();
    if (!keepPendingContext)
        setPendingContext(std::nullopt);
    stopRecallMode();
    if (m_page == ViewLocation::Page::translation)
        cancelTranslation();
    const CancelToken task = restart(m_lookupTask);
    cancelCloudWordLookup();
    // Raised before the Chinese branch, so a Chinese lookup also outdates the replies of an
    // English one.
    const qint64 version = ++m_wordVersion;
    // Notes depend on the account: if it changes while the request runs, the entry is still shown
    // but the notes stay empty.
    const qint64 account = m_accountVersion;
    if (!keepSearchQuery)
        setSearch(query);
    if (showWindow)
        showWindow();

    if (containsHan(query)) {
        lookupChinese(query, version, navigate, task);
        return;
    }

    setPage(ViewLocation::Page::word);
    setWord(query);
    setEntry(J());
    setNotes({});
    setRelations(J());
    setExamples({});
    setSpellingSuggestions({});
    setTodayStatus(m_loggedIn ? QStringLiteral("Loading") : QString());
    refreshMembership();
    setOnlineDefinition(J());
    setDefinitionLoading(true);

    // Both tests are needed: move() cancels m_lookupTask without raising the version when it
    // restores a translation.
    const auto current = [this, version, task] { return m_wordVersion == version && !task.isCancelled(); };

    send(QStringLiteral("dictionary.lookup"), {{QStringLiteral("word"), query}}, 240, task,
         [=, this](const J &reply, const std::optional<CoreFailure> &failure) {
             if (!current())
                 return;
             if (failure) {
                 lookupFailed(*failure);
                 return;
             }

             // An engine that names no word still answered for the query;
             // an empty word would leave a blank page and a blank history row.
             QString word = reply["word"].text();
             if (word.trimmed().isEmpty())
                 word = query;
             setWord(word);
             if (keepPendingContext && m_pendingContext) {
                 PendingWordContext context = *m_pendingContext;
                 context.word = word;
                 setPendingContext(context);
             }
             setEntry(reply["entry"]);
             if (m_accountVersion == account)
                 setNotes(reply["notes"].arrayValue());
             if (!keepSearchQuery)
                 setSuggestions(reply["suggestions"].texts());
             // Reads m_entry, so it must follow setEntry(). A translation of spaces alone counts
             // as none.
             const bool noDefinition = m_entry["translation"].text().trimmed().isEmpty();
             setSpellingSuggestions(noDefinition ? reply["spellingSuggestions"].texts() : QStringList());
             // Without a definition the loading mark stays on until the online reply settles it.
             setDefinitionLoading(noDefinition);

             // Must come before recordHistory(), which would make the count at least 1. Both
             // spellings are tried because the engine may answer "ran" with "run", and the history
             // then holds only "run".
             const bool seenBefore = lookupCount(word) >= 1 || lookupCount(query) >= 1;
             recordHistory(word);
             setStatus(noDefinition ? QStringLiteral("正在查找释义…") : QStringLiteral("查词完成。"));

             if (recallMode
                 || (m_preferences->recallModeEnabled() && navigate && seenBefore && !noDefinition))
                 startRecallMode();

             // Related words and examples outlive later lookups; only their
             // version checks drop what arrives late.
             send(QStringLiteral("dictionary.related"), {{QStringLiteral("word"), m_word}}, 240, {},
                  [this, version](const J &related, const std::optional<CoreFailure> &relatedFailure) {
                      if (!relatedFailure && m_wordVersion == version)
                          setRelations(related);
                  });
             loadExamples(true);
             loadCloudWord();

             // Keeps the query and not the engine's word, so that move() repeats the same lookup.
             if (navigate)
                 appendLocation({m_page, query, QString(), QString(), QStringLiteral("en|zh-CN")});

             if (!noDefinition)
                 return;
             send(QStringLiteral("dictionary.online"), {{QStringLiteral("word"), m_word}}, 22, task,
                  [=, this](const J &online, const std::optional<CoreFailure> &onlineFailure) {
                      if (!current() || m_page != ViewLocation::Page::word)
                          return;
                      // A failure and a null reply end alike. The status below reads the member
                      // set here, so the order matters.
                      setOnlineDefinition(onlineFailure ? J() : online);
                      setDefinitionLoading(false);
                      setStatus(m_onlineDefinition.isNull() ? QStringLiteral("暂无释义。")
                                                            : QStringLiteral("查词完成。"));
                  });
         });
}

// The loading mark was set before the request went out and has to be taken back here, or the page
// would go on waiting.
void AppModel::lookupFailed(const CoreFailure &failure)
{
    if (m_page == ViewLocation::Page::chinese)
        setChineseHint(QStringLiteral("查词失败，请重试。"));
    setDefinitionLoading(false);
    fail(failure);
}

void AppModel::cancelCloudWordLookup()
{
    m_cloudNotesTask.cancel();
    m_studyStatusTask.cancel();
    m_nextStudyRetry.reset();
    setTodayStatusError(QString());
}

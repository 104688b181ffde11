#include "model/appmodel.h"

// Completions under the search field while the user types, and the Chinese
// reverse lookup with its "more results" paging.

namespace {

// One request per pause in typing, not one per keystroke.
constexpr auto suggestDelay = std::chrono::milliseconds(120);
// Rows asked for at first and added by every "显示更多结果".
constexpr qint64 chinesePage = 160;

QString chineseHintFor(qint64 total)
{
    if (total == 0)
        return QStringLiteral("未找到相关词。请缩短查询内容。");
    return QStringLiteral("共 %1 个相关词。点击一行查看释义。").arg(total);
}

} // namespace

void AppModel::suggest()
{
    const CancelToken task = restart(m_suggestionTask);
    const QString text = m_search.trimmed();
    if (!m_ready || text.isEmpty()) {
        setSuggestions({});
        return;
    }
    after(suggestDelay, task, [this, task, text] {
        send(QStringLiteral("dictionary.suggest"), {{QStringLiteral("word"), text}}, 240, task,
             [this, text](const J &reply, const std::optional<CoreFailure> &failure) {
                 // The field moved on while the engine answered.
                 if (failure || m_search.trimmed() != text)
                     return;
                 setSuggestions(reply.texts());
             });
    });
}

void AppModel::lookupChinese(const QString &text, qint64 version, bool navigate, const CancelToken &task)
{
    stopRecallMode();
    setChineseQuery(text);
    setChineseHint(QStringLiteral("正在查找相关词…"));
    setChineseResults({});
    setChineseTotal(0);
    setPage(ViewLocation::Page::chinese);
    setChineseLimit(chinesePage);

    send(QStringLiteral("dictionary.reverse"), {{QStringLiteral("query"), text}, {QStringLiteral("limit"), chinesePage}},
         240, task, [this, text, version, navigate, task](const J &reply, const std::optional<CoreFailure> &failure) {
             if (m_wordVersion != version || task.isCancelled())
                 return;
             if (failure) {
                 lookupFailed(*failure);
                 return;
             }
             setChineseResults(reply["items"].arrayValue());
             setChineseTotal(reply["total"].intValue());
             setChineseHint(chineseHintFor(m_chineseTotal));
             setStatus(QStringLiteral("查词完成。"));
             if (navigate)
                 appendLocation({m_page, text, QString(), QString(), QStringLiteral("en|zh-CN")});
         });
}

void AppModel::moreChinese(Done done)
{
    const QString query = m_chineseQuery;
    if (query.isEmpty()) {
        if (done)
            done();
        return;
    }
    const qint64 version = m_wordVersion;
    const qint64 limit = m_chineseLimit + chinesePage;
    send(QStringLiteral("dictionary.reverse"), {{QStringLiteral("query"), query}, {QStringLiteral("limit"), limit}}, 240,
         {}, [this, version, limit, done = std::move(done)](const J &reply, const std::optional<CoreFailure> &failure) {
             // The engine sends the rows from the first one up to the new
             // limit, so they replace the list.
             if (!failure && m_wordVersion == version && m_page == ViewLocation::Page::chinese) {
                 setChineseLimit(limit);
                 setChineseResults(reply["items"].arrayValue());
             }
             if (done)
                 done();
         });
}

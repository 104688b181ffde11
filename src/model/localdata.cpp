/*
 * Gathers counts and file sizes for each category and clears one category or all of them,
 * combining requests to the engine with direct work on files under the profile folder. Results
 * come back through callbacks, some of them before the call returns. Clearing everything builds on
 * the other two operations: it loads the categories, keeps those that have data, and starts each
 * clear from the callback of the one before.
 */
#include "model/appmodel.h"

#include "base/localfiles.h"
#include "model/updateservice.h"

#include <QDir>

// The local data and caches, measured and cleared by category for the
// data-and-cache page. Nothing here fails: an engine that cannot answer
// gives the model's own counts, and file errors count as empty.

namespace {

const QString updatesFolder = QStringLiteral("updates");

QStringList flashcardFiles(const QString &profile)
{
    // Measuring and clearing both use this list, so what is counted is what gets removed.
    return LocalFiles::matchingFiles(profile, QStringLiteral("flashcards-"), QStringLiteral(".json"));
}

QStringList stubbornFiles(const QString &profile)
{
    return LocalFiles::matchingFiles(profile, QStringLiteral("stubborn-"), QStringLiteral(".json"));
}

} // namespace

void AppModel::loadCacheCategories(std::function<void(const QList<CacheCategoryInfo> &)> done)
{
    send(QStringLiteral("cache.stats"), {}, 240, {},
         [this, done = std::move(done)](const J &result, const std::optional<CoreFailure> &failure) {
             CacheFigures figures;
             // The history count comes from the model even when the engine answers.
             figures.historyCount = m_history.size();
             if (failure) {
                 figures.stats = J(J::Object{{QStringLiteral("contextCount"), qint64(m_contextSentences.size())},
                                             {QStringLiteral("spellingCount"), qint64(m_activeSpellingMistakes.size())},
                                             {QStringLiteral("mistakeCount"), qint64(m_mistakeItems.size())}});
             } else {
                 figures.stats = result;
             }
             // Files are measured when the answer arrives, not when the request goes out.
             const LocalFiles::Usage cards = LocalFiles::measureFiles(flashcardFiles(m_env.profile));
             const LocalFiles::Usage stubborn = LocalFiles::measureFiles(stubbornFiles(m_env.profile));
             figures.flashcardFiles = cards.files;
             figures.flashcardBytes = cards.bytes;
             figures.stubbornFiles = stubborn.files;
             figures.stubbornBytes = stubborn.bytes;
             figures.updatesBytes = LocalFiles::measureTree(QDir(m_env.profile).filePath(updatesFolder)).bytes;
             if (done)
                 done(CacheCategories::build(figures));
         });
}

void AppModel::clearCacheCategory(const QString &id, std::function<void(const QString &message)> done)
{
    // Wraps a message as a callback without arguments, so it can be called at once or handed on to
    // run after a refresh. Each wrapper holds its own copy of done, which may be empty.
    const auto finish = [done](const char *message) {
        return [done, text = QString::fromUtf8(message)] {
            if (done)
                done(text);
        };
    };
    // An engine clear whose failure changes nothing, then the owner's refresh.
    const auto clearThen = [this](const QString &method, J::Object params, std::function<void()> then) {
        send(method, std::move(params), 240, {},
             [then = std::move(then)](const J &, const std::optional<CoreFailure> &) { then(); });
    };

    // Every branch has to end in done when there is one, because clearAllCaches moves on only from
    // that callback. History and stubborn words finish before this function returns; the branches
    // that go through clearThen finish from the engine's reply.
    if (id == u"history") {
        clearHistory();
        finish("已清除查词历史与次数。")();
    } else if (id == u"contexts") {
        clearThen(QStringLiteral("contextSentences.clear"), {},
                  [this, finish] { refreshContextSentences(finish("已清除收藏的例句。")); });
    } else if (id == u"spelling") {
        clearThen(QStringLiteral("spelling.clear"), {},
                  [this, finish] { refreshActiveSpellingMistakes(finish("已清除拼写易错记录。")); });
    } else if (id == u"mistakes") {
        clearThen(QStringLiteral("mistakes.clear"), {}, [this, finish] { refreshMistakeBook(finish("已清除错题本记录。")); });
    } else if (id == u"flashcards") {
        LocalFiles::removeFiles(flashcardFiles(m_env.profile));
        clearThen(QStringLiteral("contextQuiz.clear"), {{QStringLiteral("all"), true}}, finish("已清除所有自测进度。"));
    } else if (id == u"stubborn") {
        LocalFiles::removeFiles(stubbornFiles(m_env.profile));
        // Fetching the list again is left to the stubborn-word refresh.
        clearStubbornList();
        // The hint and the last fetch are reset along with the list, so neither goes on describing
        // what was removed.
        setStubbornHint(QString());
        setLastStubbornFetch(std::nullopt);
        finish("已清除顽固单词缓存。")();
    } else if (id == u"network") {
        // The folder is emptied only after the engine has replied, and forgetMissingDownload has
        // to follow clearTree, since before it a package's file could still be there.
        clearThen(QStringLiteral("cache.clear"), {}, [this, finish] {
            LocalFiles::clearTree(QDir(m_env.profile).filePath(updatesFolder));
            // A package whose file went with the folder can no longer be installed.
            m_updates->forgetMissingDownload();
            finish("已清除网络与临时缓存。")();
        });
    } else if (done) {
        // An unknown id clears nothing and reports an empty message, which still lets a chain of
        // clears go on.
        done(QString());
    }
}

void AppModel::clearAllCaches(std::function<void(const QString &message)> done)
{
    loadCacheCategories([this, done = std::move(done)](const QList<CacheCategoryInfo> &categories) {
        // Shared because the steps still use the list after this callback has returned.
        auto pending = std::make_shared<QStringList>();
        for (const CacheCategoryInfo &category : categories) {
            if (category.hasData)
                pending->append(category.id);
        }
        if (pending->isEmpty()) {
            if (done)
                done(QStringLiteral("当前没有可清除的缓存。"));
            return;
        }
        // Counted now, since the steps empty the list before the final message needs the number.
        const qsizetype cleared = pending->size();
        // One after the other, in the page's order; each step holds the
        // chain only while its clear runs.
        auto next = std::make_shared<std::function<void()>>();
        *next = [this, pending, weak = std::weak_ptr<std::function<void()>>(next), cleared, done] {
            // The function refers to itself through a weak pointer; a shared one would form a
            // cycle and never be freed.
            if (pending->isEmpty()) {
                if (done)
                    done(QStringLiteral("已清除全部 %1 类本机缓存与记录。").arg(cleared));
                return;
            }
            // Taken off before the clear starts, because a clear that finishes at once runs the
            // next step from inside this one.
            const QString id = pending->takeFirst();
            // The locked pointer keeps the function alive until the reply comes, after the local
            // next has gone.
            clearCacheCategory(id, [step = weak.lock()](const QString &) {
                if (step)
                    (*step)();
            });
        };
        (*next)();
    });
}

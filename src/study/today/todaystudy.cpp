/*
 * Holds the sheet's state and runs its engine requests as chains of callbacks. A button method
 * enters run, which marks the object busy; the action then sends requests and passes a Finish
 * callback down the chain, and calling it ends the busy state. Replies go through one guard that
 * drops them after cancellation or destruction. Cloud reading and manual staging both fill the
 * candidates, the selection picks from them, and submit sends the selection and then reloads the
 * plan. Meanings are fetched once per word and shared by the due list and the candidate search.
 */
#include "study/today/todaystudy.h"

#include "base/preferences.h"
#include "engine/corebridge.h"
#include "model/appmodel.h"

#include <QCollator>
#include <QPointer>
#include <QRandomGenerator>

#include <algorithm>

namespace {

constexpr quint64 timeoutSeconds = 240;
// The same limit as the random count accepts and staging keeps to.
constexpr qsizetype maxSubmission = 1000;

const QString syncHint = QStringLiteral("请打开墨墨背单词并同步今日学习数据");

QStringList spellingsOf(const J::Array &items)
{
    QStringList words;
    for (const J &item : items)
        words.append(item["spelling"].text());
    return words;
}

bool isTrue(const J &value, const char *key)
{
    return value[key].isBool() && value[key].boolValue();
}

} // namespace

// Remembers the account the sheet was opened for, so that an account signal carrying the same id
// does not close it.
TodayStudy::TodayStudy(AppModel &model, QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_task(CancelToken::create())
    , m_account(model.activeAccountID())
{
    // A change of account, or signing out, closes the sheet.
    connect(&model, &AppModel::activeAccountIDChanged, this, [this] {
        if (m_model.activeAccountID() != m_account)
            m_model.setSheet(std::nullopt);
    });
    connect(&model, &AppModel::loggedInChanged, this, [this] {
        if (!m_model.loggedIn())
            m_model.setSheet(std::nullopt);
    });
}

TodayStudy::~TodayStudy()
{
    // Replies still on their way are then dropped by the guard in request.
    m_task.cancel();
}

J::Array TodayStudy::dueItems() const
{
    return TodayPlan::dueItems(plan, filter, dueSearch, meanings);
}

bool TodayStudy::matches(const QString &word, const QString &query) const
{
    return TodayPlan::matches(word, query, meanings);
}

// None means the word was never fetched; an empty string means it was fetched and no meaning came
// back, because loadMeanings stores an entry either way.
std::optional<QString> TodayStudy::meaning(const QString &word) const
{
    const auto it = meanings.local.constFind(word.toLower());
    if (it == meanings.local.cend())
        return std::nullopt;
    return *it;
}

QStringList TodayStudy::visibleCandidateIDs() const
{
    QList<J> shown;
    for (const J &candidate : candidates) {
        if (matches(candidate["spelling"].text(), candidateSearch))
            shown.append(candidate);
    }
    QCollator collator;
    // Numbers inside spellings compare by value, so "unit 2" sorts before "unit 10".
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Equal spellings keep an order of their own: by id.
    std::sort(shown.begin(), shown.end(), [](const J &a, const J &b) { return a.idText() < b.idText(); });
    std::stable_sort(shown.begin(), shown.end(), [&collator](const J &a, const J &b) {
        return collator.compare(a["spelling"].text(), b["spelling"].text()) < 0;
    });
    QStringList ids;
    for (const J &candidate : shown)
        ids.append(candidate.idText());
    return ids;
}

void TodayStudy::setPage(int value)
{
    page = value;
    emit changed();
}

void TodayStudy::setFilter(int value)
{
    filter = value;
    emit changed();
}

void TodayStudy::setDueSearch(const QString &value)
{
    dueSearch = value;
    emit changed();
}

// Words hidden by a new search also leave the selection, so nothing out of sight gets submitted.
// The search is stored before trimming because the trim reads it through visibleCandidateIDs.
void TodayStudy::setCandidateSearch(const QString &value)
{
    const bool differs = value != candidateSearch;
    candidateSearch = value;
    if (differs)
        trimSelectionToVisible();
    emit changed();
}

void TodayStudy::setConceal(bool value)
{
    // Switching concealment either way forgets the individually revealed words; setting the same
    // value keeps them.
    if (value != conceal)
        revealed.clear();
    conceal = value;
    emit changed();
}

void TodayStudy::toggleRevealed(const QString &spelling)
{
    // remove returns false when the word was not in the set, and only then is it added.
    if (!revealed.remove(spelling))
        revealed.insert(spelling);
    emit changed();
}

void TodayStudy::setBookID(const QString &value)
{
    bookID = value;
    emit changed();
}

void TodayStudy::setManual(const QString &value)
{
    manual = value;
    emit changed();
}

void TodayStudy::setManualExpanded(bool value)
{
    manualExpanded = value;
    emit changed();
}

void TodayStudy::setRandomCount(const QString &value)
{
    randomCount = value;
    emit changed();
}

void TodayStudy::setSelected(const QSet<QString> &value)
{
    selected = value;
    emit changed();
}

void TodayStudy::setConfirming(bool value)
{
    confirming = value;
    emit changed();
}

// Replaces the selection rather than adding to it, so chosen words outside the current search are
// dropped.
void TodayStudy::selectAllVisible()
{
    const QStringList visible = visibleCandidateIDs();
    selected = QSet<QString>(visible.begin(), visible.end());
    emit changed();
}

void TodayStudy::clearSelection()
{
    selected.clear();
    emit changed();
}

// The key is lower-cased like the local table's, because matches looks both up that way.
void TodayStudy::setOnlineMeaning(const QString &word, const QString &meaning)
{
    meanings.online.insert(word.toLower(), meaning);
    emit changed();
}

void TodayStudy::trimSelectionToVisible()
{
    const QStringList visible = visibleCandidateIDs();
    selected.intersect(QSet<QString>(visible.begin(), visible.end()));
}

QStringList TodayStudy::candidateSpellings() const
{
    QStringList words;
    for (const J &candidate : candidates)
        words.append(candidate["spelling"].text());
    return words;
}

// Sends a request with the shared cancel token and wraps its reply. The callbacks passed in
// capture a plain this pointer, and the wrapper is what makes sure they run only while the object
// exists and is not cancelled.
void TodayStudy::request(const QString &method, J::Object params,
                         std::function<void(const J &, const std::optional<CoreFailure> &)> reply)
{
    auto guarded = [self = QPointer<TodayStudy>(this), reply = std::move(reply)](const J &result,
                                                                               const std::optional<CoreFailure> &failure) {
        if (self && !self->m_task.isCancelled())
            reply(result, failure);
    };
    if (requester)
        requester(method, std::move(params), timeoutSeconds, std::move(guarded), m_task);
    else
        m_model.core().request(method, std::move(params), timeoutSeconds, std::move(guarded), m_task);
}

// Runs one action at a time. The action must call the callback it receives on each of its paths,
// at once or later, because nothing else clears busy and later actions would be refused.
void TodayStudy::run(const QString &message, bool write, Action action)
{
    // A refused call changes nothing, not even the status text.
    if (busy || !m_model.loggedIn())
        return;
    busy = true;
    writing = write;
    status = message;
    emit changed();
    action([self = QPointer<TodayStudy>(this)](const std::optional<CoreFailure> &failure) {
        if (!self)
            return;
        // On success the status is left alone, so the text the action set before finishing stays
        // on screen.
        if (failure && !self->m_task.isCancelled())
            self->status = failure->message;
        self->busy = false;
        self->writing = false;
        emit self->changed();
    });
}

// Stores the new plan, then finishes only after the meanings of its unfinished words have been
// settled. On failure the old plan stays.
void TodayStudy::refresh(Finish finish)
{
    request(QStringLiteral("study.todayPlan"), {}, [this, finish](const J &result, const std::optional<CoreFailure> &failure) {
        if (failure) {
            finish(failure);
            return;
        }
        plan = result;
        // Overwrites the typed count only when the plan suggests one: 1500 missing words put
        // "1000" in the field, none leave it as it was.
        if (const std::optional<int> count = TodayPlan::suggestedRandomCount(plan))
            randomCount = QString::number(*count);
        // Lets the view show the plan while the meanings are still loading.
        emit changed();
        loadMeanings(spellingsOf(TodayPlan::unfinished(plan)), [finish] { finish(std::nullopt); });
    });
}

// Fills the book list and picks the current book, asking the engine only when the model has no
// books yet.
void TodayStudy::readBooks(Finish finish)
{
    const auto choose = [this, finish] {
        const QString preferred = m_model.preferences().selectedNotepad();
        const bool hasPreferred = std::any_of(books.cbegin(), books.cend(), [&](const J &book) {
            return book["id"].isString() && book["id"].text() == preferred;
        });
        // The preferred book wins if it is still in the list, then the first book, then no book.
        bookID = hasPreferred ? preferred : books.isEmpty() ? QString() : books.first()["id"].text();
        emit changed();
        finish(std::nullopt);
    };
    books = m_model.notepads();
    if (!books.isEmpty()) {
        choose();
        return;
    }
    request(QStringLiteral("notepads.list"), {}, [this, finish, choose](const J &result, const std::optional<CoreFailure> &failure) {
        if (failure) {
            finish(failure);
            return;
        }
        books = result.arrayValue();
        choose();
    });
}

void TodayStudy::openingLoad()
{
    run(QStringLiteral("正在读取今日学习…"), false, [this](Finish finish) {
        refresh([this, finish](const std::optional<CoreFailure> &planFailure) {
            if (planFailure) {
                // The books are still read; the plan's failure is the one shown.
                readBooks([finish, planFailure](const std::optional<CoreFailure> &) { finish(planFailure); });
                return;
            }
            readBooks([this, finish](const std::optional<CoreFailure> &bookFailure) {
                if (bookFailure) {
                    finish(bookFailure);
                    return;
                }
                // A plan that needs syncing shows that hint even if it is also truncated; a plan
                // with neither flag clears the loading text.
                status = isTrue(plan, "needsSync")     ? syncHint
                         : isTrue(plan, "isTruncated") ? TodayPlan::truncationStatusHint(plan)
                                                       : QString();
                finish(std::nullopt);
            });
        });
    });
}

void TodayStudy::refreshButton()
{
    run(QStringLiteral("正在刷新今日学习…"), false, [this](Finish finish) {
        refresh([this, finish](const std::optional<CoreFailure> &planFailure) {
            if (planFailure) {
                finish(planFailure);
                return;
            }
            const auto report = [this, finish] {
                status = isTrue(plan, "needsSync") ? syncHint
                         : isTrue(plan, "isTruncated")
                             ? QStringLiteral("今日学习已刷新 · ") + TodayPlan::truncationStatusHint(plan)
                             : QStringLiteral("今日学习已刷新");
                finish(std::nullopt);
            };
            // Books already read are kept, and with them the book the user chose.
            if (!books.isEmpty()) {
                report();
                return;
            }
            readBooks([finish, report](const std::optional<CoreFailure> &bookFailure) {
                if (bookFailure)
                    finish(bookFailure);
                else
                    report();
            });
        });
    });
}

void TodayStudy::readCloudButton()
{
    run(QStringLiteral("正在核对词本中的新词…"), false, [this](Finish finish) { readCloud(finish); });
}

void TodayStudy::pickRandomButton()
{
    run(QStringLiteral("正在随机选词…"), false, [this](Finish finish) { pickRandom(finish); });
}

void TodayStudy::stageManualButton()
{
    run(QStringLiteral("正在核对输入的单词…"), false, [this](Finish finish) { stageManual(finish); });
}

void TodayStudy::readCloud(Finish finish)
{
    // Kept by value because bookID can be changed while the request runs; loadedBook must name the
    // book these words really came from.
    const QString book = bookID;
    request(QStringLiteral("study.candidates"), {{QStringLiteral("notepadId"), book}},
            [this, book, finish](const J &result, const std::optional<CoreFailure> &failure) {
                if (failure) {
                    finish(failure);
                    return;
                }
                // The earlier book's unchosen words go; chosen ones stay.
                for (const QString &id : std::as_const(cloudIDs)) {
                    if (!selected.contains(id))
                        candidates.remove(id);
                }
                cloudIDs.clear();
                for (const J &word : result["words"].arrayValue()) {
                    const QString id = word["id"].text();
                    // Words added during this sheet are not offered again, even if the engine
                    // still returns them.
                    if (submitted.contains(id))
                        continue;
                    candidates.insert(id, word);
                    cloudIDs.insert(id);
                }
                loadedBook = book;
                emit changed();
                loadMeanings(candidateSpellings(), [this, finish] {
                    // Trimmed only now because the search also looks at meanings: a chosen word
                    // that matches by its meaning alone would be lost before they arrive.
                    trimSelectionToVisible();
                    status = QStringLiteral("词本中有 %1 个可选新词").arg(cloudIDs.size());
                    finish(std::nullopt);
                });
            });
}

void TodayStudy::pickRandom(Finish finish)
{
    const std::optional<int> count = TodayPlan::randomCount(randomCount);
    if (!count) {
        // Finishing without a failure lets this text stand, since run replaces the status only on
        // failure.
        status = QStringLiteral("随机数量请输入 1 到 1000");
        finish(std::nullopt);
        return;
    }
    const auto pick = [this, count, finish] {
        // Cleared so that the picked words are all visible. Going through the setter would also
        // trim the old selection, which is replaced below anyway.
        candidateSearch.clear();
        // Draws only from the words of the book; words staged by hand are not in this pool, and
        // any selected before are deselected.
        QStringList pool(cloudIDs.begin(), cloudIDs.end());
        pool.sort(); // a set has no order of its own; the shuffle gives one
        std::shuffle(pool.begin(), pool.end(), *QRandomGenerator::system());
        // A smaller pool is taken whole: asking for 30 from 12 words selects 12, and the status
        // reports 12.
        pool = pool.mid(0, *count);
        selected = QSet<QString>(pool.begin(), pool.end());
        status = QStringLiteral("已随机选中 %1 词，确认后才会添加").arg(pool.size());
        finish(std::nullopt);
    };
    // The words of the same book are reused without another request; a different book is read
    // first and picked from only if that succeeds.
    if (bookID == loadedBook) {
        pick();
        return;
    }
    readCloud([finish, pick](const std::optional<CoreFailure> &failure) {
        if (failure)
            finish(failure);
        else
            pick();
    });
}

// Checks the typed words with the engine, then adds the ones found to the candidates and selects
// them. They are kept out of cloudIDs, so reading another book does not remove them.
void TodayStudy::stageManual(Finish finish)
{
    request(QStringLiteral("study.candidates"), {{QStringLiteral("input"), manual}},
            [this, finish](const J &result, const std::optional<CoreFailure> &failure) {
                if (failure) {
                    finish(failure);
                    return;
                }
                // An active search could hide the words being staged.
                candidateSearch.clear();
                const J::Array words = result["words"].arrayValue();
                for (const J &word : words) {
                    const QString id = word["id"].text();
                    if (submitted.contains(id))
                        continue;
                    candidates.insert(id, word);
                    // Staging never takes the selection past 1000.
                    if (selected.size() <= 999)
                        selected.insert(id);
                }
                const qint64 excluded = result["excluded"].intValue();
                emit changed();
                loadMeanings(candidateSpellings(), [this, finish, found = words.size(), excluded] {
                    // The input is emptied only after success, so a failed check leaves the text
                    // for another try.
                    manual.clear();
                    manualExpanded = false;
                    status = QStringLiteral("找到 %1 个可选新词 · %2 个已在计划或未被墨墨收录").arg(found).arg(excluded);
                    finish(std::nullopt);
                });
            });
}

// Sends the selection as one batch. Ids and day are fixed before the request starts, so the reply
// handler works on exactly what was sent even if the selection changes meanwhile.
void TodayStudy::submit()
{
    QStringList ids(selected.begin(), selected.end());
    // Sorted because a set has no stable order; equal selections send equal lists.
    ids.sort();
    if (ids.isEmpty() || ids.size() > maxSubmission)
        return;
    const QString day = TodayPlan::submissionDay(plan, now());
    run(QStringLiteral("正在确认并添加新词…"), true, [this, ids, day](Finish finish) {
        request(QStringLiteral("study.addBatch"), {{QStringLiteral("ids"), J::strings(ids)}, {QStringLiteral("day"), day}},
                [this, ids, finish](const J &result, const std::optional<CoreFailure> &failure) {
                    if (failure) {
                        finish(failure);
                        return;
                    }
                    // Recorded as submitted before anything is reloaded, so later book reads and
                    // manual staging skip these ids.
                    for (const QString &id : ids) {
                        submitted.insert(id);
                        cloudIDs.remove(id);
                        candidates.remove(id);
                    }
                    selected.clear();
                    const QString summary = result["summary"].text();
                    status = summary;
                    emit changed();
                    // The words are already added at this point, so a failed reload only lengthens
                    // the status and the action still finishes as a success.
                    refresh([this, summary, finish](const std::optional<CoreFailure> &planFailure) {
                        if (planFailure)
                            status = summary + QStringLiteral(" · 今日学习暂未刷新");
                        // Called whether or not the reload worked, since the submission itself
                        // changed the plan.
                        m_model.refreshTodayStatus();
                        finish(std::nullopt);
                    });
                });
    });
}

// Fetches the meanings still unknown in one request and calls done in each case, including after a
// failure, so callers need no error path of their own.
void TodayStudy::loadMeanings(const QStringList &words, std::function<void()> done)
{
    QStringList wanted;
    QSet<QString> seen;
    for (const QString &word : words) {
        // Words fetched before are skipped even if their stored meaning is empty, so a word
        // without a meaning is not requested again.
        if (meanings.local.contains(word.toLower()) || seen.contains(word))
            continue;
        seen.insert(word);
        wanted.append(word);
    }
    // Here done runs immediately, before this method returns.
    if (wanted.isEmpty()) {
        done();
        return;
    }
    request(QStringLiteral("dictionary.batch"), {{QStringLiteral("content"), wanted.join(u'\n')}},
            [this, wanted, done](const J &result, const std::optional<CoreFailure> &) {
                // A failure counts as a reply without rows.
                for (const QString &word : wanted)
                    meanings.local.insert(word.toLower(), QString());
                // Rows replace the empty entries just stored: if two words were asked for and one
                // row came back, the other keeps an empty meaning.
                for (const J &row : result.arrayValue())
                    meanings.local.insert(row["word"].text().toLower(), row["meaning"].text());
                emit changed();
                done();
            });
}

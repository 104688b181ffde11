#include "model/appmodel.h"

#include "base/preferences.h"

#include <QRegularExpression>

#include <algorithm>

// The cloud follow-ups of the current word, today's study and the cloud word
// books. They all need a connected account, which only the accounts
// subsystem can give; until then they return at their logged-out guard.

namespace {

constexpr auto studyRetryDelay = std::chrono::seconds(45);

// The status line after "study.add" answered `status` for `word`.
QString studyAddMessage(const QString &status, const QString &word)
{
    const QString quoted = QStringLiteral("「") + word + QStringLiteral("」");
    if (status == u"Added")
        return quoted + QStringLiteral("已加入今日新学。");
    if (status == u"AlreadyToday")
        return quoted + QStringLiteral("已计划新学，不会重复添加。");
    if (status == u"Planned")
        return quoted + QStringLiteral("已计划新学，手机端同步后可查看今日安排。");
    if (status == u"AlreadyLearned")
        return quoted + QStringLiteral("已学过或已安排今日复习，无需再加入新学。");
    if (status == u"SyncRequired")
        return quoted + QStringLiteral("的学习记录还未同步，请在墨墨 App 同步后点击核对。");
    if (status == u"NotAdded")
        return QStringLiteral("墨墨本次未添加") + quoted + QStringLiteral("。");
    return quoted + QStringLiteral("是否加入今日新学还未确认，请在墨墨 App 同步后点击核对。");
}

} // namespace

bool AppModel::cloudWordShown() const
{
    return m_loggedIn && m_page == ViewLocation::Page::word && !m_word.isEmpty();
}

std::function<bool()> AppModel::cloudWordCheck(const CancelToken &task) const
{
    return [this, task, word = m_word, version = m_wordVersion, generation = m_accountVersion] {
        return !task.isCancelled() && cloudWordShown() && m_word == word && m_wordVersion == version
            && m_accountVersion == generation;
    };
}

QStringList AppModel::notepadEntries(const QString &content)
{
    // \R is every kind of line break: CR LF, CR, LF and the Unicode ones.
    static const QRegularExpression lineBreak(QStringLiteral("\\R"));
    QStringList entries;
    for (const QString &line : content.split(lineBreak)) {
        const QString entry = line.trimmed();
        if (!entry.isEmpty() && !entry.startsWith(QLatin1Char('#')))
            entries.append(entry);
    }
    return entries;
}

void AppModel::refreshMembership()
{
    bool member = false;
    const QString word = m_word.trimmed();
    if (!word.isEmpty()) {
        const QStringList entries = notepadEntries(m_selectedPad["content"].text());
        member = std::any_of(entries.cbegin(), entries.cend(), [&word](const QString &entry) {
            return entry.compare(word, Qt::CaseInsensitive) == 0;
        });
    }
    setMembership(member);
}

void AppModel::loadCloudWord()
{
    refreshMembership();
    m_cloudNotesTask.cancel();
    if (!cloudWordShown())
        return;
    refreshTodayStatus();

    const CancelToken task = restart(m_cloudNotesTask);
    send(QStringLiteral("notes.cloud"), {{QStringLiteral("word"), m_word}}, 240, task,
         [this, current = cloudWordCheck(task)](const J &reply, const std::optional<CoreFailure> &failure) {
             if (!failure && current())
                 setNotes(reply.isArray() ? reply.arrayValue() : reply["notes"].arrayValue());
         });
    // The word's cloud sentences have no field here until the sentence
    // subsystem shows them.
}

void AppModel::refreshTodayStatus()
{
    if (!cloudWordShown())
        return;
    const CancelToken task = restart(m_studyStatusTask);
    setTodayStatus(QStringLiteral("Loading"));
    setTodayStatusError(QString());
    m_nextStudyRetry.reset();

    send(QStringLiteral("study.status"), {{QStringLiteral("word"), m_word}}, 80, task,
         [this, current = cloudWordCheck(task)](const J &reply, std::optional<CoreFailure> failure) {
             if (!current())
                 return;
             if (!failure) {
                 const QString status = reply["status"].text();
                 if (!status.isEmpty()) {
                     setTodayStatus(status);
                     return;
                 }
                 failure = CoreFailure{QStringLiteral("study"), QStringLiteral("墨墨暂未返回学习状态，请稍后重试。")};
             }
             setTodayStatus(QStringLiteral("Failed"));
             setTodayStatusError(failure->message);
             if (failure->code != u"permission_denied")
                 m_nextStudyRetry = m_env.scheduler.now().addSecs(studyRetryDelay.count());
         });
}

void AppModel::toggleMembership(Done done)
{
    // Changing a cloud word book needs a connected account.
    if (!m_loggedIn)
        openAccountSettings();
    if (done)
        done();
}

void AppModel::refreshNotepads(Done done)
{
    // Logged out: no word books to list.
    if (done)
        done();
}

void AppModel::selectNotepad(const QString &id, Done done)
{
    Q_UNUSED(id);
    // Logged out: no word book to select.
    if (done)
        done();
}

void AppModel::createNotebook()
{
    // Creating a word book needs a connected account: open the account page.
    if (!m_loggedIn)
        openAccountSettings();
}

QString AppModel::pendingNotepadWord(const QString &bookId, const QString &word)
{
    // The unit separator appears in no book id and no word.
    return bookId + QChar(0x1f) + word.toLower();
}

void AppModel::addToday()
{
    if (!m_loggedIn) {
        openAccountSettings();
        return;
    }
    if (m_word.isEmpty() || m_writing)
        return;

    const QString status = m_todayStatus;
    if (status == u"Failed") {
        refreshTodayStatus();
        return;
    }
    // The last answer was not confirmed by the service: check it again
    // without asking.
    if (status == u"SyncRequired" || status == u"PendingVerification") {
        performAddToday(true);
        return;
    }
    // Being fetched, already learned or planned, or unknown to the service.
    static const QStringList settled{QStringLiteral("Loading"), QStringLiteral("AlreadyLearned"),
                                     QStringLiteral("AlreadyToday"), QStringLiteral("Added"),
                                     QStringLiteral("Planned"), QStringLiteral("Missing")};
    if (settled.contains(status))
        return;

    Notice notice;
    notice.title = QStringLiteral("将「") + m_word + QStringLiteral("」添加到今日新学？");
    notice.message = QStringLiteral("学习状态依赖墨墨的数据同步。开启手机端自动同步，可及时更新学习记录。\n\n"
                                    "墨墨背单词 → 我的 → 学习数据同步 → 学习数据自动同步");
    notice.confirm = QStringLiteral("添加");
    // The answer may come long after the question: by then another word or
    // account may be shown, and confirming does nothing.
    notice.action = [self = QPointer<AppModel>(this), current = cloudWordCheck({})] {
        if (self && self->alive() && current())
            self->performAddToday(false);
    };
    setNotice(notice);
}

void AppModel::performAddToday(bool verifyOnly)
{
    if (!m_loggedIn || m_writing || m_word.isEmpty())
        return;
    setWriting(true);
    const qint64 account = m_accountVersion;
    const QString word = m_word;
    send(QStringLiteral("study.add"), {{QStringLiteral("word"), word}, {QStringLiteral("verifyOnly"), verifyOnly}}, 240,
         {}, [this, account, word](const J &reply, const std::optional<CoreFailure> &failure) {
             // An account change resets the flag itself.
             if (m_accountVersion != account)
                 return;
             if (failure) {
                 fail(*failure);
             } else if (m_word == word) {
                 const QString status = reply["status"].text();
                 setTodayStatus(status);
                 setStatus(studyAddMessage(status, word));
             }
             setWriting(false);
         });
}

void AppModel::batchAddToNotepad(const QStringList &words,
                                 std::function<void(qint64, const std::optional<CoreFailure> &)> done)
{
    const auto finish = [done](qint64 added, const std::optional<CoreFailure> &failure) {
        if (done)
            done(added, failure);
    };
    if (!m_loggedIn) {
        openAccountSettings();
        return finish(0, CoreFailure{QStringLiteral("auth"), QStringLiteral("请先登录墨墨账号。")});
    }
    const QString book = m_selectedPad["id"].text();
    if (book.isEmpty() || book != m_preferences->selectedNotepad())
        return finish(0, CoreFailure{QStringLiteral("notepad"), QStringLiteral("请先在左侧选择一个云词本。")});

    const qint64 account = m_accountVersion;
    send(QStringLiteral("notepads.addWords"), {{QStringLiteral("id"), book}, {QStringLiteral("words"), J::strings(words)}},
         240, {}, [this, account, book, finish](const J &reply, const std::optional<CoreFailure> &failure) {
             // Words added for another account count for nothing here, and
             // its failures are not this account's.
             if (m_accountVersion != account)
                 return finish(0, std::nullopt);
             if (failure)
                 return finish(0, failure);
             const J &notepad = reply["notepad"];
             if (m_preferences->selectedNotepad() == book && notepad.isObject() && notepad["id"].text() == book) {
                 setSelectedPad(notepad);
                 refreshMembership();
             }
             finish(reply["added"].intValue(), std::nullopt);
         });
}

bool AppModel::savingCurrentNotepadWord() const
{
    return m_pendingNotepadWords.contains(pendingNotepadWord(m_preferences->selectedNotepad(), m_word));
}

QString AppModel::selectedNotepadTitle() const
{
    return m_selectedPad["title"].text();
}

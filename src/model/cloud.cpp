/*
 * Sends named requests through send() and applies their replies to the model's state. The book
 * chosen in the preferences and the copy held in m_selectedPad are brought together by
 * selectNotepad(), and the membership of the current word is worked out again whenever that copy
 * is replaced here. Single-word writes hold an entry in m_pendingNotepadWords from request to
 * reply, while deleting a book and adding to today's study hold the writing flag. Creating, saving
 * and deleting a book all end in refreshNotepads(), which settles the choice and loads that book.
 */
#include "model/appmodel.h"

#include "base/preferences.h"

#include <QRegularExpression>

#include <algorithm>

// The cloud word books, the cloud follow-ups of the current word, today's
// study and the hover bookmarks. Every reply is checked against the account
// version it was asked under (and the word book selection or the word shown)
// before it touches anything.

namespace {

// Added to the scheduler's current time to get m_nextStudyRetry after a failed status query.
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
    // Any other status, an empty one included, is worded as unconfirmed rather than as success or
    // refusal.
    return quoted + QStringLiteral("是否加入今日新学还未确认，请在墨墨 App 同步后点击核对。");
}

} // namespace

// Precondition of the per-word cloud requests. It is evaluated again when a reply comes, since
// leaving the word page or logging out in between makes that reply unusable.
bool AppModel::cloudWordShown() const
{
    return m_loggedIn && m_page == ViewLocation::Page::word && !m_word.isEmpty();
}

// Captures the word, its version and the account version now and returns a test to run when the
// reply comes. Comparing the version besides the text also turns away a reply for the same word
// under an older version. The test reads the model through this, so it must not run after the
// model is gone.
std::function<bool()> AppModel::cloudWordCheck(const CancelToken &task) const
{
    return [this, task, word = m_word, version = m_wordVersion, generation = m_accountVersion] {
        return !task.isCancelled() && cloudWordShown() && m_word == word && m_wordVersion == version
            && m_accountVersion == generation;
    };
}

// Takes one entry from each line, trimmed, and skips blank lines and lines that begin with # after
// trimming. A text of "apple", an empty line, "# Unit 1" and " pear " gives apple and pear.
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

// Compares whole entries without regard to case: Apple is found in a book that lists apple, but
// not in one that lists only apple pie.
bool AppModel::notepadContains(const QString &content, const QString &word)
{
    const QStringList entries = notepadEntries(content);
    return std::any_of(entries.cbegin(), entries.cend(), [&word](const QString &entry) {
        return entry.compare(word, Qt::CaseInsensitive) == 0;
    });
}

// The membership is a stored result of the word, the chosen book and the loaded text. It does not
// follow them by itself, so code that replaces the loaded copy calls this right after.
void AppModel::refreshMembership()
{
    // Only the book the settings name is current: a copy of another book
    // that is still shown says nothing about membership.
    const bool current = m_selectedPad["id"].text() == m_preferences->selectedNotepad();
    setMembership(!m_word.isEmpty() && current && notepadContains(m_selectedPad["content"].text(), m_word));
}

// Membership is worked out locally first. Then today's status and the notes are requested
// independently of each other, and the context sentences follow once the notes have been answered,
// even if that answer was a failure.
void AppModel::loadCloudWord()
{
    refreshMembership();
    // Comes before the early return, so that a call with no cloud word to show still drops the
    // previous notes request.
    m_cloudNotesTask.cancel();
    if (!cloudWordShown())
        return;
    refreshTodayStatus();

    const CancelToken task = restart(m_cloudNotesTask);
    const qint64 account = m_accountVersion;
    const QString word = m_word;
    send(QStringLiteral("notes.cloud"), {{QStringLiteral("word"), word}}, 240, task,
         [this, task, account, word, current = cloudWordCheck(task)](const J &reply,
                                                                     const std::optional<CoreFailure> &failure) {
             if (!current())
                 return;
             if (!failure) {
                 setNotes(reply.arrayValue());
                 markAccountConnected(account);
             }
             // Tested again after the setters above, so that no sentences are requested for a word
             // that stopped being current while they ran.
             if (!current())
                 return;
             send(QStringLiteral("contextSentences.cloud"), {{QStringLiteral("word"), word}}, 240, task,
                  [this, current](const J &sentences, const std::optional<CoreFailure> &sentencesFailure) {
                      if (sentencesFailure || !current() || !sentences.isObject())
                          return;
                      const J &items = sentences["items"];
                      // An empty list clears the sentences only when the reply carries an items
                      // field that is not null. A reply without it says nothing about the
                      // sentences, and those shown stay.
                      if (!items.arrayValue().isEmpty())
                          setContextSentences(items.arrayValue());
                      else if (sentences.contains(u"items") && !items.isNull())
                          setContextSentences({});
                  });
         });
}

// Shows Loading at once and later either the status received or Failed with a message. It runs on
// its own task, apart from the notes, so restarting one does not cancel the other.
void AppModel::refreshTodayStatus()
{
    if (!cloudWordShown())
        return;
    const CancelToken task = restart(m_studyStatusTask);
    setTodayStatus(QStringLiteral("Loading"));
    setTodayStatusError(QString());
    // No retry stays due while a query is running; only a failure below sets a new time.
    m_nextStudyRetry.reset();

    send(QStringLiteral("study.status"), {{QStringLiteral("word"), m_word}}, 80, task,
         [this, account = m_accountVersion, current = cloudWordCheck(task)](const J &reply, std::optional<CoreFailure> failure) {
             if (!current())
                 return;
             if (!failure) {
                 const QString status = reply["status"].text();
                 if (!status.isEmpty()) {
                     setTodayStatus(status);
                     // The service does not know the word: that proves nothing
                     // about the connection.
                     if (status != u"Missing")
                         markAccountConnected(account);
                     return;
                 }
                 // A reply without a status is turned into a failure and takes the same path as a
                 // failed request, retry time included. The parameter is received by value to
                 // allow this.
                 failure = CoreFailure{QStringLiteral("study"), QStringLiteral("墨墨暂未返回学习状态，请稍后重试。")};
             }
             setTodayStatus(QStringLiteral("Failed"));
             setTodayStatusError(failure->message);
             // After permission_denied the retry time stays unset, since waiting does not grant a
             // permission. Other failures become due again 45 seconds from now.
             if (failure->code != u"permission_denied")
                 m_nextStudyRetry = m_env.scheduler.now().addSecs(studyRetryDelay.count());
         });
}

// Removes the current word from the chosen book if m_membership says it is there, else adds it.
// The early returns call done as well, so a caller can't take done as proof that something was
// written.
void AppModel::toggleMembership(Done done)
{
    const auto finish = [done] {
        if (done)
            done();
    };
    if (!m_loggedIn) {
        openAccountSettings();
        return finish();
    }
    if (m_word.isEmpty() || m_writing || m_selectingNotepad)
        return finish();
    const QString book = m_selectedPad["id"].text();
    if (book.isEmpty() || book != m_preferences->selectedNotepad()) {
        // The loaded copy is not the chosen book. If books are listed or a choice is remembered,
        // the user has to refresh and select; only when both are empty is the account treated as
        // having no book.
        if (!m_notepads.isEmpty() || !m_preferences->selectedNotepad().isEmpty()) {
            setStatus(QStringLiteral("请先刷新并选择云词本。"));
            return finish();
        }
        // An account without any book: offer to create one.
        createNotebook(finish);
        return;
    }

    const qint64 account = m_accountVersion;
    const QString word = m_word;
    // Fixed at the time of the request: the membership may belong to another word when the reply
    // comes, and the message must match what was sent.
    const bool remove = m_membership;
    const QString pair = pendingNotepadWord(book, word);
    // The same word is being written to this book already.
    if (m_pendingNotepadWords.contains(pair))
        return finish();
    addPendingNotepadWord(pair);

    send(remove ? QStringLiteral("notepads.remove") : QStringLiteral("notepads.add"),
         {{QStringLiteral("id"), book}, {QStringLiteral("word"), word}}, 240, {},
         [this, account, book, word, remove, pair, finish](const J &reply, const std::optional<CoreFailure> &failure) {
             // An account change has emptied the pending set itself.
             if (m_accountVersion != account)
                 return finish();
             if (!failure) {
                 // The write succeeded even if another book has been chosen since. In that case
                 // the loaded copy is left alone and only the status line tells of it.
                 if (m_preferences->selectedNotepad() == book) {
                     setSelectedPad(reply["notepad"]);
                     refreshMembership();
                 }
                 setStatus(remove ? QStringLiteral("已从云词本移除「") + word + QStringLiteral("」")
                                  : QStringLiteral("已将「") + word + QStringLiteral("」加入云词本"));
                 removePendingNotepadWord(pair);
                 return finish();
             }
             if (failure->code != u"empty_notepad") {
                 fail(*failure);
                 removePendingNotepadWord(pair);
                 return finish();
             }
             // The service keeps at least one word in a book: show the book
             // as it is, then say why.
             const auto stillHere = [this, account, book] {
                 return m_accountVersion == account && m_preferences->selectedNotepad() == book;
             };
             // Runs once the reload has ended, successfully or not, so account and choice are
             // tested again. The pending entry is kept until here, which stops the same word from
             // being sent again to this book while it reloads.
             const auto explain = [this, account, pair, stillHere, finish] {
                 if (stillHere()) {
                     const QString message = QStringLiteral("云词本至少需要保留一个单词。");
                     setStatus(message);
                     setNotice(Notice{.title = QStringLiteral("无法移除最后一个单词"), .message = message});
                 }
                 if (m_accountVersion == account)
                     removePendingNotepadWord(pair);
                 finish();
             };
             if (stillHere())
                 selectNotepad(book, explain);
             else
                 explain();
         });
}

// Edits a copy and hands it to the setter, so that the change passes through
// setPendingNotepadWords() like any other.
void AppModel::addPendingNotepadWord(const QString &pair)
{
    QStringList pending = m_pendingNotepadWords;
    pending.append(pair);
    setPendingNotepadWords(pending);
}

// Removing a pair that is not in the list leaves the list as it was.
void AppModel::removePendingNotepadWord(const QString &pair)
{
    QStringList pending = m_pendingNotepadWords;
    pending.removeAll(pair);
    setPendingNotepadWords(pending);
}

// Fetches the list, settles which book is chosen and passes done on to selectNotepad(), so on
// success done runs only after that step. A failed request leaves both the list and the choice
// unchanged.
void AppModel::refreshNotepads(Done done)
{
    const auto finish = [done] {
        if (done)
            done();
    };
    if (!m_loggedIn)
        return finish();
    const qint64 account = m_accountVersion;
    send(QStringLiteral("notepads.list"), {}, 240, {},
         [this, account, finish](const J &reply, const std::optional<CoreFailure> &failure) {
             if (m_accountVersion != account)
                 return finish();
             if (failure) {
                 setStatus(failure->message);
                 return finish();
             }
             markAccountConnected(account);
             const J::Array books = reply.arrayValue();
             setNotepads(books);
             // The remembered book if it still exists, else the first one.
             const QString remembered = m_preferences->selectedNotepad();
             // With books A and B, a remembered B is kept, while a remembered C gives A. An empty
             // list gives an empty id, which makes selectNotepad() clear the loaded book. A
             // remembered id that is empty never counts as a match.
             QString chosen = books.isEmpty() ? QString() : books.first()["id"].text();
             for (const J &book : books) {
                 if (book["id"].text() == remembered && !remembered.isEmpty())
                     chosen = remembered;
             }
             m_preferences->setSelectedNotepad(chosen);
             m_preferences->save();
             selectNotepad(chosen, finish);
         });
}

// Makes id the chosen book and loads its text. The choice is saved before the request goes out, so
// it stands even if loading fails. An empty id clears the selection without a request.
void AppModel::selectNotepad(const QString &id, Done done)
{
    const auto finish = [done] {
        if (done)
            done();
    };
    if (!m_loggedIn)
        return finish();
    // Numbers the selections, so that of two overlapping loads only the later one is applied. An
    // empty id takes a number too, which outdates a load still running.
    const qint64 selection = ++m_notepadSelectionVersion;
    const qint64 account = m_accountVersion;
    if (m_preferences->selectedNotepad() != id) {
        m_preferences->setSelectedNotepad(id);
        m_preferences->save();
    }
    // Reloading the book shown keeps it visible until the new copy comes.
    if (m_selectedPad["id"].text() != id || id.isEmpty()) {
        setSelectedPad(J());
        refreshMembership();
    }
    setSelectingNotepad(!id.isEmpty());
    if (id.isEmpty())
        return finish();

    send(QStringLiteral("notepads.get"), {{QStringLiteral("id"), id}}, 240, {},
         [this, account, selection, finish](const J &reply, const std::optional<CoreFailure> &failure) {
             const bool latest = m_notepadSelectionVersion == selection;
             if (failure) {
                 // A request abandoned by an account change says nothing.
                 if (latest && m_accountVersion == account && !failure->isCancellation())
                     setStatus(failure->message);
                 // Only the latest selection lowers the flag. An older reply doing so would end
                 // the selecting state while the newer load is still under way.
                 if (latest)
                     setSelectingNotepad(false);
                 return finish();
             }
             // A reply for a former account or an older selection is dropped, but the latest
             // selection still has to lower its flag even when the account has changed.
             if (m_accountVersion != account || !latest) {
                 if (latest)
                     setSelectingNotepad(false);
                 return finish();
             }
             setSelectedPad(reply);
             refreshMembership();
             setSelectingNotepad(false);
             finish();
         });
}

// Asks for a title, has the book created with the current word, and then lets refreshNotepads()
// list and load it.
void AppModel::createNotebook(Done done)
{
    const auto finish = [done] {
        if (done)
            done();
    };
    if (!m_loggedIn) {
        openAccountSettings();
        return finish();
    }
    // Without an askText handler there is no title, and the call ends before anything is sent.
    const std::optional<QString> title =
        askText ? askText(QStringLiteral("新建云词本"), QStringLiteral("我的生词本"), QStringLiteral("创建")) : std::nullopt;
    // The question may have run an event loop: the model may be closing.
    if (!title || !alive())
        return finish();
    const qint64 account = m_accountVersion;
    // The name goes as typed, an empty one included.
    send(QStringLiteral("notepads.create"), {{QStringLiteral("title"), *title}, {QStringLiteral("word"), m_word}}, 240,
         {}, [this, account, finish](const J &reply, const std::optional<CoreFailure> &failure) {
             if (m_accountVersion != account)
                 return finish();
             if (failure) {
                 fail(*failure);
                 return finish();
             }
             // The new id has to be stored before the list is fetched: refreshNotepads() keeps the
             // remembered book when the list has it, and would otherwise stay with the earlier
             // choice or take the first book.
             m_preferences->setSelectedNotepad(reply["id"].text());
             m_preferences->save();
             refreshNotepads(finish);
         });
}

// A failed update goes to done and not to the status line, leaving it to the caller to show. After
// a successful one, done waits for the list refresh and gets no failure even if that refresh
// fails, because the book itself was saved.
void AppModel::saveNotebook(const J &original, const QString &title, const QString &brief, const QString &content,
                            FailureDone done)
{
    const auto finish = [done](const std::optional<CoreFailure> &failure) {
        if (done)
            done(failure);
    };
    const qint64 account = m_accountVersion;
    send(QStringLiteral("notepads.update"),
         {{QStringLiteral("original"), original},
          {QStringLiteral("title"), title},
          {QStringLiteral("brief"), brief},
          {QStringLiteral("content"), content}},
         240, {}, [this, account, finish](const J &reply, const std::optional<CoreFailure> &failure) {
             if (failure)
                 return finish(failure);
             // The update went through, so no failure is reported; the reply is merely kept out of
             // the state of the account now in use.
             if (m_accountVersion != account)
                 return finish(std::nullopt);
             setSelectedPad(reply);
             refreshMembership();
             refreshNotepads([finish] { finish(std::nullopt); });
         });
}

// Deletes a book only while it is both loaded and chosen and no write or selection is going on.
// Otherwise done gets a failure and nothing is sent.
void AppModel::deleteNotebook(const J &original, FailureDone done)
{
    const auto finish = [done](const std::optional<CoreFailure> &failure) {
        if (done)
            done(failure);
    };
    const QString book = original["id"].text();
    // The caller's copy may date from before a change of book, so its id must match the loaded
    // copy and the stored choice. The empty id is ruled out separately, since it would match an
    // empty selection.
    if (!m_loggedIn || m_writing || m_selectingNotepad || book.isEmpty() || book != m_selectedPad["id"].text()
        || book != m_preferences->selectedNotepad())
        return finish(CoreFailure{QStringLiteral("notepad"), QStringLiteral("当前词本已变更，请重新载入后再确认。")});

    const qint64 account = m_accountVersion;
    setWriting(true);
    send(QStringLiteral("notepads.delete"), {{QStringLiteral("original"), original}}, 240, {},
         [this, account, book, finish](const J &, const std::optional<CoreFailure> &failure) {
             // After an account change the flags are the change's business.
             if (m_accountVersion != account)
                 return finish(failure);
             if (failure) {
                 setWriting(false);
                 return finish(failure);
             }
             // Clears the deleted book at once instead of showing it until the list arrives. If
             // another book has been chosen meanwhile, that one stays.
             if (m_preferences->selectedNotepad() == book) {
                 setSelectedPad(J());
                 refreshMembership();
             }
             setSheet(std::nullopt);
             // The writing flag is held until the refresh has ended, which keeps
             // toggleMembership(), performAddToday() and a second deletion out until then. The
             // account may change during the refresh, so it is tested once more.
             refreshNotepads([this, account, finish] {
                 if (m_accountVersion == account) {
                     setStatus(QStringLiteral("云词本已删除。"));
                     setWriting(false);
                 }
                 finish(std::nullopt);
             });
         });
}

// The book a hover bookmark would go to. There is none while a book is loading, while the loaded
// copy is not the chosen one, or for a book of type FAVORITE. The account version is part of the
// target, so one taken before an account change no longer matches.
std::optional<AppModel::HoverBookmarkTarget> AppModel::hoverBookmarkTarget() const
{
    const QString id = m_selectedPad["id"].text();
    if (!m_loggedIn || m_selectingNotepad || id.isEmpty() || id != m_preferences->selectedNotepad())
        return std::nullopt;
    if (m_selectedPad["type"].text() == u"FAVORITE")
        return std::nullopt;
    return HoverBookmarkTarget{m_accountVersion, id, m_selectedPad["title"].text()};
}

// A target that differs from the present one gives the default status, because the loaded text
// then belongs to another book. Otherwise the values tell whether the book lists the word and
// whether a write of it is pending.
AppModel::HoverBookmarkStatus AppModel::hoverBookmarkStatus(const QString &word,
                                                            const std::optional<HoverBookmarkTarget> &target) const
{
    if (!target || hoverBookmarkTarget() != target)
        return {};
    return {notepadContains(m_selectedPad["content"].text(), word),
            m_pendingNotepadWords.contains(pendingNotepadWord(target->id, word))};
}

// Works on the target taken earlier rather than on whatever book is chosen now. A word the book
// already lists counts as success without a request.
void AppModel::saveHoverBookmark(const QString &word, const HoverBookmarkTarget &target, FailureDone done)
{
    const auto finish = [done](const std::optional<CoreFailure> &failure) {
        if (done)
            done(failure);
    };
    // The whole target must still hold: same account, book and title.
    if (hoverBookmarkTarget() != target)
        return finish(CoreFailure{QStringLiteral("notepad"), QStringLiteral("云词本已切换，请重试")});
    if (hoverBookmarkStatus(word, target).saved)
        return finish(std::nullopt);
    const QString pair = pendingNotepadWord(target.id, word);
    // The same word is on its way to this book: done runs now without a failure and does not wait
    // for the outcome of that write.
    if (m_pendingNotepadWords.contains(pair))
        return finish(std::nullopt);
    addPendingNotepadWord(pair);

    send(QStringLiteral("notepads.addHover"), {{QStringLiteral("id"), target.id}, {QStringLiteral("word"), word}}, 240,
         {}, [this, word, target, pair, finish](const J &reply, const std::optional<CoreFailure> &failure) {
             // The pending entry is not removed here, as the account change has emptied the set.
             // The caller gets a cancellation, not a failure of the present account.
             if (m_accountVersion != target.account)
                 return finish(CoreFailure::cancellation());
             if (failure) {
                 removePendingNotepadWord(pair);
                 return finish(failure);
             }
             const J &notepad = reply["notepad"];
             // The loaded copy is replaced only if the reply holds this very book and it is still
             // the chosen one. The status line appears either way and names the title from the
             // target.
             if (m_preferences->selectedNotepad() == target.id && notepad.isObject() && notepad["id"].text() == target.id) {
                 setSelectedPad(notepad);
                 refreshMembership();
             }
             setStatus(QStringLiteral("「") + word + QStringLiteral("」已在「") + target.title + QStringLiteral("」中"));
             removePendingNotepadWord(pair);
             finish(std::nullopt);
         });
}

// Builds the key of a pending write. Lower case makes Apple and apple the same write, in line with
// notepadContains(). Without a separator, book 1 with word 2a and book 12 with word a would share
// the key 12a.
QString AppModel::pendingNotepadWord(const QString &bookId, const QString &word)
{
    // The unit separator appears in no book id and no word.
    return bookId + QChar(0x1f) + word.toLower();
}

// The current status decides what a press does: a failed one is fetched again, an unconfirmed one
// is verified, a settled one is left alone, and the rest leads to a question.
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

    // Any status not handled above gets here, for example NotAdded or an empty one.
    Notice notice;
    notice.title = QStringLiteral("将「") + m_word + QStringLiteral("」添加到今日新学？");
    notice.message = QStringLiteral("学习状态依赖墨墨的数据同步。开启手机端自动同步，可及时更新学习记录。\n\n"
                                    "墨墨背单词 → 我的 → 学习数据同步 → 学习数据自动同步");
    notice.confirm = QStringLiteral("添加");
    // The answer may come long after the question: by then another word or
    // account may be shown, and confirming does nothing.
    notice.action = [self = QPointer<AppModel>(this), current = cloudWordCheck({})] {
        // The order matters: self becomes null when the model is destroyed, and current() reads
        // the model through its own captured pointer, so it may run only after the first test.
        if (self && self->alive() && current())
            self->performAddToday(false);
    };
    setNotice(notice);
}

// Repeats the conditions of addToday(), because the notice can be confirmed after another write
// has begun. With verifyOnly set, the request is marked as a check of an earlier answer.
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
                 // Applied only while the same word is current. For another word the answer is
                 // dropped, yet the writing flag below is still lowered.
                 const QString status = reply["status"].text();
                 setTodayStatus(status);
                 setStatus(studyAddMessage(status, word));
             }
             setWriting(false);
         });
}

// Sends all words in one request, exactly as given. Unlike the single-word writes it makes no
// pending entries, and it does not raise the writing flag, so a caller that must prevent a second
// batch has to do so itself.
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
             // The count is the one in the reply, not the size of the list sent.
             finish(reply["added"].intValue(), std::nullopt);
         });
}

// Holds from the sending of a single-word write until its reply has been handled. It looks under
// the chosen book, so a write still running for another book does not count.
bool AppModel::savingCurrentNotepadWord() const
{
    return m_pendingNotepadWords.contains(pendingNotepadWord(m_preferences->selectedNotepad(), m_word));
}

// Comes from the loaded copy and not from the preferences, so a newly chosen book has its title
// here only once it has loaded.
QString AppModel::selectedNotepadTitle() const
{
    return m_selectedPad["title"].text();
}

#include "model/appmodel.h"

#include "base/preferences.h"

// The cloud follow-ups of the current word and the cloud word books. They
// all need a connected account, which only the accounts subsystem can give;
// until then they return at their logged-out guard.

namespace {

constexpr auto studyRetryDelay = std::chrono::seconds(45);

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

void AppModel::refreshMembership()
{
    bool member = false;
    const QString word = m_word.trimmed();
    if (!word.isEmpty()) {
        const QStringList lines = m_selectedPad["content"].text().split(QLatin1Char('\n'));
        for (const QString &line : lines) {
            const QString entry = line.trimmed();
            if (!entry.isEmpty() && !entry.startsWith(QLatin1Char('#'))
                && entry.compare(word, Qt::CaseInsensitive) == 0) {
                member = true;
                break;
            }
        }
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

void AppModel::addToday()
{
}

void AppModel::batchAddToNotepad(const QStringList &, std::function<void(qint64, const std::optional<CoreFailure> &)> done)
{
    if (done)
        done(0, std::nullopt);
}

bool AppModel::savingCurrentNotepadWord() const
{
    return false;
}

QString AppModel::selectedNotepadTitle() const
{
    return {};
}

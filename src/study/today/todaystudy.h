#pragma once

#include "base/cancellation.h"
#include "base/corefailure.h"
#include "base/j.h"
#include "study/today/todayplan.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class AppModel;

// The state and the requests of the today's-study sheet, apart from its
// widgets: today's plan, the word books, the new-word candidates with their
// selection, the short meanings, and the one busy wrapper every request runs
// in (one at a time, none while logged out). Lives as long as the sheet is
// open; its requests are cancelled with it. Emits changed() after every
// change of its state.
class TodayStudy final : public QObject
{
    Q_OBJECT
public:
    using Finish = std::function<void(const std::optional<CoreFailure> &failure)>;
    using Action = std::function<void(Finish finish)>;

    explicit TodayStudy(AppModel &model, QObject *parent = nullptr);
    ~TodayStudy() override;

    AppModel &model() const { return m_model; }

    // ---- State (read by the view) ----
    J plan;
    J::Array books;
    QString bookID;
    QString loadedBook;
    QSet<QString> cloudIDs;
    QSet<QString> submitted;
    QHash<QString, J> candidates;
    QSet<QString> selected;
    QString manual;
    bool manualExpanded = false;
    QString randomCount;
    int page = 0;
    int filter = 0;
    QString dueSearch;
    QString candidateSearch;
    TodayPlan::Meanings meanings;
    bool conceal = false;
    QSet<QString> revealed;
    QString status;
    bool busy = false;
    bool writing = false;
    bool confirming = false;

    // ---- What the view shows ----
    J::Array dueItems() const;
    // The ids of the candidates the selection page lists, in list order.
    QStringList visibleCandidateIDs() const;
    bool matches(const QString &word, const QString &query) const;
    // The local meaning of a word: none while never fetched.
    std::optional<QString> meaning(const QString &word) const;

    // ---- Edits from the view, with the effects the sheet watches ----
    void setPage(int value);
    void setFilter(int value);
    void setDueSearch(const QString &value);
    void setCandidateSearch(const QString &value);
    void setConceal(bool value);
    void toggleRevealed(const QString &spelling);
    void setBookID(const QString &value);
    void setManual(const QString &value);
    void setManualExpanded(bool value);
    void setRandomCount(const QString &value);
    void setSelected(const QSet<QString> &value);
    void setConfirming(bool value);
    void selectAllVisible();
    void clearSelection();
    void setOnlineMeaning(const QString &word, const QString &meaning);

    // ---- The sheet's requests ----
    void openingLoad();
    void refreshButton();
    void readCloudButton();
    void pickRandomButton();
    void stageManualButton();
    // The add confirmation's "添加".
    void submit();

    // The busy/status wrapper: refuses while busy or logged out; shows
    // `message` while the action runs and a failure's text afterwards.
    void run(const QString &message, bool write, Action action);

    // How requests reach the engine: the model's bridge unless a test
    // answers them itself.
    using Request = std::function<void(const QString &method, J::Object params, quint64 timeoutSeconds,
                                       std::function<void(const J &, const std::optional<CoreFailure> &)> reply,
                                       CancelToken cancel)>;
    Request requester;

    // Today at UTC+8 comes from this clock (tests set it).
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };

signals:
    void changed();

private:
    void request(const QString &method, J::Object params, std::function<void(const J &, const std::optional<CoreFailure> &)> reply);
    void refresh(Finish finish);
    void readBooks(Finish finish);
    void readCloud(Finish finish);
    void pickRandom(Finish finish);
    void stageManual(Finish finish);
    void loadMeanings(const QStringList &words, std::function<void()> done);
    void trimSelectionToVisible();
    QStringList candidateSpellings() const;

    AppModel &m_model;
    CancelToken m_task;
    QString m_account;
};

#pragma once

#include "accounts/loginsite.h"
#include "base/cancellation.h"
#include "base/corefailure.h"
#include "base/j.h"
#include "base/scheduler.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <optional>

class AppModel;

// What the login needs of a web view. The login window gives it a Qt
// WebEngine page; tests give it a fake that records the calls.
class LoginSurface
{
public:
    virtual ~LoginSurface() = default;

    // The address of the page committed last; empty before the first.
    virtual QUrl url() const = 0;
    virtual bool isLoading() const = 0;
    virtual void load(const QUrl &url) = 0;
    virtual void stop() = 0;
    // Removes every cookie and all site data of the login, then calls `done`
    // (possibly on a later turn).
    virtual void clearData(std::function<void()> done) = 0;
    // The finished token page's content: the text of "body > pre", else the
    // whole document's markup; a null value when the page gave none.
    virtual void readContent(std::function<void(const QVariant &content)> done) = 0;
    // Stops listening to the page's scripts for good.
    virtual void detachScripts() = 0;
};

// One message from the login's page scripts, with what the page said of
// itself (`frameUrl`, the address the script saw) and where the page really
// is (`origin`, the page's own address as the browser knows it).
struct LoginScriptMessage
{
    enum class Kind { identity, authorization };
    Kind kind = Kind::identity;
    bool mainFrame = true;
    QUrl origin;
    QUrl frameUrl;
    QVariant body;
};

// How a load that did not finish ended.
enum class LoginLoadFailure {
    // Stopped or superseded (a refused navigation too): not a failure.
    cancelled,
    // No page came: the service cannot be reached, or did not answer in time.
    unreachable,
    // A page started but did not finish.
    broken,
};

// The login's rules and its states: which addresses a page may go to, which
// script messages count, the account name typed into the form, and the
// capture of the token page — handed to the engine ("login.inspect") and on
// to login completion, one at a time. It drives a LoginSurface and reports
// to the login window through its three published fields. All on the main
// thread.
class LoginFlow final : public QObject
{
    Q_OBJECT
public:
    // Finishes a login from the engine's inspection of the token page:
    // AppModel's login completion in the application.
    using Completion = std::function<void(const J &result, const QString &identity, CancelToken cancel,
                                          std::function<void(const std::optional<CoreFailure> &failure)> done)>;

    static const QString openingStatus;
    static const QString formStatus;
    static const QString completingStatus;
    static const QString refusedStatus;
    static const QString unreachableStatus;
    static const QString brokenStatus;
    static const QString noResultStatus;

    // How long the token page may take to answer.
    static constexpr std::chrono::milliseconds loadLimit{60'000};
    static constexpr quint64 inspectTimeoutSeconds = 8;
    // What a page may post: the account name, in UTF-16 units as the page
    // counts; the token page's content; the finished page's content, in
    // UTF-8 bytes.
    static constexpr qsizetype identityLimit = 199;
    static constexpr qsizetype postedContentLimit = 65536;
    static constexpr qsizetype finishedContentLimit = 1024 * 1024;

    // Does not load anything yet: start() does.
    LoginFlow(AppModel &model, LoginSurface &surface, LoginSite site, QObject *parent = nullptr);
    ~LoginFlow() override;

    // Replaces the model's login completion (tests).
    void setCompletion(Completion completion) { m_completion = std::move(completion); }

    const LoginSite &site() const { return m_site; }
    QString status() const { return m_status; }
    bool busy() const { return m_busy; }
    bool showsLoginForm() const { return m_showsLoginForm; }
    QString identity() const { return m_identity; }
    bool completing() const { return m_task.isCancellable(); }

    // Opens the token page.
    void start();
    // Clears the login's cookies and site data and opens the token page
    // again; refused while a completion runs.
    void retry();
    // Ends all activity: the login window has gone.
    void stop();

    // ---- What the page reports ----
    // Whether a navigation may go ahead; a refusal says so in the status.
    bool decideNavigation(const QUrl &url, bool mainFrame);
    // A page was committed; the surface's url() is its address.
    void committed();
    // The page finished loading.
    void finished();
    void loadFailed(LoginLoadFailure failure);
    void scriptMessage(const LoginScriptMessage &message);

signals:
    void statusChanged();
    void busyChanged();
    void showsLoginFormChanged();

private:
    void load();
    void stopLoadLimit();
    void acceptAuthorization(const QString &content, const QUrl &url, bool finished);
    void complete(const QString &content, const QUrl &url, bool finished);
    void endCompletion(const CancelToken &task);
    void setStatus(const QString &status);
    void setBusy(bool busy);
    void setShowsLoginForm(bool shows);

    AppModel &m_model;
    LoginSurface &m_surface;
    const LoginSite m_site;
    Completion m_completion;

    QString m_status = openingStatus;
    bool m_busy = false;
    bool m_showsLoginForm = false;
    QString m_identity;
    CancelToken m_task;
    struct Capture
    {
        QString content;
        QUrl url;
    };
    std::optional<Capture> m_finishedCapture;
    std::optional<Scheduler::CallId> m_loadLimit;
    bool m_stopped = false;
};

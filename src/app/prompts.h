#pragma once

#include "base/records.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class Preferences;
class QWidget;

// The alerts the application shows itself: the question asked when the main
// window is closed, the model's notices and the announcement of a new
// version. The texts and the rules live here; a PromptPresenter shows them,
// so the flows can be driven without a dialog in tests.

// One alert: a headline, a message and its buttons, left to right; the first
// is the default.
struct Alert
{
    QString title;
    QString message;
    QStringList buttons;
    bool warning = false;

    friend bool operator==(const Alert &, const Alert &) = default;
};

enum class CloseChoice { quit, hide, cancel };

struct CloseAnswer
{
    CloseChoice choice = CloseChoice::cancel;
    // "记住选择，下次不再询问" was ticked.
    bool remember = false;
};

class PromptPresenter
{
public:
    // The chosen button's index, or -1 when the alert went away otherwise.
    using Finished = std::function<void(int button)>;

    virtual ~PromptPresenter() = default;

    // Asks whether to quit or hide, blocking every window until answered.
    virtual CloseAnswer askClose(QWidget *parent) = 0;
    // Shows `alert` modal to the window `host` and returns at once;
    // `finished` is called exactly once, when it goes away.
    virtual void showNotice(QWidget *host, const Alert &alert, Finished finished) = 0;
    // The same, with the switch "以后发现新版时自动下载" bound to
    // `preferences`.
    virtual void showUpdate(QWidget *host, const Alert &alert, Preferences &preferences, Finished finished) = 0;
    // Opens a web page in the user's browser.
    virtual void openUrl(const QUrl &url) = 0;
};

namespace Prompts {

// The close question.
Alert closeQuestion();
QString rememberCloseLabel();

// A notice as an alert: its confirm title and "取消", or "知道了" alone.
Alert noticeAlert(const Notice &notice);

// What the update checker holds when the announcement is shown.
struct UpdateState
{
    QString latestVersion;
    bool hasPackage = false;
    // An operation (checking, downloading, …) runs.
    bool busy = false;
    bool downloaded = false;
};
// The announcement: its first button says what answering it will do.
Alert updateAlert(const UpdateState &state);
QString updateFirstButton(const UpdateState &state);
QString automaticDownloadsLabel();

// What keeps the announcement back: it waits until it is pending and
// nothing else is in the way.
struct UpdateGate
{
    bool pending = false;
    bool windowVisible = false;
    bool sheetOpen = false;
    bool tourShowing = false;
    bool noticePresent = false;
    bool modalOpen = false;
};
bool mayPromptUpdate(const UpdateGate &gate);

// The page of the latest release on the GitHub web host: QUIVERA_GITHUB_URL
// when it is an http(s) address, else https://github.com.
QUrl releasePage();
QUrl releasePage(const QString &host);

} // namespace Prompts

// Shows the alerts as dialogs of our own: buttons stay in the order given,
// which a platform message box would rearrange.
class DialogPresenter final : public PromptPresenter
{
public:
    CloseAnswer askClose(QWidget *parent) override;
    void showNotice(QWidget *host, const Alert &alert, Finished finished) override;
    void showUpdate(QWidget *host, const Alert &alert, Preferences &preferences, Finished finished) override;
    void openUrl(const QUrl &url) override;
};

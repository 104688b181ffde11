/*
 * Holds the wording and rules of the application's alerts and shows them as dialogs. The functions
 * in Prompts turn plain state into an Alert or a decision without touching a widget;
 * DialogPresenter then puts the Alert on screen. The close question blocks until it is answered,
 * while notices and update announcements return at once and report through openOnce(). Answers
 * travel as button indexes, so the order of an Alert's buttons is part of its meaning.
 */
#include "app/prompts.h"

#include "app/alertdialog.h"
#include "base/preferences.h"
#include "ui/kit/surfaces.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QPointer>

#include <memory>

namespace {

const QString releasePath = QStringLiteral("/Orvalen/Quivera/releases/latest");
const QString defaultGitHub = QStringLiteral("https://github.com");

// Shows `dialog` modal to its window and reports the choice once: when it
// is answered, or when it goes away with its window unanswered.
void openOnce(AlertDialog *dialog, PromptPresenter::Finished finished)
{
    // Shared because two connections hold the report, and whichever fires first must disarm the
    // other.
    auto pending = std::make_shared<PromptPresenter::Finished>(std::move(finished));
    const auto report = [pending](int choice) {
        if (!*pending)
            return;
        // Emptied before the call, so a callback that brings the dialog down cannot be entered a
        // second time.
        const PromptPresenter::Finished call = std::move(*pending);
        *pending = nullptr;
        call(choice);
    };
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, report] { report(dialog->choice()); });
    // After an answer this finds the callback already spent. Otherwise the host took the dialog
    // with it, and since only the QObject part is left by now, choice() can no longer be asked: -1
    // is reported instead.
    QObject::connect(dialog, &QObject::destroyed, [report] { report(-1); });
    dialog->setWindowModality(Qt::WindowModal);
    dialog->show();
}

} // namespace

namespace Prompts {

Alert closeQuestion()
{
    return {.title = QStringLiteral("关闭奎薇查词"),
            .message = QStringLiteral("你希望退出软件，还是收起到系统托盘？"),
            .buttons = {QStringLiteral("退出软件"), QStringLiteral("收起到系统托盘"), QStringLiteral("取消")}};
}

QString rememberCloseLabel()
{
    return QStringLiteral("记住选择，下次不再询问");
}

Alert noticeAlert(const Notice &notice)
{
    // The confirming button comes first, so index 0 means consent when there are two buttons but
    // mere acknowledgement when there is one.
    const QStringList buttons = notice.confirm ? QStringList{*notice.confirm, QStringLiteral("取消")}
                                               : QStringList{QStringLiteral("知道了")};
    return {.title = notice.title, .message = notice.message, .buttons = buttons, .warning = notice.destructive};
}

QString updateFirstButton(const UpdateState &state)
{
    // The order decides: without a package the other flags do not count, and a running operation
    // wins over a finished download, so busy and downloaded together give "查看更新".
    if (!state.hasPackage)
        return QStringLiteral("前往下载页面");
    if (state.busy)
        return QStringLiteral("查看更新");
    return state.downloaded ? QStringLiteral("更新并重启") : QStringLiteral("下载并安装");
}

Alert updateAlert(const UpdateState &state)
{
    return {.title = QStringLiteral("发现新版 ") + state.latestVersion,
            .message = state.downloaded ? QStringLiteral("新版已下载，安装后软件会重新打开。")
                                        : QStringLiteral("可以现在更新，也可以稍后在设置中查看。"),
            .buttons = {updateFirstButton(state), QStringLiteral("稍后")}};
}

QString automaticDownloadsLabel()
{
    return QStringLiteral("以后发现新版时自动下载");
}

bool mayPromptUpdate(const UpdateGate &gate)
{
    return gate.pending && gate.windowVisible && !gate.sheetOpen && !gate.tourShowing && !gate.noticePresent &&
           !gate.modalOpen;
}

QUrl releasePage(const QString &host)
{
    QUrl base(host.trimmed(), QUrl::StrictMode);
    // A bare host name has no scheme and falls back to the default, as does an address with a
    // query or fragment, which would end up behind the appended path.
    const bool web = base.isValid() && (base.scheme() == QLatin1String("https") || base.scheme() == QLatin1String("http")) &&
                     !base.host().isEmpty() && base.query().isEmpty() && base.fragment().isEmpty();
    if (!web)
        base = QUrl(defaultGitHub);
    QString path = base.path();
    // The appended path brings its own leading slash: "/code/" is cut to "/code" and a lone "/" to
    // nothing, so no double slash arises.
    while (path.endsWith(u'/'))
        path.chop(1);
    base.setPath(path + releasePath);
    return base;
}

QUrl releasePage()
{
    return releasePage(qEnvironmentVariable("QUIVERA_GITHUB_URL"));
}

} // namespace Prompts

CloseAnswer DialogPresenter::askClose(QWidget *parent)
{
    AlertDialog dialog(Prompts::closeQuestion(), parent);
    auto *remember = new QCheckBox(Prompts::rememberCloseLabel());
    remember->setAccessibleName(remember->text());
    dialog.setAccessory(remember);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.exec();
    // These indexes follow the button order in closeQuestion(); change both together.
    switch (dialog.choice()) {
    case 0:
        return {CloseChoice::quit, remember->isChecked()};
    case 1:
        return {CloseChoice::hide, remember->isChecked()};
    default:
        // The tick is dropped here, so cancelling can never become the remembered answer.
        return {CloseChoice::cancel, false};
    }
}

void DialogPresenter::showNotice(QWidget *host, const Alert &alert, Finished finished)
{
    openOnce(new AlertDialog(alert, host), std::move(finished));
}

void DialogPresenter::showUpdate(QWidget *host, const Alert &alert, Preferences &preferences, Finished finished)
{
    auto *dialog = new AlertDialog(alert, host);
    auto *options = new QWidget;
    options->setFixedSize(290, 32);
    auto *layout = new QHBoxLayout(options);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *automatic = new QCheckBox(Prompts::automaticDownloadsLabel(), options);
    automatic->setAccessibleName(automatic->text());
    // Set before the signal is connected, so showing the current value does not write it back to
    // the preferences.
    automatic->setChecked(preferences.automaticDownloads());
    noFocusRing(automatic);
    // Takes effect as soon as it is toggled, whichever button then closes the dialog.
    QObject::connect(automatic, &QCheckBox::toggled, &preferences, &Preferences::setAutomaticDownloads);
    layout->addWidget(automatic, 0, Qt::AlignCenter);
    dialog->setAccessory(options, Qt::AlignHCenter);
    openOnce(dialog, std::move(finished));
}

void DialogPresenter::openUrl(const QUrl &url)
{
    QDesktopServices::openUrl(url);
}

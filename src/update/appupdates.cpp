/*
 * Runs the update cycle: find a release, download its package, verify it and hand it to the
 * installer. These steps go through perform(), which admits one operation at a time and gives it
 * an id and a cancel token; the action reports its end through a Finish callback that frees the
 * slot. An automatic check can lead on to a download, and install() downloads first when no file
 * is ready. Answers arrive asynchronously and may come late, so callbacks compare the id, test the
 * token or hold a QPointer before they touch the object.
 */
#include "update/appupdates.h"

#include "base/apppaths.h"
#include "base/preferences.h"
#include "base/scheduler.h"
#include "base/settingsstore.h"
#include "update/updatework.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <cstdio>
#include <limits>

using UpdateRelease::Package;
using UpdateRelease::Source;

namespace {

// The interval only sets how often the timer asks; due() decides whether enough time has passed
// for a real check.
constexpr int checkIntervalMs = 60'000;
const QString lastCheckKey = QStringLiteral("lastUpdateCheck");

CoreFailure updates(const QString &message)
{
    return {QStringLiteral("updates"), message};
}

// A download may take as long as the package needs at a slow but working
// line (32 KiB/s), plus the wait for a first byte; a peer that drips more
// slowly than that is cut off however long its body.
int downloadDeadlineMs(qint64 size)
{
    // 32 KiB/s is close to 32 bytes a millisecond, so size / 32 is a time in milliseconds. A
    // package of 64,000,000 bytes gets 2,000,000 + 180,000 = 2,180,000 ms, about 36 minutes.
    const qint64 ms = 180'000 + size / 32;
    // A very large size is capped at the int range instead of wrapping to a negative deadline.
    return int(std::min<qint64>(ms, std::numeric_limits<int>::max()));
}

} // namespace

AppUpdates::AppUpdates(Preferences &preferences, SettingsStore &settings, Scheduler &scheduler, Options options,
                       QObject *parent)
    : UpdateService(parent), m_preferences(preferences), m_settings(settings), m_scheduler(scheduler),
      m_options(std::move(options))
{
    // Options left empty fall back to the application's own version and profile and to a plain
    // exit, so a caller sets only what should differ.
    if (m_options.version.isEmpty())
        m_options.version = AppPaths::version();
    if (m_options.profile.isEmpty())
        m_options.profile = AppPaths::profile();
    if (!m_options.quit)
        m_options.quit = [] { QCoreApplication::exit(0); };
    setStatus(QStringLiteral("点击“手动检查更新”获取最新版本。"));
}

AppUpdates::~AppUpdates()
{
    m_operation.cancel();
}

QString AppUpdates::updatesFolder() const
{
    return QDir(m_options.profile).filePath(QStringLiteral("updates"));
}

// ---- Scheduling ----

void AppUpdates::start()
{
    // The timer's existence marks the service as started. stop() halts it but keeps it, so a later
    // start() returns here.
    if (m_timer)
        return;
    // Queued, so the first check begins from the event loop after start() has returned.
    QMetaObject::invokeMethod(this, [this] { check(true); }, Qt::QueuedConnection);
    m_timer = std::make_unique<QTimer>();
    m_timer->setInterval(checkIntervalMs);
    connect(m_timer.get(), &QTimer::timeout, this, [this] {
        // With "startup", due() is true whenever automatic updates are on, so without this test
        // the timer would start a check every minute.
        if (m_preferences.updateFrequency() != QLatin1String("startup"))
            check(true);
    });
    m_timer->start();
}

void AppUpdates::stop()
{
    if (m_timer)
        m_timer->stop();
    // An installation that has reached the applying phase is left to finish, the same rule as in
    // canCancel() and cancelCurrentOperation().
    if (phase() != Phase::applying)
        m_operation.cancel();
}

bool AppUpdates::due() const
{
    if (!m_preferences.automaticUpdates())
        return false;
    const QString frequency = m_preferences.updateFrequency();
    if (frequency == QLatin1String("startup"))
        return true;
    const std::optional<QDateTime> last = m_settings.dateValue(lastCheckKey);
    // With no recorded check there is nothing to measure from, so one is due at once.
    if (!last)
        return true;
    // Intervals are in seconds. One day is the default, also for a frequency that is not
    // recognised; the others are six hours and seven days. With "6h", a check at 08:00 makes the
    // next one due at 14:00.
    qint64 interval = 86'400;
    if (frequency == QLatin1String("6h"))
        interval = 21'600;
    else if (frequency == QLatin1String("weekly"))
        interval = 604'800;
    return last->secsTo(m_scheduler.now()) >= interval;
}

bool AppUpdates::canCancel() const
{
    return phase() && *phase() != Phase::applying && !m_cancelling;
}

void AppUpdates::setReceived(std::optional<qint64> value)
{
    if (m_receivedBytes == value)
        return;
    m_receivedBytes = value;
    emit changed();
}

void AppUpdates::setPackage(const std::optional<Package> &value)
{
    m_package = value;
    setHasPackage(value.has_value());
    emit changed();
}

// ---- The operation slot ----

void AppUpdates::perform(Phase phase, const QString &message, Action action, std::function<void(bool)> done)
{
    // A set id means the slot is taken. The second caller is refused with done(false) at once, and
    // its action does not run.
    if (m_operationID) {
        if (done)
            done(false);
        return;
    }
    // The id tells this operation from later ones. A callback that still carries an old id finds
    // it no longer matches and changes nothing.
    const QUuid id = QUuid::createUuid();
    m_operationID = id;
    m_operation = CancelToken::create();
    setPhase(phase);
    setStatus(message);
    setReceived(std::nullopt);
    // The callback needs its own copy, because m_operation is replaced when the operation ends.
    const CancelToken token = m_operation;
    QPointer<AppUpdates> self(this);
    // Shared by the copies of the Finish callback, so the first call settles the operation and
    // further ones are ignored.
    auto ended = std::make_shared<bool>(false);
    action(id, token, [self, id, token, phase, ended, done](std::optional<CoreFailure> failure) {
        if (*ended || !self || self->m_operationID != id)
            return;
        *ended = true;
        self->m_operationID.reset();
        self->m_operation = CancelToken();
        // Cancellation outranks the result: an action that succeeds after its token was cancelled
        // is still reported as cancelled, and done gets false.
        const bool cancelled = token.isCancelled() || (failure && failure->isCancellation());
        if (cancelled) {
            self->setReceived(std::nullopt);
            if (phase == Phase::checking)
                self->setStatus(QStringLiteral("检查更新已取消。"));
            else if (phase == Phase::downloading)
                self->setStatus(QStringLiteral("下载已取消，稍后可重新下载。"));
            else
                self->setStatus(QStringLiteral("安装已取消，可稍后继续。"));
        } else if (failure) {
            // On success neither branch runs, and the status stays as the action left it.
            self->setStatus(failure->message);
        }
        self->setPhase(std::nullopt);
        if (self->m_cancelling) {
            self->m_cancelling = false;
            emit self->changed();
        }
        // Called last, when the slot, the phase and the cancelling flag are clear, because done
        // may start the next operation. check() begins its automatic download from here, and
        // install() its preparation.
        if (done)
            done(!cancelled && !failure);
    });
}

void AppUpdates::cancelCurrentOperation()
{
    if (!phase() || *phase() == Phase::applying || m_cancelling)
        return;
    // Raised before cancel(), so that if the operation ends inside that call, the finish step
    // finds the flag and clears it. The phase stays set until the action has reported back.
    m_cancelling = true;
    setStatus(QStringLiteral("正在取消…"));
    emit changed();
    m_operation.cancel();
}

void AppUpdates::preferencesChanged()
{
    m_preferences.save();
    // A download the application began by itself stops as soon as either automatic setting is
    // turned off. One the user asked for goes on.
    if (m_automaticDownloading && phase() == Phase::downloading
        && !(m_preferences.automaticUpdates() && m_preferences.automaticDownloads()))
        cancelCurrentOperation();
}

// ---- Check ----

void AppUpdates::check(bool automatic, std::function<void()> done)
{
    // A manual check skips the due() test but still gives way to a running operation. done is
    // called on this path too, so a caller is not left waiting.
    if (phase() || (automatic && !due())) {
        if (done)
            done();
        return;
    }
    QPointer<AppUpdates> self(this);
    perform(
        Phase::checking, QStringLiteral("正在检查更新…"),
        [this](const QUuid &, const CancelToken &token, Finish finish) { checkAction(token, std::move(finish)); },
        [self, automatic, done](bool ok) {
            // Only an automatic check that found a newer version goes on to announce and download
            // it. A manual check ends with the status set by checkAction().
            if (!self || !ok || !automatic
                || UpdateRelease::compareVersions(self->latestVersion(), self->m_options.version) <= 0) {
                if (done)
                    done();
                return;
            }
            // The timer can find the same release again at later checks; the set of announced
            // versions keeps it from being announced twice.
            if (!self->m_notified.contains(self->latestVersion())) {
                self->m_notified.insert(self->latestVersion());
                if (self->onAvailable)
                    self->onAvailable();
            }
            // The settings are read now, not when the check began, so a change made in the
            // meantime counts.
            if (self->m_package && !self->downloaded() && self->m_preferences.automaticUpdates()
                && self->m_preferences.automaticDownloads()) {
                // Marks the download as the application's own for preferencesChanged(). It is set
                // before download() starts and cleared by the callback whatever the result, so a
                // later manual download is not mistaken for an automatic one.
                self->m_automaticDownloading = true;
                self->download([self, done](bool) {
                    if (self)
                        self->m_automaticDownloading = false;
                    if (done)
                        done();
                });
                return;
            }
            if (done)
                done();
        });
}

void AppUpdates::checkAction(const CancelToken &token, Finish finish)
{
    fetchRelease(this, token, [this, token, finish](std::optional<std::pair<J, bool>> answer) {
        if (token.isCancelled()) {
            finish(CoreFailure::cancellation());
            return;
        }
        if (!answer) {
            finish(updates(QStringLiteral("暂时无法检查更新，请稍后重试。")));
            return;
        }
        // Recorded only once an answer has come. A failed or cancelled check therefore leaves the
        // old date, and the check stays due.
        m_settings.set(lastCheckKey, m_scheduler.now());
        const std::optional<Package> chosen = UpdateRelease::selectPackage(answer->first);
        // A file downloaded for another package no longer fits the release, so it is forgotten.
        // When the same package is offered again, the file is kept and can be installed without a
        // second download.
        if (chosen != m_package)
            setDownloaded(std::nullopt);
        m_release = answer->first;
        // True when the answer came from the first address; downloadRun() then needs no comparison
        // with the official release.
        m_officialMetadata = answer->second;
        setLatestVersion(UpdateRelease::versionOf(m_release));
        emit changed();
        if (UpdateRelease::compareVersions(latestVersion(), m_options.version) > 0) {
            setPackage(chosen);
            if (downloaded())
                setStatus(QStringLiteral("新版已下载，可更新并重启。"));
            else if (!chosen)
                setStatus(QStringLiteral("发现新版 ") + latestVersion() + QStringLiteral("，请前往下载页面查看 Linux 版。"));
            else
                setStatus(QStringLiteral("发现新版 ") + latestVersion() + QStringLiteral("，可以下载更新。"));
        } else {
            // With nothing newer on offer, a package left from an earlier check is dropped as
            // well, so download() and install() have nothing to act on.
            setPackage(std::nullopt);
            setDownloaded(std::nullopt);
            setStatus(QStringLiteral("当前版本 ") + m_options.version + QStringLiteral(" 无需更新。"));
        }
        finish(std::nullopt);
    });
}

void AppUpdates::fetchMetadata(QObject *context, const QString &address, CancelToken token,
                               std::function<void(std::optional<J>)> done)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || token.isCancelled()) {
        // Queued rather than called directly, so done runs after this function has returned even
        // when no request was sent.
        QMetaObject::invokeMethod(context, [done] { done(std::nullopt); }, Qt::QueuedConnection);
        return;
    }
    UpdateWork *work = UpdateWork::load();
    if (!work) {
        QMetaObject::invokeMethod(context, [done] { done(std::nullopt); }, Qt::QueuedConnection);
        return;
    }
    UpdateWork::TransferOptions options;
    // The description of a release is bounded in size and time: past 2,000,000 bytes or six
    // seconds the address counts as failed.
    options.sizeLimit = 2'000'000;
    options.timeoutMs = 6'000;
    options.deadlineMs = 6'000;
    work->transfer(context, UpdateWork::Request::metadata, url, options, token, {},
                   [address, done](const UpdateWork::Outcome &outcome) {
                       if (outcome.failure != UpdateWork::Failure::none || !outcome.finalUrl) {
                           done(std::nullopt);
                           return;
                       }
                       // The body is checked together with both the address asked and the one that
                       // finally answered, so a redirect is taken into account.
                       done(UpdateRelease::validateRelease(address, *outcome.finalUrl, outcome.body));
                   });
}

// Asks several addresses at staggered times and takes the first valid release. The first address
// is asked at once, the next after 350 ms and the one after that at 700 ms. done gets nullopt when
// the last outstanding request fails without a winner.
void AppUpdates::fetchRelease(QObject *context, CancelToken token,
                              std::function<void(std::optional<std::pair<J, bool>>)> done)
{
    struct Race
    {
        // The requests have a token of their own, so a winner can stop the others without
        // cancelling the caller's operation. The hook below passes the caller's cancellation on to
        // them.
        CancelToken children = CancelToken::create();
        // Has to match the number of addresses: if it were larger, the count would not reach zero
        // when they all fail, and done would not be called.
        int pending = 3;
        bool decided = false;
        std::function<void(std::optional<std::pair<J, bool>>)> done;
    };
    auto race = std::make_shared<Race>();
    race->done = std::move(done);
    const quint64 hook = token.addHook([race] { race->children.cancel(); });
    auto decide = [race, token, hook](std::optional<std::pair<J, bool>> answer) {
        if (race->decided)
            return;
        // Set before the others are cancelled, because their answers may still come in and must
        // not decide the race again.
        race->decided = true;
        token.removeHook(hook);
        race->children.cancel();
        race->done(std::move(answer));
    };
    const QStringList addresses = UpdateRelease::endpoints().metadataAddresses();
    for (int index = 0; index < addresses.size(); ++index) {
        auto child = [context, race, decide, index, address = addresses.at(index)] {
            // A timer that fires after the race is settled sends no request.
            if (race->decided)
                return;
            // A request cancelled before it was sent still counts itself as failed, so the last
            // one can report nullopt and the operation comes to an end.
            if (race->children.isCancelled()) {
                if (--race->pending == 0)
                    decide(std::nullopt);
                return;
            }
            fetchMetadata(context, address, race->children, [race, decide, index](std::optional<J> release) {
                // Lowered for success and failure alike. A valid release decides at once; a
                // failure decides only if no other request is outstanding, including those whose
                // timers have not fired yet.
                --race->pending;
                if (release)
                    decide(std::pair{*release, index == 0});
                else if (race->pending == 0)
                    decide(std::nullopt);
            });
        };
        if (index == 0) {
            child();
        } else {
            // A mirror is asked only when the official answer is slow.
            QTimer::singleShot(index * 350, context, child);
        }
    }
}

// ---- Download ----

void AppUpdates::download(std::function<void(bool)> done)
{
    // Without a package from an earlier check there is nothing to fetch, and done(false) tells the
    // caller so.
    if (phase() || !m_package) {
        if (done)
            done(false);
        return;
    }
    // A stored value that names no known source falls back to the fast one.
    const Source selected = UpdateRelease::sourceFromValue(m_preferences.updateSource()).value_or(Source::fast);
    // Copied, so the whole run keeps to one package even if m_package is replaced meanwhile.
    const Package package = *m_package;
    perform(
        Phase::downloading, QStringLiteral("正在准备下载…"),
        [this, package, selected](const QUuid &id, const CancelToken &token, Finish finish) {
            downloadRun(package, selected, id, token, std::move(finish));
        },
        std::move(done));
}

void AppUpdates::downloadRun(const Package &package, Source selected, const QUuid &id, const CancelToken &token,
                             Finish finish)
{
    auto proceed = [this, package, selected, id, token, finish](bool verified) {
        if (token.isCancelled()) {
            finish(CoreFailure::cancellation());
            return;
        }
        QList<Source> list;
        // GitHub can be used without further proof. The automatic choice leaves the list to
        // candidates(), and any other single source is allowed only if the official release
        // confirmed the package. A mirror with verified false thus leaves the list empty and ends
        // in the message below.
        if (selected == Source::github)
            list = {Source::github};
        else if (selected == Source::automatic)
            list = UpdateRelease::candidates(verified);
        else if (verified)
            list = {selected};
        if (list.isEmpty()) {
            finish(updates(QStringLiteral("暂时无法从 GitHub 核对 ") + UpdateRelease::plainLabel(selected)
                           + QStringLiteral(" 的更新文件，请稍后重试或切换下载源。")));
            return;
        }
        if (!QDir().mkpath(updatesFolder())) {
            finish(updates(QStringLiteral("无法创建更新文件夹：") + updatesFolder()));
            return;
        }
        attempt(package, selected, list, id, token, finish);
    };
    // No extra request is needed when the release already came from the official address or when
    // the file itself will come from GitHub.
    if (m_officialMetadata || selected == Source::github) {
        proceed(m_officialMetadata);
        return;
    }
    setStatus(QStringLiteral("正在核对更新文件…"));
    QPointer<AppUpdates> self(this);
    fetchMetadata(this, UpdateRelease::endpoints().official, token,
                  [self, package, proceed](std::optional<J> official) {
                      if (!self)
                          return;
                      // The official release has to lead to the very same package. A missing
                      // answer or a differing package gives false, which the source choice above
                      // then deals with.
                      const bool verified = official && UpdateRelease::selectPackage(*official) == package;
                      // Remembered, so another download of this release skips the comparison.
                      if (verified)
                          self->m_officialMetadata = true;
                      proceed(verified);
                  });
}

// Tries the first source and, in automatic mode, calls itself with the rest after a failure. The
// list loses one source per try, so the chain ends; it must not be empty on entry, as takeFirst()
// needs an element.
void AppUpdates::attempt(const Package &package, Source selected, QList<Source> remaining, const QUuid &id,
                         const CancelToken &token, Finish finish)
{
    const Source source = remaining.takeFirst();
    setReceived(std::nullopt);
    setStatus(QStringLiteral("正在连接 ") + UpdateRelease::plainLabel(source) + QStringLiteral("…"));
    // A fresh name for each try keeps the remains of another one out of the file. It lies in the
    // same folder as the destination, so the later rename stays within one file system.
    const QString working = QDir(updatesFolder()).filePath(
        QLatin1Char('.') + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".part"));
    const QString destination = QDir(updatesFolder()).filePath(package.name);

    auto failed = [this, package, selected, remaining, id, token, finish, source,
                   working](std::optional<CoreFailure> failure) {
        // The part file is removed before anything else, so neither a cancellation nor the next
        // source leaves it behind.
        QFile::remove(working);
        if (token.isCancelled()) {
            finish(CoreFailure::cancellation());
            return;
        }
        // In automatic mode the single failure is not reported: the next source is tried, and only
        // the last one ends with a general message. A source the user picked is not replaced, and
        // its own failure is shown.
        if (selected == Source::automatic) {
            if (remaining.isEmpty())
                finish(updates(QStringLiteral("下载未完成，可更换下载源后重试或前往下载页面。")));
            else
                attempt(package, selected, remaining, id, token, finish);
            return;
        }
        finish(failure ? *failure
                       : updates(UpdateRelease::plainLabel(source) + QStringLiteral(" 下载未完成，可重试或切换下载源。")));
    };

    UpdateWork *work = UpdateWork::load();
    if (!work) {
        // Queued, because failed() may call attempt() again; that call then starts from the event
        // loop instead of nesting in this one.
        QMetaObject::invokeMethod(this, [failed] { failed(std::nullopt); }, Qt::QueuedConnection);
        return;
    }
    UpdateWork::TransferOptions options;
    options.officialOnly = source == Source::github;
    // A mirror that sends more than the release says is stopped at once.
    options.sizeLimit = package.size;
    options.deadlineMs = downloadDeadlineMs(package.size);
    options.destination = working;
    QPointer<AppUpdates> self(this);
    auto progress = [self, id, package, source](qint64 received, const std::optional<QUrl> &address) {
        // Reports that arrive after the operation has ended, or while it is being cancelled, would
        // overwrite a newer status, so they are dropped.
        if (!self || self->m_operationID != id || self->phase() != Phase::downloading || self->m_cancelling)
            return;
        const qint64 value = std::min(received, package.size);
        // attempt() cleared the count, so the first report above zero marks the start of the data
        // and names the route in the status. After that only larger values pass, and the shown
        // progress does not run backwards within a try.
        if (!self->m_receivedBytes) {
            if (value <= 0)
                return;
            self->setStatus(QStringLiteral("正在下载更新 · ") + UpdateRelease::routeLabel(source, address));
        } else if (value <= *self->m_receivedBytes) {
            return;
        }
        self->setReceived(value);
    };
    work->transfer(
        this, UpdateWork::Request::download, UpdateRelease::sourceUrl(source, package.url), options, token, progress,
        [self, work, token, package, source, working, destination, failed,
         finish](const UpdateWork::Outcome &outcome) {
            if (!self)
                return;
            if (token.isCancelled()) {
                failed(std::nullopt);
                return;
            }
            const QString route = UpdateRelease::routeLabel(source, outcome.finalUrl);
            if (outcome.failure == UpdateWork::Failure::tooLarge) {
                failed(updates(route + QStringLiteral(" 返回的文件大小不符。")));
                return;
            }
            if (outcome.failure != UpdateWork::Failure::none) {
                failed(std::nullopt);
                return;
            }
            // The size limit stops a body that is too long; one that ended early is caught here,
            // before time is spent on hashing it.
            if (QFileInfo(working).size() != package.size) {
                failed(updates(route + QStringLiteral(" 返回的文件大小不符。")));
                return;
            }
            self->setReceived(package.size);
            self->setStatus(QStringLiteral("正在校验更新 · ") + route);
            auto stop = work->hashOffMain(working, self, [self, token, package, working, destination, route, failed,
                                                          finish](const FileDigest::Result &result) {
                // The token is tested again because a cancellation can arrive after the hashing
                // ended but before this callback runs.
                if (token.isCancelled() || result.cancelled) {
                    failed(std::nullopt);
                    return;
                }
                if (!result.digest) {
                    failed(std::nullopt);
                    return;
                }
                // The file gets its final name only after its digest matches the one in the
                // release. Until then it exists under the part name, which install() does not use.
                if (*result.digest != package.digest) {
                    failed(updates(route + QStringLiteral(" 的下载文件校验未通过。")));
                    return;
                }
                // rename() replaces an older file of the same name in one step.
                if (std::rename(QFile::encodeName(working).constData(), QFile::encodeName(destination).constData())
                    != 0) {
                    failed(std::nullopt);
                    return;
                }
                self->setDownloaded(destination);
                self->setStatus(QStringLiteral("新版已通过 ") + route + QStringLiteral(" 下载，可更新并重启。"));
                finish(std::nullopt);
            });
            // Passes a cancellation on to the hashing through its stop flag.
            token.addHook([stop] { stop->store(true); });
        });
}

// ---- Install ----

void AppUpdates::install(std::function<void()> done)
{
    if (!m_package || phase()) {
        if (done)
            done();
        return;
    }
    const Package package = *m_package;
    QPointer<AppUpdates> self(this);
    auto prepareStep = [self, package, done] {
        // Tested again because a download may lie between the request and this step: the file must
        // be there, the package must still be the one asked for and the slot must be free.
        if (!self || !self->downloaded() || self->m_package != package || self->phase()) {
            if (done)
                done();
            return;
        }
        const QString archive = *self->downloaded();
        self->perform(
            Phase::preparing, QStringLiteral("正在准备安装新版…"),
            [self, package, archive](const QUuid &, const CancelToken &token, Finish finish) {
                // The expected digest and version travel with the archive's path, so the
                // preparation has them at hand to compare.
                UpdateInstaller::Preparation preparation{archive, package.digest, package.version,
                                                         std::nullopt};
                // A root given in the options replaces the running installation as the target,
                // together with the executable named there.
                if (!self->m_options.installRoot.isEmpty())
                    preparation.installation = UpdateJob::Installation{self->m_options.installRoot,
                                                                       self->m_options.executable};
                else
                    preparation.installation = UpdateJob::Installation::current();
                UpdateWork *work = UpdateWork::load();
                if (!work) {
                    finish(updates(QStringLiteral("未能启动安装程序。请重新打开已安装的软件后再试。")));
                    return;
                }
                work->prepare(
                    self, preparation, token,
                    [self] {
                        if (!self)
                            return;
                        // From this point stop() and cancelCurrentOperation() leave the operation
                        // alone.
                        self->setPhase(Phase::applying);
                        self->setStatus(QStringLiteral("正在安装并重启…"));
                    },
                    [self, finish](std::optional<CoreFailure> failure) {
                        // For a fault in the archive itself the downloaded file is forgotten, so
                        // the next install() fetches it again. After any other failure it is kept,
                        // and a retry needs no download.
                        if (failure && failure->code == QLatin1String("update_archive") && self)
                            self->setDownloaded(std::nullopt);
                        if (!failure && self) {
                            // Not through finish(): the phase stays "applying"
                            // while the application quits.
                            self->m_options.quit();
                            return;
                        }
                        finish(failure);
                    });
            },
            [done](bool) {
                if (done)
                    done();
            });
    };
    // A file that is ready goes straight to preparation. Otherwise the same step follows a
    // successful download, and a failed one just calls done, with the reason left in the status.
    if (downloaded()) {
        prepareStep();
        return;
    }
    download([prepareStep, done](bool ok) {
        if (ok)
            prepareStep();
        else if (done)
            done();
    });
}

/*
 * Runs one web login from opening the token page to handing over its result. The surface reports
 * navigations, commits, finished loads and script messages. A capture of the token page, posted by
 * its script or read once it has finished, passes through acceptAuthorization() to the engine's
 * inspection and then to m_completion. m_task marks the running completion, and a finished capture
 * that arrives meanwhile waits in m_finishedCapture. Nothing loads before start(), and after
 * stop() the flow cannot be started again.
 */
#include "accounts/loginflow.h"

#include "engine/corebridge.h"
#include "model/appmodel.h"

#include <QPointer>

const QString LoginFlow::openingStatus = QStringLiteral("正在打开墨墨官方登录页…");
const QString LoginFlow::formStatus = QStringLiteral("请在墨墨官方页面完成登录。");
const QString LoginFlow::completingStatus = QStringLiteral("正在完成登录…");
const QString LoginFlow::refusedStatus = QStringLiteral("此链接不属于墨墨官方登录页面。");
const QString LoginFlow::unreachableStatus = QStringLiteral("暂时无法连接墨墨登录页，请检查网络后重试。");
const QString LoginFlow::brokenStatus = QStringLiteral("登录页面加载失败，请重新打开。");
const QString LoginFlow::noResultStatus = QStringLiteral("未能读取登录结果，请点击“重新打开”再试。");

namespace {

// Login completion in the application: the model's.
LoginFlow::Completion modelCompletion(AppModel &model)
{
    return [&model](const J &result, const QString &identity, CancelToken cancel,
                    std::function<void(const std::optional<CoreFailure> &)> done) {
        model.finishLogin(result, identity, true, std::move(done), std::move(cancel));
    };
}

} // namespace

LoginFlow::LoginFlow(AppModel &model, LoginSurface &surface, LoginSite site, QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_surface(surface)
    , m_site(std::move(site))
    , m_completion(modelCompletion(model))
{
}

LoginFlow::~LoginFlow()
{
    // stop() still uses the model and the surface, so both must outlive the flow.
    stop();
}

void LoginFlow::start()
{
    if (!m_stopped)
        load();
}

void LoginFlow::load()
{
    // Drops an earlier limit first, so that only one runs and an old one cannot stop the new load.
    stopLoadLimit();
    m_loadLimit = m_model.scheduler().after(loadLimit, [self = QPointer<LoginFlow>(this)] {
        if (!self)
            return;
        // The call has already fired, so its id is forgotten rather than cancelled later. A
        // cancelled load reported because of stop() is ignored by loadFailed(), and the status set
        // here stands.
        self->m_loadLimit.reset();
        self->m_surface.stop();
        self->setStatus(unreachableStatus);
    });
    m_surface.load(m_site.startUrl());
}

void LoginFlow::stopLoadLimit()
{
    if (m_loadLimit)
        m_model.scheduler().cancel(*m_loadLimit);
    m_loadLimit.reset();
}

void LoginFlow::retry()
{
    if (m_stopped || completing())
        return;
    stopLoadLimit();
    m_surface.stop();
    // A name typed in the earlier attempt must not be attached to the next login.
    m_identity.clear();
    setShowsLoginForm(false);
    setStatus(openingStatus);
    // The data may be cleared on a later turn, and by then the flow may be stopped or the login
    // closed, so both are checked again before loading.
    m_surface.clearData([self = QPointer<LoginFlow>(this)] {
        if (self && !self->m_stopped && self->m_model.showLogin())
            self->load();
    });
}

void LoginFlow::stop()
{
    if (m_stopped)
        return;
    // Set first, so that reports caused by the calls below return early. The waiting capture is
    // dropped before the cancel, which leaves endCompletion() nothing to replay.
    m_stopped = true;
    m_finishedCapture.reset();
    // The task clears itself when its cancelled request reports back.
    m_task.cancel();
    stopLoadLimit();
    m_surface.stop();
    m_surface.detachScripts();
}

bool LoginFlow::decideNavigation(const QUrl &url, bool mainFrame)
{
    if (m_stopped || url.isEmpty())
        return false;
    if (!m_site.allowsNavigation(url)) {
        setStatus(refusedStatus);
        return false;
    }
    // Hides the form as soon as the page heads for the token document, without waiting for the
    // commit.
    if (mainFrame && m_site.isTokenDocument(url))
        setShowsLoginForm(false);
    return true;
}

void LoginFlow::committed()
{
    const QUrl url = m_surface.url();
    if (m_stopped || url.isEmpty())
        return;
    stopLoadLimit();
    // A page with the site's scheme that is not the token document counts as the form. The token
    // document, or a page with another scheme, hides it and shows the completing status.
    setShowsLoginForm(!m_site.isTokenDocument(url) && url.scheme() == m_site.scheme);
    setStatus(m_showsLoginForm ? formStatus : completingStatus);
}

void LoginFlow::finished()
{
    if (m_stopped)
        return;
    stopLoadLimit();
    const QUrl url = m_surface.url();
    if (!m_site.isTokenDocument(url))
        return;
    // The address is taken before reading, since the surface may have moved on when the content
    // arrives.
    m_surface.readContent([self = QPointer<LoginFlow>(this), url](const QVariant &content) {
        if (!self)
            return;
        QString text = content.typeId() == QMetaType::QString ? content.toString() : QString();
        // A page this large holds no login result worth sending on.
        if (text.size() > finishedContentLimit || text.toUtf8().size() > finishedContentLimit)
            text.clear();
        self->acceptAuthorization(text, url, true);
    });
}

void LoginFlow::loadFailed(LoginLoadFailure failure)
{
    // A cancelled load returns before the limit is touched, because the load that replaced it
    // still needs that limit.
    if (m_stopped || failure == LoginLoadFailure::cancelled)
        return;
    stopLoadLimit();
    setStatus(failure == LoginLoadFailure::unreachable ? unreachableStatus : brokenStatus);
}

void LoginFlow::scriptMessage(const LoginScriptMessage &message)
{
    if (m_stopped || !message.mainFrame)
        return;
    // Where the page says it is must be where it is.
    const QUrl &frame = message.frameUrl;
    if (!m_site.isSiteOrigin(message.origin) || frame.host().isEmpty() || frame.host() != message.origin.host()
        || !m_site.isSiteOrigin(frame))
        return;
    if (message.body.typeId() != QMetaType::QString)
        return;
    const QString body = message.body.toString();

    if (message.kind == LoginScriptMessage::Kind::authorization) {
        // A body over 65,536 units is dropped here, but the finished page's content, with its
        // larger limit, can still deliver the login.
        if (m_site.isTokenDocument(frame) && body.size() <= postedContentLimit)
            acceptAuthorization(body, frame, false);
        return;
    }
    if (message.origin.host() != m_site.loginHost || !frame.path().startsWith(LoginSite::interactionPath)
        || body.size() > identityLimit)
        return;
    // The latest usable name wins; one that normalizes to nothing leaves the earlier name in
    // place.
    const QString identity = LoginSite::normalizedIdentity(body);
    if (!identity.isEmpty())
        m_identity = identity;
}

void LoginFlow::acceptAuthorization(const QString &content, const QUrl &url, bool finished)
{
    if (m_stopped || !m_model.showLogin())
        return;
    // The page shown now decides, not the address the capture came with.
    if (!m_site.isTokenDocument(m_surface.url()))
        return;
    // When idle, either kind of capture starts a completion. While one runs, a finished capture
    // waits, replacing any that waits already, and a posted one is dropped.
    if (!completing()) {
        setShowsLoginForm(false);
        setBusy(true);
        setStatus(completingStatus);
        complete(content, url, finished);
    } else if (finished) {
        m_finishedCapture = Capture{content, url};
    }
}

void LoginFlow::complete(const QString &content, const QUrl &url, bool finished)
{
    // Each attempt has its own token, and its callbacks keep a copy, so they test their own
    // cancellation. Storing it in m_task is what makes completing() true.
    const CancelToken task = CancelToken::create();
    m_task = task;
    QPointer<LoginFlow> self(this);
    m_model.core().request(
        QStringLiteral("login.inspect"),
        J::Object{{QStringLiteral("url"), url.toString(QUrl::FullyEncoded)}, {QStringLiteral("content"), content}},
        inspectTimeoutSeconds,
        [self, task, finished](const J &result, const std::optional<CoreFailure> &failure) {
            if (!self)
                return;
            if (failure) {
                if (!task.isCancelled() && !failure->isCancellation())
                    self->setStatus(failure->message);
                self->endCompletion(task);
                return;
            }
            if (task.isCancelled() || !self->m_model.showLogin()) {
                self->endCompletion(task);
                return;
            }
            if (result.isNull()) {
                // While the page still loads, its finished capture decides.
                if (finished || !self->m_surface.isLoading())
                    self->setStatus(noResultStatus);
                self->endCompletion(task);
                return;
            }
            // The identity is read only now, so a name posted during the inspection still counts.
            // The completion must call back, or the flow stays busy.
            self->m_completion(result, self->m_identity, task,
                               [self, task](const std::optional<CoreFailure> &failure) {
                                   if (!self)
                                       return;
                                   if (failure && !task.isCancelled() && !failure->isCancellation())
                                       self->setStatus(failure->message);
                                   self->endCompletion(task);
                               });
        },
        task);
}

void LoginFlow::endCompletion(const CancelToken &task)
{
    // m_task is reset before the replay, as acceptAuthorization() would otherwise see a running
    // completion and park the capture again.
    m_task = CancelToken();
    setBusy(false);
    if (!m_finishedCapture)
        return;
    const Capture capture = *std::exchange(m_finishedCapture, std::nullopt);
    if (!task.isCancelled())
        acceptAuthorization(capture.content, capture.url, true);
}

void LoginFlow::setStatus(const QString &status)
{
    if (status == m_status)
        return;
    // Stored before the signal, so a slot that calls status() reads the new value.
    m_status = status;
    emit statusChanged();
}

void LoginFlow::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

void LoginFlow::setShowsLoginForm(bool shows)
{
    if (shows == m_showsLoginForm)
        return;
    m_showsLoginForm = shows;
    emit showsLoginFormChanged();
}

/*
 * Runs the login page on Qt WebEngine and translates between it and the flow. build() makes a
 * profile, a page, three injected scripts and a web channel as one set. The scripts post the
 * account name and the token page's content through the channel to LoginChannel, whose callback
 * turns them into messages for the flow. Navigation requests and load results reach the flow too,
 * and it drives the page through load(), stop(), clearData() and readContent(). attach() has to
 * come before the first load, because navigation is refused while there is no flow.
 */
#include "accounts/loginweb/loginenginehost.h"

#include "ui/kit/webpagepolicy.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineDownloadRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

// The receiving end of the page scripts' channel. It hears only our own
// scripts: the channel lives in the application's script world, where the
// service's pages cannot reach it.
class LoginChannel final : public QObject
{
    Q_OBJECT
public:
    using Receive = std::function<void(LoginScriptMessage::Kind kind, const QString &href, const QVariant &body)>;
    explicit LoginChannel(Receive receive, QObject *parent) : QObject(parent), m_receive(std::move(receive)) {}

public slots:
    // The page script calls these slots by name through the web channel, so their names and
    // argument order have to match send() in channelScript.
    void identity(const QString &href, const QVariant &body) { m_receive(LoginScriptMessage::Kind::identity, href, body); }
    void authorization(const QString &href, const QVariant &body)
    {
        m_receive(LoginScriptMessage::Kind::authorization, href, body);
    }

private:
    Receive m_receive;
};

namespace {

// Chromium's code for a load that was stopped or superseded, a refused
// navigation included.
constexpr int abortedLoad = -3;

// Posts through the channel once it is up; what the scripts report before
// that waits (a few messages at most).
const char *const channelScript = R"JS(
(function () {
  const queue = [];
  let target = null;
  function send(message) {
    if (message[0] === 'identity') target.identity(message[1], message[2]);
    else target.authorization(message[1], message[2]);
  }
  window.__quiveraPost = function (kind, body) {
    const message = [kind, String(location.href), body];
    if (target) { send(message); return; }
    if (queue.length >= 8) queue.shift();
    queue.push(message);
  };
  if (typeof qt === 'undefined' || !qt.webChannelTransport) return;
  new QWebChannel(qt.webChannelTransport, function (channel) {
    target = channel.objects.quivera;
    while (queue.length) send(queue.shift());
  });
})();
)JS";

// The account name typed into the service's login form.
const char *const identityScript = R"JS(
(function () {
  if (location.protocol !== SITE.scheme + ':' || location.hostname !== SITE.loginHost
      || !location.pathname.startsWith('/interaction/')) return;
  const selector = 'input[name="identity"][autocomplete="username"]';
  function report(field) {
    if (!field || typeof field.matches !== 'function' || !field.matches(selector)) return;
    const value = String(field.value || '').trim();
    if (value.length >= 1 && value.length < 200) window.__quiveraPost('identity', value);
  }
  document.addEventListener('change', function (event) { report(event.target); }, true);
  document.addEventListener('submit', function (event) {
    const form = event.target;
    if (!form || !form.elements) return;
    report(Array.prototype.find.call(form.elements, function (element) {
      return typeof element.matches === 'function' && element.matches(selector);
    }));
  }, true);
})();
)JS";

// The token page's content, as soon as the document is ready.
const char *const tokenScript = R"JS(
(function () {
  if (location.protocol !== SITE.scheme + ':' || location.hostname !== SITE.apiHost
      || location.pathname !== '/open/api/v1/tokens/openapi') return;
  const pre = document.querySelector('body > pre');
  const text = pre ? pre.textContent : '';
  const content = text ? text : document.documentElement.outerHTML;
  if (content.length <= 65536) window.__quiveraPost('authorization', content);
})();
)JS";

// Makes the same choice as tokenScript, but as an expression whose value runJavaScript() hands
// back. The text of a top-level pre element is preferred; when it is absent or empty, the markup
// of the whole document is taken.
const char *const contentExpression =
    "(function () { const pre = document.querySelector('body > pre');"
    " return (pre && pre.textContent) || document.documentElement.outerHTML; })()";

// Puts a SITE constant in front of a script, so the script compares addresses with the configured
// site instead of fixed hosts. Compact JSON serves as a JavaScript object literal, with quoting
// and escaping done by QJsonDocument. siteHost is left out because no script reads it.
QString withSite(const char *script, const LoginSite &site)
{
    const QJsonObject values{{QStringLiteral("scheme"), site.scheme},
                             {QStringLiteral("loginHost"), site.loginHost},
                             {QStringLiteral("apiHost"), site.apiHost}};
    return QStringLiteral("const SITE = ") + QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact))
        + QStringLiteral(";\n") + QString::fromUtf8(script);
}

// All page scripts have to share one world: channelScript defines window.__quiveraPost, which the
// identity and token scripts call and which is visible just in the world that defined it.
QWebEngineScript pageScript(const QString &name, const QString &source, QWebEngineScript::InjectionPoint point)
{
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setInjectionPoint(point);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(false);
    return script;
}

// The source of qwebchannel.js, which Qt carries as a resource. It defines the QWebChannel class
// that channelScript constructs, so build() places it in front of that script.
QString channelLibrary()
{
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Every navigation of the page, in any frame, redirects included, goes to the
// flow; the page makes no window and shows nothing on its own.
class LoginPage final : public QuietWebPage
{
public:
    LoginPage(QWebEngineProfile *profile, std::function<bool(const QUrl &, bool)> decide, QObject *parent)
        : QuietWebPage(profile, parent)
        , m_decide(std::move(decide))
    {
    }

protected:
    // Returning false cancels the navigation. The navigation type is ignored, so a link, a
    // redirect and a form submission are judged alike, by address and frame.
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        return m_decide(url, isMainFrame);
    }

private:
    std::function<bool(const QUrl &, bool)> m_decide;
};

} // namespace

// build() runs before the view exists so that the view can be given a finished page. No flow is
// attached yet, so nothing could be loaded at this point.
LoginEngineHost::LoginEngineHost(LoginSite site) : m_site(std::move(site))
{
    build();
    m_view = new QWebEngineView;
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    m_view->setAcceptDrops(false);
    m_view->setAccessibleName(QStringLiteral("墨墨官方登录页面"));
    m_view->setPage(m_page);
}

LoginEngineHost::~LoginEngineHost()
{
    // Cleared first, so that whatever the teardown triggers finds no flow to report to.
    m_flow = nullptr;
    // The window's layout made the view a child of another widget, so it may be gone already; the
    // QPointer is then null and the delete does nothing. Otherwise the view goes before the page
    // it shows.
    delete m_view.data();
    discard();
}

QWidget *LoginEngineHost::widget()
{
    return m_view;
}

void LoginEngineHost::attach(LoginFlow &flow)
{
    m_flow = &flow;
}

// Fills the page, profile and channel members without deleting what they held. A caller that
// replaces an earlier set, as clearData() does, has to keep the old pointers and delete them
// itself.
void LoginEngineHost::build()
{
    // No storage name: off the record, in memory only, and shared with no
    // other page of the application.
    m_profile = new QWebEngineProfile;
    m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    // The profile is also the context of the connection, which therefore ends with it.
    connect(m_profile, &QWebEngineProfile::downloadRequested, m_profile,
            [](QWebEngineDownloadRequest *download) { download->cancel(); });

    // The page gets no parent, since the host deletes it by hand to keep it ahead of its profile.
    // Without a flow the callback answers false, which refuses the navigation.
    auto *page = new LoginPage(
        m_profile,
        [this](const QUrl &url, bool mainFrame) { return m_flow && m_flow->decideNavigation(url, mainFrame); }, nullptr);
    m_page = page;

    QWebEngineSettings *settings = m_page->settings();
    // With Chromium's own error page off, a failed connection is told by the status text alone.
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
    settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    settings->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);

    const QString library = channelLibrary();
    QWebEngineScriptCollection &scripts = m_page->scripts();
    // Has to come before the identity script, which runs at the same injection point and posts
    // through the function defined here.
    scripts.insert(pageScript(QStringLiteral("quivera-channel"), library + QString::fromUtf8(channelScript),
                              QWebEngineScript::DocumentCreation));
    // Runs before the form exists; its listeners sit on the document, so they also hear fields
    // added later.
    scripts.insert(pageScript(QStringLiteral("quivera-identity"), withSite(identityScript, m_site),
                              QWebEngineScript::DocumentCreation));
    // Waits until the document is parsed, because it reads the body.
    scripts.insert(
        pageScript(QStringLiteral("quivera-token"), withSite(tokenScript, m_site), QWebEngineScript::DocumentReady));

    // The channel belongs to the page and the receiving object to the channel, so deleting the
    // page frees all three. That is why discard() merely clears the two other pointers.
    m_channel = new QWebChannel(m_page);
    m_channelObject = new LoginChannel(
        [this](LoginScriptMessage::Kind kind, const QString &href, const QVariant &body) {
            // A message may still come in after detachScripts() or after the flow has gone; it is
            // dropped here.
            if (!m_flow || m_detached || !m_page)
                return;
            LoginScriptMessage message;
            message.kind = kind;
            // Our scripts run in the main frame only.
            message.mainFrame = true;
            // The origin is the page's address as the engine knows it now, while frameUrl is the
            // one the script noted when it posted. The flow gets both, as they can differ after a
            // navigation. Strict parsing makes a malformed address invalid instead of repairing
            // it.
            message.origin = m_page->url();
            message.frameUrl = QUrl(href, QUrl::StrictMode);
            message.body = body;
            m_flow->scriptMessage(message);
        },
        m_channel);
    m_channel->registerObject(QStringLiteral("quivera"), m_channelObject);
    // Has to name the same world as pageScript(), or the scripts find no qt.webChannelTransport.
    m_page->setWebChannel(m_channel, QWebEngineScript::ApplicationWorld);

    // The host is the receiver, so disconnect(this) on a page silences its load reports before the
    // page is torn down.
    connect(m_page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            m_loading = true;
            return;
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            m_loading = false;
            if (m_flow)
                m_flow->loadFailed(LoginLoadFailure::cancelled);
            return;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            m_loading = false;
            if (m_flow) {
                // One status stands for both steps, so the flow hears of the commit first and of
                // the end right after.
                m_flow->committed();
                m_flow->finished();
            }
            return;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            m_loading = false;
            if (!m_flow)
                return;
            // Tested before the error domain, so that an aborted load counts as cancelled whatever
            // domain it is reported in.
            if (info.errorCode() == abortedLoad) {
                m_flow->loadFailed(LoginLoadFailure::cancelled);
            } else if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
                // The service answered, with an error page of its own.
                m_flow->committed();
                m_flow->finished();
            } else if (info.errorDomain() == QWebEngineLoadingInfo::ConnectionErrorDomain
                       || info.errorDomain() == QWebEngineLoadingInfo::DnsErrorDomain
                       || info.errorDomain() == QWebEngineLoadingInfo::CertificateErrorDomain) {
                m_flow->loadFailed(LoginLoadFailure::unreachable);
            } else {
                // What remains is neither an abort, an HTTP answer, nor a connection, DNS or
                // certificate error.
                m_flow->loadFailed(LoginLoadFailure::broken);
            }
            return;
        }
    });
    WebPagePolicy::refuseRequests(m_page, this);
    // Not accepting a request for a new window leaves it unopened.
    connect(m_page, &QWebEnginePage::newWindowRequested, this, [](QWebEngineNewWindowRequest &) {});
}

void LoginEngineHost::discard()
{
    if (m_page) {
        // Disconnected before the stop, or the stopped load would be reported to the flow as
        // cancelled.
        m_page->disconnect(this);
        m_page->triggerAction(QWebEnginePage::Stop);
    }
    // The page (with its channel) goes before the profile it was made with.
    delete m_page;
    m_page = nullptr;
    m_channel = nullptr;
    m_channelObject = nullptr;
    delete m_profile;
    m_profile = nullptr;
    m_loading = false;
}

QUrl LoginEngineHost::url() const
{
    return m_page ? m_page->url() : QUrl();
}

// Ignored once the scripts are detached, because nothing on a newly loaded page could report back.
void LoginEngineHost::load(const QUrl &url)
{
    if (m_page && !m_detached)
        m_page->load(url);
}

// Still works after detachScripts(). A load in progress then ends through loadingChanged, which
// tells the flow it was cancelled.
void LoginEngineHost::stop()
{
    if (m_page)
        m_page->triggerAction(QWebEnginePage::Stop);
}

void LoginEngineHost::clearData(std::function<void()> done)
{
    // A new profile and page: nothing of the earlier login's cookies,
    // storage or cache can survive that.
    QWebEnginePage *oldPage = m_page;
    // Both old objects are held here while build() overwrites the members, and stay alive until
    // the view has changed pages.
    QWebEngineProfile *oldProfile = m_profile;
    // Keeps the old page's last load reports from being taken for the new page's.
    if (oldPage)
        oldPage->disconnect(this);
    m_page = nullptr;
    m_profile = nullptr;
    build();
    // The view moves to the new page before the old one is deleted, so it is not left showing a
    // deleted page.
    if (m_view)
        m_view->setPage(m_page);
    // Takes the old channel with it; m_channel already points to the new one. The profile follows,
    // since a page has to go before its profile.
    delete oldPage;
    delete oldProfile;
    m_loading = false;
    // The callback runs from the event loop, after clearData() has returned, and is dropped if the
    // host is destroyed first.
    QTimer::singleShot(0, this, [done = std::move(done)] { done(); });
}

// The answer comes later, through the callback, once the page has evaluated the expression.
// Without a page the callback is not called.
void LoginEngineHost::readContent(std::function<void(const QVariant &content)> done)
{
    if (!m_page)
        return;
    m_page->runJavaScript(QString::fromUtf8(contentExpression), QWebEngineScript::ApplicationWorld,
                          [done = std::move(done)](const QVariant &content) { done(content); });
}

// From here on load() does nothing and script messages are dropped, while stop() and readContent()
// still work on the current page.
void LoginEngineHost::detachScripts()
{
    m_detached = true;
    if (m_channel && m_channelObject)
        m_channel->deregisterObject(m_channelObject);
}

#include "loginenginehost.moc"

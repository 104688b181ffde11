#include "shell/haici/haicibrowser.h"

#include "ui/kit/webpagepolicy.h"

#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineSettings>

namespace {

// Chromium's code for a load that was stopped or superseded, also when a
// navigation is refused: not a failure to report.
constexpr int abortedLoad = -3;

// A page confined to the site: every navigation (links, redirects, frames)
// must pass the rule; it never makes a window, shows no script dialogs and
// picks no files.
class HaiciPage final : public QuietWebPage
{
public:
    HaiciPage(QWebEngineProfile &profile, HaiciBrowser::Allowed allowed, QObject *parent)
        : QuietWebPage(&profile, parent)
        , m_allowed(std::move(allowed))
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override { return m_allowed(url); }

private:
    HaiciBrowser::Allowed m_allowed;
};

} // namespace

const QString HaiciBrowser::defaultStatus = QStringLiteral("海词词典 · 在线内容");
const QString HaiciBrowser::failureStatus = QStringLiteral("暂时无法打开海词词典，请刷新或使用默认浏览器。");

HaiciBrowser::HaiciBrowser(QWebEngineProfile &profile, Allowed allowed, const QUrl &page, QObject *parent)
    : QObject(parent)
    , m_allowed(std::move(allowed))
    , m_page(new HaiciPage(profile, m_allowed, this))
    , m_url(page)
{
    QWebEngineSettings *settings = m_page->settings();
    // A failed load leaves the status line to say so, not an engine page.
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);

    m_loadLimit.setSingleShot(true);
    m_loadLimit.setInterval(loadLimitMs);
    connect(&m_loadLimit, &QTimer::timeout, this, [this] {
        m_page->triggerAction(QWebEnginePage::Stop);
        m_failed = true;
        setStatus(failureStatus);
    });

    connect(m_page, &QWebEnginePage::urlChanged, this, [this](const QUrl &url) {
        if (!url.isEmpty() && url != m_url) {
            m_url = url;
            emit urlChanged();
        }
        mirrorHistory();
    });
    connect(m_page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        mirrorHistory();
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            m_loadLimit.start();
            return;
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            m_loadLimit.stop();
            return;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            m_loadLimit.stop();
            // A page that loads after a failure, on a refresh or another
            // word, no longer fails.
            if (!info.isErrorPage()) {
                m_failed = false;
                setStatus(defaultStatus);
            }
            return;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            m_loadLimit.stop();
            // An answer with an HTTP error status is still the site's page.
            if (info.errorCode() != abortedLoad && info.errorDomain() != QWebEngineLoadingInfo::HttpStatusCodeDomain) {
                m_failed = true;
                setStatus(failureStatus);
            }
            return;
        }
    });

    connect(m_page, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest &request) {
        const QUrl target = request.requestedUrl();
        if (!target.isEmpty() && m_allowed(target))
            QMetaObject::invokeMethod(this, [this, target] { load(target); }, Qt::QueuedConnection);
    });
    WebPagePolicy::refuseRequests(m_page, this);

    load(page);
}

HaiciBrowser::~HaiciBrowser()
{
    // The page goes before the profile it was made with.
    delete m_page;
}

void HaiciBrowser::navigate(const QUrl &page)
{
    if (!page.isEmpty())
        load(page);
}

void HaiciBrowser::back()
{
    m_page->triggerAction(QWebEnginePage::Back);
}

void HaiciBrowser::forward()
{
    m_page->triggerAction(QWebEnginePage::Forward);
}

void HaiciBrowser::reload()
{
    // After a failure nothing was committed to reload: ask for the address
    // again.
    if (m_failed)
        load(m_url);
    else
        m_page->triggerAction(QWebEnginePage::Reload);
}

void HaiciBrowser::load(const QUrl &page)
{
    // The address shows what was asked for at once, as the page does not
    // report one that fails before it starts.
    if (page != m_url) {
        m_url = page;
        emit urlChanged();
    }
    m_loadLimit.start();
    m_page->load(page);
}

void HaiciBrowser::mirrorHistory()
{
    const bool back = m_page->history()->canGoBack();
    const bool forward = m_page->history()->canGoForward();
    if (back != m_canGoBack) {
        m_canGoBack = back;
        emit canGoBackChanged();
    }
    if (forward != m_canGoForward) {
        m_canGoForward = forward;
        emit canGoForwardChanged();
    }
}

void HaiciBrowser::setStatus(const QString &status)
{
    if (status == m_status)
        return;
    m_status = status;
    emit statusChanged();
}

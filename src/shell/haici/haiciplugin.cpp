/*
 * Creates the profile, the browser and the window on the first show(); after that it only sends
 * the kept window to the next page and brings it to the front.
 */
#include "shell/haici/haiciplugin.h"

#include "shell/haici/haicibrowser.h"
#include "shell/haici/haiciview.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

// Until setAllowed() supplies a rule, each address is refused.
HaiciPlugin::HaiciPlugin()
    : m_allowed([](const QUrl &) { return false; })
{
}

HaiciPlugin::~HaiciPlugin()
{
    m_window.reset();
    m_profile.reset();
}

void HaiciPlugin::setAllowed(std::function<bool(const QUrl &)> allowed)
{
    if (allowed)
        m_allowed = std::move(allowed);
}

void HaiciPlugin::show(const QUrl &page)
{
    if (!m_window) {
        // No storage name: off the record, nothing written to disk.
        m_profile = std::make_unique<QWebEngineProfile>();
        QObject::connect(m_profile.get(), &QWebEngineProfile::downloadRequested, m_profile.get(),
                         [](QWebEngineDownloadRequest *download) { download->cancel(); });

        // The browser gets its own copy of the rule, so a later setAllowed() would not reach it.
        // It has no parent here because the view adopts it.
        auto *browser = new HaiciBrowser(*m_profile, m_allowed, page);
        m_window = std::make_unique<HaiciView>(browser);
        m_window->setWindowTitle(QStringLiteral("海词词典"));
        // Closing hides the window for the next open; it never ends the run.
        m_window->setAttribute(Qt::WA_QuitOnClose, false);
        m_window->setMinimumSize(600, 450);
        m_window->resize(1000, 720);
        // On an available area of 1920 by 1040 at the origin, move() gets (460, 160).
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            QRect frame(QPoint(), m_window->size());
            frame.moveCenter(screen->availableGeometry().center());
            m_window->move(frame.topLeft());
        }
    } else {
        m_window->browser().navigate(page);
    }
    // Only the minimized bit is cleared, so a maximized window comes back maximized.
    m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

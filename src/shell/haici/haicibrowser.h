#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>

class QWebEnginePage;
class QWebEngineProfile;

// The Haici window's page and what the window shows of it: the address, the
// back and forward state (mirrored from the page) and the status line. Every
// navigation must pass `allowed`; pages that want a new window open in this
// one; nothing is downloaded, no permission is granted and no certificate
// error is accepted.
class HaiciBrowser : public QObject
{
    Q_OBJECT
public:
    using Allowed = std::function<bool(const QUrl &)>;

    static const QString defaultStatus;
    static const QString failureStatus;
    // How long a page may take before its load is given up.
    static constexpr int loadLimitMs = 60'000;

    // Starts loading `page`. The profile must outlive the browser.
    HaiciBrowser(QWebEngineProfile &profile, Allowed allowed, const QUrl &page, QObject *parent = nullptr);
    ~HaiciBrowser() override;

    QWebEnginePage *page() const { return m_page; }
    bool allowed(const QUrl &url) const { return m_allowed(url); }

    // Loads another page in the same view, so the history grows.
    void navigate(const QUrl &page);
    void back();
    void forward();
    void reload();

    QUrl url() const { return m_url; }
    bool canGoBack() const { return m_canGoBack; }
    bool canGoForward() const { return m_canGoForward; }
    QString status() const { return m_status; }

signals:
    void urlChanged();
    void canGoBackChanged();
    void canGoForwardChanged();
    void statusChanged();

private:
    void load(const QUrl &page);
    void mirrorHistory();
    void setStatus(const QString &status);

    Allowed m_allowed;
    QWebEnginePage *m_page;
    QTimer m_loadLimit;
    QUrl m_url;
    bool m_canGoBack = false;
    bool m_canGoForward = false;
    // The last load failed, so there is no page to reload.
    bool m_failed = false;
    QString m_status = defaultStatus;
};

#pragma once

#include <QWidget>

class HaiciBrowser;
class QWebEngineProfile;
class QWebEngineView;

// The Haici window's content: a toolbar (back, forward, refresh, the address,
// "用默认浏览器打开"), the page, and the status line under it.
class HaiciView : public QWidget
{
    Q_OBJECT
public:
    HaiciView(HaiciBrowser *browser, QWidget *parent = nullptr);

    HaiciBrowser &browser() const { return *m_browser; }
    QWebEngineView *webView() const { return m_webView; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    HaiciBrowser *m_browser;
    QWebEngineView *m_webView;
};

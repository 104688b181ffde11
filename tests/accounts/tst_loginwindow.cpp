// The real login window under X, loaded from its module as the application
// loads it, against a small web server on this machine standing in for the
// service: the token page sends a visitor without the login cookie to the
// login form; the form sets the cookie and goes back to the token page,
// which then shows the token.
#include "accounts/loginmodule.h"
#include "accounts/loginview.h"
#include "fakehttpserver.h"
#include "modelharness.h"
#include "ui/kit/styledbutton.h"
#include "ui/kit/webmodule.h"

#include <QApplication>
#include <QPluginLoader>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

// The service's token page, login form and the pages that lead elsewhere.
class ServiceStandIn final : public FakeHttpServer
{
public:
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

    int tokenPageVisits = 0;
    int formVisits = 0;

protected:
    std::optional<Reply> answer(const QByteArray &head, const QByteArray &) override
    {
        const QList<QByteArray> requestLine = head.left(head.indexOf('\r')).split(' ');
        const QByteArray method = requestLine.value(0);
        const QByteArray path = requestLine.value(1);
        const bool loggedIn = head.contains("session=ok");

        if (path.startsWith("/open/api/v1/tokens/openapi")) {
            ++tokenPageVisits;
            if (loggedIn)
                return page("200 OK", {}, "<html><body><pre>{\"token\":\"tok-123\"}</pre></body></html>");
            return page("302 Found", "Location: " + base().toUtf8() + "/interaction/abc\r\n", {});
        }
        if (path == "/interaction/abc" && method == "GET") {
            ++formVisits;
            return page("200 OK", {},
                        "<html><body><form id=\"f\" method=\"post\" action=\"/interaction/abc/login\">"
                        "<input name=\"identity\" autocomplete=\"username\">"
                        "<input name=\"password\" type=\"password\">"
                        "<button type=\"submit\">登录</button></form></body></html>");
        }
        if (path == "/interaction/away")
            return page("302 Found", "Location: http://localhost:" + QByteArray::number(port()) + "/interaction/abc\r\n", {});
        if (path == "/interaction/framed")
            return page("200 OK", {},
                        "<html><body><iframe src=\"http://localhost:" + QByteArray::number(port())
                            + "/interaction/abc\"></iframe></body></html>");
        if (path == "/interaction/abc/login" && method == "POST")
            return page("302 Found",
                        "Set-Cookie: session=ok; Path=/\r\nLocation: " + base().toUtf8() + "/open/api/v1/tokens/openapi\r\n",
                        {});
        return page("404 Not Found", {}, "<html><body>none</body></html>");
    }

private:
    static Reply page(const QByteArray &status, const QByteArray &headers, const QByteArray &body)
    {
        return Reply{status, body, 0, "text/html; charset=utf-8", headers};
    }
};

// Runs `script` in the page's own script world, as the service's scripts
// run; its value, or an invalid one when it did not finish in time.
QVariant runScript(QWebEnginePage *page, const QString &script)
{
    auto value = std::make_shared<std::optional<QVariant>>();
    page->runJavaScript(script, [value](const QVariant &result) { *value = result; });
    if (!QTest::qWaitFor([&] { return value->has_value(); }, 10'000))
        return {};
    return value->value_or(QVariant());
}

} // namespace

class TestLoginWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X display");
    }

    void logsInThroughTheServicePages()
    {
        ServiceStandIn service;
        QVERIFY(service.port() != 0);
        LoginSite site;
        site.scheme = QStringLiteral("http");
        site.port = service.port();
        site.loginHost = site.apiHost = site.siteHost = QStringLiteral("127.0.0.1");

        ModelHarness harness;
        harness.scriptResult(QStringLiteral("login.inspect"), J::Object{{"token", "tok-123"}});
        AppModel &model = harness.ready();
        model.setShowLogin(true);

        std::unique_ptr<QPluginLoader> loader = WebModules::load(QStringLiteral("libquivera_login.so"));
        auto *module = qobject_cast<LoginModule *>(loader->instance());
        QVERIFY2(module, qPrintable(loader->errorString()));
        std::unique_ptr<LoginView> view(qobject_cast<LoginView *>(module->createView(model, site, nullptr)));
        QVERIFY(view);
        struct Call
        {
            J result;
            QString identity;
            std::function<void(const std::optional<CoreFailure> &)> done;
        };
        QList<Call> calls;
        LoginFlow &flow = view->flow();
        // The first completion waits for the test; later ones (the finished
        // load's capture) fail at once.
        flow.setCompletion([&calls](const J &result, const QString &identity, CancelToken,
                                    std::function<void(const std::optional<CoreFailure> &)> done) {
            calls.append({result, identity, done});
            if (calls.size() > 1)
                QTimer::singleShot(0, [done] { done(CoreFailure{QStringLiteral("login"), QStringLiteral("重复。")}); });
        });
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));

        // Redirected to the form, which is shown.
        QTRY_VERIFY_WITH_TIMEOUT(flow.showsLoginForm(), 30'000);
        QCOMPARE(flow.status(), LoginFlow::formStatus);
        auto *page = static_cast<QWebEngineView *>(view->browser())->page();

        // A link off the service is refused; the form stays.
        runScript(page, QStringLiteral("location.href = 'http://127.0.0.1:1/elsewhere'"));
        QTRY_COMPARE_WITH_TIMEOUT(flow.status(), LoginFlow::refusedStatus, 10'000);
        QVERIFY(flow.showsLoginForm());

        // So is a redirect off the service, and a frame from elsewhere.
        flow.committed(); // back to the form's status
        runScript(page, QStringLiteral("location.href = '/interaction/away'"));
        QTRY_COMPARE_WITH_TIMEOUT(flow.status(), LoginFlow::refusedStatus, 10'000);
        QVERIFY(flow.showsLoginForm());
        const int formVisits = service.formVisits;
        runScript(page, QStringLiteral("location.href = '/interaction/framed'"));
        QTRY_VERIFY_WITH_TIMEOUT(page->url().path() == QStringLiteral("/interaction/framed"), 10'000);
        QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading(), 10'000);
        QTest::qWait(300);
        QCOMPARE(service.formVisits, formVisits);
        runScript(page, QStringLiteral("location.href = '/interaction/abc'"));
        QTRY_VERIFY_WITH_TIMEOUT(service.formVisits > formVisits && page->url().path() == QStringLiteral("/interaction/abc")
                                     && !page->isLoading(),
                                 10'000);
        QCOMPARE(flow.status(), LoginFlow::formStatus);

        // The page's own scripts cannot reach the login's channel.
        QCOMPARE(runScript(page, QStringLiteral("typeof qt === 'undefined' && typeof window.__quiveraPost === 'undefined'")),
                 QVariant(true));

        QVERIFY(runScript(page, QStringLiteral("const field = document.querySelector('input[name=identity]');"
                                               "field.value = ' +86 138 1234 5678 ';"
                                               "field.dispatchEvent(new Event('change', {bubbles: true}));"
                                               "document.getElementById('f').requestSubmit(); true")).toBool());
        QTRY_COMPARE_WITH_TIMEOUT(calls.size(), 1, 30'000);
        QCOMPARE(calls[0].identity, QStringLiteral("13812345678"));
        QCOMPARE(calls[0].result[QStringLiteral("token")].text(), QStringLiteral("tok-123"));
        const QList<J> inspections = harness.received(QStringLiteral("login.inspect"));
        QVERIFY(!inspections.isEmpty());
        QCOMPARE(inspections[0][QStringLiteral("params")][QStringLiteral("content")].text(),
                 QStringLiteral("{\"token\":\"tok-123\"}"));
        QVERIFY(!flow.showsLoginForm());
        QVERIFY(flow.busy());

        // A failed completion, then 重新打开: the cookie is gone, so the
        // service asks for the login again.
        calls[0].done(CoreFailure{QStringLiteral("login"), QStringLiteral("这个墨墨账号已在列表中。")});
        QTRY_VERIFY_WITH_TIMEOUT(!flow.busy() && !flow.completing(), 30'000);
        const int visits = service.tokenPageVisits;
        view->retryButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(service.tokenPageVisits > visits && flow.showsLoginForm(), 30'000);
        QCOMPARE(flow.identity(), QString());

        view.reset();
    }
};

QTEST_MAIN(TestLoginWindow)
#include "tst_loginwindow.moc"

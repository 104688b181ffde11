// The login's rules and states without a web engine: the address rules, the
// account name from the login form, which script messages count, and the
// capture of the token page through "login.inspect" (the fake engine) to
// login completion (recorded here).
#include "accounts/loginflow.h"
#include "modelharness.h"

#include <QTest>

namespace {

// A web view that records what the flow asks of it.
class FakeSurface final : public LoginSurface
{
public:
    QUrl url() const override { return current; }
    bool isLoading() const override { return loading; }
    // Records the address and reports a load from now on, but leaves `current` alone: a test
    // decides when a page counts as shown.
    void load(const QUrl &url) override
    {
        loads.append(url);
        loading = true;
    }
    void stop() override
    {
        ++stops;
        loading = false;
    }
    // Keeps the callback instead of running it, so a test can act between the request to clear and
    // its end, for example by closing the window.
    void clearData(std::function<void()> done) override
    {
        ++clears;
        pendingClear = std::move(done);
    }
    // Holds one callback: a second read before the first is answered replaces it.
    void readContent(std::function<void(const QVariant &)> done) override { pendingRead = std::move(done); }
    void detachScripts() override { detached = true; }

    // Set by the tests, and empty until then.
    QUrl current;
    bool loading = false;
    QList<QUrl> loads;
    int stops = 0;
    int clears = 0;
    bool detached = false;
    std::function<void()> pendingClear;
    // Empty until readContent() has been called; a test must not call it earlier, since an empty
    // std::function throws.
    std::function<void(const QVariant &)> pendingRead;
};

// The page start() loads, and the one that has to be current for a capture to be taken.
const QUrl tokenPage(QStringLiteral("https://open.maimemo.com/open/api/v1/tokens/openapi"));
// The path matters: the same host with another path is refused for identity messages (see
// messageGates_data).
const QUrl formPage(QStringLiteral("https://accounts.maimemo.com/interaction/abc123"));

// Origin and frame address agree, as an accepted message needs. mainFrame keeps its default, which
// has to be true here because a subframe's message is refused.
LoginScriptMessage identityMessage(const QVariant &body, const QUrl &page = formPage)
{
    LoginScriptMessage message;
    message.kind = LoginScriptMessage::Kind::identity;
    message.origin = page;
    message.frameUrl = page;
    message.body = body;
    return message;
}

// The same for the token script. `content` is what the flow passes on to "login.inspect".
LoginScriptMessage tokenMessage(const QString &content, const QUrl &page = tokenPage)
{
    LoginScriptMessage message;
    message.kind = LoginScriptMessage::Kind::authorization;
    message.origin = page;
    message.frameUrl = page;
    message.body = content;
    return message;
}

// What the flow handed to the completion. The test ends it by calling `done`, with a failure or
// with std::nullopt for success; until then the flow treats the completion as running.
struct CompletionCall
{
    J result;
    QString identity;
    CancelToken cancel;
    std::function<void(const std::optional<CoreFailure> &)> done;
};

} // namespace

// The engine answers through the event loop, while the surface and the completion answer when the
// test calls their stored callbacks. Checks right after a call therefore see the state in between,
// and the QTRY macros wait for the engine.
class TestLoginFlow : public QObject
{
    Q_OBJECT

    // One flow over a fake surface and the model against the fake engine.
    struct Fixture
    {
        // `engine` maps a method name to its scripted answer; with the default nothing is
        // scripted.
        explicit Fixture(const J::Object &engine = {})
        {
            // The order counts: answers are scripted before the model is made ready, the window is
            // marked as shown before the flow exists, and the completion is set before start(), so
            // no capture can get past the recorder.
            harness.script(engine);
            AppModel &model = harness.ready();
            model.setShowLogin(true);
            flow = std::make_unique<LoginFlow>(model, surface, LoginSite::official());
            // The lambda keeps a pointer to this fixture, so the fixture has to stay where it was
            // built for as long as the flow can call it.
            flow->setCompletion([this](const J &result, const QString &identity, CancelToken cancel,
                                       std::function<void(const std::optional<CoreFailure> &)> done) {
                calls.append({result, identity, cancel, std::move(done)});
            });
            flow->start();
        }
        // The token page is shown, as after a login.
        void showTokenPage()
        {
            // `current` has to be the token page before any capture arrives, because a capture is
            // ignored while another page is shown.
            surface.current = tokenPage;
            // A failing QVERIFY returns from this helper alone: the failure is recorded, but the
            // calling test goes on.
            QVERIFY(flow->decideNavigation(tokenPage, true));
            flow->committed();
        }
        // In the order received, so index 1 is the second capture that was sent.
        QList<J> inspections() const { return harness.received(QStringLiteral("login.inspect")); }

        // Members are destroyed in reverse order: the recorded calls, then the flow, and last the
        // surface and the harness it was built on, so the flow does not outlive them.
        ModelHarness harness;
        FakeSurface surface;
        std::unique_ptr<LoginFlow> flow;
        QList<CompletionCall> calls;
    };

private slots:
    void navigationPolicy_data()
    {
        // `allowed` tells whether the login may go to the address, `token` whether it is the token
        // page. Each row that is the token page is also allowed.
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<bool>("token");
        QTest::newRow("token page") << "https://open.maimemo.com/open/api/v1/tokens/openapi" << true << true;
        QTest::newRow("token page, query and fragment")
            << "https://open.maimemo.com/open/api/v1/tokens/openapi?x=1#y" << true << true;
        // 443 is the default port of https, so naming it changes nothing, whereas 8443 below makes
        // an address that is refused.
        QTest::newRow("token page, port 443") << "https://open.maimemo.com:443/open/api/v1/tokens/openapi" << true
                                              << true;
        // The path is compared exactly: one more slash leaves an allowed host, but no longer the
        // token page.
        QTest::newRow("token page, trailing slash") << "https://open.maimemo.com/open/api/v1/tokens/openapi/" << true
                                                    << false;
        QTest::newRow("login pages") << "https://accounts.maimemo.com/interaction/x" << true << false;
        QTest::newRow("web site") << "https://www.maimemo.com/" << true << false;
        // Allowed although it has no host. It is not a rule for the whole scheme, as about:srcdoc
        // below is refused.
        QTest::newRow("about:blank") << "about:blank" << true << false;
        QTest::newRow("web site, port 8443") << "https://www.maimemo.com:8443/" << false << false;
        QTest::newRow("web site over http") << "http://www.maimemo.com/" << false << false;
        QTest::newRow("token page over http") << "http://open.maimemo.com/open/api/v1/tokens/openapi" << false
                                              << false;
        QTest::newRow("user name") << "https://user@www.maimemo.com/" << false << false;
        // User information refuses an address even on an allowed host, and a password with an
        // empty user name counts as such.
        QTest::newRow("password only") << "https://:secret@www.maimemo.com/" << false << false;
        QTest::newRow("user on the token page") << "https://u@open.maimemo.com/open/api/v1/tokens/openapi" << false
                                                << false;
        // Hosts are compared whole: neither a label put in front of an allowed host nor a domain
        // appended to it passes.
        QTest::newRow("a subdomain") << "https://evil.accounts.maimemo.com/" << false << false;
        QTest::newRow("a look-alike host") << "https://accounts.maimemo.com.example.org/" << false << false;
        QTest::newRow("another site") << "https://example.org/" << false << false;
        QTest::newRow("about:srcdoc") << "about:srcdoc" << false << false;
        QTest::newRow("data") << "data:text/html,hi" << false << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false << false;
        QTest::newRow("file") << "file:///etc/passwd" << false << false;
        // The allowed host inside the address does not help, because the scheme of the whole is
        // blob.
        QTest::newRow("blob") << "blob:https://accounts.maimemo.com/1" << false << false;
    }
    void navigationPolicy()
    {
        QFETCH(QString, address);
        QFETCH(bool, allowed);
        QFETCH(bool, token);
        const LoginSite site = LoginSite::official();
        QCOMPARE(site.allowsNavigation(QUrl(address)), allowed);
        QCOMPARE(site.isTokenDocument(QUrl(address)), token);
    }

    // A refused navigation says so and keeps the page; an allowed one of the
    // main frame to the token page hides the form at once; frames and
    // redirects are put to the same rule.
    void navigationDecisions()
    {
        Fixture f;
        // The fixture's start() has asked for the token page, once.
        QCOMPARE(f.surface.loads, QList<QUrl>{tokenPage});
        f.surface.current = formPage;
        f.flow->committed();
        QVERIFY(f.flow->showsLoginForm());
        QCOMPARE(f.flow->status(), LoginFlow::formStatus);

        // The second argument tells whether the main frame navigates. Here it is a subframe, and
        // the refusal still becomes the status.
        QVERIFY(!f.flow->decideNavigation(QUrl(QStringLiteral("https://example.org/")), false));
        QCOMPARE(f.flow->status(), LoginFlow::refusedStatus);
        QVERIFY(f.flow->showsLoginForm());
        // An empty address is refused as well.
        QVERIFY(!f.flow->decideNavigation(QUrl(), true));

        // The same address twice, with the frame as the only difference: the subframe's navigation
        // is allowed but leaves the form showing, while the main frame's hides it at the decision,
        // before any commit.
        QVERIFY(f.flow->decideNavigation(tokenPage, false));
        QVERIFY(f.flow->showsLoginForm());
        QVERIFY(f.flow->decideNavigation(tokenPage, true));
        QVERIFY(!f.flow->showsLoginForm());
    }

    void identityRules_data()
    {
        // An empty `identity` means that the typed text is refused.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("identity");
        // Separators go first, then the country code: 13 digits starting with 86 leave the 11
        // digits 13812345678.
        QTest::newRow("+86 and groups") << "+86 138 1234 5678" << "13812345678";
        QTest::newRow("+86 and hyphens") << "+86-138-1234-5678" << "13812345678";
        // 15 digits with 00 in front: the country code is not cut here, so the number stays as
        // typed.
        QTest::newRow("00 86 kept whole") << "008613812345678" << "008613812345678";
        QTest::newRow("brackets") << "(010) 1234-5678" << "01012345678";
        // The limits on digits: 7 and 18 pass, 6 and 19 are refused.
        QTest::newRow("seven digits") << "1234567" << "1234567";
        QTest::newRow("six digits") << "123456" << "";
        QTest::newRow("eighteen digits") << "123456789012345678" << "123456789012345678";
        QTest::newRow("nineteen digits") << "1234567890123456789" << "";
        // As long as 86 with a mobile number behind it, but it starts with 12, so nothing is cut.
        QTest::newRow("13 digits not 86") << "1234567890123" << "1234567890123";
        // Blanks at the ends go and capitals become small letters, so one address typed in two
        // ways gives one identity.
        QTest::newRow("e-mail in capitals") << "  Li.Lei@Example.COM \n" << "li.lei@example.com";
        QTest::newRow("letters") << "lilei" << "";
        // An e-mail address needs a dot as well as the @, and the next row shows that a second @
        // refuses it.
        QTest::newRow("e-mail without a dot") << "li@example" << "";
        QTest::newRow("two @") << "a@b@c.d" << "";
        // A plus counts at the front alone; further in it refuses the whole text instead of being
        // dropped like a hyphen.
        QTest::newRow("plus inside") << "138+1234+5678" << "";
        // Unicode counts these as digits too, so a test with QChar::isDigit() would let them in;
        // the rule takes ASCII digits.
        QTest::newRow("full-width digits") << "１３８１２３４５６７８" << "";
    }
    void identityRules()
    {
        QFETCH(QString, typed);
        QFETCH(QString, identity);
        QCOMPARE(LoginSite::normalizedIdentity(typed), identity);
    }

    // Only a main-frame message from the service's own page, whose reported
    // address agrees with the page's, of the right kind and size, counts.
    void messageGates_data()
    {
        QTest::addColumn<int>("kind"); // 0 identity, 1 authorization
        QTest::addColumn<bool>("mainFrame");
        // `origin` is the page's address and `frame` the one reported with the message. Either one
        // being wrong is enough to refuse it.
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QString>("frame");
        QTest::addColumn<QVariant>("body");
        QTest::addColumn<bool>("accepted");
        const QString form = formPage.toString();
        const QString token = tokenPage.toString();
        const QString phone = QStringLiteral("13812345678");
        QTest::newRow("identity") << 0 << true << form << form << QVariant(phone) << true;
        QTest::newRow("identity, subframe") << 0 << false << form << form << QVariant(phone) << false;
        QTest::newRow("identity, other path") << 0 << true << "https://accounts.maimemo.com/login"
                                              << "https://accounts.maimemo.com/login" << QVariant(phone) << false;
        QTest::newRow("identity, from the web site") << 0 << true << "https://www.maimemo.com/interaction/x"
                                                     << "https://www.maimemo.com/interaction/x" << QVariant(phone)
                                                     << false;
        // The reported frame address alone would pass; the page's own address is elsewhere.
        QTest::newRow("identity, page elsewhere") << 0 << true << "https://example.org/interaction/x" << form
                                                  << QVariant(phone) << false;
        QTest::newRow("identity, http") << 0 << true << "http://accounts.maimemo.com/interaction/x"
                                        << "http://accounts.maimemo.com/interaction/x" << QVariant(phone) << false;
        QTest::newRow("identity, port") << 0 << true << "https://accounts.maimemo.com:444/interaction/x"
                                        << "https://accounts.maimemo.com:444/interaction/x" << QVariant(phone)
                                        << false;
        // The reverse case: the page's address is right, but the frame's carries a user name.
        QTest::newRow("identity, user name") << 0 << true << form << "https://u@accounts.maimemo.com/interaction/x"
                                             << QVariant(phone) << false;
        // A QVariant with a number would convert to a string, so this shows that the body must
        // already be one.
        QTest::newRow("identity, a number") << 0 << true << form << form << QVariant(13812345678.0) << false;
        // 187 blanks and the 12 characters of the address make 199 units, the longest that counts;
        // one more blank makes 200. The length is thus measured before the blanks are trimmed.
        QTest::newRow("identity, 199 units")
            << 0 << true << form << form << QVariant(QString(187, u' ') + QStringLiteral("a@example.cn")) << true;
        QTest::newRow("identity, 200 units")
            << 0 << true << form << form << QVariant(QString(188, u' ') + QStringLiteral("a@example.cn")) << false;
        QTest::newRow("token") << 1 << true << token << token << QVariant(QStringLiteral("{}")) << true;
        // 65536 units is the longest token message that counts, and the next row is one over.
        QTest::newRow("token, 65536") << 1 << true << token << token << QVariant(QString(65536, u'x')) << true;
        QTest::newRow("token, 65537") << 1 << true << token << token << QVariant(QString(65537, u'x')) << false;
        QTest::newRow("token, from the form page") << 1 << true << form << form << QVariant(QStringLiteral("{}"))
                                                   << false;
        QTest::newRow("token, subframe") << 1 << false << token << token << QVariant(QStringLiteral("{}")) << false;
        QTest::newRow("token, claims another host") << 1 << true << form << token << QVariant(QStringLiteral("{}"))
                                                    << false;
        QTest::newRow("token, not a string") << 1 << true << token << token << QVariant(QVariantMap{}) << false;
    }
    void messageGates()
    {
        QFETCH(int, kind);
        QFETCH(bool, mainFrame);
        QFETCH(QString, origin);
        QFETCH(QString, frame);
        QFETCH(QVariant, body);
        QFETCH(bool, accepted);

        // The engine leaves the inspection unanswered, so an accepted token message is still
        // completing at the check below.
        Fixture f({{"login.inspect", J::Object{{"silent", true}}}});
        // The token page is current for the identity rows too, so they are judged by the addresses
        // in the message and not by the page being shown.
        f.showTokenPage();
        LoginScriptMessage message;
        message.kind = kind == 0 ? LoginScriptMessage::Kind::identity : LoginScriptMessage::Kind::authorization;
        message.mainFrame = mainFrame;
        message.origin = QUrl(origin);
        message.frameUrl = QUrl(frame);
        message.body = body;
        f.flow->scriptMessage(message);
        // Acceptance shows in different places: an identity is stored, a token message starts a
        // completion.
        if (kind == 0)
            QCOMPARE(!f.flow->identity().isEmpty(), accepted);
        else
            QCOMPARE(f.flow->completing(), accepted);
    }

    // An identity that fits neither rule leaves the last one; each accepted
    // one replaces it; only 重新打开 empties it.
    void identityIsKeptUntilRetry()
    {
        Fixture f;
        f.flow->scriptMessage(identityMessage(QStringLiteral("Li@Example.cn")));
        // This normalizes to an empty identity, which must not overwrite the good one.
        f.flow->scriptMessage(identityMessage(QStringLiteral("not a name")));
        QCOMPARE(f.flow->identity(), QStringLiteral("li@example.cn"));
        f.flow->scriptMessage(identityMessage(QStringLiteral("+86 138 1234 5678")));
        QCOMPARE(f.flow->identity(), QStringLiteral("13812345678"));
        // No completion runs, so this takes effect. The identity is gone at once, while the
        // surface still has its clearing to finish.
        f.flow->retry();
        QCOMPARE(f.flow->identity(), QString());
    }

    // The token script's message starts the completion; the finished load's
    // capture waits for it and is sent after a failure; the completion gets
    // the engine's result and the typed identity.
    void captureQueue()
    {
        Fixture f({{"login.inspect", J::Object{{"result", J::Object{{"token", "t1"}}}}}});
        // Typed on the form before the token page is shown; it has to outlast the navigation to
        // reach the completion.
        f.flow->scriptMessage(identityMessage(QStringLiteral("+86 138 1234 5678")));
        f.showTokenPage();
        QCOMPARE(f.flow->status(), LoginFlow::completingStatus);

        f.flow->scriptMessage(tokenMessage(QStringLiteral("posted")));
        // Busy from the message on, before the engine has answered.
        QVERIFY(f.flow->busy());
        QVERIFY(!f.flow->showsLoginForm());
        // A second message while it runs is dropped; the finished capture waits.
        f.flow->scriptMessage(tokenMessage(QStringLiteral("posted again")));
        f.surface.loading = false;
        // Makes the flow ask for the page's content. The test answers below while the first
        // capture is still being inspected, so this one has to queue.
        f.flow->finished();
        QVERIFY(f.surface.pendingRead);
        f.surface.pendingRead(QStringLiteral("finished"));

        QTRY_COMPARE(f.calls.size(), 1);
        QCOMPARE(f.calls[0].identity, QStringLiteral("13812345678"));
        QCOMPARE(f.calls[0].result[QStringLiteral("token")].text(), QStringLiteral("t1"));
        // One request so far: "posted again" was dropped and "finished" is still waiting.
        QCOMPARE(f.inspections().size(), 1);
        QCOMPARE(f.inspections()[0][QStringLiteral("params")][QStringLiteral("content")].text(),
                 QStringLiteral("posted"));
        QCOMPARE(f.inspections()[0][QStringLiteral("params")][QStringLiteral("url")].text(),
                 tokenPage.toString());

        // The queued finished capture goes next.
        f.calls[0].done(CoreFailure{QStringLiteral("login"), QStringLiteral("这个账号已保存。")});
        // The queued capture starts within the done() call, so the first failure's text does not
        // stay as the status.
        QVERIFY(f.flow->busy());
        QCOMPARE(f.flow->status(), LoginFlow::completingStatus);
        QTRY_COMPARE(f.calls.size(), 2);
        QCOMPARE(f.inspections()[1][QStringLiteral("params")][QStringLiteral("content")].text(),
                 QStringLiteral("finished"));
        f.calls[1].done(CoreFailure{QStringLiteral("login"), QStringLiteral("这个账号已保存。")});
        // Nothing is queued any more, so this failure's message becomes the status and the flow is
        // free again.
        QCOMPARE(f.flow->status(), QStringLiteral("这个账号已保存。"));
        QVERIFY(!f.flow->busy());
        QVERIFY(!f.flow->completing());
    }

    // After a success the model has closed the window: the queued capture is
    // not sent.
    void queuedCaptureAfterSuccessIsIgnored()
    {
        Fixture f({{"login.inspect", J::Object{{"result", J::Object{{"token", "t1"}}}}}});
        f.showTokenPage();
        f.flow->scriptMessage(tokenMessage(QStringLiteral("posted")));
        f.flow->finished();
        f.surface.pendingRead(QStringLiteral("finished"));
        QTRY_COMPARE(f.calls.size(), 1);
        // The window is closed before done() runs, which is the state a success leaves behind, and
        // the flow has to find it so when it turns to the queued capture.
        f.harness.model().setShowLogin(false);
        f.calls[0].done(std::nullopt);
        // Without this the counts below would hold even if a second request were still on its way.
        QVERIFY(f.harness.settle());
        QCOMPARE(f.inspections().size(), 1);
        QCOMPARE(f.calls.size(), 1);
    }

    // A null inspection while the page still loads leaves the status for
    // the finished capture to decide; the finished one says there was no
    // result.
    void nullInspection()
    {
        // J() makes a null result: an answer without a token, not an engine failure.
        Fixture f({{"login.inspect", J::Object{{"result", J()}}}});
        f.showTokenPage();
        f.surface.loading = true;
        f.flow->scriptMessage(tokenMessage(QStringLiteral("<html></html>")));
        QTRY_VERIFY(!f.flow->busy());
        QCOMPARE(f.flow->status(), LoginFlow::completingStatus);

        // Set before finished(), so the surface no longer reports a load when the second null
        // answer arrives.
        f.surface.loading = false;
        f.flow->finished();
        f.surface.pendingRead(QStringLiteral("<html></html>"));
        QVERIFY(f.flow->busy());
        QTRY_VERIFY(!f.flow->busy());
        QCOMPARE(f.flow->status(), LoginFlow::noResultStatus);
        // Neither null answer was handed to the completion.
        QVERIFY(f.calls.isEmpty());
    }

    // An engine failure is the status; a page with more than 1 MiB is not
    // sent on (its capture goes out empty); a capture when the current page
    // is no longer the token page is ignored.
    void inspectionFailuresAndLimits()
    {
        Fixture f({{"login.inspect", J::Object{{"error", J::Object{{"code", "timeout"}, {"message", "操作超时，请重试。"}}}}}});
        f.showTokenPage();
        f.flow->finished();
        // One unit over 1024 * 1024. The request still goes out, so the engine's answer, here the
        // timeout, settles the status.
        f.surface.pendingRead(QString(1024 * 1024 + 1, u'x'));
        QTRY_VERIFY(!f.flow->busy());
        QCOMPARE(f.flow->status(), QStringLiteral("操作超时，请重试。"));
        QCOMPARE(f.inspections().size(), 1);
        QCOMPARE(f.inspections()[0][QStringLiteral("params")][QStringLiteral("content")].text(), QString());

        f.flow->finished();
        // The page changes after the content was asked for and before it arrives, so what counts
        // is the page shown when the content comes in.
        f.surface.current = formPage;
        f.surface.pendingRead(QStringLiteral("late"));
        // This message's own addresses are right; it is dropped because the surface now shows the
        // form.
        f.flow->scriptMessage(tokenMessage(QStringLiteral("late")));
        QVERIFY(!f.flow->busy());
        QVERIFY(f.harness.settle());
        // Still the one request from the first half of the test.
        QCOMPARE(f.inspections().size(), 1);
    }

    // Closing the window during "login.inspect" cancels it: no status, no
    // completion, the scripts detached, nothing loaded any more.
    void stopDuringInspection()
    {
        Fixture f({{"login.inspect", J::Object{{"silent", true}}}});
        f.showTokenPage();
        f.flow->scriptMessage(tokenMessage(QStringLiteral("posted")));
        QVERIFY(f.harness.waitForRequests(QStringLiteral("login.inspect")));
        // The request has to be with the engine by now, or there would be nothing for the "cancel"
        // below to end.
        f.flow->stop();
        QVERIFY(f.surface.detached);
        QVERIFY(f.surface.stops > 0);
        QTRY_VERIFY(!f.flow->busy());
        // Unchanged since the token page was shown: a cancelled inspection does not count as a
        // failure to report.
        QCOMPARE(f.flow->status(), LoginFlow::completingStatus);
        QVERIFY(f.calls.isEmpty());
        // The cancellation reaches the engine as a request of its own, so it is waited for, at
        // most 5000 ms.
        QVERIFY(QTest::qWaitFor([&] { return f.harness.received(QStringLiteral("cancel")).size() == 1; }, 5000));
        f.flow->retry();
        f.flow->start();
        // The one load is from the fixture; retry() and start() after stop() add none.
        QCOMPARE(f.surface.loads.size(), 1);
    }

    // 重新打开 does nothing while a completion runs; afterwards it stops the
    // page, clears the login's data, and only then loads the token page again
    // (unless the window closed meanwhile).
    void retry()
    {
        Fixture f({{"login.inspect", J::Object{{"result", J::Object{{"token", "t"}}}}}});
        f.showTokenPage();
        f.flow->scriptMessage(tokenMessage(QStringLiteral("posted")));
        f.flow->retry();
        QCOMPARE(f.surface.clears, 0);
        QTRY_COMPARE(f.calls.size(), 1);
        // The second of two stages: before, the inspection was running; now the engine has
        // answered but `done` has not been called. Neither lets retry() clear anything.
        f.flow->retry();
        QCOMPARE(f.surface.clears, 0);
        f.calls[0].done(CoreFailure{QStringLiteral("login"), QStringLiteral("失败。")});

        f.flow->retry();
        QCOMPARE(f.surface.clears, 1);
        QCOMPARE(f.flow->status(), LoginFlow::openingStatus);
        QVERIFY(!f.flow->showsLoginForm());
        // Still the fixture's load alone, because the new one waits for the clearing to end.
        QCOMPARE(f.surface.loads.size(), 1);
        // Ends the clearing by hand; the load follows within this call.
        f.surface.pendingClear();
        QCOMPARE(f.surface.loads, (QList<QUrl>{tokenPage, tokenPage}));

        f.flow->retry();
        // The window closes between the request to clear and its end, so the callback finds it
        // closed and the loads stay at two.
        f.harness.model().setShowLogin(false);
        f.surface.pendingClear();
        QCOMPARE(f.surface.loads.size(), 2);
    }

    // The token page has 60 seconds to answer; then the load stops and the
    // window says the service cannot be reached. A commit in time ends the
    // limit; load failures give their own texts, a cancelled load none.
    void loadLimitAndFailures()
    {
        Fixture f;
        // Time is the harness's scheduler, not the clock: after 59,999 ms the limit has not been
        // reached, and one more millisecond reaches it.
        f.harness.scheduler.advance(std::chrono::milliseconds(59'999));
        QCOMPARE(f.flow->status(), LoginFlow::openingStatus);
        f.harness.scheduler.advance(std::chrono::milliseconds(1));
        QCOMPARE(f.flow->status(), LoginFlow::unreachableStatus);
        // The one stop is the limit's own; nothing else in this test has stopped the surface.
        QCOMPARE(f.surface.stops, 1);

        // A fresh flow, because the limit of the first has already run out.
        Fixture g;
        g.surface.current = formPage;
        g.flow->committed();
        // Twice the limit passes after the commit, and the form's status stays.
        g.harness.scheduler.advance(std::chrono::milliseconds(120'000));
        QCOMPARE(g.flow->status(), LoginFlow::formStatus);
        g.flow->loadFailed(LoginLoadFailure::cancelled);
        QCOMPARE(g.flow->status(), LoginFlow::formStatus);
        g.flow->loadFailed(LoginLoadFailure::broken);
        QCOMPARE(g.flow->status(), LoginFlow::brokenStatus);
        g.flow->loadFailed(LoginLoadFailure::unreachable);
        QCOMPARE(g.flow->status(), LoginFlow::unreachableStatus);
    }
};

// Supplies main() and runs the private slots, each NAME_data() before its NAME(). The .moc file is
// included below because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestLoginFlow)
#include "tst_loginflow.moc"

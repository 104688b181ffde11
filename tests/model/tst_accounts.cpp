/*
 * Takes an AppModel through the life of its saved accounts and compares its state, the requests
 * the engine received and the files on disk. Helpers write credential files and accounts.json into
 * the harness profile, and start() then creates and initializes the model, so records it should
 * load must be on disk before that. Engine replies come from scripts keyed by method; one with
 * "until" is held back until the test releases that name, which puts racing steps in a known
 * order. Time belongs to the harness scheduler: tests move it with advance() and then call
 * checkExpiry() to run the due work. Much of the model's work ends asynchronously, so tests wait
 * for a condition or settle() before they compare.
 */
#include "modelharness.h"

#include "base/credentialstore.h"
#include "base/preferences.h"
#include "base/profilefiles.h"
#include "engine/corebridge.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>

// Saved accounts, activation, login completion, expiry, sign-out, renaming
// and removal, against the fake engine and real credential files.

namespace {

// Upper case, like the ids the model makes for new accounts, which newAccounts() checks. The ids
// also form part of file names such as "stubborn-" + id + ".json".
const QString idA = QStringLiteral("AAAAAAAA-1111-4111-8111-111111111111");
const QString idB = QStringLiteral("BBBBBBBB-2222-4222-8222-222222222222");

// The engine binds any token and names the account key after it, so a test
// can tell which account a scoped request went out for.
J::Object accountScripts()
{
    // "$params.x" stands for that parameter of the request being answered. Binding "tokA"
    // therefore gives the account key "tokA", and a notepads.list sent with that key returns one
    // book whose id is "tokA".
    return {
        {"account.set", J::Object{{"result", J::Object{{"authenticated", true}, {"accountKey", "$params.token"}}}}},
        {"account.validate", J::Object{{"result", J::Object{}}}},
        {"notepads.list", J::Object{{"result", J::Array{J::Object{{"id", "$params.accountKey"}, {"title", "词本"}}}}}},
        {"notepads.get", J::Object{{"result", J::Object{{"id", "$params.id"}, {"title", "词本"}, {"content", ""}}}}},
        {"stubborn", J::Object{{"result", J::Object{{"words", J::Array()}, {"total", 0}, {"complete", true}}}}},
        {"notes.local", J::Object{{"result", J::Array()}}},
        {"login.validate", J::Object{{"result", J::Object()}}},
    };
}

// Events are processed while waiting and the condition is polled, so the 20 seconds are a ceiling
// and not a delay. The result is false if the condition still does not hold by then.
bool waitFor(const std::function<bool()> &condition)
{
    return QTest::qWaitFor(condition, 20'000);
}

} // namespace

// Qt Test runs the private slots as tests, with init() and cleanup() around each one and around
// each row of a matching _data slot. The test object itself is shared by all of them, so state
// kept outside the harness has to be reset in init().
class TestAccounts : public QObject
{
    Q_OBJECT

private:
    // The helpers use this without a check, so they work only between init() and cleanup().
    // Profile, settings, scheduler and fake engine are all reached through it.
    std::unique_ptr<ModelHarness> h;

    QString credentialFolder() const { return QDir(h->profile()).filePath(QStringLiteral("credentials")); }
    // The file is named after the credential id, not the account id. A new login for the same
    // account can therefore write a new file while the old one still exists.
    QString credentialPath(const QUuid &id) const { return QDir(credentialFolder()).filePath(CredentialFiles::fileName(id)); }

    // A saved account; with a token, its credential file too.
    SavedAccount account(const QString &id, const QString &name, const std::optional<QString> &token,
                         const QString &identity = {})
    {
        // The record starts with no expiry date, no credential id and no need for a new login.
        // Tests change these fields on the returned copy before they pass it to start().
        SavedAccount saved{id, name, identity, std::nullopt, false, std::nullopt};
        if (token) {
            saved.localCredentialID = QUuid::createUuid();
            // QVERIFY leaves its function with a bare return, which does not compile in a function
            // that returns a value, hence the lambda. A failure is still recorded, but only the
            // lambda ends and account() goes on.
            [&] { QVERIFY(!CredentialFiles::add(credentialFolder(), *token, *saved.localCredentialID)); }();
        }
        return saved;
    }

    void store(const QList<SavedAccount> &accounts)
    {
        // This writes the list straight to the profile without going through a model, so that a
        // model created later finds it as its own saved data.
        J::Array records;
        for (const SavedAccount &saved : accounts)
            records.append(saved.toJson());
        QVERIFY(!writeProfile(J(records), QStringLiteral("accounts.json"), h->profile()));
    }

    QList<SavedAccount> storedAccounts()
    {
        // The model may still hold writes it has not carried out. Without the flush the read could
        // return the list as it was before the last change.
        h->model().flushProfileWrites();
        return readProfileRecords<SavedAccount>(QStringLiteral("accounts.json"), SavedAccount::fromJson, h->profile());
    }

    // A model with the fake engine started and these accounts saved.
    AppModel &start(const QList<SavedAccount> &accounts = {}, J::Object scripts = {})
    {
        // The common scripts go in first so that an entry of the test for the same method takes
        // their place; methods the test does not name keep the common reply.
        h->script(accountScripts());
        h->script(scripts);
        // The list has to be on disk before the model initializes, since the tests expect these
        // accounts as soon as start() returns. An empty list also creates accounts.json, which
        // loginWhoseAccountListCannotBeWritten() needs.
        store(accounts);
        AppModel &model = h->create();
        [&] { QVERIFY(h->initialize()); }();
        return model;
    }

    // True means that the activation ended, not that it succeeded: activationThatCannotBind() gets
    // true for every fault and then looks at the status. A reply held by "until" does not keep
    // settle() from returning.
    bool activate(const QString &id, bool verified = false)
    {
        bool done = false;
        h->model().activate(id, verified, [&done] { done = true; });
        return waitFor([&] { return done; }) && h->settle();
    }

    // Waits for the confirmed status. loggedIn() would be too weak here, because it is already
    // true while the status is "正在连接" and stays true while it is "暂时离线".
    bool connected()
    {
        return waitFor([this] { return h->model().accountStatus() == u"已登录"; }) && h->settle();
    }

    // Tokens are listed in the order the engine received them. A request that clears the binding
    // with a null token adds an entry too, so sizes count account.set requests and not just
    // logins.
    QStringList tokensBound() const
    {
        QStringList tokens;
        for (const J &request : h->received("account.set"))
            tokens.append(request["params"]["token"].text());
        return tokens;
    }

    // Titles in the order they were shown, repeats included, which lets a test prove that a notice
    // appeared exactly once.
    QStringList m_noticeTitles;

    void recordNotices(AppModel &model)
    {
        // The signal can also come when a notice goes away, so only a change that leaves a notice
        // is recorded. Call this after start() to leave out anything shown during initialization.
        connect(&model, &AppModel::noticeChanged, this, [this, &model] {
            if (model.notice())
                m_noticeTitles.append(model.notice()->title);
        });
    }

private slots:
    void init()
    {
        // A new harness for each run, and so for each data row, keeps files, settings and received
        // requests of one run out of the next.
        h = std::make_unique<ModelHarness>();
        m_noticeTitles.clear();
    }
    void cleanup() { h.reset(); }

    void activationBindsTheTokenAndConfirmsTheConnection()
    {
        AppModel &model = start({account(idA, QStringLiteral("甲"), QStringLiteral("tokA"))});
        // The spy must exist before activate(), because status changes made during the activation
        // would otherwise go unseen.
        QSignalSpy status(&model, &AppModel::accountStatusChanged);
        QVERIFY(activate(idA));
        QCOMPARE(model.activeAccountID(), idA);
        // The choice is also written to the settings under "activeAccount", the key from which
        // restoreAtStartUp() brings the account back.
        QCOMPARE(h->settings.stringValue("activeAccount"), idA);
        QVERIFY(status.size() >= 1);
        QVERIFY(connected());
        QVERIFY(model.loggedIn());
        QCOMPARE(tokensBound(), QStringList{"tokA"});
        // The fake engine answers with the token as account key, so this shows that the model took
        // the key from the reply.
        QCOMPARE(model.core().accountKey(), QStringLiteral("tokA"));
        // The connection check listed the books and asked for the stubborn words.
        QCOMPARE(model.notepads().size(), 1);
        QVERIFY(h->waitForRequests("stubborn"));
        QCOMPARE(model.titleAccount(), QStringLiteral("甲"));
    }

    // Unverified, the binding alone does not confirm the account; verified it does.
    void verifiedActivationIsConnectedAtOnce_data()
    {
        QTest::addColumn<bool>("verified");
        QTest::newRow("verified") << true;
        QTest::newRow("not verified") << false;
    }

    void verifiedActivationIsConnectedAtOnce()
    {
        QFETCH(bool, verified);
        // Holding back notepads.list keeps the connection check from finishing. The status seen
        // before the release can then depend only on the verified flag: "已登录" with it, "正在连接"
        // without it. After the release both rows end connected.
        AppModel &model = start({account(idA, QStringLiteral("甲"), QStringLiteral("tokA"))},
                                {{"notepads.list", J::Object{{"result", J::Array()}, {"until", "release"}}}});
        QVERIFY(activate(idA, verified));
        QVERIFY(model.loggedIn());
        QCOMPARE(model.accountStatus(), verified ? QStringLiteral("已登录") : QStringLiteral("正在连接"));
        QVERIFY(h->release("release"));
        QVERIFY(connected());
    }

    // "fault" picks the change the test makes before start(), "status" is the account status
    // expected after activation, and an empty "notice" means that no notice may appear at all.
    void activationThatCannotBind_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("notice");
        QTest::newRow("needs login") << "needsLogin" << "请重新登录" << "";
        QTest::newRow("no credential id") << "noCredential" << "请重新登录" << "";
        QTest::newRow("expiry date reached") << "expired" << "登录已失效" << "墨墨登录已失效";
        QTest::newRow("token file gone") << "missingFile" << "请重新登录" << "请重新登录墨墨账号";
        QTest::newRow("token file unsafe") << "unsafeFile" << "本机凭证读取失败" << "";
        QTest::newRow("engine refuses the token") << "refused" << "连接未完成" << "";
    }

    void activationThatCannotBind()
    {
        QFETCH(QString, fault);
        QFETCH(QString, status);
        QFETCH(QString, notice);
        SavedAccount saved = account(idA, QStringLiteral("甲"), QStringLiteral("tokA"));
        // Copied out because one row clears the id in the record, while the file paths below are
        // still built from it.
        const QUuid credential = *saved.localCredentialID;
        J::Object scripts;
        // The fault is put in place before the model exists, so that it loads an account already
        // in that state. "expired" sets the expiry date to the present moment: a date equal to now
        // already counts as reached. "unsafeFile" gives group and others read permission, and the
        // store then refuses to read the file although it exists.
        if (fault == u"needsLogin")
            saved.needsLogin = true;
        else if (fault == u"noCredential")
            saved.localCredentialID.reset();
        else if (fault == u"expired")
            saved.expiresAt = h->scheduler.now();
        else if (fault == u"missingFile")
            QVERIFY(QFile::remove(credentialPath(credential)));
        else if (fault == u"unsafeFile")
            QVERIFY(::chmod(QFile::encodeName(credentialPath(credential)).constData(), 0644) == 0);
        else
            scripts.insert("account.set", J::Object{{"result", J::Object{{"authenticated", false}}}});
        AppModel &model = start({saved}, scripts);
        recordNotices(model);

        // The callback must come even when nothing could be bound; otherwise this would time out.
        QVERIFY(activate(idA));
        QCOMPARE(model.accountStatus(), status);
        QVERIFY(!model.loggedIn());
        // The account stays the chosen one although it cannot be used.
        QCOMPARE(model.activeAccountID(), idA);
        QCOMPARE(m_noticeTitles, notice.isEmpty() ? QStringList() : QStringList{notice});
        // No token left the store for an account that cannot use it.
        if (fault != u"refused")
            QVERIFY(!tokensBound().contains("tokA"));
        // The account status gives a short text, while the general status carries the credential
        // store's own message for the read error.
        if (fault == u"unsafeFile")
            QCOMPARE(model.status(), credentialStoreMessage(CredentialStoreError::read));
        // Only an account whose token was refused by its expiry date loses the file.
        if (fault == u"expired")
            QTRY_VERIFY(!QFileInfo::exists(credentialPath(credential)));
        if (fault == u"unsafeFile")
            QVERIFY(QFileInfo::exists(credentialPath(credential)));

        // With the refusal at time t the retry is due at t + 45 s. A tick at t leaves one
        // account.set request; after advancing exactly 45 s the tick sends the second, so the due
        // moment itself counts.
        if (fault == u"refused") {
            // The maintenance activates again once the retry is due, not before.
            QCOMPARE(model.nextAccountCheck(), h->scheduler.now().addSecs(45));
            model.checkExpiry();
            QVERIFY(h->settle());
            QCOMPARE(tokensBound().size(), 1);
            h->scheduler.advance(std::chrono::seconds(45));
            model.checkExpiry();
            QVERIFY(waitFor([&] { return tokensBound().size() == 2; }));
            // The retry must clear the check time or move it forward. If the old time stayed, each
            // further tick would activate again.
            QVERIFY(!model.nextAccountCheck() || *model.nextAccountCheck() > h->scheduler.now());
        }
    }

    // The later activation wins, whichever step the earlier one had reached.
    void twoActivationsRacing()
    {
        // Both account.set replies are held, so A's and B's bindings are open at the same time and
        // neither can finish before both are sent.
        AppModel &model = start({account(idA, QStringLiteral("甲"), QStringLiteral("tokA")),
                                 account(idB, QStringLiteral("乙"), QStringLiteral("tokB"))},
                                {{"account.set", J::Object{{"result", J::Object{{"authenticated", true}, {"accountKey", "$params.token"}}},
                                                           {"until", "release"}}}});
        bool firstDone = false, secondDone = false;
        model.activate(idA, false, [&] { firstDone = true; });
        // A's token is on its way to the engine when B is chosen.
        QVERIFY(h->waitForRequests("account.set"));
        model.activate(idB, false, [&] { secondDone = true; });
        QVERIFY(h->waitForRequests("account.set", 2));
        QVERIFY(h->release("release"));
        // The overtaken activation has to call its callback as well, or a caller waiting for it
        // would never continue.
        QVERIFY(waitFor([&] { return firstDone && secondDone; }));

        QVERIFY(connected());
        QCOMPARE(model.activeAccountID(), idB);
        QCOMPARE(model.core().accountKey(), QStringLiteral("tokB"));
        QCOMPARE(model.notepads().size(), 1);
        // The book id repeats the account key the list was requested with, so "tokB" proves that
        // these books were fetched for B and not left over from A.
        QCOMPARE(model.notepads().at(0)["id"].text(), QStringLiteral("tokB"));
        QCOMPARE(model.titleAccount(), QStringLiteral("乙"));

        // And when the earlier one is still reading its token.
        model.activate(idA, false);
        model.activate(idB, false);
        // The count goes from 2 to 3, not to 4: A was overtaken before its token was sent, so only
        // B's request reaches the engine. That reply is held again and needs its own release.
        QVERIFY(waitFor([&] { return tokensBound().size() == 3; }));
        QVERIFY(h->release("release"));
        QVERIFY(connected());
        QCOMPARE(tokensBound().last(), QStringLiteral("tokB"));
        QCOMPARE(model.core().accountKey(), QStringLiteral("tokB"));
    }

    // The previous account's word books arrive after the switch: dropped.
    void lateReplyForThePreviousAccount()
    {
        // The stubborn reply spells its single word like the account key of the request, so the
        // word on show tells which account's reply was accepted.
        AppModel &model = start({account(idA, QStringLiteral("甲"), QStringLiteral("tokA")),
                                 account(idB, QStringLiteral("乙"), QStringLiteral("tokB"))},
                                {{"stubborn", J::Object{{"result", J::Object{{"words", J::Array{J::Object{{"spelling", "$params.accountKey"}}}},
                                                                             {"total", 1}, {"complete", true}}},
                                                        {"until", "release"}}}});
        QVERIFY(activate(idA));
        QVERIFY(h->waitForRequests("stubborn"));
        QVERIFY(activate(idB));
        QVERIFY(h->waitForRequests("stubborn", 2));
        // Both held replies go out here, A's among them, although B is now active. Loading must
        // still end, and only B's word may be shown.
        QVERIFY(h->release("release"));
        QVERIFY(waitFor([&] { return !model.stubbornLoading(); }));
        QCOMPARE(model.stubbornCurrent(), QStringLiteral("tokB"));
        QCOMPARE(model.notepads().at(0)["id"].text(), QStringLiteral("tokB"));
    }

    // Removing the active account while its connection check waits.
    void removalDuringARequest()
    {
        // Kept as a local copy because the credential id is needed after the model has dropped the
        // record.
        SavedAccount a = account(idA, QStringLiteral("甲"), QStringLiteral("tokA"));
        AppModel &model = start({a, account(idB, QStringLiteral("乙"), QStringLiteral("tokB"))},
                                {{"stubborn", J::Object{{"result", J::Object{{"words", J::Array()}, {"total", 0}, {"complete", true}}},
                                                        {"until", "release"}}}});
        // Two files carry the id of the account and must go with it. The third has no account id
        // in its name and must survive the removal.
        QVERIFY(writeFile(QStringLiteral("stubborn-") + idA + QStringLiteral(".json")));
        QVERIFY(writeFile(QStringLiteral("flashcards-") + idA + QStringLiteral(".json")));
        QVERIFY(writeFile(QStringLiteral("flashcards-scope-notepad-1.json")));
        QVERIFY(activate(idA));
        QVERIFY(h->waitForRequests("stubborn"));

        bool removed = false;
        model.removeAccount(idA, [&] { removed = true; });
        // The removal has to finish while the stubborn reply is still held, so it may not wait for
        // open requests. The reply is released afterwards and must neither bring back the login
        // nor write the deleted stubborn file again.
        QVERIFY(waitFor([&] { return removed; }));
        QVERIFY(h->release("release"));
        QVERIFY(h->settle());

        QCOMPARE(model.accountStatus(), QStringLiteral("未登录"));
        QVERIFY(!model.loggedIn());
        QVERIFY(model.activeAccountID().isEmpty());
        QVERIFY(!h->settings.contains("activeAccount"));
        QVERIFY(model.core().accountKey().isEmpty());
        QCOMPARE(model.accounts().size(), 1);
        // Compares the file with the list in memory, so a removal made only in one of them would
        // show.
        QCOMPARE(storedAccounts(), model.accounts());
        QVERIFY(!QFileInfo::exists(credentialPath(*a.localCredentialID)));
        QVERIFY(!QFileInfo::exists(profileFile(QStringLiteral("stubborn-") + idA + QStringLiteral(".json"))));
        QVERIFY(!QFileInfo::exists(profileFile(QStringLiteral("flashcards-") + idA + QStringLiteral(".json"))));
        QVERIFY(QFileInfo::exists(profileFile(QStringLiteral("flashcards-scope-notepad-1.json"))));
    }

    void removingAnotherAccountKeepsTheActiveOne()
    {
        SavedAccount b = account(idB, QStringLiteral("乙"), QStringLiteral("tokB"));
        AppModel &model = start({account(idA, QStringLiteral("甲"), QStringLiteral("tokA")), b});
        QVERIFY(activate(idA));
        QVERIFY(connected());
        bool removed = false;
        // Removing B must delete B's token without touching the binding of A, which stays active
        // and logged in throughout.
        model.removeAccount(idB, [&] { removed = true; });
        QVERIFY(waitFor([&] { return removed; }));
        QVERIFY(model.loggedIn());
        QCOMPARE(model.activeAccountID(), idA);
        QCOMPARE(model.accounts().size(), 1);
        QVERIFY(!QFileInfo::exists(credentialPath(*b.localCredentialID)));
    }

    void removalWhoseTokenCannotBeDeletedKeepsTheAccount()
    {
        SavedAccount a = account(idA, QStringLiteral("甲"), QStringLiteral("tokA"));
        AppModel &model = start({a});
        // With these permissions others can list and enter the folder, and the store then refuses
        // to delete from it. They are changed after start(), so the model was set up with the
        // folder as it was.
        QVERIFY(::chmod(QFile::encodeName(credentialFolder()).constData(), 0755) == 0);
        bool removed = false;
        model.removeAccount(idA, [&] { removed = true; });
        QVERIFY(waitFor([&] { return removed; }));
        // Record and token file stay together. Dropping the record here would leave a token on
        // disk that no account refers to.
        QCOMPARE(model.accounts().size(), 1);
        QCOMPARE(model.notice()->title, QStringLiteral("操作未完成"));
        QCOMPARE(model.notice()->message, credentialStoreMessage(CredentialStoreError::remove));
        QVERIFY(QFileInfo::exists(credentialPath(*a.localCredentialID)));
    }

    // The engine refuses the token: the account expires once, with one
    // notice, keeps its record and its stubborn words, and loses only the
    // refused token.
    void unauthorizedExpiresOnceAndKeepsLocalData()
    {
        SavedAccount a = account(idA, QStringLiteral("甲"), QStringLiteral("tokA"));
        // The error repeats the account key of the request, so it names the account whose token
        // was refused.
        const J refused =
            J::Object{{"error", J::Object{{"code", "unauthorized"}, {"message", "授权无效"}, {"accountKey", "$params.accountKey"}}}};
        // notepads.list keeps its normal reply, so the refusal comes from the validation or from
        // fetching a book. However many of these requests are refused, only one expiry may result.
        AppModel &model = start({a}, {{"account.validate", refused}, {"notepads.get", refused}});
        const J cache = J::Object{{"words", J::Array{J::Object{{"spelling", "obdurate"}}}}, {"total", 1}, {"complete", true}};
        // Written after start() and before the activation, so the word seen below can only have
        // been loaded by activating the account.
        QVERIFY(!writeProfile(cache, QStringLiteral("stubborn-") + idA + QStringLiteral(".json"), h->profile()));
        recordNotices(model);

        QVERIFY(activate(idA));
        QCOMPARE(model.stubbornCurrent(), QStringLiteral("obdurate"));
        QVERIFY(waitFor([&] { return model.accountStatus() == u"登录已失效"; }));
        QVERIFY(h->settle());
        // Two more triggers reach an account that has already expired. Neither may add a second
        // notice, which the exact list of titles below checks.
        model.expireAccount(false);
        model.checkExpiry();
        QVERIFY(h->settle());

        QCOMPARE(m_noticeTitles, QStringList{"墨墨登录已失效"});
        QVERIFY(!model.loggedIn());
        QCOMPARE(model.activeAccountID(), idA);
        QVERIFY(model.core().accountKey().isEmpty());
        // Books and account key belong to the connection and are cleared; the stubborn words are
        // local data and stay readable after the expiry.
        QCOMPARE(model.stubbornCurrent(), QStringLiteral("obdurate"));
        QVERIFY(model.notepads().isEmpty());
        const QList<SavedAccount> stored = storedAccounts();
        QCOMPARE(stored.size(), 1);
        QVERIFY(stored.at(0).needsLogin);
        // The record keeps its credential id although the file is deleted. What bars the account
        // from use is needsLogin, which is stored and therefore still holds after a restart.
        QCOMPARE(stored.at(0).localCredentialID, a.localCredentialID);
        QTRY_VERIFY(!QFileInfo::exists(credentialPath(*a.localCredentialID)));
        // The engine is told to forget the account.
        QVERIFY(waitFor([&] { return h->received("account.set").last()["params"]["token"].isNull(); }));

        // The notice's action leads straight to the account page of the settings, where the user
        // can log in again.
        model.notice()->action();
        QCOMPARE(model.sheet(), std::optional<AppSheet>(AppSheet::settings));
        QCOMPARE(model.settingsPage(), QStringLiteral("墨墨账号"));
    }

    // The maintenance tick expires an account whose date has come.
    void expiryByDate()
    {
        SavedAccount a = account(idA, QStringLiteral("甲"), QStringLiteral("tokA"));
        // The date lies 20 s ahead. After 19 s a tick changes nothing; one more second makes the
        // time equal to the date, and the next tick expires the account.
        a.expiresAt = h->scheduler.now().addSecs(20);
        AppModel &model = start({a});
        QVERIFY(activate(idA));
        QVERIFY(connected());
        h->scheduler.advance(std::chrono::seconds(19));
        model.checkExpiry();
        QVERIFY(model.loggedIn());
        h->scheduler.advance(std::chrono::seconds(1));
        model.checkExpiry();
        // Compared without waiting: checkExpiry() changes the status, the notice and the login
        // before it returns. Only the deletion of the token file may come later.
        QCOMPARE(model.accountStatus(), QStringLiteral("登录已失效"));
        QCOMPARE(model.notice()->title, QStringLiteral("墨墨登录已失效"));
        QVERIFY(!model.loggedIn());
        QTRY_VERIFY(!QFileInfo::exists(credentialPath(*a.localCredentialID)));
    }

    void maintenanceRetriesTodaysStatus()
    {
        const J entry = J::Object{{"word", "$params.word"}, {"entry", J::Object{{"translation", "n. 苹果"}}}};
        const J failure = J::Object{{"code", "network"}, {"message", "网络不通。"}};
        AppModel &model = start({account(idA, QStringLiteral("甲"), QStringLiteral("tokA"))},
                                {{"dictionary.lookup", J::Object{{"result", entry}}}, {"study.status", J::Object{{"error", failure}}}});
        QVERIFY(activate(idA));
        QVERIFY(connected());
        // This lookup also leads to a study.status request, whose scripted error turns today's
        // status into "Failed", the state the maintenance is expected to retry.
        model.lookup("apple", true, false, false, false);
        QVERIFY(waitFor([&] { return model.todayStatus() == u"Failed"; }));
        // A tick right after the failure must not ask again, so the count stays at 1. Once 45 s
        // have passed the next tick sends the second request.
        model.checkExpiry();
        QVERIFY(h->settle());
        QCOMPARE(h->received("study.status").size(), 1);
        h->scheduler.advance(std::chrono::seconds(45));
        model.checkExpiry();
        QVERIFY(waitFor([&] { return h->received("study.status").size() == 2; }));
    }

    void checkAccountConnectionFailureGoesOffline()
    {
        // Both failures are network errors, not "unauthorized". The account therefore goes offline
        // but stays logged in, and its token is not given up.
        AppModel &model = start({account(idA, QStringLiteral("甲"), QStringLiteral("tokA"))},
                                {{"notepads.list", J::Object{{"error", J::Object{{"code", "network"}, {"message", "网络不通。"}}}}},
                                 {"account.validate", J::Object{{"error", J::Object{{"code", "network"}, {"message", "服务暂时不可用。"}}}}}});
        QVERIFY(activate(idA));
        QVERIFY(waitFor([&] { return model.accountStatus() == u"暂时离线"; }));
        QVERIFY(model.loggedIn());
        // The message shown is the one from account.validate, not the one from the failed book
        // list.
        QCOMPARE(model.status(), QStringLiteral("服务暂时不可用。"));
        QCOMPARE(model.nextAccountCheck(), h->scheduler.now().addSecs(45));
        QCOMPARE(model.notepadConnectionHint(), QStringLiteral("暂时无法连接墨墨，可稍后刷新云词本。"));

        h->scheduler.advance(std::chrono::seconds(45));
        // Counted before the tick, because the number of validations up to here is not what
        // matters, only that the tick adds one.
        const int validations = h->received("account.validate").size();
        model.checkExpiry();
        QVERIFY(waitFor([&] { return h->received("account.validate").size() == validations + 1; }));
        // The retry validates over the existing binding and sends no second account.set. A binding
        // that the engine refused is different: there the whole activation is repeated.
        QCOMPARE(tokensBound().size(), 1);
    }

    void signOutKeepsTheToken()
    {
        SavedAccount a = account(idA, QStringLiteral("甲"), QStringLiteral("tokA"));
        AppModel &model = start({a});
        QVERIFY(activate(idA));
        QVERIFY(connected());
        bool done = false;
        model.logout([&] { done = true; });
        // Status, active id, setting and books are reset before logout() returns; the callback
        // only marks the end of the remaining work.
        QCOMPARE(model.accountStatus(), QStringLiteral("未登录"));
        QVERIFY(model.activeAccountID().isEmpty());
        QVERIFY(!h->settings.contains("activeAccount"));
        QVERIFY(model.notepads().isEmpty());
        QVERIFY(waitFor([&] { return done; }));
        QVERIFY(QFileInfo::exists(credentialPath(*a.localCredentialID)));
        QCOMPARE(model.titleAccount(), QStringLiteral("未登录"));

        // Signing out leaves the credential file and the record usable, so the account can be
        // activated again without a new login.
        QVERIFY(activate(idA));
        QVERIFY(connected());
    }

    void restoreAtStartUp()
    {
        // Setting the id and storing the account is all the preparation: there is no activate()
        // call, so the connection has to come from initialize() itself.
        h->settings.set("activeAccount", idA);
        h->script(accountScripts());
        store({account(idA, QStringLiteral("13812345678"), QStringLiteral("tokA"))});
        AppModel &model = h->create();
        QVERIFY(h->initialize());
        QVERIFY(connected());
        // The title masks the middle of the eleven-digit name: the first three and the last four
        // digits stay, the four between become asterisks.
        QCOMPARE(model.titleAccount(), QStringLiteral("138****5678"));
    }

    void renaming_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        // Whitespace at both ends is removed, the line break included. In the next row nothing is
        // left after trimming, and the old name stays.
        QTest::newRow("trimmed") << "  新名字 \n" << "新名字";
        QTest::newRow("blank keeps the name") << "   " << "甲";
        QTest::newRow("cut to 80 characters") << QString(100, QLatin1Char('x')) << QString(80, QLatin1Char('x'));
        QTest::newRow("characters, not code units") << QString(90, QChar(0x4E00)) + "👍🏽" << QString(80, QChar(0x4E00));
    }

    void renaming()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        // The account has no token: a rename needs neither a credential nor a connection.
        AppModel &model = start({account(idA, QStringLiteral("甲"), std::nullopt)});
        model.renameAccount(idA, name);
        // An unknown id must be ignored. The checks below would show it if this name had landed on
        // the first account.
        model.renameAccount(QStringLiteral("nobody"), QStringLiteral("x"));
        QCOMPARE(model.accounts().at(0).name, expected);
        QCOMPARE(storedAccounts().at(0).name, expected);
    }

    // ---- Login completion ----

    void loginWithoutAToken_data()
    {
        // Each row is a login from which no usable token can be taken, and all of them must end in
        // the same failure.
        QTest::addColumn<J>("login");
        QTest::newRow("null") << J();
        QTest::newRow("empty object") << J(J::Object());
        QTest::newRow("token not a string") << J(J::Object{{"token", 5}});
        QTest::newRow("empty token") << J(J::Object{{"token", ""}});
    }

    void loginWithoutAToken()
    {
        QFETCH(J, login);
        AppModel &model = start();
        // Collects what the completion callback delivers. After wait() its failure is empty on
        // success and otherwise holds the code and message.
        FailureOutcome outcome;
        model.finishLogin(login, {}, true, outcome.callback());
        QVERIFY(outcome.wait());
        QCOMPARE(outcome.failure->code, QStringLiteral("login"));
        QCOMPARE(outcome.message(), QStringLiteral("未能获取登录信息，请重新登录。"));
        // The flag has to be cleared on failure too. While it is set, a further login is refused,
        // as newAccounts() shows.
        QVERIFY(!model.savingLogin());
        QVERIFY(model.accounts().isEmpty());
    }

    // New accounts: named by number until an identity is known; the expiry
    // is read from an RFC 3339 date and time only.
    void newAccounts()
    {
        AppModel &model = start();
        FailureOutcome first, second, refused;
        // The third argument true means that no login.validate is sent, as checked below;
        // importOfASavedToken() passes false and sees one such request.
        model.finishLogin(J::Object{{"token", "tok1"}, {"expiresAt", "2030-01-02T03:04:05.678Z"}}, {}, true,
                          first.callback());
        // One completion at a time: the second is refused and the first goes on.
        model.finishLogin(J::Object{{"token", "tok2"}}, {}, true, refused.callback());
        QVERIFY(refused.wait());
        QCOMPARE(refused.message(), QStringLiteral("正在保存墨墨账号，请稍候。"));
        // The refusal of the second login must not clear the flag, because the first one is still
        // being saved.
        QVERIFY(model.savingLogin());
        QVERIFY(first.wait());
        QVERIFY(!first.failure);
        QVERIFY(!model.savingLogin());

        // The same token is accepted now, since its refused attempt stored nothing. The bare date
        // is no failure either: the account is saved without an expiry date.
        model.finishLogin(J::Object{{"token", "tok2"}, {"expiresAt", "2030-01-02"}}, {}, true, second.callback());
        QVERIFY(second.wait());
        QVERIFY(!second.failure);

        const QList<SavedAccount> accounts = model.accounts();
        QCOMPARE(accounts.size(), 2);
        QCOMPARE(accounts.at(0).name, QStringLiteral("墨墨账号 1"));
        QCOMPARE(accounts.at(1).name, QStringLiteral("墨墨账号 2"));
        QCOMPARE(accounts.at(0).expiresAt, QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5, 678), Qt::UTC));
        QVERIFY(!accounts.at(1).expiresAt);
        QVERIFY(accounts.at(0).identity.isEmpty());
        QVERIFY(QUuid::fromString(accounts.at(0).id).isNull() == false);
        // Stored ids are the upper-case text form of a UUID; the line above also makes sure that
        // the text can be parsed back.
        QCOMPARE(accounts.at(0).id, accounts.at(0).id.toUpper());
        QCOMPARE(storedAccounts(), accounts);
        QCOMPARE(CredentialFiles::read(credentialFolder(), *accounts.at(1).localCredentialID).token, QStringLiteral("tok2"));
        // From the service's pages: no validation here, the connection check confirms.
        QVERIFY(h->received("login.validate").isEmpty());
        // The account added last becomes the active one without a separate activation by the
        // caller.
        QVERIFY(waitFor([&] { return model.activeAccountID() == accounts.at(1).id; }));
        QVERIFY(connected());
        QVERIFY(!model.showLogin());
    }

    void expiryForms_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("hasDate");
        QTest::newRow("fraction") << "2030-01-02T03:04:05.678Z" << true;
        QTest::newRow("no fraction") << "2030-01-02T03:04:05Z" << true;
        // The offset is taken into account: 11:04:05 at +08:00 is 03:04:05 UTC, the same moment as
        // in the row above.
        QTest::newRow("offset") << "2030-01-02T11:04:05+08:00" << true;
        QTest::newRow("bare date") << "2030-01-02" << false;
        QTest::newRow("no zone") << "2030-01-02T03:04:05" << false;
        QTest::newRow("garbage") << "soon" << false;
    }

    void expiryForms()
    {
        QFETCH(QString, text);
        QFETCH(bool, hasDate);
        AppModel &model = start();
        FailureOutcome outcome;
        model.finishLogin(J::Object{{"token", "tok"}, {"expiresAt", text}}, {}, true, outcome.callback());
        QVERIFY(outcome.wait());
        // A text that gives no date does not fail the login; the account is saved without an
        // expiry date.
        QVERIFY(!outcome.failure);
        const std::optional<QDateTime> expiry = model.accounts().at(0).expiresAt;
        QCOMPARE(expiry.has_value(), hasDate);
        // Only the row with a fraction contains a point, so 678 ms are added for it and nothing
        // for the others.
        if (hasDate)
            QCOMPARE(*expiry, QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5), Qt::UTC).addMSecs(text.contains('.') ? 678 : 0));
    }

    // A pasted token equal to a saved one updates that account in place.
    void importOfASavedToken()
    {
        // Two accounts hold the same token, but only this one is usable. The other needs a login,
        // stands first in the list and is even the login target, and still the update must go to
        // this one.
        SavedAccount a = account(idA, QStringLiteral("我的号"), QStringLiteral("tokA"), QStringLiteral("a@example.com"));
        a.expiresAt = h->scheduler.now().addDays(30);
        SavedAccount stale = account(idB, QStringLiteral("旧号"), QStringLiteral("tokA"));
        stale.needsLogin = true;
        AppModel &model = start({stale, a});
        model.setLoginTarget(stale);
        FailureOutcome outcome;
        model.finishLogin(J::Object{{"token", "tokA"}}, {}, false, outcome.callback());
        QVERIFY(outcome.wait());
        QVERIFY(!outcome.failure);

        QCOMPARE(h->received("login.validate").size(), 1);
        const SavedAccount updated = model.accounts().at(1);
        QCOMPARE(updated.id, idA);
        QCOMPARE(updated.name, QStringLiteral("我的号"));
        QCOMPARE(updated.identity, QStringLiteral("a@example.com"));
        // The new login carries no expiry date, so the old one, 30 days ahead, is cleared and not
        // kept.
        QVERIFY(!updated.expiresAt);
        // Even an equal token is stored under a new credential id. The old file is deleted
        // afterwards, which is why the test waits for it to disappear.
        QVERIFY(updated.localCredentialID != a.localCredentialID);
        QCOMPARE(model.accounts().at(0), stale);
        // A completed login clears the target although a different account was updated.
        QVERIFY(!model.loginTarget());
        QTRY_VERIFY(!QFileInfo::exists(credentialPath(*a.localCredentialID)));
        // Validated just now: connected as soon as it is bound.
        QVERIFY(waitFor([&] { return model.loggedIn(); }));
        QCOMPARE(model.accountStatus(), QStringLiteral("已登录"));
    }

    void refusedImportChangesNothing()
    {
        AppModel &model = start({}, {{"login.validate", J::Object{{"error", J::Object{{"code", "unauthorized"}, {"message", "授权无效。"}}}}}});
        FailureOutcome outcome;
        model.finishLogin(J::Object{{"token", "bad"}}, {}, false, outcome.callback());
        QVERIFY(outcome.wait());
        QCOMPARE(outcome.message(), QStringLiteral("授权无效。"));
        QVERIFY(model.accounts().isEmpty());
        QVERIFY(!model.savingLogin());
        // No account was saved at the start, so the folder may not exist yet. If it does, the
        // refused token must not have left a file in it.
        QVERIFY(!QFileInfo::exists(credentialFolder()) || QDir(credentialFolder()).isEmpty());
    }

    void loginConflicts_data()
    {
        // An empty target means a login for no particular account. An empty message marks the rows
        // in which the login must succeed.
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("identity");
        QTest::addColumn<QString>("message");
        const QString conflict = QStringLiteral("本次登录与另一个已保存的账号冲突，请重新登录对应账号。");
        // A: a@x.com with tokA; B: b@x.com with tokB; C: no identity, tokC.
        QTest::newRow("identity of one, token of another") << "" << "tokB" << "a@x.com" << conflict;
        QTest::newRow("token of an account with another identity") << "" << "tokB" << "new@x.com" << conflict;
        QTest::newRow("target with another saved identity") << idA << "new" << "b@x.com"
                                                           << "当前登录的墨墨账号与所选账号不同，请重新登录对应账号。";
        QTest::newRow("target with an unknown identity") << idA << "new" << "new@x.com"
                                                        << "暂时无法确认是所选账号，请使用该账号重新登录。";
        QTest::newRow("target removed meanwhile") << "gone" << "new" << "" << "原账号已移除，请重新添加账号。";
        QTest::newRow("target with its own identity") << idA << "new" << " A@X.com " << "";
        // With no identity on either side there is nothing to contradict the choice, so the login
        // goes to the target.
        QTest::newRow("target without identity, none captured") << "C" << "new" << "" << "";
    }

    void loginConflicts()
    {
        QFETCH(QString, target);
        QFETCH(QString, token);
        QFETCH(QString, identity);
        QFETCH(QString, message);
        const QList<SavedAccount> saved{account(idA, QStringLiteral("甲"), QStringLiteral("tokA"), QStringLiteral("a@x.com")),
                                        account(idB, QStringLiteral("墨墨账号 2"), QStringLiteral("tokB"), QStringLiteral("b@x.com")),
                                        account(QStringLiteral("C"), QStringLiteral("丙"), QStringLiteral("tokC"))};
        AppModel &model = start(saved);
        // Only the id is filled in, so the model has to look the account up by it. "gone" matches
        // none of the three, as if the account had been removed while the login was open.
        if (!target.isEmpty())
            model.setLoginTarget(SavedAccount{target, {}, {}, std::nullopt, false, std::nullopt});
        FailureOutcome outcome;
        model.finishLogin(J::Object{{"token", token}}, identity, true, outcome.callback());
        QVERIFY(outcome.wait());
        QCOMPARE(outcome.message(), message);
        if (!message.isEmpty()) {
            QCOMPARE(model.accounts(), saved);
            // After a refusal the target stays set, so another attempt still applies to the same
            // account.
            QCOMPARE(model.loginTarget().has_value(), !target.isEmpty());
            // Nothing stored: only the three tokens saved above.
            QCOMPARE(QDir(credentialFolder()).entryList(QDir::Files).size(), 3);
            return;
        }
        const SavedAccount *updated = nullptr;
        for (const SavedAccount &a : model.accounts()) {
            if (a.id == target)
                updated = &a;
        }
        QVERIFY(updated);
        // The target was updated in place; a fourth record would mean that the login had been
        // added as a new account.
        QCOMPARE(model.accounts().size(), 3);
        QCOMPARE(CredentialFiles::read(credentialFolder(), *updated->localCredentialID).token, token);
        QVERIFY(!updated->needsLogin);
        QVERIFY(!model.loginTarget());
    }

    // A default name gives way to the identity; a name of the user's own stays.
    void loginNames()
    {
        AppModel &model = start({account(idA, QStringLiteral("墨墨账号 3"), QStringLiteral("tokA")),
                                 account(idB, QStringLiteral("我的号"), QStringLiteral("tokB"))});
        FailureOutcome first, second;
        model.finishLogin(J::Object{{"token", "tokA"}}, QStringLiteral("13812345678"), true, first.callback());
        QVERIFY(first.wait());
        QVERIFY(!first.failure);
        model.finishLogin(J::Object{{"token", "tokB"}}, QStringLiteral("B@example.com"), true, second.callback());
        QVERIFY(second.wait());
        QVERIFY(!second.failure);
        // The name made from the identity is masked, while the identity field keeps the full
        // digits. It must stay complete, because later logins are matched against it.
        QCOMPARE(model.accounts().at(0).name, QStringLiteral("138****5678"));
        QCOMPARE(model.accounts().at(0).identity, QStringLiteral("13812345678"));
        QCOMPARE(model.accounts().at(1).name, QStringLiteral("我的号"));
        // The identity is saved in lower case, which lets a later login match it whatever case it
        // is typed in.
        QCOMPARE(model.accounts().at(1).identity, QStringLiteral("b@example.com"));
    }

    // "accounts.json" cannot be written: the new token goes again.
    void loginWhoseAccountListCannotBeWritten()
    {
        AppModel &model = start();
        // A directory at the path of accounts.json makes writing the file fail. The file that
        // start() wrote has to go first, or the directory could not be created.
        QVERIFY(QFile::remove(profileFile(QStringLiteral("accounts.json"))));
        QVERIFY(QDir().mkpath(profileFile(QStringLiteral("accounts.json"))));
        FailureOutcome outcome;
        model.finishLogin(J::Object{{"token", "tok"}}, {}, true, outcome.callback());
        QVERIFY(outcome.wait());
        QCOMPARE(outcome.message(), credentialStoreMessage(CredentialStoreError::save));
        QVERIFY(model.accounts().isEmpty());
        // The token is stored before the list is written, so a failed write has to take the token
        // file back. That deletion may come after the callback, hence the wait.
        QTRY_VERIFY(QDir(credentialFolder()).entryList(QDir::Files).isEmpty());
    }

    void loginCancelledWhileTokensAreRead()
    {
        AppModel &model = start({account(idA, QStringLiteral("甲"), QStringLiteral("tokA"))});
        const CancelToken cancel = CancelToken::create();
        FailureOutcome outcome;
        model.finishLogin(J::Object{{"token", "other"}}, {}, true, outcome.callback(), cancel);
        // Cancelled right after the call, before the test returns to the event loop, so the
        // completion is still under way.
        cancel.cancel();
        QVERIFY(outcome.wait());
        QVERIFY(outcome.failure->isCancellation());
        QCOMPARE(model.accounts().size(), 1);
        // The one file left belongs to the account saved at the start; the cancelled token has
        // left none.
        QCOMPARE(QDir(credentialFolder()).entryList(QDir::Files).size(), 1);
        QVERIFY(!model.savingLogin());
    }

    // The token reaches the engine and its credential file, and no other
    // file, setting or text the model keeps.
    void theTokenStaysInItsFile()
    {
        // A text that occurs nowhere else, so a hit in the search below can only be the token
        // itself.
        const QString token = QStringLiteral("SECRET-token-7f3a");
        // The fake engine names the account key after the token; the book
        // ids must not repeat it here.
        AppModel &model = start({}, {{"notepads.list", J::Object{{"result", J::Array{J::Object{{"id", "b1"}}}}}}});
        FailureOutcome outcome;
        model.finishLogin(J::Object{{"token", token}}, QStringLiteral("me@example.com"), false, outcome.callback());
        QVERIFY(outcome.wait());
        QVERIFY(!outcome.failure);
        QVERIFY(connected());
        // The rename, the saved preferences and the flush make the model write out its data before
        // the search. Without them a leak could still be waiting in memory.
        model.renameAccount(model.accounts().at(0).id, QStringLiteral("新名字"));
        model.preferences().save();
        model.flushProfileWrites();

        // Hidden files and subfolders are included, so the search covers the whole profile and not
        // just its top level.
        QDirIterator files(h->profile(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        int credentialFiles = 0;
        while (files.hasNext()) {
            const QString path = files.next();
            const bool isCredential = QFileInfo(path).dir().dirName() == u"credentials";
            credentialFiles += isCredential;
            if (!isCredential)
                QVERIFY2(!readFile(path).contains(token.toUtf8()), qPrintable(path));
        }
        // Exactly one credential file also proves that the search looked in the right folder; an
        // empty profile would pass the loop unnoticed.
        QCOMPARE(credentialFiles, 1);
        for (const QString &key : h->settings.keys()) {
            const std::optional<QString> text = h->settings.stringValue(key);
            // Settings that give no text are skipped, since there is nothing to search in them.
            QVERIFY(!text || !text->contains(token));
        }
        QVERIFY(!model.status().contains(token));
        QVERIFY(!model.accountStatus().contains(token));
    }

private:
    // These helpers stand outside the slots section, so Qt Test does not run them as tests.
    QString profileFile(const QString &name) const { return QDir(h->profile()).filePath(name); }
    bool writeFile(const QString &name)
    {
        // The result is not checked here, because opening the file fails anyway if the folder
        // could not be created. Success means that both bytes of "{}" were written.
        QDir().mkpath(h->profile());
        QFile file(profileFile(name));
        return file.open(QIODevice::WriteOnly) && file.write("{}") == 2;
    }
    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

// Supplies a main() with a QCoreApplication: timers and queued signals work, but no display is
// needed. The class is declared in a .cpp file, so the moc output has to be included after it.
QTEST_GUILESS_MAIN(TestAccounts)
#include "tst_accounts.moc"

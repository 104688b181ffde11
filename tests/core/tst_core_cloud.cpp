// The vocabulary-service methods through the engine's request loop, against
// the fake service on 127.0.0.1: the account key rules, word books, today's
// study, stubborn words, cloud notes and sentences, the failures of the
// service, cancellation and concurrency.

#include "coretestsupport.h"
#include "fakevocabservice.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {

// An engine whose account client talks to the given fake service. It holds a reference only, so
// each test creates the service before the engine, and the service then outlives it. Nothing is
// bound until bind() is called, and until then scoped requests carry an empty key.
struct CloudEngine : CoreEngine
{
    FakeVocabService &service;
    QString key;

    explicit CloudEngine(FakeVocabService &fake)
        : service(fake)
    {
        // Only the address and the time for one exchange are set; the budgets for whole methods
        // keep their defaults unless a test changes them. The 2 seconds are what the "slow
        // exchange" row has to exceed.
        ServiceConfig config;
        config.base = fake.base();
        config.requestTimeout = 2s;
        services.account.client.setConfig(config);
    }

    // Binds through the request loop and keeps the returned key for the scoped calls that follow.
    // Binding again replaces `key`, so a test that needs the old one has to save the return value.
    QString bind(const QString &token = QStringLiteral("tok-valid"))
    {
        key = call("account.set", params("token", token))["result"]["accountKey"].text();
        return key;
    }

    // A scoped request with the current key.
    J scoped(const QString &method, J::Object members = {})
    {
        // Inserted last, so the current key replaces any accountKey already among the members. To
        // send a wrong key, tests use call() directly.
        members.insert("accountKey", key);
        return call(method, J(members));
    }

    // Sends without waiting, so several requests can be under way at once; the returned id is what
    // await() needs to collect the reply.
    QString sendScoped(const QString &id, const QString &method, J::Object members = {})
    {
        members.insert("accountKey", key);
        send(id, method, J(members));
        return id;
    }
};

// Puts a book straight into the service's memory. No request is logged, so the counts checked
// later start at zero.
void addBook(FakeVocabService &service, const QString &id, const QString &content, const QString &title = "四级")
{
    service.books.append({id, title, content});
}

} // namespace

// The tests run one engine and one fake service each, so no state passes between them. Typically a
// test prepares the service, binds, calls methods and then checks both the reply and what the
// service holds or was asked.
class CloudTest : public QObject
{
    Q_OBJECT

private slots:
    // Every scoped method refuses a missing or stale key before any network.
    void scopedMethodsNeedTheCurrentKey_data()
    {
        QTest::addColumn<QString>("method");
        // A new method that needs the account key belongs in this list, or nothing here checks
        // that it refuses a stale one.
        for (const char *method : {"account.validate", "notepads.list", "notepads.get", "notepads.create", "notepads.update",
                                   "notepads.delete", "notepads.add", "notepads.remove", "notepads.addWords",
                                   "notepads.addHover", "notepads.edit", "study.status", "study.add", "stubborn",
                                   "notes.cloud"})
            QTest::newRow(method) << QString(method);
    }

    void scopedMethodsNeedTheCurrentKey()
    {
        QFETCH(QString, method);
        FakeVocabService service;
        CloudEngine engine(service);
        // The second bind makes the first key stale, while the account itself stays bound. The
        // refusal is therefore about the key and not about a missing account.
        const QString old = engine.bind();
        engine.bind();
        for (const QString &sent : {QString(), old}) {
            const J reply = engine.call(method, J(J::Object{{"accountKey", sent}, {"word", "apple"}, {"id", "b1"}}));
            QCOMPARE(reply["error"]["code"], J("unauthorized"));
            QCOMPARE(reply["error"]["accountKey"], J(sent));
        }
        // Stays empty even after two bindings: "account.set" does not contact the service either.
        QVERIFY(service.requests.isEmpty());
    }

    // A token the service refuses: "unauthorized" quoting the key in use,
    // so the application expires that account once.
    void refusedTokenIsUnauthorizedWithItsKey()
    {
        FakeVocabService service;
        CloudEngine engine(service);
        // Binding succeeds with a token the service does not know, because only a later request
        // finds out. The service's 401 must then come back as "unauthorized" with the current key.
        engine.bind("tok-revoked");
        for (const char *method : {"account.validate", "notepads.list", "stubborn"}) {
            const J reply = engine.scoped(method);
            QCOMPARE(reply["error"]["code"], J("unauthorized"));
            QCOMPARE(reply["error"]["accountKey"], J(engine.key));
        }
        // Binding a good token afterwards must work at once; the earlier refusals leave nothing
        // behind that blocks the new account.
        engine.bind();
        QCOMPARE(engine.scoped("account.validate")["result"]["valid"], J(true));
    }

    void loginValidate()
    {
        FakeVocabService service;
        CloudEngine engine(service);
        QCOMPARE(engine.call("login.validate", params("token", "tok-valid"))["result"]["valid"], J(true));
        const J refused = engine.call("login.validate", params("token", "tok-other"));
        // A refused login has its own code, "invalid_token", and not "unauthorized", since no
        // bound account is concerned. The message must not repeat the token.
        QCOMPARE(refused["error"]["code"], J("invalid_token"));
        QVERIFY(!refused["error"]["message"].text().contains("tok-other"));
        QCOMPARE(engine.call("login.validate", params("token", ""))["error"]["code"], J("invalid_params"));
        // Checking a token binds nothing.
        QVERIFY(!engine.services.account.isBound());
    }

    void loginInspectUsesTheServiceAddress()
    {
        FakeVocabService service;
        CloudEngine engine(service);
        const QString page = service.base().toString() + "/api/v1/tokens/openapi";
        // The page's content comes with the request and the token is read from it, so the service
        // itself is not asked. The address follows base(), because the port differs from run to
        // run.
        const J reply = engine.call("login.inspect", J(J::Object{{"url", page}, {"content", "<pre>{\"token\":\"tk\"}</pre>"}}));
        QCOMPARE(reply["result"], decodeOrNull(R"({"token":"tk"})"));
        QVERIFY(service.requests.isEmpty());
    }

    // Each fault of the service and what the word-book list answers.
    void serviceFaults_data()
    {
        // A row names the faulty route, the fault itself, the method to call and the error code it
        // must end in. An empty QByteArray() as the body is null, which makes the fake use its own
        // failure envelope, or its normal reply when the status is 200.
        QTest::addColumn<QString>("route");
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("code");

        QTest::newRow("401") << "GET /notepads" << QByteArray("401 Unauthorized") << QByteArray() << 0 << "notepads.list" << "unauthorized";
        // Names the family and not a full path, so whichever study request the method sends first
        // gets the 403.
        QTest::newRow("403") << "POST /study" << QByteArray("403 Forbidden") << QByteArray() << 0 << "study.status" << "permission_denied";
        QTest::newRow("429") << "GET /notepads" << QByteArray("429 Too Many Requests") << QByteArray() << 0 << "notepads.list" << "rate_limited";
        QTest::newRow("500") << "GET /notepads" << QByteArray("500 Internal Server Error") << QByteArray() << 0 << "notepads.list" << "service";
        // Only the POST fails; reading the book beforehand works, so the error really comes from
        // the write.
        QTest::newRow("502 on a write") << "POST /notepads/b1" << QByteArray("502 Bad Gateway") << QByteArray() << 0 << "notepads.add" << "service";
        // Three ways a 200 can still be useless: cut-off JSON, a member of the wrong kind, and a
        // missing member. All must end as "bad_reply" and not as an empty result.
        QTest::newRow("malformed JSON") << "GET /notepads" << QByteArray("200 OK") << QByteArray("{\"data\":{\"notepads\":[") << 0 << "notepads.list" << "bad_reply";
        QTest::newRow("list not a list") << "GET /notepads" << QByteArray("200 OK") << QByteArray(R"({"data":{"notepads":{}}})") << 0 << "notepads.list" << "bad_reply";
        QTest::newRow("book without id") << "GET /notepads/b1" << QByteArray("200 OK") << QByteArray(R"({"data":{"notepad":{}}})") << 0 << "notepads.get" << "bad_reply";
        QTest::newRow("stubborn without count") << "POST /study/query_study_records" << QByteArray("200 OK") << QByteArray(R"({"data":{"records":[]}})") << 0 << "stubborn" << "bad_reply";
        // Slower than one exchange may take (2 s here).
        QTest::newRow("slow exchange") << "GET /notepads/b1" << QByteArray("200 OK") << QByteArray() << 3000 << "notepads.get" << "service_timeout";
    }

    void serviceFaults()
    {
        QFETCH(QString, route);
        QFETCH(QByteArray, status);
        QFETCH(QByteArray, body);
        QFETCH(int, delayMs);
        QFETCH(QString, method);
        QFETCH(QString, code);

        FakeVocabService service;
        addBook(service, "b1", "apple");
        service.faults.insert(route, {status, body, delayMs});
        CloudEngine engine(service);
        engine.bind();
        // The same members go to each method, and those that need neither id nor word still answer
        // as expected. "pear" is not in the book, so "notepads.add" really has something to write.
        const J reply = engine.scoped(method, {{"id", "b1"}, {"word", "pear"}});
        QCOMPARE(reply["error"]["code"].text(), code);
        QVERIFY(!reply["error"]["message"].text().isEmpty());
        // Error texts may be shown to the user, so the token must not appear in them.
        QVERIFY(!reply["error"]["message"].text().contains("tok-valid"));
        // Nothing was written on the way.
        QCOMPARE(service.book("b1")->content, QString("apple"));
    }

    // Each method's whole budget, shorter than the application's time-out
    // for it, ends a service that keeps answering slowly.
    void methodBudgets_data()
    {
        QTest::addColumn<QString>("method");
        QTest::newRow("account.validate") << "account.validate";
        QTest::newRow("study.status") << "study.status";
        QTest::newRow("notepads.add") << "notepads.add";
    }

    void methodBudgets()
    {
        QFETCH(QString, method);
        FakeVocabService service;
        // The family "GET /notepads" also covers GET /notepads/b1, so the read inside
        // "notepads.add" is slowed as well.
        addBook(service, "b1", "apple");
        // Each exchange answers within its own time-out, but slowly.
        for (const char *route : {"GET /notepads", "POST /study", "GET /vocabulary"})
            service.faults.insert(route, {"200 OK", {}, 400});
        CloudEngine engine(service);
        // Starts from the config in use, so the fake's address and the 2 second time-out are kept
        // while only the budgets shrink.
        ServiceConfig config = engine.services.account.client.config();
        // A reply takes 400 ms: less than the 2 seconds for one exchange, but more than the 300 ms
        // budget. The time-out seen below can therefore only come from the budget.
        config.validateBudget = config.statusBudget = config.methodBudget = 300ms;
        engine.services.account.client.setConfig(config);
        engine.bind();
        QCOMPARE(engine.scoped(method, {{"word", "pear"}, {"id", "b1"}})["error"]["code"], J("service_timeout"));
        // The budget ran out before the write, so the book is as it was.
        QCOMPARE(service.book("b1")->content, QString("apple"));
    }

    void wordBooks()
    {
        // The book has a chapter line and a word in mixed case. The following steps build on each
        // other, so their order matters for the texts expected.
        FakeVocabService service;
        addBook(service, "b1", "# 第一章\nApple\nbanana", "四级");
        addBook(service, "b2", "pear", "六级");
        CloudEngine engine(service);
        engine.bind();

        const J list = engine.scoped("notepads.list")["result"];
        QCOMPARE(list.arrayValue().size(), 2);
        QCOMPARE(list.arrayValue()[1]["title"], J("六级"));
        QCOMPARE(list.arrayValue()[0]["type"], J("NOTEPAD"));

        // The service sends an extra "list" member with a single book; the engine's result must
        // leave it out.
        const J book = engine.scoped("notepads.get", {{"id", "b1"}})["result"];
        QCOMPARE(book["content"], J("# 第一章\nApple\nbanana"));
        QVERIFY(!book.contains(u"list"));

        // Already there ignoring case: nothing is written.
        QCOMPARE(engine.scoped("notepads.add", {{"id", "b1"}, {"word", "apple"}})["result"]["notepad"]["content"],
                 J("# 第一章\nApple\nbanana"));
        QCOMPARE(service.count("POST /notepads/b1"), 0);

        // The word is trimmed but keeps its case, and it is added as a new last line.
        QCOMPARE(engine.scoped("notepads.add", {{"id", "b1"}, {"word", " Cherry "}})["result"]["notepad"]["content"],
                 J("# 第一章\nApple\nbanana\nCherry"));
        QCOMPARE(engine.scoped("notepads.addHover", {{"id", "b2"}, {"word", "fig"}})["result"]["notepad"]["id"], J("b2"));
        QCOMPARE(service.book("b2")->content, QString("pear\nfig"));

        // Of six entries two are new: PEAR is already there in another case, the empty one and
        // "#x" are no words, and the second kiwi repeats the first. That leaves kiwi and lime, so
        // `added` is 2.
        const J added = engine.scoped("notepads.addWords", {{"id", "b2"}, {"words", J::strings({"kiwi", "PEAR", "", "#x", "kiwi", "lime"})}})["result"];
        QCOMPARE(added["added"], J(2));
        QCOMPARE(added["notepad"]["content"], J("pear\nfig\nkiwi\nlime"));

        // Removal ignores case too, and it leaves the chapter line and the order of the other
        // words alone.
        QCOMPARE(engine.scoped("notepads.remove", {{"id", "b1"}, {"word", "APPLE"}})["result"]["notepad"]["content"],
                 J("# 第一章\nbanana\nCherry"));

        // Bad ids and words never reach the service.
        const int before = int(service.requests.size());
        // An id becomes part of a request path, so anything that could lead to another path or
        // start a query is refused.
        for (const char *id : {"../x", "", "b1/../b2", "b1?x=1"})
            QCOMPARE(engine.scoped("notepads.get", {{"id", id}})["error"]["code"], J("invalid_params"));
        // A word must fit on one line of the book. An empty one, a chapter line or one with a line
        // break would change the text's structure.
        for (const char *word : {"", "#chapter", "two\nlines"})
            QCOMPARE(engine.scoped("notepads.add", {{"id", "b1"}, {"word", word}})["error"]["code"], J("invalid_params"));
        // Compared with the count taken just before, since the earlier steps did send requests.
        QCOMPARE(service.requests.size(), before);
    }

    // The service keeps at least one word in a book.
    void lastWordIsNotRemoved()
    {
        FakeVocabService service;
        // The chapter line is no word, so Apple is the only one left in the book.
        addBook(service, "b1", "# 章节\nApple\n");
        CloudEngine engine(service);
        engine.bind();
        const J reply = engine.scoped("notepads.remove", {{"id", "b1"}, {"word", "apple"}});
        QCOMPARE(reply["error"], decodeOrNull(R"({"code":"empty_notepad","message":"云词本至少需要保留一个单词。"})"));
        // The refusal comes from the engine itself. With the service's minimum of 1 it would have
        // refused as well, so only the count shows that no write was tried.
        QCOMPARE(service.count("POST /notepads/b1"), 0);

        // A word the book does not hold: nothing to write.
        QCOMPARE(engine.scoped("notepads.remove", {{"id", "b1"}, {"word", "pear"}})["result"]["notepad"]["content"],
                 J("# 章节\nApple\n"));

        // An edited text without a word is refused the same way.
        const J update = engine.scoped("notepads.update", {{"original", engine.scoped("notepads.get", {{"id", "b1"}})["result"]},
                                                          {"title", "t"}, {"brief", ""}, {"content", "# 只有章节"}});
        // The content has a line, but just a chapter line, so it counts as having no word.
        QCOMPARE(update["error"]["code"], J("empty_notepad"));
        QCOMPARE(service.book("b1")->content, QString("# 章节\nApple\n"));
    }

    // The service's own rule may keep more than we check: its refusal of a
    // removal is reported as the last-word refusal, and nothing changed.
    void removalRefusedByTheService()
    {
        FakeVocabService service;
        // Now the service wants two words while the engine only insists on one. Removing banana
        // would leave one, so the engine lets the write go out and the service turns it down.
        service.minimumWords = 2;
        addBook(service, "b1", "apple\nbanana");
        CloudEngine engine(service);
        engine.bind();
        QCOMPARE(engine.scoped("notepads.remove", {{"id", "b1"}, {"word", "banana"}})["error"]["code"], J("empty_notepad"));
        // One write was sent, so here the refusal comes from the service and not from the engine's
        // own check.
        QCOMPARE(service.count("POST /notepads/b1"), 1);
        QCOMPARE(service.book("b1")->content, QString("apple\nbanana"));
        // An add refused the same way stays a plain refusal.
        service.minimumWords = 5;
        // Adding fig makes three words, fewer than the five required, and the service gives the
        // same failure code as before. Only for a removal does that mean "empty_notepad".
        QCOMPARE(engine.scoped("notepads.add", {{"id", "b1"}, {"word", "fig"}})["error"]["code"], J("refused"));
    }

    void createUpdateDelete()
    {
        FakeVocabService service;
        CloudEngine engine(service);
        engine.bind();
        const J created = engine.scoped("notepads.create", {{"title", "  "}, {"word", "apple"}})["result"];
        const QString id = created["id"].text();
        QVERIFY(!id.isEmpty());
        // A blank title is replaced by a default one, and the first word becomes the whole
        // content.
        QCOMPARE(service.book(id)->title, QString("我的生词本"));
        QCOMPARE(service.book(id)->content, QString("apple"));
        // An empty book is refused by the service.
        QCOMPARE(engine.scoped("notepads.create", {{"title", "空"}, {"word", ""}})["error"]["code"], J("refused"));

        // Kept as first loaded and used twice: for a save that succeeds now, and later as the
        // outdated copy.
        const J original = engine.scoped("notepads.get", {{"id", id}})["result"];
        // The book is at revision 1 when this save is sent and at 2 afterwards. `saved` is the
        // newer copy, and the deletion below needs it.
        const J saved = engine.scoped("notepads.update", {{"original", original}, {"title", "考研"}, {"brief", "说明"},
                                                          {"content", "apple\npear"}})["result"];
        QCOMPARE(saved["title"], J("考研"));
        QCOMPARE(service.book(id)->content, QString("apple\npear"));

        // The book as first loaded is stale now: neither saved nor deleted.
        const J stale = engine.scoped("notepads.update", {{"original", original}, {"title", "x"}, {"brief", ""}, {"content", "fig"}});
        QCOMPARE(stale["error"]["code"], J("conflict"));
        // Deleting also needs the current copy, so a book changed elsewhere is not thrown away
        // unseen.
        QCOMPARE(engine.scoped("notepads.delete", {{"original", original}})["error"]["code"], J("conflict"));
        QCOMPARE(service.book(id)->content, QString("apple\npear"));

        QVERIFY(engine.scoped("notepads.delete", {{"original", saved}}).contains(u"result"));
        // Confirms the deletion at the service, which has to come before the repeated delete below
        // for that one to meet a missing book.
        QVERIFY(!service.book(id));
        // Deleting it again: already gone, which is what was asked.
        QVERIFY(engine.scoped("notepads.delete", {{"original", saved}}).contains(u"result"));
    }

    void editRemovesWordsFromText()
    {
        FakeVocabService service;
        CloudEngine engine(service);
        engine.bind();
        // Mixed line endings and other cases in both texts: apple and Pear go, while the chapter
        // line and fig stay. The result uses plain \n.
        const J reply = engine.scoped("notepads.edit", {{"content", "# A\napple\r\nPear\nfig"}, {"words", "pear\nAPPLE\n"}, {"action", "remove"}});
        QCOMPARE(reply["result"], decodeOrNull(R"({"content":"# A\nfig"})"));
        // "remove" is the action that works; "add" is refused as a bad parameter, although the
        // other members are well formed.
        QCOMPARE(engine.scoped("notepads.edit", {{"content", "a"}, {"words", "a"}, {"action", "add"}})["error"]["code"], J("invalid_params"));
        // This works on the text alone and asks the service nothing, yet the call still carries
        // the account key.
        QVERIFY(service.requests.isEmpty());
    }

    // Single-word writes to one book are read-edit-write cycles: run at the
    // same time, none may lose another's word.
    void concurrentAddsToOneBookKeepEveryWord()
    {
        FakeVocabService service;
        addBook(service, "b1", "apple");
        CloudEngine engine(service);
        engine.bind();
        QStringList words;
        // All eight are sent before any reply is awaited, so they overlap. Odd numbers use
        // "notepads.add" and even ones "notepads.addHover", which shows that the two methods also
        // wait for each other. Many more words would meet the limit checked in
        // ownRateLimitBeforeTheService.
        for (int i = 0; i < 8; ++i) {
            words.append(QStringLiteral("word%1").arg(i));
            engine.sendScoped(QStringLiteral("add%1").arg(i), i % 2 ? "notepads.add" : "notepads.addHover",
                              {{"id", "b1"}, {"word", words.back()}});
        }
        for (int i = 0; i < 8; ++i)
            QVERIFY(engine.await(QStringLiteral("add%1").arg(i)).contains(u"result"));
        // Success replies alone would not be enough: if two calls had read the same text, the
        // later write would drop the other's word and still succeed.
        for (const QString &word : words)
            QVERIFY2(service.book("b1")->content.contains(word), qPrintable(service.book("b1")->content));
    }

    void studyStatus_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("status");
        // The word is sent as "Today" and stored as "today", so the lookup has to ignore case.
        QTest::newRow("in today's words") << "Today" << "AlreadyToday";
        QTest::newRow("studied before") << "learned" << "AlreadyLearned";
        QTest::newRow("planned, not studied") << "planned" << "Planned";
        QTest::newRow("unknown to the service") << "qqqx" << "Missing";
        QTest::newRow("not in the plan") << "fresh" << "NotAdded";
    }

    void studyStatus()
    {
        QFETCH(QString, word);
        QFETCH(QString, status);
        FakeVocabService service;
        service.today = {"today"};
        // Both records have the same next date and differ only in the study count: 3 means
        // learned, 0 means planned.
        service.addRecord("learned", 3, "2027-01-01T00:00:00+08:00", false);
        service.addRecord("planned", 0, "2027-01-01T00:00:00+08:00", false);
        // The difference between Missing and NotAdded: the service has no vocabulary id for
        // "qqqx", while "fresh" has an id but is in neither today's items nor the records.
        service.unknownWords.insert("qqqx");
        CloudEngine engine(service);
        engine.bind();
        QCOMPARE(engine.scoped("study.status", {{"word", word}})["result"], J(J::Object{{"status", status}}));
    }

    void studyAdd_data()
    {
        QTest::addColumn<bool>("needsSync");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<bool>("verifyOnly");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("adds");

        // `adds` is how many add requests may go out. It is 0 for the verifying call, which must
        // only look.
        QTest::newRow("added and seen") << false << false << false << "Added" << 1;
        // The service counts the word as added but keeps it out of today's items, so looking again
        // finds only a record for it.
        QTest::newRow("added, waits for the app's sync") << true << false << false << "SyncRequired" << 1;
        // The service answers 200 with a count of 0, so the engine has to read the count and not
        // just the status.
        QTest::newRow("not added (daily limit)") << false << true << false << "NotAdded" << 1;
        QTest::newRow("verify: not there yet") << false << false << true << "PendingVerification" << 0;
    }

    void studyAdd()
    {
        QFETCH(bool, needsSync);
        QFETCH(bool, refused);
        QFETCH(bool, verifyOnly);
        QFETCH(QString, status);
        QFETCH(int, adds);
        FakeVocabService service;
        service.addNeedsSync = needsSync;
        service.refuseAdd = refused;
        CloudEngine engine(service);
        engine.bind();
        // Each row uses the same unplanned word, so the status depends only on the service's two
        // switches and on `verifyOnly`.
        QCOMPARE(engine.scoped("study.add", {{"word", "fresh"}, {"verifyOnly", verifyOnly}})["result"]["status"], J(status));
        QCOMPARE(service.count("POST /study/add_words"), adds);
    }

    void studyAddLeavesPlannedWordsAlone()
    {
        FakeVocabService service;
        service.today = {"apple"};
        CloudEngine engine(service);
        engine.bind();
        // The same state is reported in two ways: a plain add says the word was there already,
        // while a verifying call confirms it as Added.
        QCOMPARE(engine.scoped("study.add", {{"word", "apple"}, {"verifyOnly", false}})["result"]["status"], J("AlreadyToday"));
        QCOMPARE(engine.scoped("study.add", {{"word", "apple"}, {"verifyOnly", true}})["result"]["status"], J("Added"));
        QCOMPARE(service.count("POST /study/add_words"), 0);
    }

    void stubborn_data()
    {
        QTest::addColumn<int>("shortBy");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("complete");
        QTest::newRow("whole list") << 0 << 3 << true;
        // Two of three rows are held back, so 1 arrives while the count still says 3, and the list
        // must be marked incomplete.
        QTest::newRow("partial list") << 2 << 1 << false;
    }

    void stubborn()
    {
        QFETCH(int, shortBy);
        QFETCH(int, rows);
        QFETCH(bool, complete);
        FakeVocabService service;
        service.addRecord("abandon", 5, "2026-12-20T08:00:00+08:00", true);
        service.addRecord("benign", 4, "2026-12-18T08:00:00+08:00", true);
        service.addRecord("candid", 2, "", true);
        // Not sticking, so it must appear neither in the rows nor in the total. Without it, a
        // method that ignored the tag would pass as well.
        service.addRecord("easy", 2, "", false);
        service.stubbornShortBy = shortBy;
        CloudEngine engine(service);
        engine.bind();
        const J result = engine.scoped("stubborn")["result"];
        QCOMPARE(result["words"].arrayValue().size(), rows);
        // The total is the service's count and not the number of rows received, so it is 3 in both
        // cases.
        QCOMPARE(result["total"], J(3));
        QCOMPARE(result["complete"], J(complete));
        // abandon comes first although benign has the earlier date, so the rows are not put in
        // ascending order of date. It is also the row that remains in the partial list.
        QCOMPARE(result["words"].arrayValue()[0]["spelling"], J("abandon"));
        QCOMPARE(result["words"].arrayValue()[0]["nextStudyDate"], J("2026-12-20T08:00:00+08:00"));
    }

    void cloudNotesAndSentences()
    {
        FakeVocabService service;
        // The second note is marked DELETED and must not show up in the result. Entries are stored
        // under the id that vocabularyId gives for "apple".
        service.notes.insert("v-apple", {decodeOrNull(R"({"id":"n1","note_type":"谐音","note":"爱剖","status":"PUBLISHED"})"),
                                         decodeOrNull(R"({"id":"n2","note_type":"x","note":"gone","status":"DELETED"})")});
        service.phrases.insert("v-apple", {decodeOrNull(R"({"id":"p1","phrase":"An apple a day.","interpretation":"一天一苹果。","origin":"谚语","highlight":[[3,8]],"tags":["t"],"status":"PUBLISHED"})")});
        CloudEngine engine(service);

        // Without an account the saved sentences alone.
        QCOMPARE(engine.call("contextSentences.cloud", params("word", "apple"))["result"], decodeOrNull(R"({"items":[]})"));
        QVERIFY(service.requests.isEmpty());

        engine.bind();
        // The note's id gets the prefix "cloud-", while the plain one stays in cloudId for
        // requests to the service.
        QCOMPARE(engine.scoped("notes.cloud", {{"word", "Apple"}})["result"],
                 decodeOrNull(R"([{"id":"cloud-n1","cloudId":"n1","noteType":"谐音","text":"爱剖","origin":"cloud",
                                   "breakdowns":[],"remainingText":"","linkableWords":[]}])"));
        QCOMPARE(engine.scoped("notes.cloud", {{"word", "pear"}})["result"], J(J::Array{}));

        // Sent without an accountKey: this method uses whichever account is bound.
        const J items = engine.call("contextSentences.cloud", params("word", "apple"))["result"]["items"];
        QCOMPARE(items.arrayValue().size(), 1);
        QCOMPARE(items.arrayValue()[0]["sentence"], J("An apple a day."));
        // The same piece that the highlight [3,8] marks: counting from 0, characters 3 to 7 of "An
        // apple a day." are "apple".
        QCOMPARE(items.arrayValue()[0]["matchedForm"], J("apple"));
        QCOMPARE(items.arrayValue()[0]["origin"], J("cloud"));
        QCOMPARE(items.arrayValue()[0]["cloudId"], J("p1"));
    }

    // Publishing saves here first, then creates (or updates) the cloud
    // copy and marks the sentence; deleting removes both, a copy already
    // gone at the service included. A refused publish keeps the sentence.
    void publishAndDeleteSentences()
    {
        FakeVocabService service;
        CloudEngine engine(service);
        const J sentence(J::Object{{"word", "apple"}, {"sentence", "An apple a day."}, {"translation", "一天一苹果。"},
                                   {"source", "谚语"}, {"tags", J::strings({"t"})}});
        // Publishing needs an account, but the code is "auth" and not "unauthorized", as no
        // account key is involved.
        QCOMPARE(engine.call("contextSentences.publish", sentence)["error"]["code"], J("auth"));
        engine.bind();

        const J published = engine.call("contextSentences.publish", sentence)["result"];
        const J item = published["item"];
        QCOMPARE(item["origin"], J("cloud"));
        QCOMPARE(item["cloudId"], J("p1"));
        // Still one sentence after two publish calls, so the refused attempt has left no second
        // copy.
        QCOMPARE(published["items"].arrayValue().size(), 1);
        QCOMPARE(service.phrases.value("v-apple").size(), 1);
        QCOMPARE(service.phrases.value("v-apple").first()["interpretation"], J("一天一苹果。"));

        // The local id and the cloud id together make this a change of the existing sentence; only
        // the translation differs.
        J::Object change = sentence.objectValue();
        change.insert("id", item.idText());
        change.insert("cloudId", "p1");
        change.insert("translation", "每天一个苹果。");
        QCOMPARE(engine.call("contextSentences.publish", J(change))["result"]["item"]["cloudId"], J("p1"));
        // The update went to the phrase's own path, so the cloud copy was changed and not created
        // a second time.
        QCOMPARE(service.count("POST /phrases/p1"), 1);
        QCOMPARE(service.phrases.value("v-apple").first()["interpretation"], J("每天一个苹果。"));

        // The service refuses: the sentence stays saved here, unsynced.
        service.faults.insert("POST /phrases", {"500 Internal Server Error", {}});
        const J pear(J::Object{{"word", "pear"}, {"sentence", "A pear."}, {"translation", ""}, {"source", ""}});
        QVERIFY(!engine.call("contextSentences.publish", pear)["error"].isNull());
        const J list = engine.call("contextSentences.list")["result"];
        // apple and pear are both there: the failed upload did not undo the local save.
        QCOMPARE(list.arrayValue().size(), 2);
        // An empty cloudId marks the sentence as saved only here. It is the last in the list
        // because it was added last.
        QCOMPARE(list.arrayValue().last()["cloudId"], J(""));

        // One call removes the sentence in both places; the pear sentence is what remains.
        const J deleted = engine.call("contextSentences.deleteCloud",
                                      J(J::Object{{"id", item.idText()}, {"cloudId", "p1"}, {"word", "apple"}}))["result"];
        QCOMPARE(deleted["items"].arrayValue().size(), 1);
        QVERIFY(service.phrases.value("v-apple").isEmpty());
        // Gone at the service already: deleted here all the same.
        const QString pearId = list.arrayValue().last().idText();
        // The service has no "p9" and answers 404, which counts as already deleted. The local
        // sentence must go all the same and leave the list empty.
        QCOMPARE(engine.call("contextSentences.deleteCloud", J(J::Object{{"id", pearId}, {"cloudId", "p9"}, {"word", "pear"}}))
                     ["result"]["items"], J(J::Array{}));
        // A cloud id also ends up in a request path, so one that leads elsewhere is refused before
        // it is used.
        QCOMPARE(engine.call("contextSentences.deleteCloud", J(J::Object{{"id", "x"}, {"cloudId", "../notepads"}}))["error"]["code"],
                 J("invalid_params"));
    }

    void cancelEndsAWaitingCall()
    {
        FakeVocabService service;
        // The fourth member is `silent`: the request is logged but gets no reply at all.
        service.faults.insert("GET /notepads", {"200 OK", {}, 0, true});
        CloudEngine engine(service);
        ServiceConfig config = engine.services.account.client.config();
        // Far longer than the 500 ms allowed below, so the call cannot end by its own time-out and
        // only the cancellation can finish it.
        config.requestTimeout = 60s;
        engine.services.account.client.setConfig(config);
        engine.bind();
        engine.sendScoped("slow", "notepads.list");
        // Waits until the request has arrived, so the cancellation meets a call already waiting on
        // the network and not one still queued.
        QTRY_COMPARE(service.requests.size(), 1);
        // Other work goes on meanwhile.
        QCOMPARE(engine.call("notepads.edit", J(J::Object{{"accountKey", engine.key}, {"content", "a\nb"}, {"words", "a"}, {"action", "remove"}}))["result"]["content"], J("b"));
        engine.dispatcher->handleLine(cancelLine("slow"));
        // The cancelled call must still get a reply, and promptly.
        QCOMPARE(engine.await("slow", 500)["error"]["code"], J("cancelled"));
    }

    // A request started for one account and answered after the switch is
    // still answered once; the old key is refused from then on and the new
    // account's requests carry its own token.
    void accountSwitchDuringARequest()
    {
        FakeVocabService service;
        service.tokens.insert("tok-second");
        addBook(service, "b1", "apple");
        // The delay keeps the first request open long enough for the account to be switched
        // meanwhile.
        service.faults.insert("GET /notepads/b1", {"200 OK", {}, 300});
        CloudEngine engine(service);
        const QString first = engine.bind();
        engine.sendScoped("late", "notepads.get", {{"id", "b1"}});
        // The switch must not happen before the request is on its way, or the old key would simply
        // be refused.
        QTRY_COMPARE(service.requests.size(), 1);
        engine.bind("tok-second");
        QCOMPARE(engine.await("late")["result"]["id"], J("b1"));
        // The error names the first key, the one that was sent, so the application does not take
        // the new account for expired.
        QCOMPARE(engine.call("notepads.list", params("accountKey", first))["error"]["accountKey"], J(first));
        engine.scoped("notepads.list");
        QCOMPARE(service.requests.back().authorization, QByteArray("Bearer tok-second"));

        // Signing out mid-request: the request is answered once (with the
        // book, or refused when the sign-out came first), nothing is bound.
        engine.sendScoped("during", "notepads.get", {{"id", "b1"}});
        // Here nothing waits for the request to arrive first, so either one may win. That is why
        // both outcomes are accepted below.
        QCOMPARE(engine.call("account.set", params("token", J()))["result"]["authenticated"], J(false));
        const J during = engine.await("during");
        QVERIFY2(during["result"]["id"] == J("b1") || during["error"]["code"] == J("unauthorized"), QTest::toString(during));
        QVERIFY(!engine.services.account.isBound());
    }

    void ownRateLimitBeforeTheService()
    {
        FakeVocabService service;
        addBook(service, "b1", "apple");
        CloudEngine engine(service);
        engine.bind();
        // Twenty requests are allowed in 10 seconds, and on the local machine the loop ends well
        // within that time. One "notepads.get" makes one request, so the count is exact.
        for (int i = 0; i < 20; ++i)
            QVERIFY(engine.scoped("notepads.get", {{"id", "b1"}}).contains(u"result"));
        // The engine refuses the 21st by itself: the service's log stays at 20, and the message
        // states the engine's own limit.
        const J refused = engine.scoped("notepads.get", {{"id", "b1"}});
        QCOMPARE(refused["error"]["code"], J("rate_limited"));
        QVERIFY(refused["error"]["message"].text().contains("每 10 秒最多 20 次"));
        QCOMPARE(service.requests.size(), 20);
    }
};

// The event loop is needed here, as the fake service answers on the test's thread.
QTEST_GUILESS_MAIN(CloudTest)
#include "tst_core_cloud.moc"

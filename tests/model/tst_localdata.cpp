// The local data and caches by category: what each row says from the
// engine's figures and the profile's files, and what clearing removes (only
// our own regular files), against the fake engine.

#include "modelharness.h"

#include "model/updateservice.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Creates the missing parent folders first, so callers may pass nested paths such as
// updates/part/x.part. The content is just the letter x repeated, because the tests look at names
// and sizes.
void writeFile(const QString &path, qsizetype bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(bytes, 'x'));
}

// Keeps the order of the categories, so a single list comparison checks both the texts and the
// order of the rows.
QStringList summaries(const QList<CacheCategoryInfo> &categories)
{
    QStringList list;
    for (const CacheCategoryInfo &category : categories)
        list.append(category.summary);
    return list;
}

// An update service holding a downloaded package, as the real one does.
class HeldDownload final : public UpdateService
{
public:
    // The path is handed over at construction, so the service reports a download before anything
    // has been started.
    explicit HeldDownload(const QString &file) { setDownloaded(file); }
    void start() override {}
    void stop() override {}
    void install(std::function<void()> done) override
    {
        if (done)
            done();
    }
};

} // namespace

// Drives AppModel's cache functions against a fake engine and a profile folder on disk. A test
// calls start() with the scripted replies, puts files into the profile, then uses load() or
// clear(), which wait for the model's callback and return its answer as a plain value. The tests
// then read the summaries, the requests the engine received and the files that are left.
class TestLocalData : public QObject
{
    Q_OBJECT

private:
    // Replaced by each start(), which destroys the harness of the row before together with what it
    // owns.
    std::unique_ptr<ModelHarness> h;

    // The scripts go in before ready(), because the start-up refreshes already use them: the three
    // sentences of the last categories() row arrive that way.
    AppModel &start(J::Object scripts = {})
    {
        h = std::make_unique<ModelHarness>();
        h->script(scripts);
        AppModel &model = h->ready();
        // The start-up refreshes are done before a test counts requests.
        for (const char *method : {"contextSentences.list", "spelling.active", "mistakes.status"})
            h->waitForRequests(method);
        // Lets outstanding replies arrive, so that the counts taken by the tests begin from a
        // quiet state.
        h->settle();
        return model;
    }

    // Turns the callback into a return value. After 20 seconds without an answer the list is
    // empty, which cannot match the seven summaries that categories() expects.
    QList<CacheCategoryInfo> load(AppModel &model)
    {
        std::optional<QList<CacheCategoryInfo>> result;
        model.loadCacheCategories([&](const QList<CacheCategoryInfo> &categories) { result = categories; });
        if (!QTest::qWaitFor([&] { return result.has_value(); }, 20'000))
            return {};
        return *result;
    }

    // The optional separates no answer from an empty message, since an unknown id is expected to
    // answer with an empty text. A timeout gives a marker that matches none of the expected
    // messages.
    QString clear(AppModel &model, const QString &id)
    {
        std::optional<QString> message;
        model.clearCacheCategory(id, [&](const QString &text) { message = text; });
        if (!QTest::qWaitFor([&] { return message.has_value(); }, 20'000))
            return QStringLiteral("<no answer>");
        return *message;
    }

private slots:
    void formatBytes_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("negative") << qint64(-5) << "0 B";
        QTest::newRow("zero") << qint64(0) << "0 B";
        QTest::newRow("512") << qint64(512) << "512 B";
        QTest::newRow("1023") << qint64(1023) << "1023 B";
        QTest::newRow("1024") << qint64(1024) << "1.0 KB";
        QTest::newRow("1536") << qint64(1536) << "1.5 KB";
        // 1048575 / 1024 is 1023.999, which rounds to 1024.0. The unit follows from the byte count
        // before rounding, so the text stays in KB until 1048576 bytes are reached.
        QTest::newRow("just under a megabyte") << qint64(1048575) << "1024.0 KB";
        QTest::newRow("1 MB") << qint64(1048576) << "1.00 MB";
        // MB is the largest unit: 3 GB is 3072 times 1048576 bytes. The first factor is a qint64,
        // so the product is computed in 64 bits; as int it would overflow.
        QTest::newRow("3 GB") << qint64(3) * 1024 * 1024 * 1024 << "3072.00 MB";
    }

    void formatBytes()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        // German writes a decimal comma. The expected texts have a point, so the format must not
        // follow the default locale.
        QLocale::setDefault(QLocale(QLocale::German));
        QCOMPARE(AppModel::formatCacheBytes(bytes), text);
        QLocale::setDefault(QLocale::c());
    }

    // The rows from the engine's figures (or their stand-ins) and the files.
    void categories_data()
    {
        QTest::addColumn<J>("stats"); // a "cache.stats" behaviour
        QTest::addColumn<QStringList>("files"); // "name:bytes" in the profile
        QTest::addColumn<QStringList>("expected");

        // One text for each of the seven categories, in the order in which the model lists them;
        // the rows below replace single positions.
        const QStringList empty{"暂无记录", "暂无数据", "暂无记录", "暂无错词", "暂无进度", "暂无缓存", "暂无缓存"};
        QTest::newRow("nothing") << J(J::Object{{"result", J::Object{}}}) << QStringList{} << empty;
        QTest::newRow("a reply that is no object counts nothing") << J(J::Object{{"result", "odd"}}) << QStringList{} << empty;
        // Flashcards add the engine's one context quiz to two matching files: 3 items, and 700 +
        // 900 = 1600 bytes, or 1.6 KB. The .txt file, the hidden file and the one in a subfolder
        // are left out. The last category has 5 memory entries and no bytes on disk, so its text
        // gives the count alone.
        QTest::newRow("engine figures and files")
            << J(J::Object{{"result", J::Object{{"contextCount", 4}, {"contextBytes", 2048}, {"spellingCount", 2},
                                                {"spellingBytes", 100}, {"mistakeCount", 1}, {"mistakeBytes", 10},
                                                {"contextQuizCount", 1}, {"contextQuizBytes", 0}, {"memoryCount", 5},
                                                {"memoryBytes", 0}}}})
            << QStringList{"flashcards-default.json:700", "flashcards-scope-b1.json:900", "stubborn-A.json:10",
                           "flashcards-x.txt:50", ".flashcards-hidden.json:50", "sub/flashcards-deep.json:50"}
            << QStringList{"暂无记录", "4 条例句 · 2.0 KB", "2 个单词 · 100 B", "1 个错词 · 10 B", "3 份进度 · 1.6 KB",
                           "1 份缓存 · 10 B", "5 项缓存"};
        // With no memory entries the last category shows just the size of the download folder:
        // 2097152 / 1048576 = 2.00 MB.
        QTest::newRow("downloads alone")
            << J(J::Object{{"result", J::Object{{"memoryCount", 0}}}}) << QStringList{"updates/pkg.tar.gz:2097152"}
            << QStringList{"暂无记录", "暂无数据", "暂无记录", "暂无错词", "暂无进度", "暂无缓存", "2.00 MB"};
        // When the statistics fail, the sentence count comes from the list the model already
        // holds, here three, with 0 bytes. The files are still counted, and inside updates even a
        // hidden folder is included: 1024 bytes give 1.0 KB.
        QTest::newRow("engine gone: the model's own lists")
            << ModelHarness::errorBehaviour("engine", "引擎已退出。") << QStringList{"updates/.hidden/x:1024"}
            << QStringList{"暂无记录", "3 条例句 · 0 B", "暂无记录", "暂无错词", "暂无进度", "暂无缓存", "1.0 KB"};
    }

    void categories()
    {
        QFETCH(J, stats);
        QFETCH(QStringList, files);
        QFETCH(QStringList, expected);
        AppModel &model = start({{"cache.stats", stats},
                                 {"contextSentences.list", J::Object{{"result", J::Array{"a", "b", "c"}}}}});
        // Written after start(), because the profile path is known only once the harness exists,
        // and before load(), which has to find them. The part before the colon is the relative
        // path, the rest is the size.
        for (const QString &file : files)
            writeFile(QDir(h->profile()).filePath(file.section(':', 0, 0)), file.section(':', 1).toLongLong());
        const QList<CacheCategoryInfo> categories = load(model);
        QCOMPARE(summaries(categories), expected);
        // The flag and the text must agree: a summary that begins with the words for "none yet"
        // belongs to a category without data.
        for (const CacheCategoryInfo &category : categories)
            QCOMPARE(category.hasData, !category.summary.startsWith("暂无"));
    }

    // Each category's clear: the engine request, the owner's refresh and the
    // message; an unknown id does nothing.
    void clearOne_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("refresh");
        QTest::addColumn<QString>("message");
        QTest::newRow("contexts") << "contexts" << "contextSentences.clear" << "contextSentences.list" << "已清除收藏的例句。";
        QTest::newRow("spelling") << "spelling" << "spelling.clear" << "spelling.active" << "已清除拼写易错记录。";
        QTest::newRow("mistakes") << "mistakes" << "mistakes.clear" << "mistakes.status" << "已清除错题本记录。";
        // This category has an engine side as well as files, hence a request, but no list to fetch
        // again, hence the empty refresh column.
        QTest::newRow("flashcards") << "flashcards" << "contextQuiz.clear" << "" << "已清除所有自测进度。";
        QTest::newRow("network") << "network" << "cache.clear" << "" << "已清除网络与临时缓存。";
        QTest::newRow("unknown") << "everything" << "" << "" << "";
    }

    void clearOne()
    {
        QFETCH(QString, id);
        QFETCH(QString, request);
        QFETCH(QString, refresh);
        QFETCH(QString, message);
        // The engine answers this one request with an error, yet the contexts row expects the
        // usual message and the refresh.
        AppModel &model = start({{"contextSentences.clear", ModelHarness::errorBehaviour("store", "坏了")}});
        // Start-up has already sent these refresh requests, so the count before clearing is the
        // base and exactly one more is expected.
        const qsizetype refreshes = refresh.isEmpty() ? 0 : h->received(refresh).size();
        QCOMPARE(clear(model, id), message);
        if (!request.isEmpty())
            QCOMPARE(h->received(request).size(), 1);
        if (!refresh.isEmpty())
            QCOMPARE(h->received(refresh).size(), refreshes + 1);
        // The request must ask for all quizzes; this parameter is what makes it cover more than a
        // single one.
        if (id == u"flashcards")
            QCOMPARE(h->received("contextQuiz.clear").first()["params"]["all"], J(true));
    }

    // Only regular files of our patterns go: a link keeps its target, a
    // folder that looks like a file stays, and so does anything else.
    void clearingTouchesOnlyOurFiles()
    {
        AppModel &model = start();
        const QDir profile(h->profile());
        QTemporaryDir outside;
        writeFile(outside.filePath("precious.json"), 10);
        writeFile(profile.filePath("flashcards-default.json"), 10);
        writeFile(profile.filePath("flashcards-x.txt"), 10);
        writeFile(profile.filePath("stubborn-A.json"), 10);
        // The folder's name fits the pattern for flashcard files, so a match by name alone would
        // wrongly take it.
        QVERIFY(profile.mkpath("flashcards-folder.json/inside"));
        QVERIFY(QFile::link(outside.filePath("precious.json"), profile.filePath("flashcards-link.json")));
        writeFile(profile.filePath("updates/pkg.tar.gz"), 10);
        writeFile(profile.filePath("updates/part/x.part"), 10);
        writeFile(profile.filePath("updates/install-error.txt"), 10);
        // A link to a folder inside updates: a recursive removal that followed it would delete the
        // files in the other directory.
        QVERIFY(QFile::link(outside.path(), profile.filePath("updates/away")));

        auto updates = std::make_unique<HeldDownload>(profile.filePath("updates/pkg.tar.gz"));
        // Taken before the move, because the model owns the service afterwards and the local
        // pointer is then empty.
        UpdateService &service = *updates;
        model.setUpdates(std::move(updates));

        for (const char *id : {"flashcards", "stubborn", "network"})
            QVERIFY(!clear(model, id).isEmpty());

        QVERIFY(!QFile::exists(profile.filePath("flashcards-default.json")));
        QVERIFY(!QFile::exists(profile.filePath("stubborn-A.json")));
        QVERIFY(QFile::exists(profile.filePath("flashcards-x.txt")));
        QVERIFY(QDir(profile.filePath("flashcards-folder.json/inside")).exists());
        QVERIFY(QFileInfo(profile.filePath("flashcards-link.json")).isSymLink());
        QVERIFY(QFile::exists(outside.filePath("precious.json")));
        // The package, the partial download with its folder and the error note are gone; the link
        // itself remains. QDir::System is in the filter so that a link whose target had vanished
        // would be listed too.
        QCOMPARE(QDir(profile.filePath("updates")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                 QStringList{"away"});
        QVERIFY(QDir(outside.path()).exists());
        // Clearing the network category deletes the package, so the service must forget its path;
        // otherwise it would still offer a file that no longer exists.
        QVERIFY(!service.downloaded().has_value());
    }

    void clearStubbornResetsTheList()
    {
        AppModel &model = start();
        // The total of 57 is larger than the one word in the list, which shows that the total is
        // stored on its own and has to be reset separately.
        model.installStubborn(StubbornSnapshot{J::Array{J(J::Object{{"spelling", "abandon"}})}, 57, true});
        QCOMPARE(model.stubbornTotal(), 57);
        QCOMPARE(clear(model, "stubborn"), QStringLiteral("已清除顽固单词缓存。"));
        QCOMPARE(model.stubbornTotal(), 0);
        QVERIFY(model.stubbornWords().isEmpty());
        // The snapshot and the time of the last fetch go as well, so nothing of the old list can
        // be taken for current.
        QVERIFY(!model.stubbornSnapshot().has_value());
        QVERIFY(!model.lastStubbornFetch().has_value());
    }

    void clearAll_data()
    {
        QTest::addColumn<bool>("withData");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("sent");
        // The two kinds counted are the search history and the network cache with 3 memory
        // entries. Categories without data get no clear request, so cache.clear is the only one
        // sent.
        QTest::newRow("history and network") << true << "已清除全部 2 类本机缓存与记录。" << QStringList{"cache.clear"};
        QTest::newRow("nothing to clear") << false << "当前没有可清除的缓存。" << QStringList{};
    }

    void clearAll()
    {
        QFETCH(bool, withData);
        QFETCH(QString, message);
        QFETCH(QStringList, sent);
        AppModel &model = start({{"cache.stats", J::Object{{"result", J::Object{{"memoryCount", withData ? 3 : 0}}}}}});
        // The history lives in the model and not in the engine's figures, so it is filled
        // directly.
        if (withData)
            model.setHistory({SearchRecord{"apple", QDateTime::currentDateTimeUtc(), 2}});
        std::optional<QString> result;
        model.clearAllCaches([&](const QString &text) { result = text; });
        QVERIFY(QTest::qWaitFor([&] { return result.has_value(); }, 20'000));
        QCOMPARE(*result, message);
        QVERIFY(model.history().isEmpty());
        QStringList clears;
        // Looks at all requests since the engine started and keeps those that end in .clear, which
        // leaves out cache.stats and the refreshes.
        for (const J &request : h->received()) {
            const QString method = request["method"].text();
            if (method.endsWith(".clear"))
                clears.append(method);
        }
        // Comparing the whole list also rules out a second cache.clear.
        QCOMPARE(clears, sent);
    }
};

QTEST_GUILESS_MAIN(TestLocalData)
#include "tst_localdata.moc"

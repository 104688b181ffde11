// The mistake book and the sentence editor in the shipped application: a
// mistake recorded by the engine is found in 错题本, the book is marked as
// seen, the mistake is searched for and removed; a saved sentence is edited
// from the word page. The engine's own store is seeded and read back through
// its protocol, as the application speaks it.

#include "appdriver.h"

#include "base/j.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QtTest>

namespace {

// Sends `requests` to the real engine on `profile`, one line each, and
// returns its replies' results in order (null for an error).
QList<J> askEngine(const QDir &profile, const QList<std::pair<QString, J::Object>> &requests)
{
    QProcess engine;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUIVERA_RESOURCES"), QStringLiteral(QUIVERA_E2E_RESOURCES));
    environment.insert(QStringLiteral("QUIVERA_PROFILE"), profile.absolutePath());
    engine.setProcessEnvironment(environment);
    engine.setProcessChannelMode(QProcess::SeparateChannels);
    engine.start(QStringLiteral(QUIVERA_E2E_ENGINE), {});
    if (!engine.waitForStarted(10000))
        return {};
    // One at a time: each waits for the one before to be stored.
    QList<J> results;
    int id = 0;
    for (const auto &[method, params] : requests) {
        const J request(J::Object{{"id", QString::number(++id)}, {"method", method}, {"params", params}});
        engine.write(*request.encode() + '\n');
        QByteArray line;
        while (!line.endsWith('\n') && engine.waitForReadyRead(20000))
            line += engine.readLine();
        const std::optional<J> reply = J::decode(line.trimmed());
        results.append(reply ? (*reply)["result"] : J());
    }
    engine.closeWriteChannel();
    engine.waitForFinished(10000);
    return results;
}

QStringList words(const J &mistakes)
{
    QStringList list;
    for (const J &item : mistakes.arrayValue())
        list.append(item["word"].text());
    return list;
}

} // namespace

class MistakeBookEndToEndTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aMistakeIsFoundSeenAndRemoved()
    {
        AppDriver::Options options;
        options.seedProfile = [](const QDir &profile) {
            askEngine(profile, {{"mistakes.recordWrong", {{"word", "accommodate"}, {"reason", "拼写错误"}, {"wrongInput", "accomodate"}}},
                                {"mistakes.recordWrong", {{"word", "necessary"}, {"reason", "拼写错误"}, {"wrongInput", "neccessary"}}}});
        };
        AppDriver app(options);
        QVERIFY2(app.start(), qPrintable(app.lastError()));
        QVERIFY2(app.click(QStringLiteral("push button"), QStringLiteral("错题本")), qPrintable(app.dump()));

        const AccessibleObject sheet = app.find(QString(), QStringLiteral("错题本"), 15000);
        QVERIFY2(app.find(QStringLiteral("push button"), QStringLiteral("accommodate"), 15000), qPrintable(app.dump()));
        QVERIFY(app.find(QStringLiteral("push button"), QStringLiteral("necessary")));
        QVERIFY(app.findText(QStringLiteral("上次误拼：accomodate")));

        // Searching leaves the one word.
        QVERIFY(app.click(QStringLiteral("text"), QStringLiteral("搜索错题")));
        app.type(QStringLiteral("accom"));
        QVERIFY2(app.waitUntil([&] { return app.findAll(QStringLiteral("push button"), QStringLiteral("necessary")).isEmpty(); }),
                 qPrintable(app.dump()));
        QVERIFY(app.find(QStringLiteral("push button"), QStringLiteral("拼写抽测 (1)")));

        // Removed: the card leaves once the book is read again; the status
        // line (without its full stop) says so.
        QVERIFY(app.click(QStringLiteral("push button"), QStringLiteral("移出 accommodate")));
        QVERIFY2(app.waitUntil([&] { return app.findAll(QStringLiteral("push button"), QStringLiteral("accommodate")).isEmpty(); }, 15000),
                 qPrintable(app.dump()));
        QVERIFY(app.findText(QStringLiteral("没有符合当前筛选条件的错题")));
        QVERIFY2(app.findText(QStringLiteral("已将「accommodate」移出错题本")), qPrintable(app.dump()));
        app.keys(QStringLiteral("Escape"));
        QVERIFY(app.waitUntil([&] { return app.findAll(QStringLiteral("text"), QStringLiteral("搜索错题")).isEmpty(); }));
        app.quit();

        // What the engine kept: the book was seen, and one word is left.
        const QList<J> after = askEngine(app.profile(), {{"mistakes.status", {}}, {"mistakes.list", {}}});
        QCOMPARE(after.size(), 2);
        QCOMPARE(after.at(0)["hasUnread"], J(false));
        QCOMPARE(words(after.at(1)), QStringList{"necessary"});
    }

    void aSavedSentenceIsEdited()
    {
        AppDriver::Options options;
        options.seedProfile = [](const QDir &profile) {
            askEngine(profile, {{"contextSentences.save",
                                 {{"word", "apple"}, {"sentence", "I like apples."}, {"translation", "我喜欢苹果。"}, {"source", "自建例句"}}}});
        };
        AppDriver app(options);
        QVERIFY2(app.start(), qPrintable(app.lastError()));
        QVERIFY(app.click(QStringLiteral("text"), QStringLiteral("输入英文或中文")));
        app.type(QStringLiteral("apple"));
        app.keys(QStringLiteral("Return"));
        QVERIFY2(app.click(QStringLiteral("push button"), QStringLiteral("编辑"), 15000), qPrintable(app.dump()));

        QVERIFY2(app.findText(QStringLiteral("apple · 编辑例句"), 15000), qPrintable(app.dump()));
        const AccessibleObject sentence = app.find(QStringLiteral("text"), QStringLiteral("英文例句"));
        QVERIFY(sentence);
        QCOMPARE(sentence.text(), QStringLiteral("I like apples."));
        QVERIFY(app.click(sentence));
        app.keys(QStringLiteral("ctrl+a"));
        app.type(QStringLiteral("I like green apples."));
        QVERIFY(app.click(QStringLiteral("push button"), QStringLiteral("标签：考研")));
        QVERIFY(app.click(QStringLiteral("push button"), QStringLiteral("保存到本地")));

        // The sheet closes and the word page shows the new text.
        QVERIFY2(app.waitUntil([&] { return app.findAll(QStringLiteral("text"), QStringLiteral("英文例句")).isEmpty(); }, 15000),
                 qPrintable(app.dump()));
        QVERIFY2(app.findText(QStringLiteral("I like green apples."), 15000), qPrintable(app.dump()));
        QVERIFY(app.findText(QStringLiteral("例句已保存到本地")));
        app.quit();

        const QList<J> after = askEngine(app.profile(), {{"contextSentences.list", {}}});
        QCOMPARE(after.size(), 1);
        const J::Array items = after.first().arrayValue();
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first()["sentence"].text(), QStringLiteral("I like green apples."));
        QCOMPARE(items.first()["tags"].texts(), QStringList{"考研"});
    }
};

QTEST_GUILESS_MAIN(MistakeBookEndToEndTest)
#include "tst_e2e_mistakebook.moc"

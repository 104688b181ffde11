// Looking a word up in the shipped application: typed into the search field,
// in English and in Chinese, and shown on the word page and the Chinese
// results page; a signed-in account comes back at start.

#include "appdriver.h"

#include "../core/fakevocabservice.h"

#include <QtTest>

class LookupEndToEndTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void typedWordsAreLookedUp_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("english word") << QStringLiteral("apple") << QStringLiteral("苹果");
        QTest::newRow("chinese query") << QStringLiteral("苹果") << QStringLiteral("apple");
    }

    void typedWordsAreLookedUp()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        AppDriver app;
        QVERIFY2(app.start(), qPrintable(app.lastError()));
        QVERIFY(app.click(QStringLiteral("text"), QStringLiteral("输入英文或中文")));
        app.type(typed);
        app.keys(QStringLiteral("Return"));
        const AccessibleObject result = app.findText(shown, 15000);
        QVERIFY2(result, qPrintable(app.dump()));
    }

    void signedInAccountIsRestored()
    {
        AppDriver::Options options;
        options.signedIn = true;
        AppDriver app(options);
        QVERIFY2(app.start(), qPrintable(app.lastError()));
        // The engine validates the saved token with the service.
        QVERIFY2(app.waitUntil([&] { return !app.service()->requests.isEmpty(); }, 15000), qPrintable(app.log()));
        for (const auto &request : app.service()->requests)
            QCOMPARE(request.authorization, QByteArray("Bearer ") + AppDriver::accountToken.toUtf8());
    }
};

QTEST_GUILESS_MAIN(LookupEndToEndTest)
#include "tst_e2e_lookup.moc"

// Looking a word up in the shipped application: typed into the search field,
// in English and in Chinese, or pasted from a web page with invisible
// characters in it, and shown on the word page and the Chinese results page;
// a signed-in account comes back at start.

#include "appdriver.h"

#include "../core/fakevocabservice.h"

#include <QtTest>

#include <optional>

// Last: Xlib's macros would clash with the Qt headers.
#include "clipboardowner.h"

class LookupEndToEndTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void typedWordsAreLookedUp_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("pasted");
        QTest::addColumn<QString>("shown");
        QTest::newRow("english word") << QStringLiteral("apple") << false << QStringLiteral("苹果");
        QTest::newRow("chinese query") << QStringLiteral("苹果") << false << QStringLiteral("apple");
        QTest::newRow("full width") << QStringLiteral("ａｐｐｌｅ") << false << QStringLiteral("苹果");
        QTest::newRow("zero-width space") << QStringLiteral("\u200bapple") << true << QStringLiteral("苹果");
        QTest::newRow("soft hyphen") << QStringLiteral("ap\u00adple") << true << QStringLiteral("苹果");
    }

    void typedWordsAreLookedUp()
    {
        QFETCH(QString, typed);
        QFETCH(bool, pasted);
        QFETCH(QString, shown);
        AppDriver app;
        QVERIFY2(app.start(), qPrintable(app.lastError()));
        const AccessibleObject field = app.find(QStringLiteral("text"), QStringLiteral("输入英文或中文"));
        QVERIFY2(field, qPrintable(app.dump()));
        QVERIFY(app.click(field));
        // Invisible characters cannot be typed; they arrive with pasted text.
        std::optional<ClipboardOwner> clipboard;
        if (pasted) {
            clipboard.emplace(typed);
            QVERIFY(clipboard->owns());
            app.keys(QStringLiteral("ctrl+v"));
        } else {
            app.type(typed);
        }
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

// Where clicked links go: the app-scheme word rule, the nearest installed
// handler within the window, and what may leave the application.

#include "ui/kit/linkedtext.h"
#include "ui/pages/linkhandler.h"

#include <QDesktopServices>
#include <QDialog>
#include <QLabel>
#include <QTest>
#include <QUrl>

// Stands in for the desktop's browser and mail program.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Filled by the slot below, which QDesktopServices calls by its name "open", so the name has
    // to match the string given in initTestCase().
    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened.append(url); }
};

class TestLinkHandler : public QObject
{
    Q_OBJECT

private:
    // A member and not a local variable, because the handlers refer to it from initTestCase()
    // until cleanupTestCase() removes them.
    UrlCatcher catcher;

private slots:
    void initTestCase()
    {
        // Schemes that must be refused are caught too. If one were let through, it would be
        // counted here instead of starting a program on the desktop.
        for (const char *scheme : {"http", "https", "mailto", "file", "javascript", "quivera"})
            QDesktopServices::setUrlHandler(scheme, &catcher, "open");
    }

    void cleanupTestCase()
    {
        for (const char *scheme : {"http", "https", "mailto", "file", "javascript", "quivera"})
            QDesktopServices::unsetUrlHandler(scheme);
    }

    // Runs before every data row as well as every test function, so each count starts from zero.
    void init() { catcher.opened.clear(); }

    void appSchemeWord_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<std::optional<QString>>("word");
        using W = std::optional<QString>;
        QTest::newRow("plain word") << "quivera://word/apple" << W("apple");
        QTest::newRow("encoded space") << "quivera://word/take%20off" << W("take off");
        QTest::newRow("any host") << "quivera://anything/apple" << W("apple");
        QTest::newRow("UTF-8 word") << "quivera://word/caf%C3%A9" << W(QStringLiteral("café"));
        // The word is percent-decoded twice: "%2525" becomes "%25" and then "%".
        QTest::newRow("decoded twice") << "quivera://word/%2525" << W("%");
        QTest::newRow("encoded slash kept in the word") << "quivera://word/a%2Fb" << W("a/b");
        // An empty word is not the same as nullopt: the link belongs to the application but names
        // no word, while nullopt means it is not a valid word link.
        QTest::newRow("empty word") << "quivera://word/" << W("");
        QTest::newRow("no path") << "quivera://word" << W("");
        QTest::newRow("no authority: first character dropped") << "quivera:apple" << W("pple");
        // The scheme is compared with its case as written, so the link text must be checked before
        // a URL parser turns the scheme into lower case.
        QTest::newRow("capital scheme") << "Quivera://word/apple" << W();
        QTest::newRow("upper-case scheme") << "QUIVERA://word/apple" << W();
        QTest::newRow("other scheme") << "https://word/apple" << W();
        QTest::newRow("no scheme") << "word/apple" << W();
        // The first decoding gives "%FF" and the second a single byte that is not valid UTF-8, so
        // there is no word. In the last row "%25" becomes a lone "%", which the second decoding
        // rejects.
        QTest::newRow("second decoding not UTF-8") << "quivera://word/%25FF" << W();
        QTest::newRow("first decoding not UTF-8") << "quivera://word/%FF" << W();
        QTest::newRow("stray percent after the first decoding") << "quivera://word/%25" << W();
    }

    void appSchemeWord()
    {
        QFETCH(QString, link);
        QFETCH(std::optional<QString>, word);
        QCOMPARE(LinkHandler::appSchemeWord(link), word);
    }

    void openOutside_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("opened");
        QTest::newRow("http") << "http://example.org/a" << true;
        QTest::newRow("https") << "https://example.org/" << true;
        QTest::newRow("mailto") << "mailto:someone@example.org" << true;
        // Web schemes are accepted in any case, unlike the application's own scheme in the test
        // above.
        QTest::newRow("upper-case HTTPS") << "HTTPS://example.org/" << true;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("our own scheme") << "quivera://word/apple" << false;
        QTest::newRow("no scheme") << "apple" << false;
    }

    void openOutside()
    {
        QFETCH(QString, link);
        QFETCH(bool, opened);
        QCOMPARE(LinkHandler::openOutside(link), opened);
        // The return value alone is not enough: a refused link must also leave the catcher empty,
        // and an accepted one must arrive exactly once.
        QCOMPARE(catcher.opened.size(), opened ? 1 : 0);
    }

    void theNearestHandlerWithinTheWindowTakesTheLink()
    {
        QWidget window;
        QStringList outer, inner;
        LinkHandler::install(&window, [&outer](const QString &link) { outer.append(link); });
        auto *page = new QWidget(&window);
        auto *pageText = new LinkedText(page);
        auto *label = new QLabel(&window);
        // Routing happens before the page has a handler of its own, yet its later link goes to
        // that handler, so the handler is looked up at each activation and not when the route is
        // made.
        LinkHandler::route(pageText);
        LinkHandler::route(label);

        emit label->linkActivated("Quivera://word/apple");
        QCOMPARE(outer, QStringList{"Quivera://word/apple"}); // as written

        LinkHandler::install(page, [&inner](const QString &link) { inner.append(link); });
        emit pageText->linkActivated("quivera://word/pear");
        QCOMPARE(inner, QStringList{"quivera://word/pear"});
        // The nearest handler takes the link for itself; it is not passed on to the window's
        // handler as well.
        QCOMPARE(outer.size(), 1);

        // Installing again replaces.
        QStringList replaced;
        LinkHandler::install(page, [&replaced](const QString &link) { replaced.append(link); });
        LinkHandler::open(pageText, "quivera://word/fig");
        QCOMPARE(replaced, QStringList{"quivera://word/fig"});
        QCOMPARE(inner.size(), 1);

        // A dialog is a window of its own: its links never reach the window
        // under it, only the safe default.
        auto *dialog = new QDialog(&window);
        auto *dialogLabel = new QLabel(dialog);
        LinkHandler::open(dialogLabel, "quivera://word/plum");
        LinkHandler::open(dialogLabel, "https://example.org/");
        QCOMPARE(outer.size(), 1);
        // With no handler in the dialog, the web link goes to the desktop and the application's
        // own link is dropped, so just one URL is caught.
        QCOMPARE(catcher.opened, QList<QUrl>{QUrl("https://example.org/")});
    }
};

QTEST_MAIN(TestLinkHandler)
#include "tst_linkhandler.moc"

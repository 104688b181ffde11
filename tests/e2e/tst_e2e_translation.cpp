// The translation page of the shipped application with a megabyte pasted
// into it: the paste is refused with the length message at once, and the
// window keeps answering while it happens and afterwards.

#include "appdriver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QtTest>

// Last: Xlib's macros would clash with the Qt headers.
#include "clipboardowner.h"

namespace {

qint64 residentKilobytes(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

} // namespace

class TranslationEndToEndTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aPastedMegabyteIsRefusedAndTheWindowKeepsAnswering()
    {
        AppDriver app;
        QVERIFY2(app.start(), qPrintable(app.lastError()));
        QVERIFY(app.click(QStringLiteral("push button"), QStringLiteral("段落翻译")));
        const AccessibleObject editor = app.find(QStringLiteral("text"), QStringLiteral("原文"));
        QVERIFY2(editor, qPrintable(app.dump()));
        QVERIFY(app.click(editor));
        const qint64 before = residentKilobytes(app.pid());

        // A megabyte of English prose, copied from somewhere.
        QString text;
        while (text.size() < (1 << 20))
            text += QStringLiteral("The committee decided to abandon the project after months of debate. ");
        ClipboardOwner clipboard(text);
        QVERIFY(clipboard.owns());
        app.keys(QStringLiteral("ctrl+v"));

        // The message comes, and every question put to the window meanwhile
        // is answered: a window held up by the paste would answer none.
        const QString message = QStringLiteral("文字过长（超过 5000 个字符），请分段翻译。");
        QElapsedTimer clock;
        clock.start();
        qint64 slowest = 0;
        AccessibleObject shown;
        while (!shown && clock.elapsed() < 10000) {
            QTest::qWait(10);
            QElapsedTimer call;
            call.start();
            shown = app.findText(message, 0);
            slowest = std::max(slowest, call.elapsed());
        }
        QVERIFY2(shown, qPrintable(app.dump() + app.log()));
        qInfo("message after %lld ms; slowest look at the window %lld ms", clock.elapsed(), slowest);
        // Seconds, not a speed goal: the paste used to hold the window for 4–7 s.
        QVERIFY2(slowest < 2000, qPrintable(QString::number(slowest)));

        // Nothing of the paste landed (an empty editor reads as its name),
        // and the editor still takes typing.
        QVERIFY2(!editor.text().contains(QStringLiteral("committee")), qPrintable(editor.text().left(200)));
        // The alert that says it is put away, and the editor typed into.
        QVERIFY2(app.click(QStringLiteral("push button"), QStringLiteral("知道了")), qPrintable(app.dump()));
        QVERIFY(app.waitUntil([&] { return !app.find(QStringLiteral("push button"), QStringLiteral("知道了"), 0); }));
        QVERIFY(app.click(editor));
        app.type(QStringLiteral("Hello"));
        QVERIFY2(app.waitUntil([&] { return editor.text() == QStringLiteral("Hello"); }, 5000),
                 qPrintable(editor.text().left(200) + QLatin1Char('\n') + app.dump()));
        const qint64 after = residentKilobytes(app.pid());
        qInfo("resident memory before the paste %lld kB, after it %lld kB", before, after);
    }
};

QTEST_GUILESS_MAIN(TranslationEndToEndTest)
#include "tst_e2e_translation.moc"

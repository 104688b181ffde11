// The study records in the shipped application: sentences an earlier
// version kept in its JSON file show on the word page after the first
// start, and a damaged record file is set aside, whole, for a new one,
// with a word in the status line.

#include "appdriver.h"

#include <QFile>
#include <QtTest>

namespace {

void write(const QDir &profile, const QString &name, const QByteArray &bytes)
{
    QFile file(profile.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class StudyStoreEndToEndTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void oldSentencesShowOnTheWordPage()
    {
        AppDriver::Options options;
        options.seedProfile = [](const QDir &profile) {
            write(profile, QStringLiteral("context-sentences.json"),
                  R"({"version":1,"items":[{"id":"old-1","word":"apple","sentence":"An apple a day keeps the doctor away.",)"
                  R"("translation":"一天一苹果，医生远离我。","source":"自建例句","matchedForm":"apple","tags":[],"reviewCount":1,)"
                  R"("origin":"local","cloudId":""}]})");
        };
        AppDriver app(options);
        QVERIFY2(app.start(), qPrintable(app.lastError()));
        QVERIFY(app.click(QStringLiteral("text"), QStringLiteral("输入英文或中文")));
        app.type(QStringLiteral("apple"));
        app.keys(QStringLiteral("Return"));
        QVERIFY2(app.findText(QStringLiteral("keeps the doctor away"), 15000), qPrintable(app.dump()));
        QVERIFY(QFile::exists(app.profile().filePath(QStringLiteral("context-sentences.json.migrated"))));
        QVERIFY(!QFile::exists(app.profile().filePath(QStringLiteral("context-sentences.json"))));
    }

    void aDamagedRecordFileIsSetAsideAndSaid()
    {
        const QByteArray damaged(8192, 'x');
        AppDriver::Options options;
        options.seedProfile = [&damaged](const QDir &profile) { write(profile, QStringLiteral("study.sqlite3"), damaged); };
        AppDriver app(options);
        QVERIFY2(app.start(), qPrintable(app.lastError()));
        QVERIFY2(app.findText(QStringLiteral("已移到一旁"), 15000), qPrintable(app.dump()));
        const QStringList aside = app.profile().entryList({QStringLiteral("study.sqlite3.bad-*")}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QFile kept(app.profile().filePath(aside.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), damaged);
        // The application goes on with a new file: a lookup still works.
        QVERIFY(app.click(QStringLiteral("text"), QStringLiteral("输入英文或中文")));
        app.type(QStringLiteral("apple"));
        app.keys(QStringLiteral("Return"));
        QVERIFY2(app.findText(QStringLiteral("苹果"), 15000), qPrintable(app.dump()));
    }
};

QTEST_GUILESS_MAIN(StudyStoreEndToEndTest)
#include "tst_e2e_studystore.moc"

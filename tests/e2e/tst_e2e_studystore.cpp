// The study records in the shipped application: sentences an earlier
// version kept in its JSON file show on the word page after the first
// start; a damaged record file is set aside, whole, for a new one, with a
// word in the status line; an answer that a full disk or an engine that
// died kept from being stored is said on the quiz card; a profile that is
// read-only from the start is read, quizzed on, and left as it was.

#include "appdriver.h"

#include "../support/smallfilesystem.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QtTest>

#include <csignal>

namespace {

void write(const QDir &profile, const QString &name, const QByteArray &bytes)
{
    QFile file(profile.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Three sentences, in the file an earlier version kept them in, on words
// with enough look-alikes for a four-choice question each.
void writeSentences(const QDir &profile)
{
    write(profile, QStringLiteral("context-sentences.json"),
          R"({"version":1,"items":[)"
          R"({"id":"s1","word":"abandon","sentence":"The committee decided to abandon the project after months of debate.","translation":"","source":"自建例句"},)"
          R"({"id":"s2","word":"evidence","sentence":"Researchers argue that the decision ignored crucial evidence.","translation":"","source":"自建例句"},)"
          R"({"id":"s3","word":"reduce","sentence":"The government promised to reduce emissions by half.","translation":"","source":"自建例句"}]})");
}

// Opens 我的例句 and starts the cloze quiz over the three sentences.
bool openQuiz(AppDriver &app)
{
    if (!app.click(QStringLiteral("push button"), QStringLiteral("我的例句")))
        return false;
    if (!app.click(QStringLiteral("push button"), QStringLiteral("开始自测 (3)"), 15000))
        return false;
    return bool(app.find(QString(), QStringLiteral("第 1 / 3 题 · 例句语境填空"), 20000));
}

// A wrong option of the question on show.
AccessibleObject wrongOption(const AppDriver &app)
{
    static const QRegularExpression optionName(QStringLiteral("^[A-D]\\. (.*)$"));
    const QStringList words{QStringLiteral("abandon"), QStringLiteral("evidence"), QStringLiteral("reduce")};
    for (const AccessibleObject &button : app.findAll(QStringLiteral("push button"), QString())) {
        const QRegularExpressionMatch match = optionName.match(button.name());
        if (match.hasMatch() && !words.contains(match.captured(1)))
            return button;
    }
    return {};
}

// The engine the application runs: its child named Quivera.Core.
qint64 enginePid(qint64 appPid)
{
    QDirIterator processes(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (processes.hasNext()) {
        const QString folder = processes.next();
        QFile stat(folder + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        const qsizetype open = line.indexOf('(');
        if (open < 0 || close < open)
            continue;
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() > 1 && fields.at(1).toLongLong() == appPid && line.mid(open + 1, close - open - 1) == "Quivera.Core")
            return QFileInfo(folder).fileName().toLongLong();
    }
    return -1;
}

// The application on a profile folder that is a small file system of the
// test's own, with the three sentences in it.
struct OwnDisk
{
    std::unique_ptr<SmallFileSystem> disk;
    std::unique_ptr<AppDriver> app;

    OwnDisk()
    {
        AppDriver::Options options;
        options.seedProfile = [this](const QDir &profile) {
            disk = std::make_unique<SmallFileSystem>(8 * 1024 * 1024, profile.absolutePath());
            if (disk->isMounted())
                writeSentences(profile);
        };
        app = std::make_unique<AppDriver>(options);
    }
    // Unmounted before the application's home goes, which holds it.
    ~OwnDisk() { disk.reset(); }
};

// Every file under `folder` (hidden ones too) with its size and checksum.
QMap<QString, QByteArray> listing(const QDir &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator entries(folder.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        QFile file(path);
        QByteArray mark = QByteArray::number(entries.fileInfo().size());
        if (entries.fileInfo().isFile() && file.open(QIODevice::ReadOnly)) {
            QCryptographicHash hash(QCryptographicHash::Sha256);
            hash.addData(&file);
            mark += ' ' + hash.result().toHex();
        }
        files.insert(folder.relativeFilePath(path), mark);
    }
    return files;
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

    // The disk fills under an open quiz: the answer is graded, and the card
    // and the footer say it was not stored and why.
    void aFullDiskUnderAnOpenQuizIsSaid()
    {
        OwnDisk run;
        AppDriver &app = *run.app;
        const std::unique_ptr<SmallFileSystem> &disk = run.disk;
        QVERIFY2(app.start(), qPrintable(app.lastError()));
        if (!disk->isMounted())
            QSKIP("this sandbox cannot mount a file system of the test's own");
        QVERIFY2(openQuiz(app), qPrintable(app.dump()));
        QVERIFY(app.findText(QStringLiteral("进度自动保存")));

        QVERIFY(disk->fill());
        const AccessibleObject wrong = wrongOption(app);
        QVERIFY2(wrong, qPrintable(app.dump()));
        QVERIFY(app.click(wrong));
        QVERIFY2(app.findText(QStringLiteral("学习记录未能保存：磁盘空间不足"), 15000), qPrintable(app.dump()));
        QVERIFY2(!app.findText(QStringLiteral("进度自动保存"), 500), qPrintable(app.dump()));
        QVERIFY(app.profile().entryList({QStringLiteral("*.bad-*")}).isEmpty());
        app.quit();
    }

    // The profile folder is read-only from the start (a read-only mount)
    // with saved sentences in it: they are shown and quizzed on, the status
    // line and the card say that nothing is saved and why, and not a byte
    // of the folder changes.
    void aReadOnlyProfileIsReadAndLeftAlone()
    {
        OwnDisk run;
        AppDriver &app = *run.app;
        const std::unique_ptr<SmallFileSystem> &disk = run.disk;
        QVERIFY2(app.start(), qPrintable(app.lastError()));
        if (!disk->isMounted())
            QSKIP("this sandbox cannot mount a file system of the test's own");
        // A first run brings the sentences into the study file.
        QVERIFY2(app.click(QStringLiteral("push button"), QStringLiteral("我的例句")), qPrintable(app.dump()));
        QVERIFY2(app.find(QStringLiteral("push button"), QStringLiteral("开始自测 (3)"), 15000), qPrintable(app.dump()));
        app.quit();
        QVERIFY(QFile::exists(app.profile().filePath(QStringLiteral("study.sqlite3"))));

        // The engine may still be closing the file it wrote.
        QTRY_VERIFY_WITH_TIMEOUT(disk->setReadOnly(true), 10000);
        const QMap<QString, QByteArray> before = listing(app.profile());
        QVERIFY2(app.restart(), qPrintable(app.lastError()));
        QVERIFY2(app.findText(QStringLiteral("文件夹只读，学习记录暂时只能查看、不能保存"), 15000), qPrintable(app.dump()));
        QVERIFY2(!app.findText(QStringLiteral("损坏"), 500), qPrintable(app.dump()));

        QVERIFY2(app.click(QStringLiteral("push button"), QStringLiteral("我的例句")), qPrintable(app.dump()));
        QVERIFY2(app.findText(QStringLiteral("decided to abandon the project"), 15000), qPrintable(app.dump()));
        QVERIFY2(app.click(QStringLiteral("push button"), QStringLiteral("开始自测 (3)"), 15000), qPrintable(app.dump()));
        QVERIFY2(app.find(QString(), QStringLiteral("第 1 / 3 题 · 例句语境填空"), 20000), qPrintable(app.dump()));
        const AccessibleObject wrong = wrongOption(app);
        QVERIFY2(wrong, qPrintable(app.dump()));
        QVERIFY(app.click(wrong));
        QVERIFY2(app.findText(QStringLiteral("学习记录未能保存：文件夹只读"), 15000), qPrintable(app.dump()));
        QVERIFY2(!app.findText(QStringLiteral("进度自动保存"), 500), qPrintable(app.dump()));
        QVERIFY2(!app.findText(QStringLiteral("已记入例句错题"), 500), qPrintable(app.dump()));
        // The round goes on to its end.
        for (const char *next : {"第 2 / 3 题 · 例句语境填空", "第 3 / 3 题 · 例句语境填空"}) {
            app.keys(QStringLiteral("Return"));
            QVERIFY2(app.find(QString(), QString::fromUtf8(next)), qPrintable(app.dump()));
            QVERIFY(app.click(wrongOption(app)));
            QVERIFY2(app.findText(QStringLiteral("学习记录未能保存：文件夹只读"), 15000), qPrintable(app.dump()));
        }
        app.keys(QStringLiteral("Return"));
        QVERIFY2(app.findText(QStringLiteral("答对 0 / 3"), 15000), qPrintable(app.dump()));
        app.quit();
        QCOMPARE(listing(app.profile()), before);
    }

    // The engine dies while an answer is on its way to it: the card says the
    // answer was not stored; the next answer goes to a new engine and is.
    void anAnswerOnItsWayWhenTheEngineDiesIsSaid()
    {
        AppDriver::Options options;
        options.seedProfile = [](const QDir &profile) { writeSentences(profile); };
        AppDriver app(options);
        QVERIFY2(app.start(), qPrintable(app.lastError()));
        QVERIFY2(openQuiz(app), qPrintable(app.dump()));
        const qint64 engine = enginePid(app.pid());
        QVERIFY(engine > 0);

        // Held still, the engine takes the answer's requests and answers
        // none; then it dies.
        QCOMPARE(::kill(pid_t(engine), SIGSTOP), 0);
        const AccessibleObject wrong = wrongOption(app);
        QVERIFY2(wrong, qPrintable(app.dump()));
        QVERIFY(app.click(wrong));
        QTest::qWait(500);
        QCOMPARE(::kill(pid_t(engine), SIGKILL), 0);
        QVERIFY2(app.findText(QStringLiteral("学习记录未能保存：查词服务已退出"), 15000), qPrintable(app.dump()));
        QVERIFY2(!app.findText(QStringLiteral("进度自动保存"), 500), qPrintable(app.dump()));

        // The next answer reaches a new engine and is stored.
        app.keys(QStringLiteral("Return"));
        QVERIFY2(app.find(QString(), QStringLiteral("第 2 / 3 题 · 例句语境填空")), qPrintable(app.dump()));
        QVERIFY(app.click(wrongOption(app)));
        QVERIFY2(app.findText(QStringLiteral("已记入例句错题"), 15000), qPrintable(app.dump()));
        QVERIFY2(app.findText(QStringLiteral("进度自动保存"), 15000), qPrintable(app.dump()));
        QVERIFY(enginePid(app.pid()) > 0 && enginePid(app.pid()) != engine);
        app.quit();
    }
};

QTEST_GUILESS_MAIN(StudyStoreEndToEndTest)
#include "tst_e2e_studystore.moc"

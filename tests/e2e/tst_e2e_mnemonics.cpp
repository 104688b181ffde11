// Mnemonics in the shipped application: a root-and-affix note written in
// the editor and saved, its morpheme chips on the word page, the root's
// family and its same-root practice; a note read as its writer meant it.

#include "appdriver.h"

#include <QtTest>

namespace {

// The first object whose accessible name begins with `prefix`.
AccessibleObject findNamed(const AppDriver &app, const QString &prefix, int timeoutMs = 15000)
{
    AccessibleObject found;
    app.waitUntil([&] {
        for (const AccessibleObject &node : app.findAll(QString(), QString())) {
            if (node.name().startsWith(prefix) && node.isShowing()) {
                found = node;
                return true;
            }
        }
        return false;
    }, timeoutMs);
    return found;
}

} // namespace

class MnemonicsEndToEndTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void noteBecomesChipsFamilyAndPractice()
    {
        AppDriver app;
        QVERIFY2(app.start(), qPrintable(app.lastError()));
        QVERIFY(app.click(QStringLiteral("text"), QStringLiteral("输入英文或中文")));
        app.type(QStringLiteral("predict"));
        app.keys(QStringLiteral("Return"));
        QVERIFY2(app.findText(QStringLiteral("预知"), 15000), qPrintable(app.dump()));

        QVERIFY2(app.click(QString(), QStringLiteral("编辑助记")), qPrintable(app.dump()));
        const AccessibleObject editor = app.find(QString(), QStringLiteral("助记内容"), 10000);
        QVERIFY2(editor, qPrintable(app.dump()));
        QVERIFY(app.click(editor));
        app.type(QStringLiteral("pre（预先）＋dict（说）→ 预先说出"));
        const AccessibleObject save = app.find(QString(), QStringLiteral("保存到本地"));
        QVERIFY(app.waitUntil([&] { return save.isEnabled(); }));
        QVERIFY(app.click(save));

        // The sheet closes and the word page shows the note as chips.
        QVERIFY2(findNamed(app, QStringLiteral("dict，点击查看构词含义")), qPrintable(app.dump()));
        QVERIFY(findNamed(app, QStringLiteral("pre，点击查看构词含义")));

        // The root's family, then its practice.
        const AccessibleObject family = findNamed(app, QStringLiteral("「dict」同根词 ("));
        QVERIFY2(family, qPrintable(app.dump()));
        QVERIFY(app.click(family));
        QVERIFY2(findNamed(app, QStringLiteral("「dict（说）」同根词家族 · 共 ")), qPrintable(app.dump()));
        QVERIFY(findNamed(app, QStringLiteral("dictionary")));
        QVERIFY(app.click(QString(), QStringLiteral("练这组")));
        QVERIFY2(findNamed(app, QStringLiteral("词根「dict」同组辨析")), qPrintable(app.dump()));
        QVERIFY(findNamed(app, QStringLiteral("哪个词表示「")));

        // Saved notes outlive the run.
        app.quit();
        QVERIFY(app.restart());
        QVERIFY(app.click(QStringLiteral("text"), QStringLiteral("输入英文或中文")));
        app.type(QStringLiteral("predict"));
        app.keys(QStringLiteral("Return"));
        QVERIFY2(findNamed(app, QStringLiteral("dict，点击查看构词含义")), qPrintable(app.dump()));
    }

    // A note read as its writer meant it: the suffix its role names, the
    // text around the formula kept, the family of the prefix's one sense.
    void noteIsReadAsWritten()
    {
        AppDriver app;
        QVERIFY2(app.start(), qPrintable(app.lastError()));
        QVERIFY(app.click(QStringLiteral("text"), QStringLiteral("输入英文或中文")));
        app.type(QStringLiteral("disagreement"));
        app.keys(QStringLiteral("Return"));
        QVERIFY2(app.findText(QStringLiteral("不一致"), 15000), qPrintable(app.dump()));

        QVERIFY2(app.click(QString(), QStringLiteral("编辑助记")), qPrintable(app.dump()));
        const AccessibleObject editor = app.find(QString(), QStringLiteral("助记内容"), 10000);
        QVERIFY2(editor, qPrintable(app.dump()));
        QVERIFY(app.click(editor));
        app.type(QStringLiteral("记法：dis（不）＋agree（同意）＋ment（名词后缀）→ 分歧。联想：意见不合"));
        const AccessibleObject save = app.find(QString(), QStringLiteral("保存到本地"));
        QVERIFY(app.waitUntil([&] { return save.isEnabled(); }));
        QVERIFY(app.click(save));

        QVERIFY2(findNamed(app, QStringLiteral("ment，点击查看构词含义")), qPrintable(app.dump()));
        QVERIFY(findNamed(app, QStringLiteral("dis，点击查看构词含义")));
        QVERIFY2(app.findText(QStringLiteral("联想：意见不合"), 10000), qPrintable(app.dump()));
        const AccessibleObject family = findNamed(app, QStringLiteral("「dis-」同根词 ("));
        QVERIFY2(family, qPrintable(app.dump()));
        QVERIFY(app.click(family));
        QVERIFY2(findNamed(app, QStringLiteral("「dis-（不，相反）」同根词家族 · 共 ")), qPrintable(app.dump()));
        QVERIFY(findNamed(app, QStringLiteral("dislike")));
    }
};

QTEST_GUILESS_MAIN(MnemonicsEndToEndTest)
#include "tst_e2e_mnemonics.moc"

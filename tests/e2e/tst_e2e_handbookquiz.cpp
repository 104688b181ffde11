// The root-and-affix handbook's quiz in the shipped application, answered on
// the keyboard alone as its progress line promises: 1–4 answer, Return goes
// on, Return on the result screen starts a new round. Every question offers
// four different options. The lessons' word chips gloss the root an affix is
// put to.

#include "appdriver.h"

#include <QSet>
#include <QtTest>

namespace {

// The texts of the quiz's option rows now showing ("1. 不，无" → "不，无").
QStringList optionTexts(const AppDriver &app)
{
    QStringList options;
    for (int number = 1; number <= 6; ++number) {
        const QString prefix = QString::number(number) + QStringLiteral(". ");
        for (const AccessibleObject &node : app.findAll(QString(), QString())) {
            if (node.name().startsWith(prefix) && node.isShowing()) {
                options.append(node.name().mid(prefix.size()));
                break;
            }
        }
    }
    return options;
}

} // namespace

class HandbookQuizEndToEndTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lessonsGlossTheRootBesideAPrefix()
    {
        AppDriver app;
        QVERIFY2(app.start(), qPrintable(app.lastError()));
        QVERIFY2(app.click(QString(), QStringLiteral("3 分钟入门 →"), 15000), qPrintable(app.dump()));
        for (const QString &formula : {QStringLiteral("re（回，向后）＋port（拿，运）"), QStringLiteral("sup（在下，次，副）＋port（拿，运）")})
            QVERIFY2(app.findText(formula, 30000), qPrintable(formula + QLatin1Char('\n') + app.dump()));
    }

    void quizAnsweredByKeyboard()
    {
        AppDriver app;
        QVERIFY2(app.start(), qPrintable(app.lastError()));
        QVERIFY2(app.click(QString(), QStringLiteral("3 分钟入门 →"), 15000), qPrintable(app.dump()));
        QVERIFY2(app.click(QString(), QStringLiteral("入门小测"), 30000), qPrintable(app.dump()));

        int right = 0;
        for (int number = 1; number <= 8; ++number) {
            const QString progress = QStringLiteral("第 ") + QString::number(number) + QStringLiteral(" / 8 题");
            QVERIFY2(app.findText(progress, 15000), qPrintable(app.dump()));
            // The second key pressed on the last question counted nothing.
            QVERIFY2(app.findText(QStringLiteral("已答对 ") + QString::number(right) + QStringLiteral(" / ") + QString::number(number - 1)),
                     qPrintable(app.dump()));
            const QStringList options = optionTexts(app);
            QCOMPARE(options.size(), 4);
            QCOMPARE(QSet<QString>(options.begin(), options.end()).size(), 4);
            // Alternate keys, so the rows past the first answer too.
            app.keys(QString::number((number - 1) % 4 + 1));
            AccessibleObject verdict;
            QVERIFY(app.waitUntil([&] {
                verdict = app.findText(QStringLiteral("✓ 回答正确！"), 0);
                return verdict || app.findText(QStringLiteral("✗ 没关系，记住这条就赚到："), 0);
            }, 10000));
            right += verdict ? 1 : 0;
            QVERIFY2(app.findText(QStringLiteral("已答对 ") + QString::number(right) + QStringLiteral(" / ") + QString::number(number)),
                     qPrintable(app.dump()));
            // A second answer changes nothing (checked on the next question).
            app.keys(QString::number(number % 4 + 1));
            app.keys(QStringLiteral("Return"));
        }
        const QString result = right == 8 ? QStringLiteral("满分通关！8 / 8 题全部答对")
                                          : QStringLiteral("本轮完成：答对 ") + QString::number(right) + QStringLiteral(" / 8 题");
        QVERIFY2(app.findText(result, 10000), qPrintable(app.dump()));

        // Return on the result screen: a new round from its first question.
        app.keys(QStringLiteral("Return"));
        QVERIFY2(app.findText(QStringLiteral("第 1 / 8 题"), 15000), qPrintable(app.dump()));
        QVERIFY(app.findText(QStringLiteral("已答对 0 / 0")));
        app.keys(QStringLiteral("3"));
        QVERIFY(app.waitUntil([&] {
            return app.findText(QStringLiteral("已答对 0 / 1"), 0) || app.findText(QStringLiteral("已答对 1 / 1"), 0);
        }, 10000));
    }
};

QTEST_GUILESS_MAIN(HandbookQuizEndToEndTest)
#include "tst_e2e_handbookquiz.moc"

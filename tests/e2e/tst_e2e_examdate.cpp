// The exam countdown in the shipped application: switched on and given a
// name and a date on the settings page "常规", it shows in the title bar.

#include "appdriver.h"

#include <QtTest>

class ExamDateEndToEndTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void anExamDateDrivesTheCountdown()
    {
        AppDriver app;
        QVERIFY2(app.start(), qPrintable(app.lastError()));
        QVERIFY(app.click(QStringLiteral("push button"), QStringLiteral("设置")));
        QVERIFY2(app.click(QStringLiteral("page tab"), QStringLiteral("常规")), qPrintable(app.dump()));
        QVERIFY(app.click(QStringLiteral("check box"), QStringLiteral("在标题栏显示考试倒计时")));

        // Typed only once the field has the focus: on a busy machine the
        // click can land while the page is still being laid out.
        const auto into = [&app](const QString &name) {
            const AccessibleObject field = app.find(QStringLiteral("text"), name);
            for (int attempt = 0; attempt < 3; ++attempt) {
                if (field && app.click(field) && app.waitUntil([&field] { return field.isFocused(); }, 2000))
                    return true;
            }
            return false;
        };
        QVERIFY(into(QStringLiteral("考试名称")));
        app.keys(QStringLiteral("ctrl+a"));
        app.type(QStringLiteral("考研"));
        const QDate exam(QDate::currentDate().year() + 1, 12, 20);
        const std::pair<QString, QString> parts[] = {{QStringLiteral("年"), QString::number(exam.year())},
                                                     {QStringLiteral("月"), QStringLiteral("12")},
                                                     {QStringLiteral("日"), QStringLiteral("20")}};
        for (const auto &[box, value] : parts) {
            QVERIFY(into(box));
            app.keys(QStringLiteral("ctrl+a"));
            app.type(value);
        }
        app.keys(QStringLiteral("Tab"));

        const QString shown = QStringLiteral("距 考研 还有 %1 天").arg(QDate::currentDate().daysTo(exam));
        QVERIFY2(app.findText(shown, 10000), qPrintable(app.dump()));
        // It stays after a restart.
        app.quit();
        QVERIFY2(app.restart(), qPrintable(app.lastError()));
        QVERIFY2(app.findText(shown, 10000), qPrintable(app.dump()));
    }
};

QTEST_GUILESS_MAIN(ExamDateEndToEndTest)
#include "tst_e2e_examdate.moc"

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

    // A month of 13 is refused with a message that takes its own line under
    // the boxes, and the rows below make room for it.
    void theMonthMessageStandsBelowTheBoxes()
    {
        AppDriver app;
        QVERIFY2(app.start(), qPrintable(app.lastError()));
        QVERIFY(app.click(QStringLiteral("push button"), QStringLiteral("设置")));
        QVERIFY2(app.click(QStringLiteral("page tab"), QStringLiteral("常规")), qPrintable(app.dump()));
        QVERIFY(app.click(QStringLiteral("check box"), QStringLiteral("在标题栏显示考试倒计时")));
        const AccessibleObject month = app.find(QStringLiteral("text"), QStringLiteral("月"));
        QVERIFY2(month, qPrintable(app.dump()));
        bool focused = false;
        for (int attempt = 0; attempt < 3 && !focused; ++attempt)
            focused = app.click(month) && app.waitUntil([&month] { return month.isFocused(); }, 2000);
        QVERIFY(focused);
        const AccessibleObject closing = app.find(QStringLiteral("label"), QStringLiteral("关闭窗口"));
        QVERIFY2(closing, qPrintable(app.dump()));
        const int closingTop = closing.extents().top();
        app.keys(QStringLiteral("ctrl+a"));
        app.type(QStringLiteral("13"));

        const AccessibleObject message = app.findText(QStringLiteral("月份应在 1 到 12 之间。"));
        QVERIFY2(message, qPrintable(app.dump()));
        const QRect boxes = month.extents();
        QVERIFY2(app.waitUntil([&] { return message.extents().top() >= boxes.bottom(); }, 5000),
                 qPrintable(QStringLiteral("message %1, boxes %2")
                                .arg(message.extents().top())
                                .arg(boxes.bottom())));
        // The card below moved down rather than be drawn over.
        QVERIFY(app.waitUntil([&] { return closing.extents().top() > closingTop; }, 5000));
        QVERIFY(closing.extents().top() > message.extents().bottom());
    }
};

QTEST_GUILESS_MAIN(ExamDateEndToEndTest)
#include "tst_e2e_examdate.moc"

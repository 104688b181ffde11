// The settings pages "常规", "鼠标取词", "反馈" and "关于与赞助" offscreen:
// what each control writes, what it sets in motion, and how the pages lay
// themselves out.
#include "settings/aboutsettings.h"
#include "settings/examdateentry.h"
#include "settings/feedbacksettings.h"
#include "settings/generalsettings.h"
#include "settings/hoversettings.h"

#include "base/preferences.h"
#include "modelharness.h"
#include "namedwidget.h"
#include "ui/kit/dropdownlist.h"
#include "ui/kit/quivpicker.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>

// Clicks and types into the settings pages and reads the outcome from Preferences, AppModel or the
// clipboard, so a control that only looks right does not pass. Tests that need a model build a
// ModelHarness first, set the starting values, and construct the page last, because the page has
// to take its first state from what is stored. Controls are reached through accessors of the page
// or by name through named(). The links and the payment picture come from static functions and
// need no page. The tests share no members, but the default locale and the clipboard belong to the
// whole process.
class TestSettingsPages : public QObject
{
    Q_OBJECT

private slots:
    void countdownSwitchEnablesNameAndDate()
    {
        ModelHarness harness;
        AppModel &model = harness.create();
        Preferences &preferences = model.preferences();
        // Both values are stored before the page exists: the switch starts off, so the one click
        // below turns it on, and the name has to survive being shown in a disabled field.
        preferences.setShowCountdown(false);
        preferences.setExamName(QStringLiteral("考研"));
        GeneralSettings page(model);
        QVERIFY(!page.examName()->isEnabled());
        QVERIFY(!page.examDate()->isEnabled());
        page.countdownSwitch()->click();
        QVERIFY(preferences.showCountdown());
        QVERIFY(page.examName()->isEnabled() && page.examDate()->isEnabled());
        QCOMPARE(page.examName()->text(), QStringLiteral("考研"));

        // A long name is kept whole while the application runs.
        const QString fifty(50, QLatin1Char('x'));
        // Selecting first makes the typed text replace 考研; otherwise the result would be 52
        // characters long and not 50.
        page.examName()->selectAll();
        QTest::keyClicks(page.examName(), fifty);
        QCOMPARE(preferences.examName(), fifty);

        // Typing alone has to reach the preference, without Return or a change of focus. Day 1
        // exists in each month, so the result does not depend on the month the entry shows.
        page.examDate()->dayBox()->field()->selectAll();
        QTest::keyClicks(page.examDate()->dayBox()->field(), "1");
        QCOMPARE(preferences.examDate().date().day(), 1);
    }

    void switchesWriteTheirPreferences_data()
    {
        // The key is the name of a Preferences property, which lets one test body serve each row
        // without a getter of its own.
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("key");
        QTest::newRow("remember") << "记住关闭方式，下次不再询问" << "rememberClose";
        QTest::newRow("start at login") << "登录电脑时自动启动" << "startAtLogin";
        QTest::newRow("double copy") << "连按两次 Ctrl+C 查词或翻译" << "doubleCopy";
        QTest::newRow("recall mode") << "再次查词时开启「先回想」模式" << "recallModeEnabled";
    }

    void switchesWriteTheirPreferences()
    {
        QFETCH(QString, control);
        QFETCH(QString, key);
        ModelHarness harness;
        AppModel &model = harness.create();
        Preferences &preferences = model.preferences();
        GeneralSettings page(model);
        // The starting value is read, not assumed, so a changed default does not break the row. A
        // misspelt key cannot pass either: an unknown property reads as false before and after,
        // and the check wants the opposite.
        const bool before = preferences.property(key.toLatin1()).toBool();
        named(&page, control)->click();
        QCOMPARE(preferences.property(key.toLatin1()).toBool(), !before);
    }

    void closeChoice()
    {
        ModelHarness harness;
        AppModel &model = harness.create();
        GeneralSettings page(model);
        // The order proves the second click: closeToTray has just been seen true, so it can only
        // be false afterwards if 退出软件 wrote it.
        named(&page, "收起到系统托盘")->click();
        QVERIFY(model.preferences().closeToTray());
        named(&page, "退出软件")->click();
        QVERIFY(!model.preferences().closeToTray());
    }

    void recallSwitchEndsRecallMode()
    {
        ModelHarness harness;
        AppModel &model = harness.create();
        // With the preference on before the page is built, the first click switches it off. Recall
        // mode itself is separate state in the model, and is set after the page exists.
        model.preferences().setRecallModeEnabled(true);
        GeneralSettings page(model);
        model.setRecallMode(true);
        named(&page, "再次查词时开启「先回想」模式")->click();
        QVERIFY(!model.recallMode());
        // Switching it on again leaves the word shown alone.
        named(&page, "再次查词时开启「先回想」模式")->click();
        QVERIFY(!model.recallMode());
    }

    void cardsStackWhenNarrow_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("sideBySide");
        // The two widths lie on either side of the point where the arrangement changes; the height
        // is the same in both rows, so only the width can decide.
        QTest::newRow("wide") << 640 << true;
        QTest::newRow("narrow") << 300 << false;
    }

    void cardsStackWhenNarrow()
    {
        QFETCH(int, width);
        QFETCH(bool, sideBySide);
        ModelHarness harness;
        GeneralSettings page(harness.create());
        page.resize(width, 900);
        page.show();
        // The arrangement is read only once the window is exposed, when the layouts have been
        // applied at the width under test.
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QCOMPARE(page.cards()->isSideBySide(), sideBySide);
        QCOMPARE(page.examColumns()->isSideBySide(), sideBySide);
    }

    void tourButtonStartsTheTour()
    {
        ModelHarness harness;
        AppModel &model = harness.create();
        // An open sheet and a tour already at index 2 make both results real changes: the button
        // has to close the sheet and start from 0, not resume at 2.
        model.setSheet(AppSheet::settings);
        model.setTourIndex(2);
        GeneralSettings page(model);
        named(&page, "查看新手引导")->click();
        QCOMPARE(model.sheet(), std::nullopt);
        QCOMPARE(model.tourIndex(), 0);
    }

    void hoverModifierBits_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("flag");
        QTest::addColumn<int>("result");
        // The stored number is a set of bits, and a click flips one of them. Stored 1 with flag 4
        // gives 5; stored 7 without flag 2 gives 5 as well; stored 8 with flag 1 gives 9, keeping
        // a bit that this switch does not own.
        QTest::newRow("none, Ctrl on") << 0 << 1 << 1;
        QTest::newRow("Ctrl, Shift on") << 1 << 4 << 5;
        QTest::newRow("all, Alt off") << 7 << 2 << 5;
        QTest::newRow("unknown bits stay") << 8 << 1 << 9;
    }

    void hoverModifierBits()
    {
        QFETCH(int, stored);
        QFETCH(int, flag);
        QFETCH(int, result);
        ModelHarness harness;
        Preferences &preferences = harness.create().preferences();
        preferences.setHoverModifiers(stored);
        HoverSettings page(preferences);
        QCOMPARE(page.modifierSwitch(flag)->isChecked(), bool(stored & flag));
        page.modifierSwitch(flag)->click();
        QCOMPARE(preferences.hoverModifiers(), result);
    }

    void hoverDelayAndFontSize()
    {
        // US English groups thousands with a comma, which the text 3,000 below relies on. It is
        // set before the page formats its first number.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        ModelHarness harness;
        Preferences &preferences = harness.create().preferences();
        preferences.setHoverDelay(3000);
        HoverSettings page(preferences);
        QCOMPARE(page.delayField()->text(), QStringLiteral("3,000"));
        page.delayField()->selectAll();
        QTest::keyClicks(page.delayField(), "50");
        QCOMPARE(preferences.hoverDelay(), 50);
        // Text that is no number leaves the stored 50 alone while it is being typed. Only the end
        // of editing puts the stored value back into the field.
        page.delayField()->selectAll();
        QTest::keyClicks(page.delayField(), "abc");
        QCOMPARE(preferences.hoverDelay(), 50);
        emit page.delayField()->editingFinished();
        QCOMPARE(page.delayField()->text(), QStringLiteral("50"));

        emit page.fontPicker()->dropdown()->picked(QVariant(QStringLiteral("large")));
        QCOMPARE(preferences.hoverFontSize(), QStringLiteral("large"));
        // A second page built on the same preferences shows that the stored key large is turned
        // back into its label at construction.
        QCOMPARE(HoverSettings(preferences).fontPicker()->selectedLabel(), QStringLiteral("较大"));
        QLocale::setDefault(QLocale::c());
    }

    void feedbackLinks()
    {
        // The subject is percent-encoded UTF-8: a space becomes %20 and each of the two Chinese
        // characters three bytes. Decoding once must give the readable text, so encoding twice
        // would fail the next check.
        QCOMPARE(FeedbackSettings::mailLink("2.6.8"),
                 "mailto:" + FeedbackSettings::mailAddress() + "?subject=Quivera%202.6.8%20Linux%20%E5%8F%8D%E9%A6%88");
        QCOMPARE(QUrl(FeedbackSettings::mailLink("2.6.8")).query(QUrl::FullyDecoded),
                 QStringLiteral("subject=Quivera 2.6.8 Linux 反馈"));
        QCOMPARE(FeedbackSettings::issueLink("bug_report.yml"),
                 QStringLiteral("https://github.com/Orvalen/Quivera/issues/new?template=bug_report.yml"));
    }

    void copyReplacesTheClipboard()
    {
        QString status;
        FeedbackSettings page([&](const QString &text) { status = text; });
        // Different text goes in first, so the address can only come from the click.
        QGuiApplication::clipboard()->setText("something else");
        named(&page, "复制邮箱")->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), FeedbackSettings::mailAddress());
        QCOMPARE(status, QStringLiteral("已复制。"));
    }

    void paymentImage_data()
    {
        QTest::addColumn<QRect>("crop");
        QTest::addColumn<QSize>("size");
        // The crop is first cut to the picture, then gets a margin of a tenth of its side. 50
        // pixels get 5 on each side and make 60; the crop at 80 keeps 20 pixels, gets 2 on each
        // side and makes 24.
        QTest::newRow("inside") << QRect(10, 10, 50, 50) << QSize(60, 60);
        QTest::newRow("partly outside: cut to the picture") << QRect(80, 80, 50, 50) << QSize(24, 24);
        QTest::newRow("outside") << QRect(200, 200, 50, 50) << QSize();
    }

    void paymentImage()
    {
        QFETCH(QRect, crop);
        QFETCH(QSize, size);
        QImage picture(100, 100, QImage::Format_RGB32);
        picture.fill(Qt::black);
        const std::optional<QImage> code = AboutSettings::paymentImage(picture, crop);
        // An invalid size marks the row that expects no image. The return below keeps the empty
        // optional from being dereferenced.
        QCOMPARE(code.has_value(), size.isValid());
        if (!code)
            return;
        QCOMPARE(code->size(), size);
        // A white margin around the black code.
        QCOMPARE(code->pixelColor(0, 0), QColor(Qt::white));
        QCOMPARE(code->pixelColor(size.width() / 2, size.height() / 2), QColor(Qt::black));
    }

    void missingSponsorImagesLeaveTheTitles()
    {
        AboutSettings page;
        QVERIFY(named<QWidget>(&page, "微信支付"));
        QVERIFY(named<QWidget>(&page, "支付宝"));
        // A picture name that yields nothing gives an empty optional, the same answer as a crop
        // outside the picture.
        QVERIFY(!AboutSettings::paymentImage(QStringLiteral("sponsor-none.jpg"), QRect(0, 0, 10, 10)));
    }
};

QTEST_MAIN(TestSettingsPages)
#include "tst_settingspages.moc"

/*
 * Tests the window's title bar in two ways: the TitlebarRules functions are called directly with
 * tables of inputs, and a real MainTitlebar is driven through an AppModel and mouse clicks. The
 * widget tests each build their own TitlebarHost, so they share no model or widget. They change
 * the model or its preferences, or click a button, and read the result straight away without
 * waiting, so the title bar has to update synchronously. The countdown test also moves the
 * harness's manual clock forward to make a timed update happen.
 */
#include "shell/maintitlebar.h"

#include "base/preferences.h"
#include "modelharness.h"
#include "shell/mainbuttons.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QLayout>
#include <QTest>

#include <cmath>

namespace {

using namespace std::chrono_literals;

// Builds a time in the machine's own time zone. Both ends of a day count are made this way, so the
// expected numbers do not depend on the zone the test runs in.
QDateTime local(int year, int month, int day, int hour, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::LocalTime);
}

// Wraps each word in an object with a "spelling" key and keeps the order of the words, which
// decides where the next-word button leads.
J::Array stubbornOrder(const QStringList &words)
{
    J::Array order;
    for (const QString &word : words)
        order.append(J(J::Object{{QStringLiteral("spelling"), J(word)}}));
    return order;
}

// The id doubles as the name, so two accounts made with the same id differ in needsLogin alone, as
// the two "b" entries in accountDot() do.
SavedAccount account(const QString &id, bool needsLogin)
{
    SavedAccount saved;
    saved.id = id;
    saved.name = id;
    saved.identity = id + QStringLiteral("@example.com");
    saved.needsLogin = needsLogin;
    return saved;
}

// A titlebar over a ready model on the harness's manual clock.
struct TitlebarHost
{
    TitlebarHost()
        : harness()
    {
        // The model has to be ready first, because the title bar is constructed on the reference
        // that ready() returns.
        model = &harness.ready();
        titlebar = std::make_unique<MainTitlebar>(*model);
        // The bar is a top-level widget here with no main view around it, so the test has to give
        // it a size itself.
        titlebar->resize(1160, titlebar->sizeHint().height());
        // A child of a hidden window reports isVisible() as false whatever its own flag says, so
        // the visibility checks below need the bar shown.
        titlebar->show();
    }

    // Declared before titlebar so that it is destroyed after it: members go in reverse order, and
    // the widget must not outlive the model it was built on.
    ModelHarness harness;
    AppModel *model = nullptr;
    std::unique_ptr<MainTitlebar> titlebar;
};

} // namespace

// Qt Test runs the private slots as tests. A slot with a partner named with the suffix _data runs
// once for each row of that partner's table.
class TestMainTitlebar : public QObject
{
    Q_OBJECT

private slots:
    // In these rows the row height is twice the centre, up to 30, and the padding puts the row's
    // middle on the centre: for centre 20, 5 + 30 / 2 = 20. The band does not go below 36; above
    // that the rows fit twice the centre plus 3, so 20 gives 43 and 26 gives 55.
    void band_data()
    {
        QTest::addColumn<double>("center");
        QTest::addColumn<int>("rowHeight");
        QTest::addColumn<int>("topPadding");
        QTest::addColumn<int>("bandHeight");
        QTest::newRow("centre 10") << 10.0 << 20 << 0 << 36;
        QTest::newRow("centre 20") << 20.0 << 30 << 5 << 43;
        QTest::newRow("centre 14 (full screen)") << 14.0 << 28 << 0 << 36;
        QTest::newRow("centre 26") << 26.0 << 30 << 11 << 55;
    }

    void band()
    {
        QFETCH(double, center);
        const TitlebarRules::BandGeometry geometry = TitlebarRules::band(center);
        QTEST(geometry.rowHeight, "rowHeight");
        QTEST(geometry.topPadding, "topPadding");
        QTEST(geometry.bandHeight, "bandHeight");
    }

    // Now is 10 March 2025, 15:00, in all rows. Calendar dates are counted, not spans of 24 hours:
    // 00:01 on the 11th is about nine hours away and 23:59 on the 11th about 33, yet both give 1.
    // Past dates and an invalid QDateTime give 0 rather than a negative number.
    void countdownDays_data()
    {
        QTest::addColumn<QDateTime>("exam");
        QTest::addColumn<qint64>("days");
        QTest::newRow("earlier today") << local(2025, 3, 10, 9) << qint64(0);
        QTest::newRow("later today") << local(2025, 3, 10, 23, 59) << qint64(0);
        QTest::newRow("yesterday") << local(2025, 3, 9, 18) << qint64(0);
        QTest::newRow("long past") << local(2020, 1, 1, 8) << qint64(0);
        QTest::newRow("tomorrow just after midnight") << local(2025, 3, 11, 0, 1) << qint64(1);
        QTest::newRow("tomorrow late") << local(2025, 3, 11, 23, 59) << qint64(1);
        // 21 days remain in March after the 10th, and 9 in April make 30. Many zones change their
        // clocks in between, and the hour gained or lost must not shift the count.
        QTest::newRow("across the month") << local(2025, 4, 9, 8) << qint64(30);
        QTest::newRow("no date") << QDateTime() << qint64(0);
    }

    void countdownDays()
    {
        QFETCH(QDateTime, exam);
        QTEST(TitlebarRules::countdownDays(local(2025, 3, 10, 15), exam), "days");
    }

    // Each row follows a stored name into both strings. The visible text may shorten the name and
    // takes a compact form; the tooltip keeps the name whole and stays the same in either form.
    void countdownTexts_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<qint64>("days");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("toolTip");

        // One character over the limit of the full text. The row that uses its first 12 characters
        // then sits exactly on the limit and must come out without an ellipsis.
        const QString thirteen = QStringLiteral("一二三四五六七八九十甲乙丙");
        QTest::newRow("default name") << QStringLiteral("考试") << false << qint64(3) << QStringLiteral("距 考试 还有 3 天")
                                      << QStringLiteral("距 考试 还有3天");
        QTest::newRow("compact") << QStringLiteral("考试") << true << qint64(3) << QStringLiteral("考试 3天")
                                 << QStringLiteral("距 考试 还有3天");
        // A name of nothing but white space counts as no name, so the default 考试 takes its place.
        QTest::newRow("blank name") << QStringLiteral(" \n\t ") << false << qint64(0)
                                    << QStringLiteral("距 考试 还有 0 天") << QStringLiteral("距 考试 还有0天");
        QTest::newRow("trimmed") << QStringLiteral("  雅思\n") << false << qint64(12)
                                 << QStringLiteral("距 雅思 还有 12 天") << QStringLiteral("距 雅思 还有12天");
        QTest::newRow("13 characters cut to 12") << thirteen << false << qint64(1)
                                                 << QStringLiteral("距 一二三四五六七八九十甲乙… 还有 1 天")
                                                 << QStringLiteral("距 %1 还有1天").arg(thirteen);
        QTest::newRow("12 characters stay whole") << thirteen.left(12) << false << qint64(1)
                                                  << QStringLiteral("距 一二三四五六七八九十甲乙 还有 1 天")
                                                  << QStringLiteral("距 一二三四五六七八九十甲乙 还有1天");
        // Six characters are cut to the first five plus an ellipsis, while the next row has
        // exactly five and stays whole. The tooltip shows all six.
        QTest::newRow("compact limit 5") << QStringLiteral("大学英语六级") << true << qint64(100)
                                         << QStringLiteral("大学英语六… 100天") << QStringLiteral("距 大学英语六级 还有100天");
        QTest::newRow("compact 5 whole") << QStringLiteral("英语六级考") << true << qint64(2)
                                         << QStringLiteral("英语六级考 2天") << QStringLiteral("距 英语六级考 还有2天");
        // A flag and an accented letter written as two code points are one
        // character each.
        QTest::newRow("graphemes") << QStringLiteral("🇨🇳e\u0301abc") << true << qint64(1000)
                                   << QStringLiteral("🇨🇳e\u0301abc 1000天") << QStringLiteral("距 🇨🇳e\u0301abc 还有1000天");
    }

    void countdownTexts()
    {
        QFETCH(QString, stored);
        QFETCH(bool, compact);
        QFETCH(qint64, days);
        // The name is trimmed, or replaced by the default, before either string is built, so the
        // length limit applies to the trimmed name.
        const QString name = TitlebarRules::examName(stored);
        // The limit counts characters as a reader sees them. The row "graphemes" holds nine UTF-16
        // units but five characters (flag, accented e, a, b, c), so it just fits the compact
        // limit.
        QTEST(TitlebarRules::countdownText(name, days, compact), "text");
        QTEST(TitlebarRules::countdownToolTip(name, days), "toolTip");
    }

    // The rows fix which source wins. Loading gives the refreshing text if there is a current
    // word. Otherwise a logged-in user gets the total once it is fetched, or when no snapshot is
    // installed. After that the snapshot's count is used, and with neither source the label
    // carries no number.
    void listLabel_data()
    {
        QTest::addColumn<bool>("loading");
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("snapshot");
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<bool>("fetched");
        QTest::addColumn<QString>("label");
        QTest::newRow("refreshing with a word") << true << "abandon" << true << true << true << "刷新中…";
        QTest::newRow("loading without a word") << true << "" << false << false << false << "全部";
        QTest::newRow("logged out, nothing installed") << false << "" << false << false << false << "全部";
        QTest::newRow("logged out, cached list") << false << "abandon" << true << false << false << "全部 4";
        QTest::newRow("logged in, not fetched yet") << false << "abandon" << true << true << false << "全部 4";
        QTest::newRow("logged in and fetched") << false << "abandon" << true << true << true << "全部 120";
        QTest::newRow("logged in, no list") << false << "" << false << true << false << "全部 120";
    }

    void listLabel()
    {
        TitlebarRules::StubbornListState state;
        QFETCH(bool, loading);
        QFETCH(QString, current);
        QFETCH(bool, snapshot);
        QFETCH(bool, loggedIn);
        QFETCH(bool, fetched);
        state.loading = loading;
        state.current = current;
        state.snapshotInstalled = snapshot;
        // The snapshot's count of 4 and the total of 120 below differ, so the number in the label
        // tells which source was chosen.
        state.snapshotWords = 4;
        state.loggedIn = loggedIn;
        state.fetched = fetched;
        state.total = 120;
        QTEST(TitlebarRules::stubbornListLabel(state), "label");
    }

    void accountDot()
    {
        using TitlebarRules::AccountDot;
        // Two entries share the id "b" and disagree. The later one, which needs no login, must not
        // turn the dot back from amber.
        const QList<SavedAccount> accounts{account("a", false), account("b", true), account("b", false)};
        // The active account needs a new login: amber even while connected.
        QCOMPARE(TitlebarRules::accountDot(accounts, "b", true), AccountDot::Amber);
        QCOMPARE(TitlebarRules::accountDot(accounts, "b", false), AccountDot::Amber);
        // With no login needed, the connection decides between green and muted. An empty account
        // list falls through to muted as well.
        QCOMPARE(TitlebarRules::accountDot(accounts, "a", true), AccountDot::Green);
        QCOMPARE(TitlebarRules::accountDot(accounts, "a", false), AccountDot::Muted);
        QCOMPARE(TitlebarRules::accountDot({}, "", false), AccountDot::Muted);
        QCOMPARE(TitlebarRules::accountDotColor(AccountDot::Green), QColor::fromRgbF(0.09f, 0.72f, 0.47f));
        // QColor keeps its channels as integers, so 0.7 comes back slightly off and needs a
        // tolerance. The green above can be compared exactly because both sides are rounded in the
        // same way.
        QVERIFY(std::abs(TitlebarRules::accountDotColor(AccountDot::Muted).alphaF() - 0.7f) < 0.001f);
    }

    // One click has to flip the preference, call the callback exactly once and leave the button's
    // checked state matching, all before mouseClick() returns.
    void pinTogglesAndApplies()
    {
        TitlebarHost host;
        int applied = 0;
        host.model->applySystemPreferences = [&] { ++applied; };
        QAbstractButton *pin = host.titlebar->pinButton();
        QVERIFY(pin->isVisible());
        QVERIFY(!pin->isChecked());
        QTest::mouseClick(pin, Qt::LeftButton);
        QVERIFY(host.model->preferences().alwaysOnTop());
        QCOMPARE(applied, 1);
        QVERIFY(pin->isChecked());
        // Assistive tools read the name and the checked state from this interface and not from the
        // widget, so both are tested here too.
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(pin);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("窗口置顶"));
        QVERIFY(accessible->state().checked);
        QTest::mouseClick(pin, Qt::LeftButton);
        QVERIFY(!host.model->preferences().alwaysOnTop());
        QCOMPARE(applied, 2);

        // No callback installed: the preference still flips.
        host.model->applySystemPreferences = nullptr;
        QTest::mouseClick(pin, Qt::LeftButton);
        QVERIFY(host.model->preferences().alwaysOnTop());
    }

    // Both calls to setTitlebar() go to one bar, so the second also proves that the geometry and
    // the hidden pin follow a change, not just the first value. The second number of the metrics
    // is the centre used by band(): 20 gives height 43, top 5 and row 30.
    void layoutFollowsTheMetrics()
    {
        TitlebarHost host;
        host.model->setTitlebar(TitlebarMetrics{14, 20, false});
        // Layouts are normally recomputed when the event loop gets to them. Activating the layout
        // now makes the positions read below current.
        host.titlebar->row()->layout()->activate();
        QCOMPARE(host.titlebar->height(), 43);
        QCOMPARE(host.titlebar->row()->geometry().top(), 5);
        QCOMPARE(host.titlebar->row()->height(), 30);
        QCOMPARE(host.titlebar->leadingSpacer()->width(), 14);
        // The pin comes after the leading spacer, whose width is the first metric, and a gap of 8.
        QCOMPARE(host.titlebar->pinButton()->x(), 14 + 8);

        host.model->setTitlebar(TitlebarMetrics{14, 10, true});
        host.titlebar->row()->layout()->activate();
        QCOMPARE(host.titlebar->height(), 36);
        QCOMPARE(host.titlebar->row()->geometry().top(), 0);
        QVERIFY(!host.titlebar->pinButton()->isVisible());
        // The hidden pin leaves no hole: the group holding the back button moves to where the pin
        // began. The x is taken from the parent, since the button's own x is relative to that
        // group.
        QCOMPARE(host.titlebar->backButton()->parentWidget()->x(), 14 + 8);
    }

    void compactLayout()
    {
        TitlebarHost host;
        // The tag needs a current word to show. With a list in place before the switch, its
        // disappearance below can be put down to compact mode.
        host.model->setStubbornOrder(stubbornOrder({"abandon", "ability"}));
        QVERIFY(host.titlebar->wordmark()->isVisible());
        QVERIFY(host.titlebar->stubbornTag()->isVisible());
        QCOMPARE(host.titlebar->backButton()->width(), 29);
        host.titlebar->setCompact(true);
        QVERIFY(!host.titlebar->wordmark()->isVisible());
        QVERIFY(!host.titlebar->stubbornTag()->isVisible());
        QCOMPARE(host.titlebar->backButton()->width(), 25);
        // This is a cap and not a fixed width, so the strip may still be narrower.
        QCOMPARE(host.titlebar->stubbornStrip()->maximumWidth(), 320);
    }

    // The logo and wordmark read as one text element, the owl left out.
    void brandIsOneElement()
    {
        TitlebarHost host;
        QWidget *brand = nullptr;
        // The brand is looked up by the name a screen reader would announce. If no widget carries
        // it, the pointer stays null and the check after the loop ends the test.
        for (QWidget *widget : host.titlebar->findChildren<QWidget *>()) {
            if (widget->accessibleName() == QStringLiteral("奎薇查词 Quivera"))
                brand = widget;
        }
        QVERIFY(brand);
        QAccessibleInterface *element = QAccessible::queryAccessibleInterface(brand);
        QVERIFY(element);
        QCOMPARE(element->role(), QAccessible::StaticText);
        QCOMPARE(element->text(QAccessible::Name), QStringLiteral("奎薇查词 Quivera"));
        // With no children beneath it, the logo and the wordmark are not announced again after the
        // element that already names them.
        QCOMPARE(element->childCount(), 0);
    }

    // The countdown's text reads on the band in both appearances (contrast
    // of at least 4.5 to 1).
    void countdownReadsInBothAppearances()
    {
        // Relative luminance as used for WCAG contrast: each channel goes from sRGB to linear
        // light and is then weighted. The weights add up to 1, so white gives 1 and black gives 0.
        const auto luminance = [](const QColor &colour) {
            const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
            return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
        };
        for (const Appearance appearance : {Appearance::Light, Appearance::Dark}) {
            // Palette::chrome() takes no argument and goes by the current appearance, so the
            // override must be set before the band's colour is read. countdownColor() is told the
            // appearance directly.
            Palette::setAppearanceOverride(appearance);
            const double text = luminance(TitlebarRules::countdownColor(appearance));
            const double band = luminance(Palette::chrome());
            // The lighter colour goes on top, so the ratio is at least 1 whichever of the two is
            // the text. Black against white would give 1.05 / 0.05 = 21.
            const double contrast = (std::max(text, band) + 0.05) / (std::min(text, band) + 0.05);
            QVERIFY2(contrast >= 4.5, qPrintable(QString::number(contrast)));
        }
        // The override applies to the whole process, so it is lifted for the tests that run after
        // this one.
        Palette::setAppearanceOverride(std::nullopt);
        QCOMPARE(TitlebarRules::countdownColor(Appearance::Light), QColor::fromRgbF(0.78f, 0.14f, 0.25f));
    }

    void navigationButtons()
    {
        TitlebarHost host;
        QVERIFY(!host.titlebar->backButton()->isEnabled());
        QVERIFY(!host.titlebar->forwardButton()->isEnabled());
        // Set directly instead of by navigating, which limits the test to the path from the
        // model's flag to the button.
        host.model->setCanGoBack(true);
        QVERIFY(host.titlebar->backButton()->isEnabled());
        QCOMPARE(host.titlebar->backButton()->toolTip(), QStringLiteral("后退"));
        QCOMPARE(host.titlebar->forwardButton()->accessibleName(), QStringLiteral("前进"));
    }

    // The steps share one host and build on each other: no word, loading, one word, then two.
    // Moving a step changes what the later ones start from.
    void stubbornStrip()
    {
        TitlebarHost host;
        // Both pointers are fetched once and used to the end, so the strip must update these
        // buttons in place. Rebuilding them would leave the pointers dangling.
        QAbstractButton *word = host.titlebar->stubbornWordButton();
        QAbstractButton *next = host.titlebar->nextWordButton();

        // No current word: the placeholder, no tag, and a press opens the list.
        QCOMPARE(word->text(), QStringLiteral("顽固单词"));
        QCOMPARE(word->toolTip(), QStringLiteral("顽固单词"));
        QVERIFY(!host.titlebar->stubbornTag()->isVisible());
        QCOMPARE(host.titlebar->stubbornListButton()->text(), QStringLiteral("全部"));
        QVERIFY(!next->isEnabled());
        QTest::mouseClick(word, Qt::LeftButton);
        QCOMPARE(host.model->sheet(), std::optional<AppSheet>(AppSheet::stubborn));
        // Cleared so that the check at the end of the test cannot pass on the value left by this
        // click.
        host.model->setSheet(std::nullopt);
        // With no current word, loading shows on the word button. The list button's label shows it
        // in the opposite case, when there is a word, as listLabel() checks.
        host.model->setStubbornLoading(true);
        QCOMPARE(word->text(), QStringLiteral("刷新中…"));
        host.model->setStubbornLoading(false);

        // One word: it shows, but there is no next one.
        host.model->setStubbornOrder(stubbornOrder({"abandon"}));
        QCOMPARE(word->text(), QStringLiteral("abandon"));
        QVERIFY(host.titlebar->stubbornTag()->isVisible());
        QVERIFY(!next->isEnabled());

        host.model->setStubbornOrder(stubbornOrder({"abandon", "ability"}));
        QVERIFY(next->isEnabled());
        QTest::mouseClick(next, Qt::LeftButton);
        QCOMPARE(word->text(), QStringLiteral("ability"));
        QCOMPARE(word->toolTip(), QStringLiteral("ability"));

        // The word looks itself up and fills the search field.
        QTest::mouseClick(word, Qt::LeftButton);
        // Checked without waiting for a dictionary reply: the word and the search text change with
        // the click itself.
        QCOMPARE(host.model->word(), QStringLiteral("ability"));
        QCOMPARE(host.model->search(), QStringLiteral("ability"));

        QTest::mouseClick(host.titlebar->stubbornTag(), Qt::LeftButton);
        QCOMPARE(host.model->sheet(), std::optional<AppSheet>(AppSheet::stubborn));
    }

    void nextSymbolFollowsTheSort()
    {
        TitlebarHost host;
        // symbolName() belongs to PlainButton and not to QAbstractButton, hence the cast, which
        // gives null for any other kind of button.
        auto *next = qobject_cast<PlainButton *>(host.titlebar->nextWordButton());
        QVERIFY(next);
        QCOMPARE(next->symbolName(), QStringLiteral("arrow.right"));
        // Nothing but the preference is touched, so the title bar has to be listening to the
        // preferences to swap the symbol.
        host.model->preferences().setStubbornSort(QStringLiteral("random"));
        QCOMPARE(next->symbolName(), QStringLiteral("shuffle"));
        QCOMPARE(next->toolTip(), QStringLiteral("下一个顽固单词"));
    }

    void countdown()
    {
        TitlebarHost host;
        Preferences &preferences = host.model->preferences();
        QVERIFY(!host.titlebar->countdown()->isVisible());
        // The day comes from the harness's clock, which the title bar also counts by, so the
        // expected texts hold whatever the real date is.
        const QDateTime now = host.harness.scheduler.now().toLocalTime();
        // At nine in the morning the exam is still ahead just after midnight. The count must then
        // read 0 because the exam is on the same day, not because it has passed.
        preferences.setExamDate(QDateTime(now.date().addDays(1), QTime(9, 0), Qt::LocalTime));
        preferences.setExamName(QStringLiteral("四级"));
        preferences.setShowCountdown(true);
        QLabel *countdown = host.titlebar->countdown();
        QVERIFY(countdown->isVisible());
        QCOMPARE(countdown->text(), QStringLiteral("距 四级 还有 1 天"));
        QCOMPARE(countdown->toolTip(), QStringLiteral("距 四级 还有1天"));

        // Within half a minute of midnight the count turns over.
        const QDateTime midnight(now.date().addDays(1), QTime(0, 0), Qt::LocalTime);
        // Stops one second before midnight. If the clock stood at 22:00, this would bring it to
        // 23:59:59, where the count must still be 1.
        host.harness.scheduler.advance(std::chrono::milliseconds(now.msecsTo(midnight)) - 1s);
        QCOMPARE(countdown->text(), QStringLiteral("距 四级 还有 1 天"));
        // One second reaches midnight, and the other thirty leave time for a periodic update to
        // come round, wherever in its cycle it stood.
        host.harness.scheduler.advance(31s);
        QCOMPARE(countdown->text(), QStringLiteral("距 四级 还有 0 天"));

        // The text changes form at once, with no further advance of the clock, and keeps the new
        // count of 0.
        host.titlebar->setCompact(true);
        QCOMPARE(countdown->text(), QStringLiteral("四级 0天"));

        preferences.setShowCountdown(false);
        QVERIFY(!countdown->isVisible());
    }

    void accountPillAndSettings()
    {
        TitlebarHost host;
        QAbstractButton *pill = host.titlebar->accountPill();
        QCOMPARE(pill->toolTip(), QStringLiteral("未登录 · 未登录"));
        QTest::mouseClick(pill, Qt::LeftButton);
        QCOMPARE(host.model->settingsPage(), QStringLiteral("墨墨账号"));
        QCOMPARE(host.model->sheet(), std::optional<AppSheet>(AppSheet::settings));

        host.model->setSheet(std::nullopt);
        // The pill chose the account page itself. The settings button must leave the page alone,
        // so the model is first given a different page for that to be visible.
        host.model->setSettingsPage(QStringLiteral("常规"));
        QTest::mouseClick(host.titlebar->settingsButton(), Qt::LeftButton);
        QCOMPARE(host.model->sheet(), std::optional<AppSheet>(AppSheet::settings));
        QCOMPARE(host.model->settingsPage(), QStringLiteral("常规"));
    }
};

// Supplies main() with the QApplication that widgets need. The .moc include after it is required
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestMainTitlebar)
#include "tst_maintitlebar.moc"

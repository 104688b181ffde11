/*
 * Drives StubbornView against a scripted ModelHarness: a list of three cached words is filtered by
 * spelling and by meaning, and card practice is started on whatever the filter leaves. The order
 * matters. The reply is scripted before ready(), and the list is installed before the view is
 * built. The test waits until a filter by meaning takes effect before it relies on the meanings
 * being there.
 */
#include "study/cards/stubbornview.h"
#include "modelharness.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QtTest>

namespace {

J row(const QString &spelling)
{
    return J::Object{{"spelling", spelling}};
}

} // namespace

class TestStubbornView : public QObject
{
    Q_OBJECT
private slots:
    void listFilterAndPractice()
    {
        ModelHarness h;
        h.scriptResult("dictionary.batch", J::Array{J::Object{{"word", "abandon"}, {"meaning", "放弃"}},
                                                    J::Object{{"word", "Bleak"}, {"meaning", "荒凉的"}}});
        AppModel &model = h.ready();
        model.installStubborn({J::Array{row("abandon"), row("bleak"), row("candid")}, 3, true});
        StubbornView view(model, QSize(730, 650));
        view.show();
        QCOMPARE(view.statusText(), QStringLiteral("可点击缓存中的单词查词。登录墨墨账号后可刷新列表。"));
        QVERIFY(view.subtitleText().endsWith(QStringLiteral(" · 3 个单词 · 本地缓存")));
        QTRY_COMPARE(h.received(QStringLiteral("dictionary.batch")).size(), 1);
        // One request carries the whole list, newline-separated in list order.
        QCOMPARE(h.received(QStringLiteral("dictionary.batch")).first()["params"]["content"].text(),
                 QStringLiteral("abandon\nbleak\ncandid"));

        auto *filter = view.findChild<QLineEdit *>();
        filter->setText(QStringLiteral("放弃")); // by batch meaning; "Bleak" differs in case and gets none
        QTRY_COMPARE(view.visibleSpellings(), QStringList{QStringLiteral("abandon")});
        filter->setText(QStringLiteral("荒凉"));
        QCOMPARE(view.visibleSpellings(), QStringList());
        // Finds the button afresh on every call, so no pointer is kept while the view changes.
        auto start = [&view] {
            for (QAbstractButton *button : view.findChildren<QAbstractButton *>())
                if (button->accessibleName() == QStringLiteral("卡片自测"))
                    return button;
            return static_cast<QAbstractButton *>(nullptr);
        };
        QVERIFY(!start()->isEnabled());

        // Blanks count as no filter, so practice covers the full list and may persist progress.
        filter->setText(QStringLiteral("   "));
        QCOMPARE(view.visibleSpellings().size(), 3);
        start()->click();
        QVERIFY(view.practice());
        QVERIFY(view.practice()->session().options().persistsProgress);
        QCOMPARE(view.practice()->session().practice().words.size(), 3);
        // Another account ends the session.
        model.setActiveAccountID(QStringLiteral("other"));
        QVERIFY(!view.practice());

        // Matches abandon and candid but not bleak; practice on part of the list must not persist
        // progress.
        filter->setText(QStringLiteral("an"));
        start()->click();
        QVERIFY(!view.practice()->session().options().persistsProgress);
    }

    void emptyListSaysWhy()
    {
        ModelHarness h;
        AppModel &model = h.ready();
        StubbornView view(model, QSize(730, 650));
        QCOMPARE(view.statusText(), QStringLiteral("登录墨墨账号后可查看顽固单词。"));
        QVERIFY(view.visibleSpellings().isEmpty());
    }
};

QTEST_MAIN(TestStubbornView)
#include "tst_stubbornview.moc"

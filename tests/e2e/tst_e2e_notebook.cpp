// The word-book editor in the shipped application, against the fake
// vocabulary service with a signed-in account: a cloud word book opened from
// the sidebar's card, a word removed and one added and saved, and a new book
// created for the word shown.

#include "appdriver.h"

#include "../core/fakevocabservice.h"

#include <QtTest>

namespace {

void addBook(FakeVocabService &service)
{
    service.books = {FakeVocabService::Book(QStringLiteral("b1"), QStringLiteral("四级词本"),
                                            QStringLiteral("apple\npear\nplum"), QStringLiteral("旧简介"))};
}

// The sidebar card opens the selected book once it is loaded.
bool openBook(AppDriver &app)
{
    const AccessibleObject open = app.find(QStringLiteral("push button"), QStringLiteral("查看 / 编辑"), 20000);
    if (!open || !app.waitUntil([&] { return open.isEnabled(); }, 20000) || !app.click(open)) {
        qWarning("%s", qPrintable(app.log()));
        return false;
    }
    if (!app.find(QStringLiteral("list item"), QStringLiteral("pear"), 20000)) {
        qWarning("%s", qPrintable(app.dump()));
        return false;
    }
    return true;
}

} // namespace

class NotebookEndToEndTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void editAndCreateWordBooks()
    {
        AppDriver::Options options;
        options.signedIn = true;
        AppDriver app(options);
        FakeVocabService &service = *app.service();
        addBook(service);
        QVERIFY2(app.start(), qPrintable(app.lastError()));
        const auto content = [&service] {
            const FakeVocabService::Book *book = service.book(QStringLiteral("b1"));
            return book ? book->content : QString();
        };

        QVERIFY(openBook(app));

        // Remove "pear": filter, select what is shown, delete, confirm.
        QVERIFY(app.click(QStringLiteral("text"), QStringLiteral("筛选单词或释义")));
        app.type(QStringLiteral("pear"));
        QVERIFY(app.waitUntil([&] { return !app.find(QStringLiteral("list item"), QStringLiteral("plum"), 0); }));
        QVERIFY(app.click(QStringLiteral("push button"), QStringLiteral("全选当前结果")));
        QVERIFY(app.findText(QStringLiteral("已选 1 个")));
        QVERIFY(app.click(QStringLiteral("push button"), QStringLiteral("删除选中")));
        QVERIFY2(app.findText(QStringLiteral("删除选中的 1 个单词？")), qPrintable(app.dump()));
        QVERIFY(app.click(QStringLiteral("push button"), QStringLiteral("删除")));
        QVERIFY2(app.waitUntil([&] { return content() == QStringLiteral("apple\nplum"); }, 20000),
                 qPrintable(content() + app.log()));

        // Add "banana" in the text editor and save the list.
        QVERIFY(app.click(QStringLiteral("text"), QStringLiteral("筛选单词或释义")));
        app.keys(QStringLiteral("ctrl+a BackSpace"));
        QVERIFY(app.click(QStringLiteral(""), QStringLiteral("添加 / 编辑词条与分组")));
        QVERIFY(app.click(QStringLiteral("text"), QStringLiteral("词条与分组")));
        app.keys(QStringLiteral("ctrl+End Return"));
        app.type(QStringLiteral("banana"));
        QVERIFY(app.click(QStringLiteral("push button"), QStringLiteral("保存词表")));
        QVERIFY2(app.waitUntil([&] { return content() == QStringLiteral("apple\nplum\nbanana"); }, 20000),
                 qPrintable(content() + app.log()));
        QVERIFY(app.find(QStringLiteral("list item"), QStringLiteral("banana"), 15000));

        // Close the editor, look a word up and put it in a new book.
        QVERIFY(app.click(QStringLiteral("push button"), QStringLiteral("关闭云词本")));
        QVERIFY(app.click(QStringLiteral("text"), QStringLiteral("输入英文或中文")));
        app.type(QStringLiteral("orange"));
        app.keys(QStringLiteral("Return"));
        QVERIFY2(app.find(QStringLiteral("label"), QStringLiteral("orange"), 15000), qPrintable(app.dump()));
        QVERIFY(app.click(QStringLiteral("push button"), QStringLiteral("新建")));
        QVERIFY2(app.find(QStringLiteral("push button"), QStringLiteral("创建"), 15000), qPrintable(app.dump()));
        app.keys(QStringLiteral("ctrl+a"));
        app.type(QStringLiteral("水果"));
        QVERIFY(app.click(QStringLiteral("push button"), QStringLiteral("创建")));
        QVERIFY2(app.waitUntil([&] { return service.books.size() == 2; }, 20000), qPrintable(app.log()));
        QCOMPARE(service.books.last().title, QStringLiteral("水果"));
        QCOMPARE(service.books.last().content, QStringLiteral("orange"));
    }

    // With the text editor open the page reaches below the sheet; a save the
    // service refuses shows its message where the learner can see it.
    void aFailedSaveShowsItsMessageInTheSheet()
    {
        AppDriver::Options options;
        options.signedIn = true;
        AppDriver app(options);
        FakeVocabService &service = *app.service();
        addBook(service);
        QVERIFY2(app.start(), qPrintable(app.lastError()));
        QVERIFY(openBook(app));

        QVERIFY(app.click(QStringLiteral(""), QStringLiteral("添加 / 编辑词条与分组")));
        QVERIFY(app.click(QStringLiteral("text"), QStringLiteral("词条与分组")));
        app.keys(QStringLiteral("ctrl+End Return"));
        app.type(QStringLiteral("banana"));
        FakeVocabService::Fault unreachable;
        unreachable.status = "503 Service Unavailable";
        service.faults.insert(QStringLiteral("POST /notepads/b1"), unreachable);
        QVERIFY(app.click(QStringLiteral("push button"), QStringLiteral("保存词表")));

        const QString message = QStringLiteral("墨墨服务暂时不可用（HTTP 503），请稍后重试。");
        const AccessibleObject error = app.findText(message, 20000);
        QVERIFY2(error, qPrintable(app.dump() + app.log()));
        const AccessibleObject sheet = app.find(QString(), QStringLiteral("云词本"));
        QVERIFY(sheet);
        QVERIFY2(app.waitUntil([&] { return sheet.extents().contains(error.extents()); }, 5000),
                 qPrintable(QStringLiteral("sheet %1,%2 %3x%4; message at %5,%6")
                                .arg(sheet.extents().x())
                                .arg(sheet.extents().y())
                                .arg(sheet.extents().width())
                                .arg(sheet.extents().height())
                                .arg(error.extents().x())
                                .arg(error.extents().y())));
        // Nothing of the typed text was lost.
        QVERIFY(app.find(QStringLiteral("text"), QStringLiteral("词条与分组")).text().endsWith(QStringLiteral("banana")));
        QCOMPARE(service.book(QStringLiteral("b1"))->content, QStringLiteral("apple\npear\nplum"));
    }
};

QTEST_GUILESS_MAIN(NotebookEndToEndTest)
#include "tst_e2e_notebook.moc"

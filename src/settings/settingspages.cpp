/*
 * Keeps the settings window's page table and turns a page title into its subtitle, its links and
 * its body widget. The title is the key throughout: rows() fixes the order and the texts,
 * builders() maps titles to functions that create a body, and build() joins the two. The builder
 * stores are function-local statics changed in place, so a page registered late shows only from
 * the next build().
 */
#include "settings/settingspages.h"

#include "base/apppaths.h"
#include "settings/cachesettings.h"
#include "model/appmodel.h"
#include "settings/aboutsettings.h"
#include "settings/feedbacksettings.h"
#include "settings/generalsettings.h"
#include "settings/hoversettings.h"

#include <QHash>

namespace {

// Where the About page's links point: the project's web site (its home and
// its "quark.html" download page) and its repository.
const QString homePage = QStringLiteral("https://orvalen.github.io/Quivera/");
const QString repositoryPage = QStringLiteral("https://github.com/Orvalen/Quivera");

struct Row
{
    SettingsPages::Page page;
    QString subtitle; // empty: the version line
};

// The About page must stay the last row: aboutTitle() takes constLast(), and the fallback in
// build() and the test in showsLinks() follow from it.
const QList<Row> &rows()
{
    static const QList<Row> table{
        {{QStringLiteral("常规"), QStringLiteral("gearshape")}, QStringLiteral("设置关闭方式、启动选项和考试倒计时。")},
        {{QStringLiteral("墨墨账号"), QStringLiteral("person.crop.circle")}, QStringLiteral("登录墨墨后可使用云词本和学习记录。")},
        {{QStringLiteral("鼠标取词"), QStringLiteral("cursorarrow")},
         QStringLiteral("鼠标停在英文单词上时显示释义，移开后自动收起。")},
        {{QStringLiteral("系统权限"), QStringLiteral("lock.shield")}, QStringLiteral("按需要授权取词、截图和全局快捷键。")},
        {{QStringLiteral("快捷键"), QStringLiteral("keyboard")}, QStringLiteral("点击输入框，按下想用的组合键。")},
        {{QStringLiteral("数据与缓存"), QStringLiteral("internaldrive")},
         QStringLiteral("按类别查看并清理本机缓存与学习记录；不会退出账号，也不会删除本地助记或云端词本。")},
        {{QStringLiteral("软件更新"), QStringLiteral("arrow.down.circle")}, QStringLiteral("检查新版本，设置自动更新。")},
        {{QStringLiteral("反馈"), QStringLiteral("bubble.left")}, QStringLiteral("遇到问题或有改进建议，欢迎联系我们。")},
        {{QStringLiteral("关于与赞助"), QStringLiteral("info.circle")}, QString()},
    };
    return table;
}

// The body builders by title. The pages of this folder are wired here as
// they are written; the others arrive through registerPage().
QHash<QString, SettingsPageBuilder> &builders()
{
    // Keys must match the titles in rows() character for character. A builder under any other
    // title is never reached, because build() looks up only titles of the table.
    static QHash<QString, SettingsPageBuilder> table{
        {QStringLiteral("数据与缓存"),
         [](const SettingsPageContext &context, QWidget *parent) -> QWidget * {
             return new CacheSettings(context.model, context.report, parent);
         }},
        {QStringLiteral("常规"),
         [](const SettingsPageContext &context, QWidget *parent) { return new GeneralSettings(context.model, parent); }},
        {QStringLiteral("鼠标取词"),
         [](const SettingsPageContext &context, QWidget *parent) {
             return new HoverSettings(context.model.preferences(), parent);
         }},
        {QStringLiteral("反馈"),
         [](const SettingsPageContext &context, QWidget *parent) { return new FeedbackSettings(context.report, parent); }},
        {QStringLiteral("关于与赞助"), [](const SettingsPageContext &, QWidget *parent) { return new AboutSettings(parent); }},
    };
    return table;
}

LoginViewBuilder &loginBuilder()
{
    static LoginViewBuilder builder;
    return builder;
}

} // namespace

const QList<SettingsPages::Page> &SettingsPages::pages()
{
    static const QList<Page> list = [] {
        QList<Page> pages;
        for (const Row &row : rows())
            pages.append(row.page);
        return pages;
    }();
    return list;
}

QString SettingsPages::aboutTitle()
{
    return rows().constLast().page.title;
}

int SettingsPages::indexOf(const QString &title)
{
    for (int i = 0; i < rows().size(); ++i) {
        if (rows().at(i).page.title == title)
            return i;
    }
    return -1;
}

QString SettingsPages::subtitle(const QString &title)
{
    // Two cases end at the version line: the row whose subtitle is empty, and a title not in the
    // table, for which indexOf() gives -1.
    const int index = indexOf(title);
    if (index >= 0 && !rows().at(index).subtitle.isEmpty())
        return rows().at(index).subtitle;
    return QStringLiteral("奎薇查词 Quivera · ") + AppPaths::version();
}

bool SettingsPages::showsLinks(const QString &title)
{
    return title == aboutTitle();
}

const QList<SettingsPages::Link> &SettingsPages::links()
{
    static const QList<Link> list{
        {QStringLiteral("软件主页"), homePage},
        {QStringLiteral("夸克下载"), homePage + QStringLiteral("quark.html")},
        {QStringLiteral("GitHub"), repositoryPage},
    };
    return list;
}

QWidget *SettingsPages::build(const QString &title, const SettingsPageContext &context, QWidget *parent)
{
    // Only an unknown title falls back to About. A known one without a builder keeps its title and
    // yields null: "软件更新" has no entry in builders() at first, so it has no body until
    // registerPage() supplies one.
    const QString shown = indexOf(title) >= 0 ? title : aboutTitle();
    // value() copies the builder and gives an empty function for a missing key, without adding an
    // entry as operator[] would.
    const SettingsPageBuilder builder = builders().value(shown);
    return builder ? builder(context, parent) : nullptr;
}

void SettingsPages::registerPage(const QString &title, SettingsPageBuilder builder)
{
    if (indexOf(title) < 0)
        return;
    // insert() overwrites, so a registration can also replace a builder wired into the table
    // above.
    builders().insert(title, std::move(builder));
}

void SettingsPages::registerLoginView(LoginViewBuilder builder)
{
    loginBuilder() = std::move(builder);
}

const LoginViewBuilder &SettingsPages::loginView()
{
    return loginBuilder();
}

#pragma once

#include <QList>
#include <QString>

#include <functional>

class AppModel;
class QWidget;

// What a settings page gets from the window it shows in.
struct SettingsPageContext
{
    AppModel &model;
    // Writes the window's status line; the window clears it on every page
    // change.
    std::function<void(const QString &)> report;
};

// Builds the body of a page (under its heading); null for a page that has
// nothing beyond its heading.
using SettingsPageBuilder = std::function<QWidget *(const SettingsPageContext &context, QWidget *parent)>;

// Builds the view shown over the settings window while AppModel::showLogin
// is on.
using LoginViewBuilder = std::function<QWidget *(AppModel &model, QWidget *parent)>;

// The settings window's page table and page switch. A page is known by its
// title everywhere (AppModel::settingsPage holds it); any title that is not
// in the table shows the About page.
namespace SettingsPages {

struct Page
{
    QString title;
    QString symbol; // an Icons name
};

// The nine pages, in sidebar order.
const QList<Page> &pages();
QString aboutTitle();
// The page's place in pages(); -1 for a title not in the table.
int indexOf(const QString &title);
// The line under the page's title.
QString subtitle(const QString &title);
// Whether the heading carries the project's links: only for exactly the
// About page's title.
bool showsLinks(const QString &title);

// The heading links of the About page, in order.
struct Link
{
    QString label;
    QString address;
};
const QList<Link> &links();

// Builds the body of the page shown for `title`: that page's, or the About
// page's for a title not in the table. Null while the page has no body.
QWidget *build(const QString &title, const SettingsPageContext &context, QWidget *parent);

// Pages living outside this folder (the account, permission, shortcut and
// update pages) are plugged in by the application at start: `title` must be
// one of the table's; a later call replaces an earlier one.
void registerPage(const QString &title, SettingsPageBuilder builder);
void registerLoginView(LoginViewBuilder builder);
const LoginViewBuilder &loginView();

} // namespace SettingsPages

// Renders the application's screens to PNG files, so anyone can look at
// them: the real application (its delegate, model and engine) in this
// process, light and dark, wide and compact. It types words and Chinese
// queries into the search field as a person would, presses "显示更多结果",
// translates paragraphs in both directions on the translation page (without
// a network the translation fails, and that is what is shown, the alert
// included), and opens the history sheet and the settings window.
// scripts/screenshot.sh runs it under a virtual X server with a throwaway
// profile.
//
// quivera-screenshots --out DIR [--word WORD]... [--query 中文]... [--paragraph TEXT]...
//
// Each option may be given several times. With none of them, it shows the
// word "run", the query "放弃" and an English and a Chinese paragraph.
//
// Files: main-, word-WORD-, chinese-QUERY-, chinese-QUERY-end- (the list's
// end with "显示更多结果"), chinese-QUERY-more- (the end after pressing it),
// translation-empty-, translation-N-en-zh- and translation-N-zh-en-
// (paragraph N, each way) followed by SIZE-APPEARANCE; translation-N-DIR-
// alert, history-, settings-general-, settings-general-month- (a month out of
// range typed), settings-about-, settings-shortcuts-
// and tour-light; settings-account-out- (no account), settings-account-in- (a
// saved, signed-in account, the token import open) and login- (the login
// window, which without a network says the service cannot be reached); the
// desktop lookup's windows: hover-WORD- (the card over a plain desktop, its
// note box filled in), hover-notfound-, quick-WORD- and quick-prefix- (the
// quick-lookup bar with a whole word and with a prefix it completes); each
// followed by APPEARANCE; the mistake book's two books, a search that finds
// nothing and its two practices (mistakes-spelling-, mistakes-sentence-,
// mistakes-nomatch-, mistakes-drill-, mistakes-quiz-) and the sentence editor for a new and a cloud sentence (editor-new-,
// editor-cloud-), each followed by APPEARANCE; the word-book editor over a
// signed-in account's book: notebook-words-, notebook-edit- (a filter, a
// selection and the text editor open), notebook-error- (the same with a
// failed save's message) and notebook-info- (the book's name
// and description), each followed by SIZE-APPEARANCE (compact: a short
// screen).
#include "accounts/accountsettings.h"
#include "accounts/loginview.h"
#include "accounts/notebookview.h"
#include "app/appdelegate.h"
#include "app/quiverawindow.h"
#include "base/preferences.h"
#include "desktop/hoverview.h"
#include "engine/corebridge.h"
#include "study/cards/cardstack.h"
#include "study/cards/stubbornview.h"
#include "model/appmodel.h"
#include "model/notebookeditor.h"
#include "settings/examdateentry.h"
#include "study/morphemes/rootaffixguideview.h"
#include "study/today/todaystudy.h"
#include "study/today/todaystudyview.h"
#include "study/sentences/contextquizview.h"
#include "study/sentences/contextreviewsheet.h"
#include "ui/kit/styledbutton.h"
#include "ui/kit/applicationfont.h"
#include "ui/kit/palette.h"
#include "ui/kit/webmodule.h"
#include "ui/pages/chinesepage.h"
#include "ui/pages/mnemonicpartsview.h"
#include "update/appupdates.h"
#include "update/updaterelease.h"

#include "fakehttpserver.h"

#include <QAbstractButton>
#include <QCryptographicHash>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <cstdio>
#include <functional>

namespace {

// The size is meant for the central widget; shootMain adds what the window has around it. The name
// becomes part of the file name.
struct Size
{
    const char *name;
    QSize content;
};

// The first entry is also the size the main window returns to after each set of pictures, so the
// wide one has to stay first.
const Size sizes[] = {{"wide", {1160, 800}}, {"compact", {860, 600}}};

// These two paragraphs are used only if no word, query or paragraph was given on the command line.
const QString englishParagraph = QStringLiteral(
    "The committee decided to abandon the project after months of debate. Researchers argue that the decision was "
    "premature and ignored crucial evidence. Nevertheless, the government remains committed to reducing emissions.");
const QString chineseParagraph = QStringLiteral(
    "委员会经过数月的辩论后决定放弃这个项目。研究人员认为这个决定为时过早，忽视了关键证据。尽管如此，政府仍然致力于减少排放。");

// The value is what the model takes as its translation direction. The name stands for it in file
// names, where the "|" is better avoided.
struct Direction
{
    QString value;
    QString name;
};

const Direction directions[] = {{QStringLiteral("en|zh-CN"), QStringLiteral("en-zh")},
                                {QStringLiteral("zh-CN|en"), QStringLiteral("zh-en")}};

void settle(int ms = 450)
{
    // Long enough for a page's cross-fade, a sheet's first layout and a
    // list's deferred layout; the model's own work is waited for by state.
    QTest::qWait(ms);
}

// Runs the event loop in steps of 20 ms until the condition holds or the time is up. The condition
// is asked once more at the end, so a state reached in the last step still counts, and it must
// bear being called many times.
bool waitUntil(const std::function<bool()> &done, int ms = 20'000)
{
    const QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QTest::qWait(20);
    return done();
}

// A file name's part made of what the user typed: the text itself, less
// what a path cannot hold.
QString namePart(const QString &text)
{
    // For example "a/b c" becomes "a_b_c". Control characters are replaced as well, and the name
    // is cut to 40 characters, so two long texts that start alike would share one file.
    QString name = text.trimmed();
    for (QChar &c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.isSpace() || c.unicode() < 32)
            c = QLatin1Char('_');
    }
    return name.left(40);
}

// Paths that were written go to standard output and failures to standard error. The result is
// false only if no picture could be taken or written, and callers collect it into the exit code.
bool save(QWidget *widget, const QString &path)
{
    // What the X server shows, as a person sees it; rendering the widget
    // alone would leave out translucent layers such as the tour's dimming,
    // and windows over it such as an alert.
    QPixmap shot;
    // Grabbing from the screen needs a window that is shown. Where that yields nothing, the widget
    // draws itself into the picture instead.
    if (widget->isVisible() && widget->screen())
        shot = widget->screen()->grabWindow(widget->winId());
    if (shot.isNull())
        shot = widget->grab();
    if (shot.isNull() || !shot.save(path)) {
        std::fprintf(stderr, "screenshots: could not write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// Gives the first visible dialog among the top-level windows, whether it is a sheet or an alert.
// Callers therefore close one dialog before they open the next, or they could get the old one.
QDialog *visibleSheet()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// Finds a control by its type and accessible name, the way a screen reader would. Hidden
// candidates are passed over, since a page that is not on show may hold a control of the same
// name.
template <typename T>
T *named(QWidget *root, const QString &name)
{
    for (T *candidate : root->findChildren<T *>()) {
        if (candidate->accessibleName() == name && candidate->isVisible())
            return candidate;
    }
    return nullptr;
}

// Types `text` into the search field as a person would, then Return.
void typeAndLookUp(AppDelegate &delegate, const QString &text)
{
    // With a page that has no visible search field the lookup goes straight to the model, so
    // callers end up at the same word either way.
    auto *field = named<QLineEdit>(delegate.window(), QStringLiteral("输入英文或中文"));
    if (!field) {
        delegate.model().lookup(text, true, false, false, false);
        return;
    }
    field->setFocus();
    // Selecting everything first makes the new text replace the old one instead of being added to
    // it.
    field->selectAll();
    // One character beyond ASCII is enough to send the whole text as an input method's commit;
    // only pure ASCII is typed key by key.
    bool ascii = true;
    for (const QChar c : text)
        ascii = ascii && c.unicode() < 128;
    if (ascii) {
        QTest::keyClicks(field, text);
    } else {
        // Chinese arrives the way an input method commits it.
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(field, &commit);
    }
    // The field gets time to react to the text before Return is pressed.
    settle(300);
    QTest::keyClick(field, Qt::Key_Return);
}

} // namespace

// The 墨墨账号 page without an account and with one (shown as the model
// holds it after a login; nothing is saved), and the login window over the
// settings window.
bool shootAccounts(AppDelegate &delegate, const std::function<QString(const QString &)> &file)
{
    AppModel &model = delegate.model();
    bool ok = true;
    // Opens the settings window on the account page and returns it, or null if there is none. The
    // page is chosen before the sheet opens, so the window comes up on it.
    const auto showPage = [&] {
        model.setSettingsPage(QStringLiteral("墨墨账号"));
        model.setSheet(AppSheet::settings);
        settle();
        return delegate.settingsWindow();
    };
    const auto closeSettings = [&] {
        model.setSheet(std::nullopt);
        settle();
    };
    for (const Appearance appearance : {Appearance::Light, Appearance::Dark}) {
        const QString suffix = appearance == Appearance::Light ? QStringLiteral("light") : QStringLiteral("dark");
        // Set before the window opens, so that it is built in this appearance from the start.
        Palette::setAppearanceOverride(appearance);
        if (QWidget *settings = showPage())
            ok &= save(settings, file(QStringLiteral("settings-account-out-") + suffix));
        closeSettings();

        // The model's own account state is kept here and put back after the picture, because the
        // accounts below exist only for show.
        const QList<SavedAccount> accounts = model.accounts();
        const QString active = model.activeAccountID();
        const QString status = model.accountStatus();
        const bool loggedIn = model.loggedIn();
        SavedAccount first;
        first.id = QStringLiteral("5A0C3F1E-0000-4000-8000-000000000001");
        first.name = QStringLiteral("13812345678");
        first.identity = first.name;
        SavedAccount second;
        second.id = QStringLiteral("5A0C3F1E-0000-4000-8000-000000000002");
        second.name = QStringLiteral("li.lei@example.cn");
        second.identity = second.name;
        // One account is signed in and the other has to log in again, so a single picture shows
        // both kinds of row.
        second.needsLogin = true;
        // The list is set before the active account, so that the id refers to an entry that is
        // already there.
        model.setAccounts({first, second});
        model.setActiveAccountID(first.id);
        model.setAccountStatus(QStringLiteral("已登录"));
        model.setLoggedIn(true);
        if (QWidget *settings = showPage()) {
            if (auto *page = settings->findChild<AccountSettings *>()) {
                // Opening the import part makes the page longer, which is why it is scrolled only
                // after a short wait.
                page->importToggle()->setChecked(true);
                settle(150);
                // Down to the import's button.
                for (QWidget *up = page->parentWidget(); up; up = up->parentWidget()) {
                    if (auto *scroller = qobject_cast<QScrollArea *>(up)) {
                        // The nearest scroll area above the page is the one that moves it; the
                        // search stops there so that outer ones stay where they are.
                        scroller->verticalScrollBar()->setValue(scroller->verticalScrollBar()->maximum());
                        break;
                    }
                }
                settle(150);
            }
            ok &= save(settings, file(QStringLiteral("settings-account-in-") + suffix));
        }
        closeSettings();
        // Restored before the login window is opened, so the page behind it again shows the state
        // without the added accounts.
        model.setLoggedIn(loggedIn);
        model.setAccountStatus(status);
        model.setActiveAccountID(active);
        model.setAccounts(accounts);

        showPage();
        // The login window belongs over the settings window, so the settings page is opened first.
        model.setShowLogin(true);
        QWidget *login = nullptr;
        // The login view's own window (the dialog over the settings window).
        waitUntil([&login] {
            // The loop runs on each poll, because the window appears some time after the model was
            // told to show it. On success it leaves the window in "login", which stays null after
            // a time-out.
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (auto *view = top->findChild<LoginView *>(); view && view->isVisible())
                    login = view->window();
            }
            return login != nullptr;
        }, 20'000);
        if (login) {
            auto *view = login->findChild<LoginView *>();
            // Without a network the page fails fast; give it a moment.
            waitUntil([view] { return view->flow().status() != QStringLiteral("正在打开墨墨官方登录页…"); }, 15'000);
            // Whatever the page has come to is photographed. Staying on the opening message for
            // the full 15 s is not counted as a failure.
            settle(600);
            ok &= save(login, file(QStringLiteral("login-") + suffix));
        } else {
            std::fprintf(stderr, "screenshots: the login window did not open\n");
            ok = false;
        }
        // The login window is closed before the settings window it stands over.
        model.setShowLogin(false);
        closeSettings();
    }
    return ok;
}

// The release service on loopback, for the updates page: the latest release
// and its package, each answer as the state being shown needs it.
class ReleaseStandIn final : public FakeHttpServer
{
public:
    // Large enough for the progress to be seen when only part of it is sent.
    QByteArray package = QByteArray(2'400'000, 'q');
    // The service begins by answering with an error, which gives the picture of a failed check.
    // shootUpdates() replaces it when the next state is needed.
    Reply latest{"500 Internal Server Error", "down"};
    // Copied to each package reply. shootUpdates() sets it to a part of the package for a download
    // that stalls, and back to -1 for the one that completes.
    qsizetype packageSent = -1;

    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }
    // The size and digest are computed from the package on each call, so the announced values fit
    // the bytes served. The first arg() call fills %1 to %3 and the second one %4.
    QByteArray release() const
    {
        const QString name = QStringLiteral("Quivera-2.7.0-linux-x86_64.tar.gz");
        return QStringLiteral("{\"tag_name\":\"v2.7.0\",\"html_url\":\"%1/Orvalen/Quivera/releases/tag/v2.7.0\","
                              "\"body\":\"· 词条页新增例句筛选\\n· 修复取词卡片偶尔不消失的问题\","
                              "\"assets\":[{\"name\":\"%2\",\"browser_download_url\":"
                              "\"%1/Orvalen/Quivera/releases/download/v2.7.0/%2\",\"digest\":\"sha256:%3\",\"size\":%4}]}")
            .arg(origin(), name,
                 QString::fromLatin1(QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex()))
            .arg(package.size())
            .toUtf8();
    }
    // Starts from the environment's endpoints and replaces the addresses. Both mirrors lead to
    // this server as well, so no choice of source sends a request for a release or package
    // elsewhere.
    void point() const
    {
        UpdateRelease::Endpoints ends = UpdateRelease::Endpoints::fromEnvironment();
        ends.official = origin() + QStringLiteral("/repos/Orvalen/Quivera/releases/latest");
        ends.apiHost = QStringLiteral("127.0.0.1:%1").arg(port());
        ends.pagePrefix = origin() + QStringLiteral("/Orvalen/Quivera");
        ends.pageHost = ends.apiHost;
        ends.ghfastPrefix = ends.ghproxyPrefix = origin() + QStringLiteral("/");
        ends.downloadHosts = {ends.pageHost};
        // The server speaks plain http, which the update rules accept only on loopback and only
        // with this switch on.
        ends.plainLoopback = true;
        UpdateRelease::setEndpoints(ends);
    }

protected:
    std::optional<Reply> answer(const QByteArray &head, const QByteArray &) override
    {
        // Looks for the text anywhere in the request's head, so a path with a mirror's prefix
        // matches too. Every other request is answered with the package.
        if (head.contains("/releases/latest"))
            return latest;
        Reply file{"200 OK", package, 0, "application/gzip"};
        file.sentBytes = packageSent;
        return file;
    }
};

// The 软件更新 page in each state the update service passes through.
bool shootUpdates(AppDelegate &delegate, ReleaseStandIn &server, const std::function<QString(const QString &)> &file)
{
    AppModel &model = delegate.model();
    // The pictures need calls that belong to AppUpdates itself. If the model holds another kind of
    // update service, the function reports failure and takes none.
    auto *updates = qobject_cast<AppUpdates *>(&model.updates());
    if (!updates)
        return false;
    // With one fixed source a download has a single attempt, so the stalled one stays as it is and
    // does not move on to another source.
    model.preferences().setUpdateSource(QStringLiteral("official"));
    bool ok = true;
    // Takes a light and a dark picture of the page in its present state. The window is opened anew
    // for each, so the state has to last through both rounds, about two seconds in all.
    const auto shoot = [&](const QString &state, bool openUninstall = false) {
        for (const Appearance appearance : {Appearance::Light, Appearance::Dark}) {
            Palette::setAppearanceOverride(appearance);
            model.setSettingsPage(QStringLiteral("软件更新"));
            model.setSheet(AppSheet::settings);
            settle();
            QWidget *settings = delegate.settingsWindow();
            if (settings && openUninstall) {
                for (auto *toggle : settings->findChildren<QToolButton *>()) {
                    // The button is found by its accessible name. Opening the section lengthens
                    // the page, so the code waits before it scrolls to the end.
                    if (toggle->accessibleName() == QStringLiteral("卸载与清理选项"))
                        toggle->setChecked(true);
                }
                settle(150);
                for (auto *scroller : settings->findChildren<QScrollArea *>())
                    scroller->verticalScrollBar()->setValue(scroller->verticalScrollBar()->maximum());
                settle(150);
            }
            if (settings)
                ok &= save(settings, file(QStringLiteral("settings-updates-%1-%2")
                                              .arg(state, appearance == Appearance::Light ? QStringLiteral("light")
                                                                                         : QStringLiteral("dark"))));
            model.setSheet(std::nullopt);
            settle();
        }
    };
    // An operation still under way would show another page, so it is waited out before the failed
    // state is photographed.
    waitUntil([updates] { return !updates->phase(); }, 10'000);
    shoot(QStringLiteral("failed"));

    // The answer is held back for 2500 ms. The two pictures with their pauses of 450 ms take about
    // 1800 ms, so both still find the check running.
    server.latest = {"200 OK", server.release(), 2500};
    updates->check(false);
    shoot(QStringLiteral("checking"));
    waitUntil([updates] { return !updates->phase(); }, 15'000);
    // Later checks need no delay; it only served the picture of a running check.
    server.latest.delayMs = 0;
    shoot(QStringLiteral("offered"));

    // 45 percent of 2,400,000 is 1,080,000 bytes. Multiplying before dividing keeps the integer
    // result exact.
    server.packageSent = server.package.size() * 45 / 100;
    updates->download();
    // Waits for the first bytes, so the page shows progress and not just the connection.
    waitUntil([updates] { return updates->receivedBytes().value_or(0) > 0; }, 10'000);
    shoot(QStringLiteral("downloading"));
    // The reply sends only a part of the package, so this download would not finish by itself. It
    // is ended here, and its phase waited out, before the next one starts.
    updates->cancelCurrentOperation();
    waitUntil([updates] { return !updates->phase(); }, 10'000);

    server.packageSent = -1;
    updates->download();
    // Waits for the file itself and not only for the end of the phase, which would also come with
    // a failure.
    waitUntil([updates] { return updates->downloaded().has_value(); }, 15'000);
    shoot(QStringLiteral("downloaded"));
    // The uninstall options are on the same page, so the package that was just downloaded is still
    // shown in this state.
    shoot(QStringLiteral("uninstall"), true);
    Palette::setAppearanceOverride(std::nullopt);
    return ok;
}

// The engine's reply to "dictionary.lookup", or null after 20 s.
J lookUp(AppModel &model, const QString &word)
{
    // Stays null unless the callback brings a result. A failure is not passed on separately, so
    // callers have to check what they got.
    J reply;
    bool done = false;
    model.core().request(QStringLiteral("dictionary.lookup"), J::Object{{QStringLiteral("word"), word}}, 20,
                         [&](const J &result, const std::optional<CoreFailure> &) {
                             reply = result;
                             done = true;
                         });
    waitUntil([&done] { return done; });
    return reply;
}

// The hover card as it sits over another application: on a plain desktop.
bool saveHoverCard(AppModel &model, const J &reply, const QString &path)
{
    // The card is created with new but has this widget as its parent, so it is deleted when the
    // function returns.
    QWidget desktop;
    QPalette colours = desktop.palette();
    // A grey a little darker than white, or lighter than black, so the card's edge and shadow can
    // be seen in both appearances.
    colours.setColor(QPalette::Window, Palette::appearance() == Appearance::Light ? QColor(0xd8dde3) : QColor(0x2b2f36));
    desktop.setPalette(colours);
    desktop.setAutoFillBackground(true);
    desktop.resize(400, 278);
    auto *card = new HoverView(model, reply, HoverView::fontSizeFor(model.preferences().hoverFontSize()), 238,
                               [](const QString &) {}, &desktop);
    card->move(20, 20);
    desktop.show();
    settle(300);
    return save(&desktop, path);
}

// The bar is a window of its own, so it is searched by accessible name among the top-level
// windows. A hidden bar counts as none, which lets callers see whether it is open.
QWidget *quickBar()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->accessibleName() == QStringLiteral("悬浮快查条") && widget->isVisible())
            return widget;
    return nullptr;
}

// ---- The mistake book and the sentence editor ----
// A few mistakes of both books: recorded through the engine where it keeps a
// mistake book, else shown as the model would hold them.
void seedMistakes(AppModel &model)
{
    // Three spelling mistakes and one sentence mistake; the button texts "拼写抽测 (3)" and "例句错题 (1)"
    // looked for later contain these numbers. The sentence mistake must stay last, because
    // items.last() supplies the sentence saved below.
    const J::Array items{
        J::Object{{"word", "accommodate"}, {"meaning", "v. 容纳；使适应\\n供应"}, {"phonetic", "/əˈkɒmədeɪt/"},
                  {"weight", 7}, {"wrongCount", 4}, {"rightCount", 1}, {"lastWrongInput", "accomodate"},
                  {"category", "spelling"}},
        J::Object{{"word", "necessary"}, {"meaning", "adj. 必要的"}, {"phonetic", "/ˈnesəsəri/"}, {"weight", 4},
                  {"wrongCount", 2}, {"lastWrongInput", "neccessary"}, {"category", "spelling"}},
        J::Object{{"word", "rhythm"}, {"meaning", "n. 节奏"}, {"weight", 1}, {"wrongCount", 1}, {"rightCount", 2},
                  {"category", "spelling"}},
        J::Object{{"word", "abandon"}, {"meaning", "v. 放弃；抛弃"}, {"phonetic", "/əˈbændən/"}, {"weight", 6},
                  {"wrongCount", 3}, {"lastWrongInput", "abundant"}, {"category", "sentence"},
                  {"contextSentence", "They had to abandon the car and walk the rest of the way."},
                  {"contextTranslation", "他们只好弃车步行走完剩下的路。"}},
    };
    // Counts requests without an answer. It goes up before each request and down in the callback,
    // so it is 0 only when all have answered, failed ones included.
    int pending = 0;
    for (const J &item : items) {
        ++pending;
        const bool sentence = item["category"].text() == QLatin1String("sentence");
        // The second argument tells the engine which book the mistake belongs to: a cloze exercise
        // for the sentence, a spelling error for the other items.
        model.recordMistakeWrong(item["word"].text(), sentence ? QStringLiteral("例句填空") : QStringLiteral("拼写错误"),
                                 item["lastWrongInput"].text(), item["contextSentence"].text(),
                                 item["contextTranslation"].text(), QString(),
                                 [&pending](const std::optional<J> &, const std::optional<CoreFailure> &) { --pending; });
    }
    waitUntil([&pending] { return pending == 0; });
    // The quiz over a sentence mistake needs the sentence saved.
    bool saved = false;
    model.saveContextSentence(QStringLiteral("abandon"), items.last()["contextSentence"].text(),
                              items.last()["contextTranslation"].text(), QStringLiteral("真题例句"), QString(),
                              [&saved] { saved = true; });
    waitUntil([&saved] { return saved; });
    // Entries the engine did record are kept as they are; the prepared list fills the model only
    // if that left it empty.
    if (model.mistakeItems().isEmpty())
        model.setMistakeItems(items);
}

bool shootStudySheets(AppModel &model, const std::function<QString(const QString &)> &file)
{
    bool ok = true;
    // Reports a screen that did not come and marks the whole run as failed, yet lets the remaining
    // pictures be taken.
    const auto expected = [&ok](bool reached, const QString &what) {
        if (!reached)
            std::fprintf(stderr, "screenshots: %s did not show\n", qPrintable(what));
        ok &= reached;
        return reached;
    };
    seedMistakes(model);
    // The cloud origin and id make this a sentence that is already stored in the account, for the
    // editor's second picture.
    const J cloudSentence = J::Object{{"id", "shot-1"}, {"word", "abandon"}, {"origin", "cloud"}, {"cloudId", "c-1"},
                                      {"sentence", "They had to abandon the car and walk the rest of the way."},
                                      {"translation", "他们只好弃车步行走完剩下的路。"}, {"source", "真题例句"},
                                      {"tags", J::Array{"考研", "六级"}}};
    for (const Appearance appearance : {Appearance::Light, Appearance::Dark}) {
        const QString suffix = appearance == Appearance::Light ? QStringLiteral("light") : QStringLiteral("dark");
        Palette::setAppearanceOverride(appearance);
        // Closes the sheet before opening it, so each use begins with a fresh mistake book and not
        // with a practice left from before.
        const auto openBook = [&model] {
            model.setSheet(std::nullopt);
            settle();
            model.setSheet(AppSheet::mistakeBook);
            settle(900);
            return visibleSheet();
        };
        // Only tells whether the button was there to be clicked; what follows from the click is
        // for the caller to wait for.
        const auto click = [](QWidget *root, const QString &name) {
            auto *button = root ? named<QAbstractButton>(root, name) : nullptr;
            if (button)
                QTest::mouseClick(button, Qt::LeftButton);
            return button != nullptr;
        };
        // A practice runs in the sheet in place of its list.
        const auto practise = [&](QDialog *sheet, const QString &button, const QString &name) {
            // Without the button there is no practice to wait for, and the failure has been noted
            // by then.
            if (!expected(click(sheet, button), button))
                return;
            // The practice has taken the list's place once its start button can no longer be seen.
            if (expected(waitUntil([&] { return !named<QAbstractButton>(sheet, button); }, 5000), name)) {
                settle(900);
                ok &= save(sheet, file(name + suffix));
            }
        };

        if (QDialog *sheet = openBook()) {
            ok &= save(sheet, file(QStringLiteral("mistakes-spelling-") + suffix));
            practise(sheet, QStringLiteral("拼写抽测 (3)"), QStringLiteral("mistakes-drill-"));
        }
        // Opened again because the spelling practice has replaced the list in the first sheet. The
        // tab is found by its text, which includes the count.
        if (QDialog *sheet = openBook(); sheet && click(sheet, QStringLiteral("例句错题 (1)"))) {
            settle();
            ok &= save(sheet, file(QStringLiteral("mistakes-sentence-") + suffix));
            if (auto *search = named<QLineEdit>(sheet, QStringLiteral("搜索错题"))) {
                QTest::keyClicks(search, QStringLiteral("zzz"));
                settle();
                ok &= save(sheet, file(QStringLiteral("mistakes-nomatch-") + suffix));
                // The filter is removed so that the list is back before the quiz is started from
                // it.
                search->clear();
                settle();
            }
            practise(sheet, QStringLiteral("例句选择题抽测 (1)"), QStringLiteral("mistakes-quiz-"));
        }
        model.setSheet(std::nullopt);
        settle();

        // The editor is opened once without an item, for a new sentence, and once with the cloud
        // sentence.
        for (const auto &[item, name] : {std::pair{std::optional<J>(), QStringLiteral("editor-new-")},
                                         std::pair{std::optional<J>(cloudSentence), QStringLiteral("editor-cloud-")}}) {
            model.openContextSentenceEditor(item);
            settle();
            if (QDialog *sheet = visibleSheet())
                ok &= save(sheet, file(name + suffix));
            model.setSheet(std::nullopt);
            settle();
        }
    }
    return ok;
}

// Today's study as a signed-in account sees it (its plan and a word book's
// candidates filled in, since no service answers here), the learning
// dashboard over a few days of lookups, and the data-and-cache page over a
// profile holding some of everything.
void fillToday(TodayStudy &study)
{
    // The meanings follow the order of the new words and then the reviews: 6 + 8 = 14 words and 14
    // meanings. A word added to one list needs its meaning at the same place in the other.
    const QStringList fresh{"abandon", "benevolent", "candid", "diligent", "eloquent", "frugal"};
    const QStringList reviews{"gregarious", "hypothesis", "inevitable", "jeopardize", "keen", "lucid", "meticulous", "nuance"};
    const QStringList meanings{"v. 放弃；抛弃", "adj. 仁慈的；慈善的", "adj. 坦率的；公正的", "adj. 勤奋的；勤勉的",
                               "adj. 雄辩的；有说服力的", "adj. 节俭的；朴素的", "adj. 爱社交的；合群的", "n. 假设；假说",
                               "adj. 不可避免的；必然的", "v. 危害；使陷险境", "adj. 热心的；敏锐的", "adj. 清晰的；易懂的",
                               "adj. 一丝不苟的；小心翼翼的", "n. 细微差别"};
    J::Array items;
    for (const QString &word : fresh)
        items.append(J(J::Object{{"id", "v-" + word}, {"spelling", word}, {"isNew", true}, {"kind", "新学"}}));
    for (const QString &word : reviews)
        items.append(J(J::Object{{"id", "v-" + word}, {"spelling", word}, {"isNew", false}, {"kind", "复习"}}));
    const QStringList all = fresh + reviews;
    for (qsizetype i = 0; i < all.size(); ++i)
        study.meanings.local.insert(all.at(i), meanings.value(i));
    // This word has no local meaning and gets one from the online table, so the picture covers
    // that source too. It must come after the loop, which sets a local meaning for each word.
    study.meanings.local.insert("nuance", QString());
    study.meanings.online.insert("nuance", "n. 细微差别；微妙之处");
    // The plan carries today's date, so the pictures show it as the current one whenever they are
    // taken.
    study.plan = J(J::Object{{"day", QDate::currentDate().toString("yyyy-MM-dd")}, {"target", 60}, {"finished", 18},
                             {"newWordsNeeded", 12}, {"items", J(items)}});
    study.books = {J(J::Object{{"id", "b1"}, {"title", "四级核心词"}})};
    study.bookID = "b1";
    // The same id as the chosen book, so its candidates are taken as those already loaded.
    study.loadedBook = "b1";
    study.randomCount = "12";
    const QStringList candidates{"obscure", "pragmatic", "quaint", "resilient", "scrutiny", "tenacious", "ubiquitous", "vivid"};
    const QStringList candidateMeanings{"adj. 模糊的；晦涩的", "adj. 务实的", "adj. 古雅的；奇特的", "adj. 有弹性的；能复原的",
                                        "n. 仔细检查", "adj. 坚韧的；顽强的", "adj. 无处不在的", "adj. 生动的；鲜明的"};
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const QString id = "v-" + candidates.at(i);
        study.candidates.insert(id, J(J::Object{{"id", id}, {"spelling", candidates.at(i)}}));
        study.cloudIDs.insert(id);
        study.meanings.local.insert(candidates.at(i), candidateMeanings.at(i));
        // Leaves out positions 2 and 5, so six of the eight candidates are ticked and the picture
        // shows both states.
        if (i % 3 != 2)
            study.selected.insert(id);
    }
    // The number in this text is written by hand and has to follow the length of the candidates
    // list.
    study.status = QStringLiteral("词本中有 8 个可选新词");
    // Comes last, after all the data that the page shows has been filled in.
    study.setPage(0);
}

void seedLocalData(const QString &profile)
{
    // Creates the folders on the way and fills the file with blanks, since the page is about sizes
    // and not contents. A file that cannot be opened is skipped.
    const auto write = [&profile](const QString &name, qsizetype bytes) {
        QDir().mkpath(QFileInfo(QDir(profile).filePath(name)).path());
        QFile file(QDir(profile).filePath(name));
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray(bytes, ' '));
    };
    // One or more files of each kind: cached entries, speech, a downloaded update and saved flash
    // cards, so the rows of the page have something to count.
    write("cache/online/abandon.json", 2400);
    write("cache/speech/abandon-us.wav", 48000);
    write("updates/Quivera-2.7.0-linux-x86_64.tar.gz", 3 * 1024 * 1024);
    write("flashcards-default.json", 900);
    write("flashcards-scope-b1.json", 1300);
}

bool shootStudy(AppDelegate &delegate, const std::function<QString(const QString &)> &file)
{
    AppModel &model = delegate.model();
    bool ok = true;
    const QDateTime now = QDateTime::currentDateTime();
    QList<SearchRecord> history;
    const QStringList words{"abandon", "benevolent", "candid", "diligent", "eloquent", "frugal", "keen", "lucid", "vivid"};
    // Spreads nine words over six days with different counts. Word 7, for example, lies one day
    // and seven minutes back and has 1 + 49 % 9 = 5 lookups.
    for (qsizetype i = 0; i < words.size(); ++i)
        history.append(SearchRecord{words.at(i), now.addDays(-(i % 6)).addSecs(-int(i) * 60), qint64(1 + (i * 7) % 9)});
    model.setHistory(history);
    model.preferences().setShowCountdown(true);
    model.preferences().setExamName(QStringLiteral("英语六级"));
    // Counted from today, so the countdown shows the same number of days whenever the tool runs.
    model.preferences().setExamDate(now.addDays(45));
    // This writes real files into the profile folder, which is one reason to run the tool with a
    // profile that can be thrown away.
    seedLocalData(model.profileFolder());

    for (const Appearance appearance : {Appearance::Light, Appearance::Dark}) {
        const QString suffix = appearance == Appearance::Light ? QStringLiteral("light") : QStringLiteral("dark");
        Palette::setAppearanceOverride(appearance);
        model.setSheet(AppSheet::todayPlan);
        settle();
        if (QDialog *sheet = visibleSheet()) {
            if (auto *view = sheet->findChild<TodayStudyView *>()) {
                // The study belongs to the view, so it can be filled only once the sheet is open,
                // and again for each appearance.
                fillToday(view->study());
                settle();
                ok &= save(sheet, file(QStringLiteral("today-due-") + suffix));
                view->study().setPage(1);
                settle();
                ok &= save(sheet, file(QStringLiteral("today-new-") + suffix));
                // Concealing is switched on while the other page is shown, and then the due words
                // come back with their meanings hidden.
                view->study().setConceal(true);
                view->study().setPage(0);
                settle();
                ok &= save(sheet, file(QStringLiteral("today-concealed-") + suffix));
            }
        }
        model.setSheet(std::nullopt);
        settle();
        model.setSheet(AppSheet::dashboard);
        settle();
        if (QDialog *sheet = visibleSheet())
            ok &= save(sheet, file(QStringLiteral("dashboard-") + suffix));
        model.setSheet(std::nullopt);
        settle();
        model.setSettingsPage(QStringLiteral("数据与缓存"));
        model.setSheet(AppSheet::settings);
        settle(900);
        if (QWidget *settings = delegate.settingsWindow())
            ok &= save(settings, file(QStringLiteral("settings-data-") + suffix));
        model.setSheet(std::nullopt);
        settle();
    }
    return ok;
}

// The morpheme screens: a root-and-affix note saved for "predict" and its
// chips on the word page (one picked), the mnemonic editor, the same-root
// practice, the handbook at a root and the two contrast sheets.
bool shootMorphemes(AppDelegate &delegate, const std::function<QString(const QString &)> &file)
{
    AppModel &model = delegate.model();
    bool ok = true;
    // The note is saved for the word on show, so the word page has to be there first.
    typeAndLookUp(delegate, QStringLiteral("predict"));
    waitUntil([&model] { return model.word() == QStringLiteral("predict"); });
    bool saved = false;
    model.saveMnemonic(QString(), QStringLiteral("词根词缀"), QStringLiteral("pre（预先）＋dict（说）→ 预先说出"), false,
                       std::nullopt, [&saved](const std::optional<CoreFailure> &) { saved = true; });
    waitUntil([&saved] { return saved; });
    settle(900);
    // Opens a sheet, photographs it and closes it again. If no dialog appears within 8 s the
    // picture is reported as missing and the caller goes on with the next.
    const auto shootSheet = [&](const std::function<void()> &open, const QString &name, const QString &suffix) {
        open();
        if (!waitUntil([] { return visibleSheet() != nullptr; }, 8000)) {
            std::fprintf(stderr, "screenshots: %s did not open\n", qPrintable(name));
            return false;
        }
        // The handbook's first guide is built from the whole dictionary.
        settle(2500);
        const bool shot = save(visibleSheet(), file(name + QLatin1Char('-') + suffix));
        // Without closing here, the next call's wait would find this sheet at once and photograph
        // the wrong one.
        model.setSheet(std::nullopt);
        settle();
        return shot;
    };
    for (const Appearance appearance : {Appearance::Light, Appearance::Dark}) {
        const QString suffix = appearance == Appearance::Light ? QStringLiteral("light") : QStringLiteral("dark");
        Palette::setAppearanceOverride(appearance);
        settle();
        ok &= save(delegate.window(), file(QStringLiteral("mnemonic-chips-") + suffix));
        ok &= shootSheet([&] { model.setSheet(AppSheet::mnemonic); }, QStringLiteral("mnemonic-editor"), suffix);
        ok &= shootSheet([&] { model.openMorphemePractice(QStringLiteral("dict"), QStringLiteral("说"), QStringLiteral("predict")); },
                         QStringLiteral("morpheme-practice"), suffix);
        ok &= shootSheet([&] {
            // Clears the root chosen in an earlier round, so the handbook opens at its lessons.
            model.setRootAffixFocusID(std::nullopt);
            model.setSheet(AppSheet::rootAffixGuide);
        }, QStringLiteral("handbook-lessons"), suffix);
        ok &= shootSheet([&] {
            // The focus is set before the sheet opens, because the handbook is to come up at this
            // root.
            model.setRootAffixFocusID(QStringLiteral("root-spect"));
            model.setSheet(AppSheet::rootAffixGuide);
        }, QStringLiteral("handbook-root"), suffix);
        ok &= shootSheet([&] { model.openWordContrast(QStringLiteral("adapt"), QStringLiteral("similar"), QStringLiteral("adopt")); },
                         QStringLiteral("contrast-similar"), suffix);
        ok &= shootSheet([&] { model.openWordContrast(QStringLiteral("quite"), QStringLiteral("synonyms"), std::nullopt); },
                         QStringLiteral("contrast-synonyms"), suffix);
    }
    Palette::setAppearanceOverride(std::nullopt);
    return ok;
}

// The sentence review sheet over a few saved sentences, its cloze quiz with
// one wrong answer, and the transcript; light and dark, at the full height
// and the compact one of a small screen.
bool shootSentences(AppModel &model, const std::function<QString(const QString &)> &file)
{
    const struct
    {
        const char *word, *sentence, *translation, *source;
    } saved[] = {
        {"abandon", "The committee decided to abandon the project after months of debate.", "委员会经过数月的辩论后决定放弃这个项目。", "考研 2019"},
        {"evidence", "Researchers argue that the decision ignored crucial evidence.", "研究人员认为这个决定忽视了关键证据。", "段落翻译"},
        {"reduce", "The government remains committed to reducing emissions.", "政府仍然致力于减少排放。", "六级 2021"},
        {"run", "She runs every morning before breakfast.", "她每天早饭前跑步。", "自建例句"},
        {"refuse", "He refused the offer without a word.", "他一言不发地拒绝了这个提议。", "自建例句"},
    };
    // Each sentence is waited for before the next is sent, so they are stored in the order of the
    // list.
    for (const auto &item : saved) {
        bool done = false;
        model.saveContextSentence(QString::fromUtf8(item.word), QString::fromUtf8(item.sentence),
                                  QString::fromUtf8(item.translation), QString::fromUtf8(item.source), {},
                                  [&done] { done = true; });
        waitUntil([&done] { return done; });
    }
    bool ok = true;
    for (const Appearance appearance : {Appearance::Light, Appearance::Dark}) {
        const QString suffix = appearance == Appearance::Light ? QStringLiteral("light") : QStringLiteral("dark");
        Palette::setAppearanceOverride(appearance);
        // An empty value takes the sheet as the application opens it; 600 is the room given to the
        // sheet for a small screen.
        for (const std::optional<int> room : {std::optional<int>(), std::optional<int>(600)}) {
            const QString size = room ? QStringLiteral("compact") : QStringLiteral("wide");
            QDialog *sheet = nullptr;
            std::unique_ptr<ContextReviewSheet> compact;
            ContextReviewSheet *review = nullptr;
            if (room) {
                // The model has no way here to pass the smaller room, so the compact sheet is
                // built directly and shown as a window of its own.
                compact = std::make_unique<ContextReviewSheet>(model, room);
                compact->show();
                review = compact.get();
            } else {
                model.setSheet(AppSheet::contextReview);
                settle();
                sheet = visibleSheet();
                // In the application the sheet sits inside a dialog, so the review has to be
                // searched there. Null means that it did not open.
                review = sheet ? sheet->findChild<ContextReviewSheet *>() : nullptr;
            }
            if (!review) {
                std::fprintf(stderr, "screenshots: the sentence review sheet did not open\n");
                return false;
            }
            // The picture is taken of the whole window: the dialog in the wide case, the review
            // itself in the compact one.
            QWidget *shown = sheet ? static_cast<QWidget *>(sheet) : review;
            // The saved sentences arrive after the sheet opens; the button becomes usable once a
            // quiz can be started.
            waitUntil([review] { return review->startButton()->isEnabled(); });
            settle();
            ok &= save(shown, file(QStringLiteral("sentences-%1-%2").arg(size, suffix)));
            review->startQuiz();
            if (waitUntil([review] { return review->quiz() != nullptr; })) {
                ClozeQuizSession &quiz = review->quiz()->session();
                settle();
                ok &= save(shown, file(QStringLiteral("cloze-%1-%2").arg(size, suffix)));
                // One question wrong, the rest right: the first that offers
                // a 近义词 answered with it, else the first.
                bool shot = false;
                // Answers question after question until the summary is reached. "asked" counts the
                // questions already passed and serves to recognise the last one.
                for (qsizetype asked = 0; !quiz.inSummary(); ++asked) {
                    const J::Array options = (*quiz.currentQuestion())["options"].arrayValue();
                    const auto kindred = std::find_if(options.cbegin(), options.cend(), [](const J &option) {
                        return option["distractorKind"].text() == QStringLiteral("近义词");
                    });
                    const qsizetype left = quiz.questions().size() - asked;
                    // Waits for a question with a 近义词 among its options, but not beyond the last.
                    // With five questions and no such option, the fifth has left == 1 and is
                    // answered wrong anyway.
                    const bool wrong = !shot && (kindred != options.cend() || left == 1);
                    if (wrong && kindred != options.cend()) {
                        quiz.select(*kindred);
                    } else {
                        for (const J &option : options) {
                            // Picks the right option when wrong is false and an incorrect one when
                            // it is true; either way the first that fits.
                            if (option["isCorrect"].boolValue() != wrong) {
                                quiz.select(option);
                                break;
                            }
                        }
                    }
                    if (wrong) {
                        shot = true;
                        // The feedback comes some time after the answer. If it is not there within
                        // 3 s, the picture is taken without it.
                        waitUntil([&quiz] { return !quiz.mistakeFeedback().isEmpty(); }, 3000);
                        settle();
                        ok &= save(shown, file(QStringLiteral("cloze-answered-%1-%2").arg(size, suffix)));
                    }
                    quiz.goNext();
                }
                settle();
                ok &= save(shown, file(QStringLiteral("cloze-summary-%1-%2").arg(size, suffix)));
                // Ends the quiz while the review that owns it still exists.
                quiz.exit();
            } else {
                std::fprintf(stderr, "screenshots: no cloze round could be built\n");
                ok = false;
            }
            // Deletes the compact window before the next round. In the wide case the pointer is
            // empty and closing the model's sheet does the work.
            compact.reset();
            model.setSheet(std::nullopt);
            settle();
        }
    }
    Palette::setAppearanceOverride(Appearance::Light);
    return ok;
}

// The word-book editor over a book of a signed-in account (shown as the
// model holds it; the engine describes its words): its words page, the same
// filtered with a selection and the text editor open, and its information
// page, at the sheet's full height and on a short screen.
bool shootNotebook(AppModel &model, const std::function<QString(const QString &)> &file)
{
    bool ok = true;
    // The login state, the book and the chosen id are kept here and put back at the end, since
    // nobody is really signed in.
    const bool loggedIn = model.loggedIn();
    const J pad = model.selectedPad();
    const QString selected = model.preferences().selectedNotepad();
    model.setLoggedIn(true);
    // The same id as in the book set below, so the preference and the model agree on which book is
    // open.
    model.preferences().setSelectedNotepad(QStringLiteral("5f1c0a"));
    model.setSelectedPad(J::Object{
        {QStringLiteral("id"), QStringLiteral("5f1c0a")},
        {QStringLiteral("title"), QStringLiteral("考研核心词")},
        {QStringLiteral("brief"), QStringLiteral("每天二十个，周末复习。")},
        {QStringLiteral("content"), QStringLiteral("# 第一周\nabandon\nabundant\naccess\naccommodate\naccompany\n"
                                                   "# 第二周\nbreach\nbrisk\nbulk\ncandidate\ncapacity\ncease\n")},
        {QStringLiteral("type"), QStringLiteral("NOTEPAD")}});
    for (const Appearance appearance : {Appearance::Light, Appearance::Dark}) {
        Palette::setAppearanceOverride(appearance);
        const QString look = appearance == Appearance::Light ? QStringLiteral("light") : QStringLiteral("dark");
        for (const auto &[size, room] : {std::pair{QStringLiteral("wide"), std::optional<int>()},
                                         std::pair{QStringLiteral("compact"), std::optional<int>(600)}}) {
            model.setSheet(AppSheet::notepad);
            settle();
            QDialog *sheet = visibleSheet();
            auto *view = sheet ? sheet->findChild<NotebookView *>() : nullptr;
            if (!view) {
                std::fprintf(stderr, "screenshots: the word-book editor did not open\n");
                ok = false;
                // Leaves only the loop over sizes. The function still reaches its end, where the
                // model's state is put back.
                break;
            }
            // The sheet opened by the model gets no room value, so its view is fixed to the size
            // it would have on the shorter screen.
            view->setFixedSize(NotebookView::sheetSize(room));
            NotebookEditor &editor = view->editor();
            // The engine describes the words later than the sheet opens; before that the list
            // would be empty.
            waitUntil([&editor] { return !editor.rows().isEmpty(); });
            settle(900);
            const QString suffix = size + QLatin1Char('-') + look;
            ok &= save(sheet, file(QStringLiteral("notebook-words-") + suffix));
            editor.setFilter(QStringLiteral("ac"));
            editor.selectAll();
            editor.setEditing(true);
            settle(600);
            ok &= save(sheet, file(QStringLiteral("notebook-edit-") + suffix));
            // A failed save's message, scrolled into sight under the page.
            editor.setError(QStringLiteral("墨墨服务暂时不可用（HTTP 503），请稍后重试。"));
            settle(600);
            ok &= save(sheet, file(QStringLiteral("notebook-error-") + suffix));
            // The message is removed before the tab changes, so it does not appear on the
            // information page too.
            editor.setError(QString());
            editor.setTab(1);
            settle();
            ok &= save(sheet, file(QStringLiteral("notebook-info-") + suffix));
            model.setSheet(std::nullopt);
            settle();
        }
    }
    Palette::setAppearanceOverride(Appearance::Light);
    // The login state is restored last, after the book and the preference that depend on the
    // account.
    model.setSelectedPad(pad);
    model.preferences().setSelectedNotepad(selected);
    model.setLoggedIn(loggedIn);
    return ok;
}

// The settings pages "常规", "鼠标取词", "反馈" and "关于与赞助" (the general
// page also scrolled to its end), and the guided tour's four steps over the
// word page of "export": settings-PAGE-APPEARANCE and tour-N-APPEARANCE.
bool shootSettingsAndTour(AppDelegate &delegate, const std::function<QString(const QString &)> &file)
{
    AppModel &model = delegate.model();
    bool ok = true;
    const std::pair<QString, QString> pages[] = {{QStringLiteral("常规"), QStringLiteral("general")},
                                                 {QStringLiteral("鼠标取词"), QStringLiteral("hover")},
                                                 {QStringLiteral("反馈"), QStringLiteral("feedback")},
                                                 {QStringLiteral("关于与赞助"), QStringLiteral("about")}};
    // The tour is drawn over the main window, so a word page is loaded first to give it something
    // to point at.
    typeAndLookUp(delegate, QStringLiteral("export"));
    waitUntil([&model] { return model.page() == ViewLocation::Page::word && model.word() == u"export"; });
    for (const Appearance appearance : {Appearance::Light, Appearance::Dark}) {
        Palette::setAppearanceOverride(appearance);
        const QString look = appearance == Appearance::Light ? QStringLiteral("light") : QStringLiteral("dark");
        for (const auto &[title, name] : pages) {
            model.setSettingsPage(title);
            model.setSheet(AppSheet::settings);
            settle();
            if (QWidget *settings = delegate.settingsWindow()) {
                ok &= save(settings, file(QStringLiteral("settings-%1-%2").arg(name, look)));
                // Only the general page has more pictures: one with a wrong date and one of its
                // lower end.
                if (name == u"general") {
                    // A month out of range: the message under the date boxes.
                    if (auto *date = settings->findChild<ExamDateEntry *>()) {
                        DateNumberField *month = date->monthBox()->field();
                        month->setText(QStringLiteral("13"));
                        // Setting the text by code is not typing, so the signal that typing would
                        // send is emitted by hand and makes the date entry check the value.
                        emit month->edited(month->text());
                        settle(150);
                        ok &= save(settings, file(QStringLiteral("settings-general-month-") + look));
                        // Ends the input as leaving the field would, before the page is scrolled
                        // for its last picture.
                        emit month->finished();
                        settle();
                    }
                    for (QScrollArea *scroller : settings->findChildren<QScrollArea *>())
                        scroller->verticalScrollBar()->setValue(scroller->verticalScrollBar()->maximum());
                    settle(150);
                    ok &= save(settings, file(QStringLiteral("settings-general-end-") + look));
                }
            }
            model.setSheet(std::nullopt);
            settle();
        }
        model.startTour();
        // The model decides when the tour ends: going past its last step clears tourIndex(). Files
        // are numbered from 1 while the steps count from 0.
        for (int step = 0; model.tourIndex(); ++step) {
            settle(900);
            ok &= save(delegate.window(), file(QStringLiteral("tour-%1-%2").arg(step + 1).arg(look)));
            model.setTourStep(step + 1);
        }
        settle();
    }
    Palette::setAppearanceOverride(Appearance::Light);
    return ok;
}

// The stubborn-word sheet and its flash cards: the list, a card's front and
// back, a card mid-turn and the spelling drill after a wrong try. The list
// is the cached one of a logged-out user, as the model installs it.
bool shootCards(AppModel &model, const std::function<QString(const QString &)> &file)
{
    J::Array rows;
    for (const char *word : {"abandon", "bleak", "candid", "diligent", "eloquent", "frugal", "gregarious",
                             "hinder", "impede", "jeopardize", "keen", "lucid"})
        rows.append(J::Object{{"spelling", word}});
    // The count is taken from the rows, so the list and its total cannot disagree.
    model.installStubborn({rows, qint64(rows.size()), true});
    bool ok = true;
    for (const Appearance appearance : {Appearance::Light, Appearance::Dark}) {
        const QString suffix = appearance == Appearance::Light ? QStringLiteral("light") : QStringLiteral("dark");
        Palette::setAppearanceOverride(appearance);
        model.setSheet(AppSheet::stubborn);
        settle(1500);
        QDialog *sheet = visibleSheet();
        auto *view = sheet ? sheet->findChild<StubbornView *>() : nullptr;
        if (!view) {
            std::fprintf(stderr, "screenshots: the stubborn-word sheet did not open\n");
            return false;
        }
        ok &= save(sheet, file(QStringLiteral("stubborn-") + suffix));
        view->startPractice();
        settle(1200);
        ok &= save(sheet, file(QStringLiteral("cards-front-") + suffix));
        CardStack *stack = view->practice()->cardStack();
        // The hold is set before the card is flipped, so the turn stops part-way and can be
        // photographed at leisure.
        stack->holdMotionAt(95);
        view->practice()->session().flip();
        settle(150);
        ok &= save(sheet, file(QStringLiteral("cards-turn-") + suffix));
        // Lets the held turn run to its end; the wait after it gives the back of the card time to
        // settle.
        stack->holdMotionAt(std::nullopt);
        settle(900);
        ok &= save(sheet, file(QStringLiteral("cards-back-") + suffix));
        view->practice()->session().setSpellingMode(true);
        settle(600);
        // Misspelt so that it equals none of the twelve words; the try is wrong whichever card is
        // on top.
        view->practice()->session().setTypedSpelling(QStringLiteral("abandn"));
        view->practice()->session().submitSpelling();
        settle(600);
        ok &= save(sheet, file(QStringLiteral("cards-spelling-") + suffix));
        model.setSheet(std::nullopt);
        settle();
    }
    Palette::setAppearanceOverride(Appearance::Light);
    return ok;
}

int main(int argc, char *argv[])
{
    // Must come before the application object is created, because some web settings of Qt take
    // effect only then.
    WebModules::prepareApplication();
    QApplication app(argc, argv);
    // Qt derives its standard places for settings and data from these names, so they are set
    // before the delegate starts to use them.
    QApplication::setOrganizationName(QStringLiteral("Quivera"));
    QApplication::setApplicationName(QStringLiteral("Quivera"));
    QApplication::setApplicationDisplayName(QStringLiteral("奎薇查词"));
    // Windows are hidden and closed between the pictures. Without this Qt could end the
    // application with the last visible one.
    QApplication::setQuitOnLastWindowClosed(false);
    useApplicationFont();

    QString out = QStringLiteral("screenshots");
    QStringList words;
    QStringList queries;
    QStringList paragraphs;
    // "cards": only the flash-card screens; "mistakes": only the mistake book
    // and the editor; "study": only today's study, the dashboard and the data
    // page; "updates": only the 软件更新 page's pictures; "notebook": only the
    // word-book editor; "settings": only the settings pages and the tour;
    // "morphemes": only the breakdown, the handbook, the same-root practice,
    // the contrast sheet and the mnemonic editor.
    QString only;
    const QStringList arguments = app.arguments();
    // Options come in pairs, so each round uses up two arguments. An option at the very end has no
    // value and ends the program with code 2.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &option = arguments.at(i);
        if (i + 1 >= arguments.size()) {
            std::fprintf(stderr, "screenshots: %s needs a value\n", qPrintable(option));
            return 2;
        }
        const QString value = arguments.at(++i);
        if (option == QLatin1String("--out"))
            out = value;
        else if (option == QLatin1String("--only"))
            only = value;
        else if (option == QLatin1String("--word"))
            words.append(value);
        else if (option == QLatin1String("--query"))
            queries.append(value);
        else if (option == QLatin1String("--paragraph"))
            paragraphs.append(value);
        else {
            std::fprintf(stderr, "screenshots: unknown option %s\n", qPrintable(option));
            return 2;
        }
    }
    // The defaults apply only if all three lists are empty. With just a word given, no Chinese
    // query and no paragraph is shown.
    if (words.isEmpty() && queries.isEmpty() && paragraphs.isEmpty()) {
        words = {QStringLiteral("run")};
        queries = {QStringLiteral("放弃")};
        paragraphs = {englishParagraph, chineseParagraph};
    }
    QDir().mkpath(out);
    const auto file = [&out](const QString &name) { return QDir(out).filePath(name + QStringLiteral(".png")); };

    // No picture may depend on the network: the update service asks a
    // stand-in on loopback.
    ReleaseStandIn releases;
    // Has to run before the delegate exists, so that the update service finds the local addresses
    // from its first check on.
    releases.point();
    AppDelegate delegate;
    delegate.launch();
    AppModel &model = delegate.model();
    QuiveraWindow *window = delegate.window();
    // Nothing can be shown without the dictionary, so the program ends here with code 1 and prints
    // the model's own status.
    if (!waitUntil([&model] { return model.ready(); })) {
        std::fprintf(stderr, "screenshots: the dictionary did not become ready: %s\n", qPrintable(model.status()));
        return 1;
    }
    settle();

    // Each choice for --only takes its pictures, ends the delegate and returns, so the code below
    // runs for the full set. A value that matches none of them gets the full set as well.
    if (only == QLatin1String("cards")) {
        const bool shot = shootCards(model, file);
        delegate.terminate();
        return shot ? 0 : 1;
    }
    if (only == QLatin1String("sentences")) {
        const bool shot = shootSentences(model, file);
        delegate.terminate();
        return shot ? 0 : 1;
    }
    if (only == QLatin1String("mistakes")) {
        // The editor belongs to the word on show.
        typeAndLookUp(delegate, QStringLiteral("abandon"));
        // The word arrives some time after Return was pressed, and the editor needs one.
        waitUntil([&model] { return !model.word().isEmpty(); });
        const bool shot = shootStudySheets(model, file);
        delegate.terminate();
        return shot ? 0 : 1;
    }

    bool ok = true;
    // Notes a state that was not reached and carries on, so one missing screen costs the exit code
    // but not the other pictures.
    const auto expect = [&ok](bool reached, const char *what) {
        if (!reached) {
            std::fprintf(stderr, "screenshots: gave up waiting for %s\n", what);
            ok = false;
        }
        return reached;
    };

    if (only == QLatin1String("notebook") || only == QLatin1String("settings")) {
        // A first start begins with the guided tour. A step of -1 ends it, so that it does not lie
        // over the pages.
        if (model.tourIndex())
            model.setTourStep(-1);
        ok &= only == QLatin1String("notebook") ? shootNotebook(model, file) : shootSettingsAndTour(delegate, file);
        Palette::setAppearanceOverride(std::nullopt);
        delegate.terminate();
        return ok ? 0 : 1;
    }

    if (only == QLatin1String("updates")) {
        model.setTourStep(-1);
        settle();
        ok = shootUpdates(delegate, releases, file);
        delegate.terminate();
        return ok ? 0 : 1;
    }

    // A first start shows the guided tour: one picture of it, then it ends.
    if (model.tourIndex()) {
        settle(900);
        ok &= save(window, file(QStringLiteral("tour-light")));
        model.setTourStep(-1);
        settle();
    }

    // Four pictures of the main window; `prepare` runs before each (after
    // the size and appearance changed), e.g. to scroll.
    const auto shootMain = [&](const QString &what, const std::function<void()> &prepare = {}) {
        for (const Size &size : sizes) {
            // The window is larger than its central widget by whatever surrounds it. If it were 40
            // pixels taller, content of 1160 by 800 would give a window of 1160 by 840.
            window->resize(size.content + (window->size() - window->centralWidget()->size()));
            for (const Appearance appearance : {Appearance::Light, Appearance::Dark}) {
                Palette::setAppearanceOverride(appearance);
                settle();
                // Runs for every picture, because a new size lays the page out again and may lose
                // the scroll position.
                if (prepare) {
                    prepare();
                    settle(150);
                }
                ok &= save(window, file(QStringLiteral("%1-%2-%3")
                                            .arg(what, QLatin1String(size.name),
                                                 appearance == Appearance::Light ? QLatin1String("light")
                                                                                 : QLatin1String("dark"))));
            }
        }
        // Leaves the window light and wide, which is the state the next steps start from.
        Palette::setAppearanceOverride(Appearance::Light);
        window->resize(sizes[0].content + (window->size() - window->centralWidget()->size()));
        settle();
    };

    // The roots-and-affixes screens: a note's breakdown on the word page, in
    // the overview and with a chip picked; the handbook's four tabs and a
    // search with no match; the same-root practice; the contrast sheet.
    if (only == QLatin1String("morphemes")) {
        model.setTourStep(-1);
        typeAndLookUp(delegate, QStringLiteral("inspect"));
        expect(waitUntil([&model] { return model.word() == QLatin1String("inspect"); }), "the word page of inspect");
        bool saved = false;
        model.saveMnemonic(QStringLiteral("shot-1"), QStringLiteral("词根词缀"),
                           QStringLiteral("in（向内）＋spect（看）→ 向里看 → 检查"), false, std::nullopt,
                           [&saved](const std::optional<CoreFailure> &) { saved = true; });
        // Two things must have happened: the note is saved and the word page has built the view
        // that shows its parts.
        expect(waitUntil([&] { return saved && window->findChild<MnemonicPartsView *>(); }), "the breakdown");
        settle(600);
        const auto toParts = [window] {
            // The view is looked up on each call and not kept, so a page that was rebuilt in
            // between does no harm.
            auto *parts = window->findChild<MnemonicPartsView *>();
            for (QWidget *up = parts; up; up = up->parentWidget()) {
                if (auto *scroll = qobject_cast<QScrollArea *>(up)) {
                    // Leaves 120 pixels free above and below, so the breakdown is not pressed
                    // against the edge.
                    scroll->ensureWidgetVisible(parts, 0, 120);
                    break;
                }
            }
        };
        shootMain(QStringLiteral("morphemes-breakdown"), toParts);
        // The chip is found by the text it has for screen readers. If it is missing, the pictures
        // of a picked chip are left out.
        if (auto *chip = named<QAbstractButton>(window, QStringLiteral("in，点击查看构词含义"))) {
            QTest::mouseClick(chip, Qt::LeftButton);
            settle(700);
            shootMain(QStringLiteral("morphemes-breakdown-picked"), toParts);
        }
        for (const Appearance appearance : {Appearance::Light, Appearance::Dark}) {
            const QString suffix = appearance == Appearance::Light ? QStringLiteral("-light") : QStringLiteral("-dark");
            Palette::setAppearanceOverride(appearance);
            model.setSheet(std::nullopt);
            settle();
            model.setRootAffixFocusID(std::nullopt);
            model.setSheet(AppSheet::rootAffixGuide);
            settle(1200);
            if (QDialog *sheet = visibleSheet()) {
                ok &= save(sheet, file(QStringLiteral("morphemes-handbook-lessons") + suffix));
                // File name parts in the order of the handbook's tabs. The first tab is already
                // saved, so the loop starts at 1.
                const QStringList tabs{QStringLiteral("lessons"), QStringLiteral("affixes"), QStringLiteral("roots"),
                                       QStringLiteral("quiz")};
                for (int tab = 1; tab < 4; ++tab) {
                    for (auto *button : sheet->findChildren<QAbstractButton *>()) {
                        // The tabs are found by their visible title, taken from the view itself,
                        // so the two cannot drift apart.
                        if (button->isVisible() && button->text() == RootAffixGuideView::tabTitles().at(tab)) {
                            QTest::mouseClick(button, Qt::LeftButton);
                            break;
                        }
                    }
                    settle(900);
                    ok &= save(sheet, file(QStringLiteral("morphemes-handbook-") + tabs[tab] + suffix));
                    // The search without a match is shown only on the affixes tab, number 1.
                    if (tab != 1)
                        continue;
                    if (auto *search = named<QLineEdit>(sheet, QStringLiteral("搜索词根词缀"))) {
                        QTest::keyClicks(search, QStringLiteral("zzz"));
                        settle();
                        ok &= save(sheet, file(QStringLiteral("morphemes-handbook-nomatch") + suffix));
                        // Empties the search before the loop moves on, so that the next tab is not
                        // filtered by it.
                        search->clear();
                        settle();
                    }
                }
            } else {
                expect(false, "the handbook");
            }
            model.setSheet(std::nullopt);
            settle();
            model.openMorphemePractice(QStringLiteral("spect"), QStringLiteral("看"), QStringLiteral("inspect"));
            if (expect(waitUntil([] { return visibleSheet() != nullptr; }, 10'000), "the same-root practice")) {
                settle(900);
                ok &= save(visibleSheet(), file(QStringLiteral("morphemes-practice") + suffix));
            }
            model.setSheet(std::nullopt);
            settle();
            for (const QString &mode : {QStringLiteral("similar"), QStringLiteral("synonyms")}) {
                // Each kind of contrast gets its own word: inspect for similar spellings, abandon
                // for synonyms.
                model.openWordContrast(mode == QLatin1String("similar") ? QStringLiteral("inspect") : QStringLiteral("abandon"),
                                       mode, std::nullopt);
                if (expect(waitUntil([] { return visibleSheet() != nullptr; }, 10'000), "the contrast sheet")) {
                    settle(900);
                    ok &= save(visibleSheet(), file(QStringLiteral("morphemes-contrast-") + mode + suffix));
                }
                model.setSheet(std::nullopt);
                settle();
            }
            model.setSheet(AppSheet::mnemonic);
            settle(900);
            if (QDialog *sheet = visibleSheet())
                ok &= save(sheet, file(QStringLiteral("morphemes-editor") + suffix));
            model.setSheet(std::nullopt);
            settle();
        }
        Palette::setAppearanceOverride(std::nullopt);
        delegate.terminate();
        return ok ? 0 : 1;
    }

    if (only == QLatin1String("study")) {
        ok &= shootStudy(delegate, file);
        Palette::setAppearanceOverride(std::nullopt);
        delegate.terminate();
        return ok ? 0 : 1;
    }

    shootMain(QStringLiteral("main"));

    for (const QString &word : std::as_const(words)) {
        typeAndLookUp(delegate, word);
        // The entry, then its examples and online definition.
        expect(waitUntil([&] {
                   // The page and the word alone are not enough: examples and the online
                   // definition are still loading when the entry first appears.
                   return model.page() == ViewLocation::Page::word && !model.word().isEmpty()
                          && !model.examplesLoading() && !model.definitionLoading();
               }),
               "the word page");
        // The related words come in their own request, which may fail.
        waitUntil([&model] { return !model.relations().isNull(); }, 3000);
        // Related words that did not come within 3 s are not counted as a failure; the page is
        // photographed without them.
        settle(600);
        shootMain(QStringLiteral("word-") + namePart(word));
    }

    for (const QString &query : std::as_const(queries)) {
        typeAndLookUp(delegate, query);
        const QString loading = QStringLiteral("正在查找相关词…");
        if (!expect(waitUntil([&] {
                        // The model keeps the query without outer blanks, so it is compared with
                        // the trimmed text. The search is over when the hint is no longer the
                        // loading message.
                        return model.page() == ViewLocation::Page::chinese && model.chineseQuery() == query.trimmed()
                               && model.chineseHint() != loading;
                    }),
                    "the Chinese results"))
            continue;
        settle(600);
        const QString name = QStringLiteral("chinese-") + namePart(query);
        shootMain(name);
        const auto toEnd = [window] {
            if (auto *page = window->findChild<ChinesePage *>()) {
                QScrollBar *bar = page->scrollArea()->verticalScrollBar();
                bar->setValue(bar->maximum());
            }
        };
        auto *page = window->findChild<ChinesePage *>();
        // A short list has no button for more. That is a normal result, so only a note is printed
        // and the exit code stays as it is.
        if (!page || !page->moreButton()->isVisible()) {
            std::printf("screenshots: %s has no more results to show\n", qPrintable(query));
            continue;
        }
        shootMain(name + QStringLiteral("-end"), toEnd);
        // Remembered before the click, since a larger limit afterwards is the sign that the click
        // was taken.
        const qint64 limit = model.chineseLimit();
        // The button is at the end of the list and must be in view for the mouse click to reach
        // it. shootMain has laid the page out again by now.
        toEnd();
        settle(150);
        QTest::mouseClick(page->moreButton(), Qt::LeftButton);
        if (expect(waitUntil([&] { return model.chineseLimit() > limit; }), "显示更多结果"))
            shootMain(name + QStringLiteral("-more"), toEnd);
    }

    model.enterTranslation();
    settle();
    shootMain(QStringLiteral("translation-empty"));

    for (qsizetype n = 0; n < paragraphs.size(); ++n) {
        for (const Direction &direction : directions) {
            const QString name = QStringLiteral("translation-%1-%2").arg(n + 1).arg(direction.name);
            // Closing an alert or an earlier round may have left another page on show, so the
            // translation page is opened again where needed.
            if (model.page() != ViewLocation::Page::translation) {
                model.enterTranslation();
                settle();
            }
            model.setTranslationDirection(direction.value);
            if (auto *editor = named<QPlainTextEdit>(window, QStringLiteral("原文"))) {
                editor->setFocus();
                editor->setPlainText(paragraphs.at(n));
            } else {
                // Without a visible editor the text goes straight to the model, as the translation
                // does below when its button is not found.
                model.setTranslationInput(paragraphs.at(n));
            }
            settle(150);
            if (QAbstractButton *translate = named<QAbstractButton>(window, QStringLiteral("翻译")))
                QTest::mouseClick(translate, Qt::LeftButton);
            else
                model.translate();
            // Waits up to a minute, as a translation over the network can be slow. A failure ends
            // the waiting too and is shown next.
            expect(waitUntil([&model] { return !model.translating(); }, 60'000), "the translation");
            // A failure (no network here) is told in an alert over the window.
            if (waitUntil([] { return visibleSheet() != nullptr; }, model.notice() ? 3000 : 300)) {
                settle();
                ok &= save(window, file(name + QStringLiteral("-alert")));
                if (QDialog *alert = visibleSheet())
                    alert->reject();
                expect(waitUntil([&model] { return !model.notice() && !visibleSheet(); }, 3000), "the alert to close");
            }
            shootMain(name);
        }
    }

    for (const Appearance appearance : {Appearance::Light, Appearance::Dark}) {
        const QString suffix = appearance == Appearance::Light ? QStringLiteral("light") : QStringLiteral("dark");
        Palette::setAppearanceOverride(appearance);
        model.setSheet(AppSheet::history);
        settle();
        if (QDialog *sheet = visibleSheet())
            ok &= save(sheet, file(QStringLiteral("history-") + suffix));
        model.setSheet(std::nullopt);
        settle();

        for (const QString &page : {QStringLiteral("常规"), QStringLiteral("关于与赞助"), QStringLiteral("快捷键")}) {
            model.setSettingsPage(page);
            model.setSheet(AppSheet::settings);
            settle();
            // The page titles are Chinese, so each gets a plain name for its file.
            const QString pageName = page == QStringLiteral("常规")   ? QStringLiteral("general")
                                     : page == QStringLiteral("快捷键") ? QStringLiteral("shortcuts")
                                                                       : QStringLiteral("about");
            if (QWidget *settings = delegate.settingsWindow())
                ok &= save(settings, file(QStringLiteral("settings-%1-%2").arg(pageName, suffix)));
            model.setSheet(std::nullopt);
            settle();
        }
    }
    // These functions fill the model with prepared data, and the ones for accounts and the word
    // book put the old state back. The updates page comes last of them.
    ok &= shootAccounts(delegate, file);
    ok &= shootNotebook(model, file);
    ok &= shootStudy(delegate, file);
    ok &= shootMorphemes(delegate, file);
    ok &= shootSentences(model, file);
    ok &= shootStudySheets(model, file);
    ok &= shootCards(model, file);
    ok &= shootUpdates(delegate, releases, file);

    // The desktop lookup's windows.
    window->hide();
    const QString hoverWord = words.isEmpty() ? QStringLiteral("run") : words.first();
    J hoverReply = lookUp(model, hoverWord);
    // A note the user already has is kept; only an entry without one gets the text that fills the
    // note box.
    if (hoverReply.isObject() && hoverReply["notes"].arrayValue().isEmpty()) {
        // The note box, as a user's own note fills it.
        J::Object withNote = hoverReply.objectValue();
        withNote.insert(QStringLiteral("notes"),
                        J::Array{J::Object{{QStringLiteral("text"), QStringLiteral("run out of 用完；run into 偶遇——和 walk 对比着记。")}}});
        hoverReply = J(withNote);
    }
    // A common misspelling, used for the card that says nothing was found.
    const J notFound = lookUp(model, QStringLiteral("recieve"));
    for (const Appearance appearance : {Appearance::Light, Appearance::Dark}) {
        const QString suffix = appearance == Appearance::Light ? QStringLiteral("light") : QStringLiteral("dark");
        Palette::setAppearanceOverride(appearance);
        ok &= saveHoverCard(model, hoverReply, file(QStringLiteral("hover-%1-%2").arg(namePart(hoverWord), suffix)));
        ok &= saveHoverCard(model, notFound, file(QStringLiteral("hover-notfound-") + suffix));

        for (const auto &[typed, name] : {std::pair{hoverWord, QStringLiteral("quick-") + namePart(hoverWord)},
                                          std::pair{QStringLiteral("abandonm"), QStringLiteral("quick-prefix")}}) {
            // showQuickLookup() opens the bar or closes it, so it is called only while no bar can
            // be seen; a second call would hide the one just opened.
            if (!quickBar() && model.showQuickLookup)
                model.showQuickLookup();
            QWidget *bar = quickBar();
            if (!expect(bar != nullptr, "the quick-lookup bar"))
                break;
            auto *field = bar->findChild<QLineEdit *>();
            // The bar stays open for the second text, so what was typed before has to be removed.
            field->clear();
            QTest::keyClicks(field, typed);
            settle(900);
            ok &= save(bar, file(QStringLiteral("%1-%2").arg(name, suffix)));
        }
        // Closes the bar at the end of the round, so the next appearance opens it anew.
        if (quickBar() && model.showQuickLookup)
            model.showQuickLookup();
    }
    Palette::setAppearanceOverride(std::nullopt);
    // Ends the application's own parts while the event system still exists, before main() returns
    // and destroys them.
    delegate.terminate();
    return ok ? 0 : 1;
}

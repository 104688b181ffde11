// Renders the application's screens to PNG files, so anyone can look at
// them: the real application (its delegate, model and engine) in this
// process, light and dark, wide and compact, with the word page, a Chinese
// query, the history sheet and the settings window. scripts/screenshot.sh
// runs it under a virtual X server with a throwaway profile.
//
// quivera-screenshots --out DIR [--word WORD] [--query 中文]
#include "app/appdelegate.h"
#include "app/quiverawindow.h"
#include "base/preferences.h"
#include "model/appmodel.h"
#include "ui/kit/applicationfont.h"
#include "ui/kit/palette.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QScreen>
#include <QTest>

#include <cstdio>

namespace {

struct Size
{
    const char *name;
    QSize content;
};

const Size sizes[] = {{"wide", {1160, 800}}, {"compact", {860, 600}}};

void settle(int ms = 450)
{
    // Long enough for a page's cross-fade and a sheet's first layout.
    QTest::qWait(ms);
}

bool waitUntil(const std::function<bool()> &done, int ms = 20'000)
{
    const QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QTest::qWait(20);
    return done();
}

bool save(QWidget *widget, const QString &path)
{
    // What the X server shows, as a person sees it; rendering the widget
    // alone would leave out translucent layers such as the tour's dimming.
    QPixmap shot;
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

QDialog *visibleSheet()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// Types `text` into the search field as a person would, then Return.
void typeAndLookUp(AppDelegate &delegate, const QString &text)
{
    auto *field = delegate.window()->findChild<QLineEdit *>();
    for (QLineEdit *candidate : delegate.window()->findChildren<QLineEdit *>()) {
        if (candidate->accessibleName() == QStringLiteral("输入英文或中文"))
            field = candidate;
    }
    if (!field) {
        delegate.model().lookup(text, true, false, false, false);
        return;
    }
    field->setFocus();
    field->selectAll();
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
    settle(300);
    QTest::keyClick(field, Qt::Key_Return);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quivera"));
    QApplication::setApplicationName(QStringLiteral("Quivera"));
    QApplication::setApplicationDisplayName(QStringLiteral("奎薇查词"));
    QApplication::setQuitOnLastWindowClosed(false);
    useApplicationFont();

    QString out = QStringLiteral("screenshots");
    QString word;
    QString query;
    const QStringList arguments = app.arguments();
    for (qsizetype i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments.at(i) == QLatin1String("--out"))
            out = arguments.at(i + 1);
        else if (arguments.at(i) == QLatin1String("--word"))
            word = arguments.at(i + 1);
        else if (arguments.at(i) == QLatin1String("--query"))
            query = arguments.at(i + 1);
    }
    QDir().mkpath(out);
    const auto file = [&out](const QString &name) { return QDir(out).filePath(name + QStringLiteral(".png")); };

    AppDelegate delegate;
    delegate.launch();
    AppModel &model = delegate.model();
    QuiveraWindow *window = delegate.window();
    if (!waitUntil([&model] { return model.ready(); })) {
        std::fprintf(stderr, "screenshots: the dictionary did not become ready: %s\n", qPrintable(model.status()));
        return 1;
    }
    settle();

    bool ok = true;
    // A first start shows the guided tour: one picture of it, then it ends.
    if (model.tourIndex()) {
        settle(900);
        ok &= save(window, file(QStringLiteral("tour-light")));
        model.setTourStep(-1);
        settle();
    }

    const auto shootMain = [&](const QString &what) {
        for (const Size &size : sizes) {
            window->resize(size.content + (window->size() - window->centralWidget()->size()));
            for (const Appearance appearance : {Appearance::Light, Appearance::Dark}) {
                Palette::setAppearanceOverride(appearance);
                settle();
                ok &= save(window, file(QStringLiteral("%1-%2-%3")
                                            .arg(what, QLatin1String(size.name),
                                                 appearance == Appearance::Light ? QLatin1String("light")
                                                                                 : QLatin1String("dark"))));
            }
        }
        Palette::setAppearanceOverride(Appearance::Light);
        window->resize(sizes[0].content + (window->size() - window->centralWidget()->size()));
        settle();
    };

    shootMain(QStringLiteral("main"));
    if (!word.isEmpty()) {
        typeAndLookUp(delegate, word);
        waitUntil([&model, &word] { return model.word().compare(word, Qt::CaseInsensitive) == 0; });
        settle(900);
        shootMain(QStringLiteral("word"));
    }
    if (!query.isEmpty()) {
        typeAndLookUp(delegate, query);
        waitUntil([&model] { return model.page() == ViewLocation::Page::chinese && !model.chineseResults().isEmpty(); });
        settle(900);
        shootMain(QStringLiteral("chinese"));
    }
    model.enterTranslation();
    settle();
    ok &= save(window, file(QStringLiteral("translation-wide-light")));

    for (const Appearance appearance : {Appearance::Light, Appearance::Dark}) {
        const QString suffix = appearance == Appearance::Light ? QStringLiteral("light") : QStringLiteral("dark");
        Palette::setAppearanceOverride(appearance);
        model.setSheet(AppSheet::history);
        settle();
        if (QDialog *sheet = visibleSheet())
            ok &= save(sheet, file(QStringLiteral("history-") + suffix));
        model.setSheet(std::nullopt);
        settle();

        for (const QString &page : {QStringLiteral("常规"), QStringLiteral("关于与赞助")}) {
            model.setSettingsPage(page);
            model.setSheet(AppSheet::settings);
            settle();
            if (QWidget *settings = delegate.settingsWindow())
                ok &= save(settings, file(QStringLiteral("settings-%1-%2")
                                              .arg(page == QStringLiteral("常规") ? QStringLiteral("general")
                                                                                 : QStringLiteral("about"),
                                                   suffix)));
            model.setSheet(std::nullopt);
            settle();
        }
    }
    Palette::setAppearanceOverride(std::nullopt);
    delegate.terminate();
    return ok ? 0 : 1;
}

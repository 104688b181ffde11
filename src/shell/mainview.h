#pragma once

#include <QLocale>
#include <QSize>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <optional>

class AppModel;
class MainTitlebar;
class SheetHost;
class Sidebar;
class TourOverlay;

// The root of the main window: the titlebar band, the sidebar, the page area
// (word, Chinese results or translation, by AppModel::page), the status bar
// and the tour overlay. It routes "quivera" links to lookups and shows the
// model's sheets (all but settings, which has a window of its own).
//
// Links: the view installs its link handler on itself with
// LinkHandler::install (ui/pages/linkhandler.h), so a link clicked anywhere
// in its content reaches openLink() when the widget showing it routes it
// with LinkHandler::route (LinkedText, QLabel) or LinkHandler::open (any
// other click). Pages never act on links themselves; one that needs other
// rules inside it installs its own handler (the translation page does).
class MainView : public QWidget
{
    Q_OBJECT
public:
    // The smallest content the main window may have.
    static constexpr QSize minimumSize{760, 520};

    explicit MainView(AppModel &model, QWidget *parent = nullptr);
    ~MainView() override;

    // Size classes, worked out from the view's own size on every layout.
    static bool compactFor(int width) { return width < 920; }
    static bool shortFor(int height) { return height < 620; }
    bool isCompact() const;
    bool isShort() const;

    // The word an app-scheme link asks for: the scheme must be exactly
    // "quivera" (the raw text, as typed); any host; the path percent-decoded
    // once more, less its first character. Nullopt hands the link back.
    static std::optional<QString> appLinkWord(const QUrl &url);
    // The same for a link as written. Prefer it: QUrl has already folded the
    // scheme to lower case, so only the text can tell "Quivera" from
    // "quivera".
    static std::optional<QString> appLinkWord(const QString &link);
    // What a click on a link in the main window's content does: a "quivera"
    // link looks its word up; an http, https or mailto link opens outside;
    // anything else is dropped.
    void openLink(const QUrl &url);
    void openLink(const QString &link);

    // The right side of the status bar.
    static QString dictionarySummary(bool ready, qint64 wordCount, const QLocale &locale = QLocale());

    // The parts, for the main window and tests.
    Sidebar *sidebar() const;
    MainTitlebar *titlebar() const;
    // The page shown now (WordPage, ChinesePage or TranslationPage).
    QWidget *page() const;
    SheetHost *sheets() const;
    TourOverlay *tourOverlay() const;
    // The status bar's two texts.
    QString statusText() const;
    QString summaryText() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

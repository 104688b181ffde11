#pragma once

#include <QSize>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <optional>

class AppModel;

// The root of the main window: the titlebar band, the sidebar, the page area
// (word, Chinese results or translation, by AppModel::page), the status bar
// and the tour overlay. It routes "quivera" links to lookups and shows the
// model's sheets (all but settings, which has a window of its own).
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

    // The word an app-scheme link asks for: the scheme must be exactly
    // "quivera" (the raw text, as typed); any host; the path percent-decoded
    // once more, less its first character. Nullopt hands the link back.
    static std::optional<QString> appLinkWord(const QUrl &url);
    // What a click on a link in the main window's content does: a "quivera"
    // link looks its word up; an http, https or mailto link opens outside;
    // anything else is dropped.
    void openLink(const QUrl &url);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

#pragma once

#include <QString>

#include <functional>
#include <optional>

class LinkedText;
class QLabel;
class QWidget;

// Where a click on a link inside the main window goes. A widget that takes
// charge of the links of everything below it installs a handler on itself;
// open() hands a link to the handler of the nearest such widget, looking
// from the clicked widget up to its window and no further. The main view
// installs the app-scheme handler on itself, so every page and kit widget in
// its content reaches it; a page that treats its links differently (the
// translation page) installs its own, which then wins inside that page.
// Sheets are windows of their own and so never reach the main view's
// handler.
//
// A screen that shows links routes them here instead of acting on them
// itself: route() for a LinkedText or a QLabel with links, or open() from
// its own click handler (with the widget that was clicked as `origin`).
namespace LinkHandler {

using Handler = std::function<void(const QString &link)>;

// Makes `handler` take the links clicked in `scope` and below it, in place
// of any handler further up. Lives as long as `scope`; installing again
// replaces it.
void install(QWidget *scope, Handler handler);

// Hands `link` (as written, not yet parsed: the scheme's letter case
// matters) to the nearest handler at or above `origin` within its window;
// with none there, openOutside().
void open(QWidget *origin, const QString &link);

// What the desktop gets of a link nobody in the window takes: http, https
// and mailto open in the user's programs; anything else (file:,
// javascript:, other programs' schemes) is dropped. True when it was
// opened.
bool openOutside(const QString &link);

// The word of an app-scheme link: the scheme must be exactly "quivera" in
// the link as written; any host; the path percent-decoded twice (the URL's
// own decoding, then the link's encoding of the word), each time as strict
// UTF-8, less its first character. Nullopt when the link is not ours or does
// not decode.
std::optional<QString> appSchemeWord(const QString &link);

// Sends the links `text` reports to open().
void route(LinkedText *text);
// Sends the links `label` reports to open(); the label no longer opens them
// itself.
void route(QLabel *label);

} // namespace LinkHandler

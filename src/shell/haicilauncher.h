#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class HaiciModule;
class QPluginLoader;

// Opens the Haici online dictionary (海词词典) on a word in a browser window
// of its own. The window and the web engine behind it live in a module that
// is loaded on the first open, so starting the application never loads the
// web engine; the window is then kept and reused for the rest of the run.
class HaiciLauncher : public QObject
{
    Q_OBJECT
public:
    explicit HaiciLauncher(QObject *parent = nullptr);
    ~HaiciLauncher() override;

    // Shows the window on `word`'s page. When the module cannot be loaded the
    // reason is returned, in Chinese, for the status line.
    std::optional<QString> open(const QString &word);
    bool loaded() const;

    // The dictionary's host: a setting of the application, with the real site
    // as default.
    static QString host();
    // The word page: https, the host, "/" and the word percent-encoded (the
    // URL path characters kept, except "/", "?", "#" and "%"). Empty when no
    // address can be formed.
    static QUrl wordPage(const QString &word);
    // Whether an address belongs to the dictionary's site: https, no user
    // name, no port or 443, the host itself or a subdomain of it.
    static bool allowed(const QUrl &url);

    // The module's file, in the libraries folder beside the executable's.
    static QString modulePath();

private:
    std::unique_ptr<QPluginLoader> m_loader;
    HaiciModule *m_module = nullptr;
    bool m_shown = false;
};

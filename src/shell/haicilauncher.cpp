#include "shell/haicilauncher.h"

#include "ui/kit/webmodule.h"
#include "shell/haici/haicimodule.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPluginLoader>

namespace {

const QString defaultHost = QStringLiteral("dict.cn");
const char *const hostVariable = "QUIVERA_HAICI_HOST";

// A host name and nothing else: dot-separated labels of letters, digits and
// inner hyphens. Anything more (a scheme, a port, a path, a user) would
// widen what the window lets through.
bool bareHostName(const QString &text)
{
    if (text.isEmpty() || text.size() > 253)
        return false;
    const QStringList labels = text.split(QLatin1Char('.'));
    for (const QString &label : labels) {
        if (label.isEmpty() || label.size() > 63 || label.startsWith(QLatin1Char('-')) || label.endsWith(QLatin1Char('-')))
            return false;
        for (const QChar c : label) {
            if (!(c.isDigit() && c.unicode() < 128) && !(c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                && !(c >= QLatin1Char('A') && c <= QLatin1Char('Z')) && c != QLatin1Char('-'))
                return false;
        }
    }
    return true;
}

} // namespace

HaiciLauncher::HaiciLauncher(QObject *parent) : QObject(parent)
{
}

HaiciLauncher::~HaiciLauncher()
{
    // The module's root object owns the window and its web profile; they go
    // now, while the application still runs. The library itself stays.
    if (m_loader)
        delete m_loader->instance();
}

std::optional<QString> HaiciLauncher::open(const QString &word)
{
    if (!m_module) {
        std::unique_ptr<QPluginLoader> loader = WebModules::load(QStringLiteral("libquivera_haici.so"));
        auto *module = qobject_cast<HaiciModule *>(loader->instance());
        if (!module) {
            qWarning().noquote() << "Haici module:" << loader->errorString();
            return QStringLiteral("海词词典窗口暂时无法打开。");
        }
        module->setAllowed(&HaiciLauncher::allowed);
        m_loader = std::move(loader);
        m_module = module;
    }
    QUrl page = wordPage(word);
    // A word that forms no address keeps the page shown; the first window
    // opens on the site's front page instead.
    if (page.isEmpty() && !m_shown)
        page = QUrl(QStringLiteral("https://") + host() + QLatin1Char('/'));
    m_module->show(page);
    m_shown = true;
    return std::nullopt;
}

bool HaiciLauncher::loaded() const
{
    return m_module != nullptr;
}

QString HaiciLauncher::host()
{
    const QString configured = qEnvironmentVariable(hostVariable).trimmed();
    return bareHostName(configured) ? configured.toLower() : defaultHost;
}

QUrl HaiciLauncher::wordPage(const QString &word)
{
    if (!word.isValidUtf16())
        return {};
    // The URL path characters beyond the unreserved ones, which stay as they
    // are; "/" is left out so that a word is always one path segment.
    const QByteArray encoded = word.toUtf8().toPercentEncoding("!$&'()*+,;=:@");
    const QUrl url(QStringLiteral("https://") + host() + QLatin1Char('/') + QString::fromLatin1(encoded), QUrl::StrictMode);
    return url.isValid() ? url : QUrl();
}

bool HaiciLauncher::allowed(const QUrl &url)
{
    if (!url.isValid() || url.scheme() != QLatin1String("https"))
        return false;
    if (!url.userName().isEmpty() || !url.password().isEmpty())
        return false;
    if (url.port() != -1 && url.port() != 443)
        return false;
    const QString site = host();
    const QString urlHost = url.host();
    return !urlHost.isEmpty() && (urlHost == site || urlHost.endsWith(QLatin1Char('.') + site));
}

QString HaiciLauncher::modulePath()
{
    return WebModules::path(QStringLiteral("libquivera_haici.so"));
}

/*
 * Judges release descriptions fetched from GitHub or through a mirror, and derives from them the
 * package to download and the addresses to fetch it from. endpoints() gives the expected hosts and
 * prefixes, read from the environment once unless setEndpoints() has replaced them.
 * validateRelease() comes first and yields the decoded description; selectPackage() then builds
 * the expected name and address from its tag and compares the asset with them. sourceUrl() routes
 * that address through a mirror, while isReleaseDownload() and routeLabel() look at where a
 * download ended up.
 */
#include "update/updaterelease.h"

#include <QRegularExpression>

#include <optional>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace UpdateRelease {

namespace {

constexpr qsizetype metadataLimit = 2'000'000;
// Exclusive: selectPackage() takes sizes from 1 up to one byte less than this.
constexpr qint64 sizeLimit = 2'000'000'000;

// Whether `host` (as QUrl gives it: IPv4 in dotted form, IPv6 without
// brackets) is a loopback address: 127.0.0.0/8, ::1, or 127.0.0.0/8 mapped
// into IPv6.
bool isLoopbackAddress(const QString &host)
{
    const QByteArray text = host.toLatin1();
    in_addr v4{};
    if (::inet_pton(AF_INET, text.constData(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, text.constData(), &v6) != 1)
        return false;
    return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
}

QString environmentOr(const char *name, const QString &fallback)
{
    // A variable that is set but blank counts as unset.
    const QString value = qEnvironmentVariable(name).trimmed();
    return value.isEmpty() ? fallback : value;
}

// Hosts are compared with their port, so two services on one loopback
// address stay apart.
QString authority(const QUrl &url)
{
    if (url.host().isEmpty())
        return QString();
    return url.host() + QLatin1Char(':') + QString::number(url.port(url.scheme() == QLatin1String("http") ? 80 : 443));
}

QString withSlash(QString prefix)
{
    // The full target address is appended straight to the prefix, so the slash between them has to
    // be there already.
    if (!prefix.endsWith(QLatin1Char('/')))
        prefix += QLatin1Char('/');
    return prefix;
}

bool wholeMatch(const QRegularExpression &pattern, const QString &text)
{
    // An anchored match: "$" alone would also accept a final line break.
    return pattern.match(text, 0, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption)
               .capturedLength()
           == text.size();
}

std::optional<Endpoints> &overridden()
{
    // endpoints() hands out a reference to this value, so a later setEndpoints() changes what
    // earlier callers see. There is no lock: set it before other threads read it.
    static std::optional<Endpoints> value;
    return value;
}

} // namespace

QStringList Endpoints::metadataAddresses() const
{
    return {official, ghproxyPrefix + official, ghfastPrefix + official};
}

Endpoints Endpoints::fromEnvironment()
{
    Endpoints ends;
    ends.official = environmentOr("QUIVERA_UPDATE_URL",
                                  QStringLiteral("https://api.github.com/repos/Orvalen/Quivera/releases/latest"));
    const QUrl official(ends.official);
    ends.apiHost = authority(official);
    QString github = environmentOr("QUIVERA_GITHUB_URL", QStringLiteral("https://github.com"));
    // pagePrefix is compared as plain text, so a slash left here would double the one added below
    // and no release page would match.
    while (github.endsWith(QLatin1Char('/')))
        github.chop(1);
    ends.pagePrefix = github + QStringLiteral("/Orvalen/Quivera");
    ends.pageHost = authority(QUrl(github));
    ends.ghfastPrefix = withSlash(environmentOr("QUIVERA_GHFAST_URL", QStringLiteral("https://ghfast.top/")));
    ends.ghproxyPrefix = withSlash(environmentOr("QUIVERA_GHPROXY_URL", QStringLiteral("https://gh-proxy.com/")));
    ends.downloadHosts = {ends.pageHost, QStringLiteral("objects.githubusercontent.com:443"),
                          QStringLiteral("release-assets.githubusercontent.com:443")};
    // Plain http is allowed only when the configured official address itself is http on this
    // machine; isSecure() then still limits it to loopback hosts.
    ends.plainLoopback = official.scheme() == QLatin1String("http")
                         && (isLoopbackAddress(official.host()) || official.host() == QLatin1String("localhost"));
    ends.caFile = qEnvironmentVariable("QUIVERA_UPDATE_CA_FILE");
    return ends;
}

const Endpoints &endpoints()
{
    // Read at the first call; changes to the environment after that have no effect.
    static const Endpoints fromEnvironment = Endpoints::fromEnvironment();
    return overridden() ? *overridden() : fromEnvironment;
}

void setEndpoints(const Endpoints &value)
{
    overridden() = value;
}

bool isSecure(const QUrl &url, const Endpoints &ends)
{
    if (url.scheme() == QLatin1String("https"))
        return !url.host().isEmpty();
    if (url.scheme() != QLatin1String("http") || !ends.plainLoopback)
        return false;
    return isLoopbackAddress(url.host()) || url.host() == QLatin1String("localhost");
}

int compareVersions(const QString &a, const QString &b)
{
    // Runs of digits are compared as numbers, everything else character by character. For 1.10 and
    // 1.9 the runs "10" and "9" differ in length, so 1.10 is newer; 1.02 equals 1.2.
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a.at(i).isDigit() && b.at(j).isDigit()) {
            qsizetype endA = i;
            qsizetype endB = j;
            while (endA < a.size() && a.at(endA).isDigit())
                ++endA;
            while (endB < b.size() && b.at(endB).isDigit())
                ++endB;
            // By value: leading zeros dropped, then longer is larger.
            QStringView runA = QStringView(a).sliced(i, endA - i);
            QStringView runB = QStringView(b).sliced(j, endB - j);
            while (runA.size() > 1 && runA.front() == QLatin1Char('0'))
                runA = runA.sliced(1);
            while (runB.size() > 1 && runB.front() == QLatin1Char('0'))
                runB = runB.sliced(1);
            if (runA.size() != runB.size())
                return runA.size() < runB.size() ? -1 : 1;
            // At equal length the order of the text is the order of the values, so no conversion
            // is needed that a long run could overflow.
            if (const int order = runA.compare(runB); order != 0)
                return order < 0 ? -1 : 1;
            i = endA;
            j = endB;
            continue;
        }
        if (a.at(i) != b.at(j))
            return a.at(i) < b.at(j) ? -1 : 1;
        ++i;
        ++j;
    }
    // One text is the beginning of the other, and the longer is newer: 1.2.0 comes after 1.2.
    if (i < a.size())
        return 1;
    return j < b.size() ? -1 : 0;
}

std::optional<J> validateRelease(const QString &address, const QUrl &finalUrl, const QByteArray &body,
                                 const Endpoints &ends)
{
    static const QRegularExpression tagPattern(QStringLiteral("v?[0-9]+(\\.[0-9]+){1,3}"));
    if (!finalUrl.isValid() || !isSecure(finalUrl, ends) || body.size() > metadataLimit)
        return std::nullopt;
    // Only an answer from the official address must end on its host. A mirror answers from a host
    // of its own, so there the content checks below have to decide.
    if (address == ends.official && authority(finalUrl) != ends.apiHost)
        return std::nullopt;
    J::DecodeError error;
    std::optional<J> release = J::decode(body, error, 200'000);
    if (!release || !release->isObject())
        return std::nullopt;
    const QString tag = (*release)["tag_name"].text();
    if (!wholeMatch(tagPattern, tag))
        return std::nullopt;
    if ((*release)["html_url"].text() != ends.pagePrefix + QStringLiteral("/releases/tag/") + tag)
        return std::nullopt;
    for (const char *flag : {"draft", "prerelease"}) {
        // A flag that is absent or not a boolean does not hold the release back.
        if ((*release)[flag].isBool() && (*release)[flag].boolValue())
            return std::nullopt;
    }
    return release;
}

QString versionOf(const J &release)
{
    QString tag = release["tag_name"].text();
    if (tag.startsWith(QLatin1Char('v')))
        tag.remove(0, 1);
    return tag;
}

QString packageName(const QString &version)
{
    return QStringLiteral("Quivera-") + version + QStringLiteral("-linux-x86_64.tar.gz");
}

std::optional<Package> selectPackage(const J &release, const Endpoints &ends)
{
    static const QRegularExpression versionPattern(QStringLiteral("[0-9]+(\\.[0-9]+){1,3}"));
    static const QRegularExpression digestPattern(QStringLiteral("sha256:[a-f0-9]{64}"));
    const QString tag = release["tag_name"].text();
    const QString version = versionOf(release);
    if (!wholeMatch(versionPattern, version))
        return std::nullopt;
    const QString name = packageName(version);
    // The tag keeps its "v" while the name goes without: v1.2.0 gives /releases/download/v1.2.0/
    // followed by Quivera-1.2.0-linux-x86_64.tar.gz.
    const QString expected = ends.pagePrefix + QStringLiteral("/releases/download/") + tag + QLatin1Char('/') + name;
    // Only the first asset of the name counts; a later one of the same name
    // never stands in for it.
    for (const J &asset : release["assets"].arrayValue()) {
        if (!asset.isObject() || !asset["name"].isString() || asset["name"].text() != name)
            continue;
        const QUrl url(expected, QUrl::StrictMode);
        if (asset["browser_download_url"].text() != expected || !url.isValid())
            return std::nullopt;
        const QString digest = asset["digest"].text();
        if (!wholeMatch(digestPattern, digest))
            return std::nullopt;
        const double size = asset["size"].isNumber() ? asset["size"].doubleValue() : 0;
        // Written as a negation so that a NaN fails as well. The range is tested first, so the
        // conversion to qint64 runs only on values that fit; it refuses fractions such as 1.5.
        if (!(size >= 1 && size < double(sizeLimit)) || size != double(qint64(size)))
            return std::nullopt;
        return Package{url, name, version, digest.mid(7), qint64(size)};
    }
    return std::nullopt;
}

const QList<SourceOption> &sources()
{
    // The order is fixed: plainLabel() uses the number of a Source as the index, and the list in
    // sourceFromValue() runs parallel to this one.
    static const QList<SourceOption> list{
        {QStringLiteral("ghfast"), QStringLiteral("GHFast")},
        {QStringLiteral("auto"), QStringLiteral("自动选择")},
        {QStringLiteral("gh-proxy"), QStringLiteral("GH-Proxy")},
        {QStringLiteral("official"), QStringLiteral("GitHub 官方")},
    };
    return list;
}

std::optional<Source> sourceFromValue(const QString &value)
{
    const QList<Source> order{Source::fast, Source::automatic, Source::proxy, Source::github};
    for (qsizetype i = 0; i < sources().size(); ++i) {
        if (sources().at(i).value == value)
            return order.at(i);
    }
    return std::nullopt;
}

QString plainLabel(Source source)
{
    return sources().at(qsizetype(source)).label;
}

namespace {

std::optional<QString> mirrorPrefix(Source source, const Endpoints &ends)
{
    if (source == Source::fast)
        return ends.ghfastPrefix;
    if (source == Source::proxy)
        return ends.ghproxyPrefix;
    return std::nullopt;
}

} // namespace

QUrl sourceUrl(Source source, const QUrl &address, const Endpoints &ends)
{
    const std::optional<QString> prefix = mirrorPrefix(source, ends);
    if (!prefix)
        return address;
    const QUrl mirrored(QUrl(*prefix).toString() + address.toString(QUrl::FullyEncoded), QUrl::StrictMode);
    return mirrored.isValid() ? mirrored : address;
}

QString routeLabel(Source source, const std::optional<QUrl> &finalUrl, const Endpoints &ends)
{
    const QString label = plainLabel(source);
    const std::optional<QString> prefix = mirrorPrefix(source, ends);
    // The destination is added only when a mirror passed the download on to another host. GHFast
    // ending on objects.githubusercontent.com reads "GHFast → GitHub 官方"; an unlisted host appears
    // by name.
    if (!prefix || !finalUrl || finalUrl->host().isEmpty() || authority(*finalUrl) == authority(QUrl(*prefix)))
        return label;
    const QString destination = isReleaseDownload(finalUrl, ends) ? plainLabel(Source::github) : finalUrl->host();
    return label + QStringLiteral(" → ") + destination;
}

QList<Source> candidates(bool verified)
{
    // Mirrors are offered only for a verified download. Source::automatic is in neither list, as
    // it has no address of its own.
    if (verified)
        return {Source::fast, Source::proxy, Source::github};
    return {Source::github};
}

bool isReleaseDownload(const std::optional<QUrl> &url, const Endpoints &ends)
{
    if (!url || !isSecure(*url, ends) || url->host().isEmpty())
        return false;
    // The port counts too: a listed host on port 8443 does not match its entry ending in ":443".
    return ends.downloadHosts.contains(authority(*url));
}

} // namespace UpdateRelease

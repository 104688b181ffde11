#pragma once

#include "base/j.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// Where releases are published and how one is read: the addresses of the
// release metadata and its mirrors, the checks an answer must pass, the one
// package of a release that this build installs, and the download sources.
// Everything here is a plain computation over its arguments.
namespace UpdateRelease {

// The fixed addresses, read once from the environment (README):
// QUIVERA_UPDATE_URL (the official metadata address), QUIVERA_GITHUB_URL
// (release pages and downloads), QUIVERA_GHFAST_URL and QUIVERA_GHPROXY_URL
// (the mirror prefixes) and QUIVERA_UPDATE_CA_FILE (a certificate the update
// client trusts besides the system's, for tests).
struct Endpoints
{
    QString official;     // the latest-release metadata address
    QString apiHost;      // the only host an official answer may end on
    QString pagePrefix;   // ".../Orvalen/Quivera"
    QString pageHost;
    QString ghfastPrefix; // ends in "/"
    QString ghproxyPrefix;
    // The hosts a download from the release service itself may come from.
    QStringList downloadHosts;
    // Plain http is accepted only on a loopback address, and only when the
    // official address itself is such an address (a test set-up).
    bool plainLoopback = false;
    QString caFile;

    // The metadata addresses in race order: official, GH-Proxy, GHFast.
    QStringList metadataAddresses() const;
    static Endpoints fromEnvironment();
};
const Endpoints &endpoints();
// Tests point the endpoints elsewhere for the rest of the run.
void setEndpoints(const Endpoints &value);

// Whether a transfer may use the address: https, or plain http to loopback
// when the endpoints allow it.
bool isSecure(const QUrl &url, const Endpoints &ends = endpoints());

// The installed version against a release version: runs of digits compare
// by value ("2.10" after "2.9"), everything else character by character.
// Negative, zero or positive.
int compareVersions(const QString &a, const QString &b);

// The release object when `body` is an acceptable answer for `address`
// (final address, size and status already checked by the transfer).
std::optional<J> validateRelease(const QString &address, const QUrl &finalUrl, const QByteArray &body,
                                 const Endpoints &ends = endpoints());

// "tag_name" without one leading "v"; empty when not a string.
QString versionOf(const J &release);

// The one file of a release that this build installs.
struct Package
{
    QUrl url;
    QString name; // "Quivera-" + version + "-linux-x86_64.tar.gz"
    QString version;
    QString digest; // 64 lower-case hexadecimal digits
    qint64 size = 0;

    friend bool operator==(const Package &, const Package &) = default;
};
std::optional<Package> selectPackage(const J &release, const Endpoints &ends = endpoints());
QString packageName(const QString &version);

// The download source the user chose.
enum class Source { fast, automatic, proxy, github };
struct SourceOption
{
    QString value;
    QString label;
};
// In picker order: ("ghfast", "GHFast"), ("auto", "自动选择"),
// ("gh-proxy", "GH-Proxy"), ("official", "GitHub 官方").
const QList<SourceOption> &sources();
std::optional<Source> sourceFromValue(const QString &value);
QString plainLabel(Source source);
// The address to request through `source`: a mirror gets the whole release
// address after its prefix.
QUrl sourceUrl(Source source, const QUrl &address, const Endpoints &ends = endpoints());
// The source and, for a mirror that sent the download elsewhere, where to.
QString routeLabel(Source source, const std::optional<QUrl> &finalUrl, const Endpoints &ends = endpoints());
// Mirrors only for metadata the official address confirmed.
QList<Source> candidates(bool verified);
// Whether the address is a download from the release service itself.
bool isReleaseDownload(const std::optional<QUrl> &url, const Endpoints &ends = endpoints());

} // namespace UpdateRelease

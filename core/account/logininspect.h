#pragma once

#include "base/j.h"

#include <QString>
#include <QUrl>

// Finds the login result in the content of the service's token page, which
// the application's login window captured (the text of its <pre>, or the
// whole HTML): {"token", "expiresAt"?} with the expiry as an RFC 3339 UTC
// time, or null when the page is another one or holds no token. No network.
namespace LoginInspect {

// The longest token the credential store keeps, in UTF-8 bytes.
inline constexpr qsizetype maxTokenBytes = 4096;

// True when `page` is the token page under `serviceBase`: the same scheme,
// host and port, and the path "<base path>/api/v1/tokens/openapi".
bool isTokenPage(const QUrl &serviceBase, const QUrl &page);

J inspect(const QUrl &serviceBase, const QString &url, const QString &content);

} // namespace LoginInspect

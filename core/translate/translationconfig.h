#pragma once

#include <QString>
#include <QUrl>

#include <chrono>

// How paragraph translation is configured: the service's address and the
// name the application shows after "翻译来源 ".
struct TranslationConfig
{
    // The keyless public endpoint of Tencent's TranSmart, reachable from
    // mainland China without an account.
    static QUrl defaultEndpoint() { return QUrl(QStringLiteral("https://transmart.qq.com/api/imt")); }
    static QString defaultProviderLabel() { return QStringLiteral("腾讯交互翻译"); }

    QString providerLabel;
    // Speaks the TranSmart protocol (POST of a JSON request, JSON reply).
    QUrl endpoint = defaultEndpoint();
    // Well inside the application's own 22 seconds, so the user reads our
    // message rather than a bare time-out.
    std::chrono::milliseconds timeout{15000};

    // QUIVERA_TRANSLATE_URL when it is an absolute http(s) address, else the
    // default endpoint. QUIVERA_TRANSLATION_PROVIDER when set and not blank
    // names the provider; else the default endpoint's own name, or
    // "在线翻译" for another address (we cannot know whose it is).
    static TranslationConfig fromEnvironment();
};

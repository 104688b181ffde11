#pragma once

#include <QString>
#include <QUrl>

#include <chrono>

// Where the engine reaches the vocabulary service's open API and how long it
// waits for it. The address comes from QUIVERA_VOCABULARY_SERVICE_URL, with
// the real service as the default; it must be https, or plain http to a
// loopback address (the test suite's fake service).
struct ServiceConfig
{
    static QUrl defaultBase() { return QUrl(QStringLiteral("https://open.maimemo.com/open")); }

    // The API root, without a trailing slash; invalid when the configured
    // address was refused (every call then fails with a clear message).
    QUrl base = defaultBase();

    // One HTTP exchange.
    std::chrono::milliseconds requestTimeout{30000};
    // A whole method, several exchanges included. Each stays below the
    // application's own time-out for that method (55, 80 and 240 s), so the
    // engine answers with its own message rather than being timed out.
    std::chrono::milliseconds validateBudget{50000};
    std::chrono::milliseconds statusBudget{75000};
    std::chrono::milliseconds methodBudget{230000};

    bool isUsable() const { return base.isValid() && !base.isEmpty(); }

    // https anywhere; http only to 127.0.0.0/8, ::1 or "localhost"; no user
    // name or password in the address, no query or fragment.
    static bool isAcceptableBase(const QUrl &url);

    static ServiceConfig fromEnvironment();
};

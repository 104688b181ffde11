/*
 * Keeps no state: open() ignores its word and returns nullopt, loaded() stays false, allowed()
 * refuses any URL, and host() alone yields a value.
 */
#include "ui/main/haicilauncher.h"

HaiciLauncher::HaiciLauncher(QObject *parent) : QObject(parent)
{
}

HaiciLauncher::~HaiciLauncher() = default;

std::optional<QString> HaiciLauncher::open(const QString &)
{
    return std::nullopt;
}

bool HaiciLauncher::loaded() const
{
    return false;
}

QString HaiciLauncher::host()
{
    return QStringLiteral("dict.cn");
}

QUrl HaiciLauncher::wordPage(const QString &)
{
    return {};
}

bool HaiciLauncher::allowed(const QUrl &)
{
    return false;
}

#pragma once

#include "core/dispatcher.h"

#include <QList>
#include <QTest>

#include <mutex>

Q_DECLARE_METATYPE(J)

namespace QTest {
// Readable failures: the compact JSON of the value.
template<>
inline char *toString(const J &value)
{
    return qstrdup(value.encode().value_or("<not encodable>").constData());
}
} // namespace QTest

// Collects the dispatcher's reply lines (from any thread) for a test to read.
class ReplyCollector
{
public:
    Dispatcher::ReplySink sink()
    {
        return [this](const QByteArray &line) {
            std::lock_guard lock(m_mutex);
            m_lines.append(line);
        };
    }

    QList<QByteArray> lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

    int count() const { return int(lines().size()); }

    // Every reply decoded; a line that is not one JSON object fails the test.
    QList<J> replies() const
    {
        QList<J> result;
        for (const QByteArray &line : lines()) {
            const auto value = J::decode(line);
            if (!value || !value->isObject() || line.contains('\n'))
                qFatal("not a reply line: %s", line.constData());
            result.append(*value);
        }
        return result;
    }

    QList<J> repliesFor(const QString &id) const
    {
        QList<J> result;
        for (const J &reply : replies()) {
            if (reply["id"].isString() && reply.idText() == id)
                result.append(reply);
        }
        return result;
    }

private:
    mutable std::mutex m_mutex;
    QList<QByteArray> m_lines;
};

inline QByteArray requestLine(const QString &id, const QString &method, const J &params = J(J::Object{}))
{
    return *J(J::Object{{QStringLiteral("id"), id}, {QStringLiteral("method"), method}, {QStringLiteral("params"), params}})
                .encode();
}

inline QByteArray cancelLine(const QString &id)
{
    return requestLine(QStringLiteral("cancel-") + id, QStringLiteral("cancel"), J(J::Object{{QStringLiteral("id"), id}}));
}

inline J decodeOrNull(const char *json)
{
    return J::decode(QByteArray(json)).value_or(J());
}

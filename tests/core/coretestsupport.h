#pragma once

#include "core/dispatcher.h"
#include "core/engineservices.h"
#include "core/methods.h"

#include "../support/environmentguard.h"

#include <QFileInfo>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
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

// {"<name>": value}: the params of a one-member request.
inline J params(const char *name, const J &value)
{
    return J(J::Object{{QString::fromUtf8(name), value}});
}

// The texts of an array of strings, or the "word" of each object.
inline QStringList texts(const J &array)
{
    QStringList list;
    for (const J &item : array.arrayValue())
        list.append(item.isString() ? item.text() : item["word"].text());
    return list;
}

inline J decodeOrNull(const char *json)
{
    return J::decode(QByteArray(json)).value_or(J());
}

#ifdef QUIVERA_FIXTURE_DICTIONARY
// The folder holding the fixture dictionary built from tests/fixtures.
inline QString fixtureResources()
{
    return QFileInfo(QStringLiteral(QUIVERA_FIXTURE_DICTIONARY)).absolutePath();
}
#endif

// The engine's methods behind a dispatcher, in this process. `paths` picks
// the folders from a scratch folder the engine owns; replies are collected.
struct CoreEngine
{
    using PathsFor = std::function<EnginePaths(const QTemporaryDir &folder)>;

    // No dictionary: resources in the scratch folder, the profile under it.
    static EnginePaths scratchOnly(const QTemporaryDir &folder)
    {
        return EnginePaths{folder.path(), folder.filePath("profile")};
    }

    // Resources from `resources`, the scratch folder as the profile.
    static PathsFor resourcesIn(const QString &resources)
    {
        return [resources](const QTemporaryDir &folder) { return EnginePaths{resources, folder.path()}; };
    }

    QTemporaryDir folder;
    EngineServices services;
    MethodTable table;
    ReplyCollector replies;
    std::unique_ptr<Dispatcher> dispatcher;

    explicit CoreEngine(const PathsFor &paths = scratchOnly, const TranslationConfig &translation = TranslationConfig{"x"})
        : services(paths(folder), translation)
    {
        registerEngineMethods(table, services);
        dispatcher = std::make_unique<Dispatcher>(table, replies.sink());
    }

    void send(const QString &id, const QString &method, const J &params)
    {
        dispatcher->handleLine(requestLine(id, method, params));
    }

    // The single reply to `id`, spinning the event loop (a fake server may
    // live on it) for up to `rounds` tens of milliseconds.
    J await(const QString &id, int rounds = 3000)
    {
        for (int i = 0; i < rounds && replies.repliesFor(id).isEmpty(); ++i)
            QTest::qWait(10);
        const QList<J> answers = replies.repliesFor(id);
        return answers.size() == 1 ? answers.first() : J("<not answered once>");
    }

    // One request under a fresh id, and its single reply.
    J call(const QString &method, const J &params = J(J::Object{}))
    {
        const QString id = QStringLiteral("r%1").arg(replies.count());
        send(id, method, params);
        return await(id);
    }
};

// One run of the real engine executable; requests are written as the test
// goes, replies read by id.
class EngineRun
{
public:
    EngineRun(const QString &executable, const QProcessEnvironment &environment)
    {
        m_process.setProcessEnvironment(environment);
        m_process.start(executable, {});
    }

    ~EngineRun()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(30000))
            m_process.kill();
    }

    EngineRun(const EngineRun &) = delete;
    EngineRun &operator=(const EngineRun &) = delete;

    bool started() { return m_process.waitForStarted(30000); }

    J call(const QString &id, const QString &method, const J &params)
    {
        m_process.write(requestLine(id, method, params) + '\n');
        // A fake server may live on this thread: keep its event loop turning.
        for (int i = 0; i < 6000 && !m_replies.contains(id); ++i) {
            QTest::qWait(10);
            collect();
        }
        return m_replies.value(id, J("<no reply>"));
    }

    bool finishes()
    {
        m_process.closeWriteChannel();
        return m_process.waitForFinished(30000) && m_process.exitStatus() == QProcess::NormalExit
            && m_process.exitCode() == 0;
    }

private:
    void collect()
    {
        m_buffer += m_process.readAllStandardOutput();
        qsizetype end;
        while ((end = m_buffer.indexOf('\n')) >= 0) {
            const J reply = J::decode(m_buffer.left(end)).value_or(J());
            m_buffer.remove(0, end + 1);
            m_replies.insert(reply.idText(), reply);
        }
    }

    QProcess m_process;
    QByteArray m_buffer;
    QMap<QString, J> m_replies;
};

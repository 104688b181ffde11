#pragma once

#include "base/j.h"

#include <QHash>
#include <QString>

#include <exception>
#include <functional>
#include <stop_token>

// A method's failure as the application sees it: a short machine code, the
// Chinese sentence shown to the user and, for some codes, extra members of
// the reply's "error" object (for example "accountKey").
class MethodError : public std::exception
{
public:
    MethodError(QString code, QString message, J::Object details = {});

    const QString &code() const { return m_code; }
    const QString &message() const { return m_message; }
    const J::Object &details() const { return m_details; }
    // The "error" object of the reply.
    J toJson() const;

    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_code;
    QString m_message;
    J::Object m_details;
    QByteArray m_what;
};

// "cancelled": the application cancelled the request, or the engine's input
// ended, before it was answered.
MethodError cancelledError();

// What a handler knows about the request it serves. `stop` is requested when
// the application cancels the request or the engine's input ends; slow work
// polls it (or hangs a std::stop_callback on it, which then runs on the thread
// that cancels and must be quick).
struct CallContext
{
    QString id;
    QString method;
    std::stop_token stop;

    bool isCancelled() const { return stop.stop_requested(); }
};

// A handler's result: a J value, or JSON text the handler wrote itself (the
// lookups copy stored UTF-8 into their reply without a J value between).
class MethodResult
{
public:
    MethodResult(J value)
        : m_value(std::move(value))
    {
    }
    // `json` must hold exactly one JSON value (JsonText writes such text).
    static MethodResult written(QByteArray json);

    bool isWritten() const { return !m_json.isNull(); }
    const QByteArray &json() const { return m_json; }
    const J &value() const { return m_value; }
    // The result as a J value, written text decoded: for callers in process.
    J toJ() const;

private:
    MethodResult() = default;

    J m_value;
    QByteArray m_json;
};

// Returns the reply's "result", or throws MethodError. Any other exception
// becomes an "internal" error reply.
using MethodHandler = std::function<MethodResult(const J &params, const CallContext &call)>;

enum class Execution {
    // Runs on the reading thread: fast work only (a few milliseconds at most).
    Inline,
    // Runs on the worker pool, so the engine keeps reading (and honouring
    // "cancel") while it works: network, speech, anything that may block.
    Concurrent,
};

struct Method
{
    MethodHandler handler;
    Execution execution = Execution::Inline;
};

// The engine's methods by name. Each family folder registers its own methods
// once at start; the table is read-only afterwards, so any thread may read it.
class MethodTable
{
public:
    // A name may be registered once; a second registration is a programming
    // error and throws std::logic_error.
    void add(const QString &name, Execution execution, MethodHandler handler);
    const Method *find(const QString &name) const;
    bool contains(const QString &name) const { return m_methods.contains(name); }

private:
    QHash<QString, Method> m_methods;
};

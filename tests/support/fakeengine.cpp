// A stand-in for Quivera.Core that the bridge tests script. It reads request
// lines on standard input and answers each by its method's entry in a JSON
// script: $QUIVERA_FAKE_SCRIPT, else "fakeengine.json" in $QUIVERA_RESOURCES.
// Every event (start, each received line, end of input, SIGTERM) is appended
// as one JSON line to $QUIVERA_FAKE_LOG, else "fakeengine.log" beside the
// script, and so is each reply once written ("sent"). It exits when its
// input ends.
//
// Script: {"methods": {name: behaviour}, "default": behaviour, "ignoreTerm": bool}
// A behaviour (every member optional; without any, the params are echoed):
//   "result": value        reply with this result
//   "error": value         reply with this error
//   "echo": true           reply with the received params as result
//   "raw": text            write this text verbatim instead of a reply
//   "before": [text]       write these texts verbatim before the reply
//   "flood": n             write n bytes of "x" and a line feed before the reply
//   "delayMs": n           answer after n ms (other requests go on meanwhile)
//   "split": n, "pauseMs": m   write the reply in n pieces, m ms apart
//   "hold": n              keep replies until n requests of this method came,
//                          then write them all in one write
//   "silent": true         never answer
//   "until": method        keep the reply until a request of that method
//                          comes, then write it before answering that one
//   "exit": code           exit at once with this code (after "before")
//   "closeInput": true     answer, then close standard input and keep running
// With "ignoreEof": true the engine outlives the end of its input (until
// killed); "ignoreTerm": true makes it survive SIGTERM.
// In "result", "error", "raw" and "before", the text "$id" is replaced by the
// request's id, and a string value "$params.NAME" by that member of the params.

#include "base/j.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <functional>
#include <fcntl.h>
#include <unistd.h>

namespace {

int logFd = -1;

void writeAll(int fd, const QByteArray &bytes)
{
    const char *cursor = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, cursor, std::size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        cursor += n;
        left -= n;
    }
}

void logEvent(J::Object event)
{
    if (logFd >= 0)
        writeAll(logFd, J(std::move(event)).encode().value_or("{}") + '\n');
}

void onSigterm(int)
{
    static const char line[] = "{\"event\":\"sigterm\"}\n";
    if (logFd >= 0)
        [[maybe_unused]] auto ignored = ::write(logFd, line, sizeof line - 1);
}

QString env(const char *name)
{
    return qEnvironmentVariable(name);
}

J substitute(const J &value, const QString &id, const J &params)
{
    switch (value.kind()) {
    case J::Kind::String: {
        const QString text = value.text();
        if (text.startsWith(u"$params."))
            return params[QStringView(text).sliced(8)];
        return J(QString(text).replace(QStringLiteral("$id"), id));
    }
    case J::Kind::Array: {
        J::Array items;
        for (const J &item : value.arrayValue())
            items.append(substitute(item, id, params));
        return J(std::move(items));
    }
    case J::Kind::Object: {
        J::Object members;
        const J::Object &source = value.objectValue();
        for (auto it = source.begin(); it != source.end(); ++it)
            members.insert(it.key(), substitute(it.value(), id, params));
        return J(std::move(members));
    }
    default:
        return value;
    }
}

class FakeEngine
{
public:
    explicit FakeEngine(J script) : m_script(std::move(script))
    {
        ::fcntl(STDIN_FILENO, F_SETFL, ::fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
        m_notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, qApp);
        QObject::connect(m_notifier, &QSocketNotifier::activated, qApp, [this] { readInput(); });
    }

private:
    void readInput()
    {
        char chunk[65536];
        for (;;) {
            const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
            if (n > 0) {
                m_buffer.append(chunk, n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n == 0) {
                handleLines();
                logEvent({{"event", "eof"}});
                if (!m_script["ignoreEof"].boolValue())
                    ::_exit(0);
                m_notifier->setEnabled(false);
                return;
            }
            break;
        }
        handleLines();
    }

    void handleLines()
    {
        qsizetype end;
        while ((end = m_buffer.indexOf('\n')) >= 0) {
            const QByteArray line = m_buffer.left(end);
            m_buffer.remove(0, end + 1);
            logEvent({{"event", "recv"}, {"line", QString::fromUtf8(line)}});
            if (m_inputClosed)
                return;
            handle(J::decode(line).value_or(J()));
        }
    }

    void handle(const J &request)
    {
        const QString method = request["method"].text();
        if (method == u"cancel")
            return;
        for (const std::function<void()> &release : m_gated.take(method))
            release();
        const QString id = request.idText();
        const J &params = request["params"];
        const J &methods = m_script["methods"];
        const J behaviour = methods.contains(method) ? methods[method] : m_script["default"];

        for (const J &text : behaviour["before"].arrayValue())
            writeAll(STDOUT_FILENO, substitute(text, id, params).text().toUtf8());
        if (const qint64 flood = behaviour["flood"].intValue(); flood > 0)
            writeAll(STDOUT_FILENO, QByteArray(flood, 'x') + '\n');
        if (behaviour.contains(u"exit")) {
            logEvent({{"event", "exit"}});
            ::_exit(int(behaviour["exit"].intValue()));
        }
        if (behaviour["silent"].boolValue())
            return;

        QByteArray reply;
        if (behaviour.contains(u"raw")) {
            reply = substitute(behaviour["raw"], id, params).text().toUtf8();
        } else {
            J::Object message{{"id", request["id"]}};
            if (behaviour.contains(u"error"))
                message.insert("error", substitute(behaviour["error"], id, params));
            else if (behaviour.contains(u"result"))
                message.insert("result", substitute(behaviour["result"], id, params));
            else
                message.insert("result", params);
            reply = J(std::move(message)).encode().value_or("{}") + '\n';
        }

        const bool closeInput = behaviour["closeInput"].boolValue();
        const auto send = [this, id, reply, behaviour, method, closeInput] {
            if (const qint64 hold = behaviour["hold"].intValue(); hold > 1) {
                QByteArray &held = m_held[method];
                held += reply;
                if (++m_heldCount[method] < hold)
                    return;
                m_heldCount[method] = 0;
                writeAll(STDOUT_FILENO, std::exchange(held, {}));
                logEvent({{"event", "sent"}, {"id", id}});
            } else {
                writeSplit(id, reply, int(behaviour["split"].intValue()), int(behaviour["pauseMs"].intValue()));
            }
            if (closeInput)
                closeOwnInput();
        };
        if (const QString gate = behaviour["until"].text(); !gate.isEmpty())
            m_gated[gate].append(send);
        else if (const qint64 delay = behaviour["delayMs"].intValue(); delay > 0)
            QTimer::singleShot(int(delay), qApp, send);
        else
            send();
    }

    // Logs "sent" once the last byte is written.
    void writeSplit(const QString &id, const QByteArray &reply, int pieces, int pauseMs)
    {
        pieces = std::max(pieces, 1);
        const qsizetype size = (reply.size() + pieces - 1) / pieces;
        for (int i = 0; i < pieces; ++i) {
            const QByteArray piece = reply.mid(i * size, size);
            const bool last = i == pieces - 1;
            const auto write = [piece, id, last] {
                writeAll(STDOUT_FILENO, piece);
                if (last)
                    logEvent({{"event", "sent"}, {"id", id}});
            };
            if (i == 0)
                write();
            else
                QTimer::singleShot(i * pauseMs, qApp, write);
        }
    }

    // The engine stops reading but stays alive, so the bridge's writes fail.
    void closeOwnInput()
    {
        m_inputClosed = true;
        m_notifier->setEnabled(false);
        ::close(STDIN_FILENO);
        logEvent({{"event", "input-closed"}});
        // Never outlive a test that forgets to end it.
        QTimer::singleShot(30'000, qApp, [] { ::_exit(0); });
    }

    J m_script;
    QSocketNotifier *m_notifier = nullptr;
    QByteArray m_buffer;
    bool m_inputClosed = false;
    QHash<QString, QByteArray> m_held;
    QHash<QString, qint64> m_heldCount;
    QHash<QString, QList<std::function<void()>>> m_gated;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString scriptPath = env("QUIVERA_FAKE_SCRIPT");
    if (scriptPath.isEmpty())
        scriptPath = QDir(env("QUIVERA_RESOURCES")).filePath(QStringLiteral("fakeengine.json"));
    QString logPath = env("QUIVERA_FAKE_LOG");
    if (logPath.isEmpty())
        logPath = QFileInfo(scriptPath).dir().filePath(QStringLiteral("fakeengine.log"));
    logFd = ::open(QFile::encodeName(logPath).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);

    QFile file(scriptPath);
    J script = file.open(QIODevice::ReadOnly) ? J::decode(file.readAll()).value_or(J()) : J();

    if (script["ignoreTerm"].boolValue()) {
        struct sigaction action = {};
        action.sa_handler = onSigterm;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGTERM, &action, nullptr);
    }
    logEvent({
        {"event", "start"},
        {"pid", qint64(::getpid())},
        {"cwd", QDir::currentPath()},
        {"resources", env("QUIVERA_RESOURCES")},
        {"profile", env("QUIVERA_PROFILE")},
        {"extract", env("DOTNET_BUNDLE_EXTRACT_BASE_DIR")},
        {"sigpipe", [] {
             struct sigaction current = {};
             ::sigaction(SIGPIPE, nullptr, &current);
             return current.sa_handler == SIG_DFL ? "default" : "changed";
         }()},
    });

    FakeEngine engine(std::move(script));
    return app.exec();
}

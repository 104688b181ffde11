#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include <sys/types.h>

// A child process with its standard streams, owned by the main thread.
// Unlike QProcess, a write is one synchronous write that fails at once
// (instead of killing the application with SIGPIPE) when the child's input is
// gone, and output arrives as chunks in the order they were read, always
// before the exit notice. Output is read on the owner's thread through socket
// notifiers; a write that must wait reads the output aside and delivers it
// later, in order; the error output is discarded.
class EngineProcess final : public QObject
{
    Q_OBJECT
public:
    struct Launch
    {
        QString program;              // an absolute path; never searched for
        QStringList arguments;        // after argv[0]
        QString workingDirectory;     // empty: the application's own
        QMap<QString, QString> environment; // added to (or replacing) the inherited ones
    };

    // How the child ended: its exit code, or the signal that ended it.
    struct Exit
    {
        int code = 0;
        int signal = 0;
    };

    explicit EngineProcess(QObject *parent = nullptr);
    // Never waits for the child. A child still running has its input closed
    // and is handed to a detached thread that keeps draining its output and
    // reaps it whenever it ends, so nothing blocks and no zombie remains.
    ~EngineProcess() override;

    // Called on the owner's thread: each chunk of standard output in arrival
    // order, then once the exit. Set them before start().
    std::function<void(const QByteArray &chunk)> onOutput;
    std::function<void(Exit exit)> onExit;

    // Starts the child once; false (and the reason in *error) when it could
    // not be started.
    bool start(const Launch &launch, QString *error = nullptr);

    // Writes all of `data` to the child's input before returning; false when
    // the input is closed or the child has closed its end.
    bool write(QByteArrayView data);
    void closeInput();

    // Started and not yet reaped.
    bool isRunning() const;
    pid_t pid() const;
    void terminate(); // SIGTERM
    void kill();      // SIGKILL

    struct Shared;

private:
    void sendSignal(int signal);

    std::shared_ptr<Shared> m_shared;
    int m_input = -1;
    bool m_started = false;
};

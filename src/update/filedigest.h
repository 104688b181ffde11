#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// The SHA-256 of a file as 64 lower-case hexadecimal digits, read in
// 128 KiB pieces, and a streaming form for data seen once (an archive
// being unpacked).
namespace FileDigest {

struct Result
{
    std::optional<QString> digest;
    // Why there is no digest: the file's error, or "cancelled".
    QString error;
    bool cancelled = false;
};

// On the calling thread; stops between pieces when `cancelled` turns true.
Result hash(const QString &path, const std::atomic<bool> *cancelled = nullptr);

// On a worker thread; `done` runs on `context`'s thread unless the context
// is gone. Setting the returned flag stops the worker at its next piece.
std::shared_ptr<std::atomic<bool>> hashOffMain(const QString &path, QObject *context,
                                               std::function<void(const Result &)> done);

class Stream
{
public:
    Stream();
    ~Stream();
    Stream(const Stream &) = delete;
    Stream &operator=(const Stream &) = delete;
    void add(const void *data, size_t size);
    QString finish();

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace FileDigest

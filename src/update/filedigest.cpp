/*
 * Computes SHA-256 through OpenSSL, with one incremental stream under both file forms. The
 * blocking form feeds a file to the stream piece by piece; the other runs it on the global thread
 * pool and posts the outcome back through the event loop. Caller and worker share one atomic flag
 * for cancelling.
 */
#include "update/filedigest.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QThreadPool>

#include <openssl/evp.h>

namespace FileDigest {

struct Stream::State
{
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    ~State() { EVP_MD_CTX_free(context); }
};

Stream::Stream() : d(std::make_unique<State>())
{
    EVP_DigestInit_ex(d->context, EVP_sha256(), nullptr);
}

Stream::~Stream() = default;

void Stream::add(const void *data, size_t size)
{
    EVP_DigestUpdate(d->context, data, size);
}

QString Stream::finish()
{
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Ends the stream: no add or second finish may follow. Length becomes 32, which gives 64 hex
    // digits.
    EVP_DigestFinal_ex(d->context, value, &length);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(value), length).toHex());
}

Result hash(const QString &path, const std::atomic<bool> *cancelled)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt, file.errorString()};
    Stream stream;
    QByteArray piece(128 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(piece.data(), piece.size());
        if (read < 0)
            return {std::nullopt, file.errorString()};
        // Tested before the flag, so cancelling after the last piece still yields a digest here.
        if (read == 0)
            break;
        if (cancelled && cancelled->load())
            return {std::nullopt, QStringLiteral("cancelled"), true};
        stream.add(piece.constData(), size_t(read));
    }
    return {stream.finish(), QString()};
}

std::shared_ptr<std::atomic<bool>> hashOffMain(const QString &path, QObject *context,
                                               std::function<void(const Result &)> done)
{
    // Owned jointly by the caller and both lambdas, so it stays valid whoever lets go first.
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    QThreadPool::globalInstance()->start([path, cancelled, context = QPointer<QObject>(context), done] {
        const Result result = hash(path, cancelled.get());
        // Posted to the application object, which outlives every context;
        // the context itself may be gone by the time it runs.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [context, done, result, cancelled] {
                // The flag is read again at delivery: a cancel that arrives after hashing ended
                // still replaces the digest or error.
                if (context)
                    done(cancelled->load() ? Result{std::nullopt, QStringLiteral("cancelled"), true} : result);
            },
            Qt::QueuedConnection);
    });
    return cancelled;
}

} // namespace FileDigest

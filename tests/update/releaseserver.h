/*
 * Gives prepared HTTP answers on a loopback port that the system picks, over TLS or plain TCP. The
 * bytes of a connection gather in m_buffers until the blank line that ends the request headers;
 * the path then selects a Reply from m_routes, which goes out whole, cut short, late or as an
 * endless stream from pump. Everything runs in the event loop of the object's thread, so that loop
 * must keep running while a client waits.
 */
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <optional>

// A stand-in for the release service and its mirrors on 127.0.0.1: HTTPS
// with a certificate made for the test (only the test trusts it), or plain
// HTTP for downgrade cases. Answers GET requests by path from a table of
// routes; records every path asked for.
class ReleaseServer : public QObject
{
public:
    struct Reply
    {
        int status = 200;
        QByteArray body;
        // Raw header lines, each with its own closing CRLF, since they are placed directly before
        // the blank line.
        QByteArray headers = {};
        int delayMs = 0;
        // Send only this much and hold the connection (a stalled transfer).
        qsizetype sentBytes = -1;
        // A body without a length that never ends: chunks as fast as the
        // client takes them, or one small piece every dripMs.
        bool endless = false;
        // Read only for endless replies; 0 selects full speed.
        int dripMs = 0;
    };

    // Bytes of endless bodies sent so far.
    qint64 endlessBytes = 0;

    // Makes the key and certificate for 127.0.0.1 with openssl.
    static bool makeCertificate(const QString &folder)
    {
        QProcess openssl;
        // The key is left without a passphrase, so the constructor can load it as it is. Clients
        // compare the address with the subjectAltName entry. A missing openssl makes
        // waitForFinished return false.
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                       QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                       QStringLiteral("-keyout"), folder + QStringLiteral("/key.pem"), QStringLiteral("-out"),
                       folder + QStringLiteral("/cert.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                       QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=IP:127.0.0.1")});
        return openssl.waitForFinished(30000) && openssl.exitCode() == 0;
    }

    // TLS with the certificate in `folder` (makeCertificate), or plain.
    explicit ReleaseServer(const QString &certificateFolder = {})
    {
        QTcpServer *server = &m_plain;
        // Only one of the two servers listens; the other stays idle.
        if (!certificateFolder.isEmpty()) {
            QFile certificate(certificateFolder + QStringLiteral("/cert.pem"));
            QFile key(certificateFolder + QStringLiteral("/key.pem"));
            certificate.open(QIODevice::ReadOnly);
            key.open(QIODevice::ReadOnly);
            QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
            configuration.setLocalCertificate(QSslCertificate(certificate.readAll()));
            configuration.setPrivateKey(QSslKey(key.readAll(), QSsl::Ec));
            configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
            m_tls.setSslConfiguration(configuration);
            server = &m_tls;
            m_scheme = QStringLiteral("https");
        }
        // One signal may stand for several connections, so the queue is emptied each time.
        connect(server, &QTcpServer::pendingConnectionAvailable, this, [this, server] {
            while (QTcpSocket *socket = server->nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // No port is given, so the system picks a free one, and it can be read only after listen.
        server->listen(QHostAddress::LocalHost);
        m_port = server->serverPort();
    }

    QString origin() const { return QStringLiteral("%1://127.0.0.1:%2").arg(m_scheme).arg(m_port); }
    // The path is matched exactly, query included. Routing a path again replaces its earlier
    // reply.
    void route(const QString &path, const Reply &reply) { m_routes.insert(path, reply); }
    QStringList requests;

private:
    void read(QTcpSocket *socket)
    {
        // A request may arrive in pieces, so each socket collects its own until the headers are
        // complete.
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        // "GET /a HTTP/1.1" splits into three parts and gives "/a". A line without a space gives
        // an empty path.
        const QList<QByteArray> first = buffer.left(buffer.indexOf("\r\n")).split(' ');
        // The reference buffer is invalid from here on, so the request line is split first.
        m_buffers.remove(socket);
        const QString path = first.size() > 1 ? QString::fromUtf8(first.at(1)) : QString();
        requests.append(path);
        const Reply reply = m_routes.value(path, Reply{404, "missing"});
        // The client may leave during the delay and its socket be deleted; the QPointer is then
        // null and nothing is sent.
        auto send = [this, socket = QPointer<QTcpSocket>(socket), reply] {
            if (!socket)
                return;
            if (reply.endless) {
                socket->write("HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\nConnection: close\r\n"
                              + reply.headers + "\r\n");
                pump(socket, reply.dripMs);
                return;
            }
            // The length sent is that of the full body even when it is cut: 1000 bytes with
            // sentBytes 100 announce 1000 and send 100, and the client waits for the other 900.
            const QByteArray body = reply.sentBytes >= 0 ? reply.body.left(reply.sentBytes) : reply.body;
            socket->write("HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\nContent-Length: "
                          + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n" + reply.headers
                          + "\r\n" + body);
            // Closes only after the queued bytes have gone out.
            if (reply.sentBytes < 0)
                socket->disconnectFromHost();
        };
        if (reply.delayMs > 0)
            QTimer::singleShot(reply.delayMs, this, send);
        else
            send();
    }

    void pump(QTcpSocket *socket, int dripMs)
    {
        if (dripMs > 0) {
            // Owned by the socket, so the drip ends with it.
            auto *timer = new QTimer(socket);
            connect(timer, &QTimer::timeout, socket, [this, socket] {
                endlessBytes += socket->write(QByteArray(100, 'e'));
            });
            timer->start(dripMs);
            return;
        }
        // Kept topped up, so the server itself holds little.
        const QByteArray chunk(64 * 1024, 'e');
        // A TLS socket queues plain and encrypted bytes separately. Counting only the first would
        // let the second grow without limit.
        auto pending = [socket] {
            auto *tls = qobject_cast<QSslSocket *>(socket);
            return socket->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0);
        };
        auto topUp = [this, socket, chunk, pending] {
            // Stops at 256 KiB waiting: an empty queue takes four chunks, and more follow as the
            // client reads.
            while (socket->state() == QAbstractSocket::ConnectedState && pending() < 4 * chunk.size())
                endlessBytes += socket->write(chunk);
        };
        connect(socket, &QTcpSocket::bytesWritten, socket, topUp);
        if (auto *tls = qobject_cast<QSslSocket *>(socket))
            connect(tls, &QSslSocket::encryptedBytesWritten, socket, topUp);
        // The first fill starts the cycle; the signals above keep it going.
        topUp();
    }

    QSslServer m_tls;
    QTcpServer m_plain;
    QString m_scheme = QStringLiteral("http");
    quint16 m_port = 0;
    QHash<QString, Reply> m_routes;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

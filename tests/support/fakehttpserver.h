#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <optional>

// A stand-in HTTP service on 127.0.0.1: reads each request whole (head and
// a Content-Length body) and answers with what `answer` returns, or never
// when it returns nothing. Lives on the test's thread; the test must spin
// the event loop (QTRY_*, qWait) while a worker waits for it.
class FakeHttpServer : public QObject
{
public:
    struct Reply
    {
        QByteArray status;
        QByteArray body;
        // Answer only after this many milliseconds (a slow service).
        int delayMs = 0;
        QByteArray contentType = "application/json";
        // More header lines, each ending in "\r\n" (Location, Set-Cookie).
        QByteArray headers = {};
        // When set, only this much of the body is sent and the connection
        // is held open: a transfer that stalls part way.
        qsizetype sentBytes = -1;
    };

    FakeHttpServer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
                connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                    m_buffers.remove(socket);
                    socket->deleteLater();
                });
            }
        });
        m_server.listen(QHostAddress::LocalHost);
    }

    quint16 port() const { return m_server.serverPort(); }

protected:
    virtual std::optional<Reply> answer(const QByteArray &head, const QByteArray &body) = 0;

private:
    void read(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const QByteArray head = buffer.left(headEnd);
        qsizetype length = 0;
        for (const QByteArray &line : head.split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        if (buffer.size() < headEnd + 4 + length)
            return;
        const QByteArray body = buffer.mid(headEnd + 4, length);
        m_buffers.remove(socket);
        const std::optional<Reply> reply = answer(head, body);
        if (!reply)
            return;
        if (reply->delayMs > 0) {
            QTimer::singleShot(reply->delayMs, this, [socket = QPointer<QTcpSocket>(socket), reply = *reply] {
                if (socket && socket->state() == QAbstractSocket::ConnectedState)
                    write(socket, reply);
            });
            return;
        }
        write(socket, *reply);
    }

    static void write(QTcpSocket *socket, const Reply &reply)
    {
        const bool stalls = reply.sentBytes >= 0;
        socket->write("HTTP/1.1 " + reply.status + "\r\nContent-Type: " + reply.contentType + "\r\nContent-Length: "
                      + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n" + reply.headers + "\r\n"
                      + (stalls ? reply.body.left(reply.sentBytes) : reply.body));
        if (!stalls)
            socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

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
    };

    FakeHttpServer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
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
        socket->write("HTTP/1.1 " + reply->status + "\r\nContent-Type: application/json\r\nContent-Length: "
                      + QByteArray::number(reply->body.size()) + "\r\nConnection: close\r\n\r\n" + reply->body);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

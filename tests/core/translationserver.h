#pragma once

#include "model/j.h"

#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

// A stand-in for the translation service on 127.0.0.1: reads each HTTP
// request whole, keeps it, and answers as `mode` says. Lives on the test's
// thread; the test must spin the event loop (QTRY_*, qWait) while waiting.
class FakeTranslationServer : public QObject
{
public:
    enum class Mode {
        Translate, // a TranSmart reply: each line as "<target>:<line>"
        ServerError, // HTTP 500
        Garbage, // 200 with a body that is not JSON
        Refusal, // 200 with the service's failure header
        Silent, // never answers
    };

    Mode mode = Mode::Translate;
    QList<J> requests;
    QList<QByteArray> requestHeads;

    FakeTranslationServer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            }
        });
        m_server.listen(QHostAddress::LocalHost);
    }

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/api/imt").arg(m_server.serverPort())); }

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
        requestHeads.append(head);
        requests.append(J::decode(body).value_or(J()));
        answer(socket, requests.last());
    }

    void answer(QTcpSocket *socket, const J &request)
    {
        QByteArray status = "200 OK";
        QByteArray body;
        switch (mode) {
        case Mode::Silent:
            return;
        case Mode::ServerError:
            status = "500 Internal Server Error";
            body = "oops";
            break;
        case Mode::Garbage:
            body = "<html>not json</html>";
            break;
        case Mode::Refusal:
            body = R"({"header":{"ret_code":"error","message":"limit"}})";
            break;
        case Mode::Translate: {
            const QString target = request["target"]["lang"].text();
            QStringList lines;
            for (const J &line : request["source"]["text_list"].arrayValue())
                lines.append(target + QLatin1Char(':') + line.text());
            body = *J(J::Object{{"header", J(J::Object{{"ret_code", "succ"}})}, {"auto_translation", J::strings(lines)}})
                        .encode();
            break;
        }
        }
        socket->write("HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: "
                      + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

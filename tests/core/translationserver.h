#pragma once

#include "../support/fakehttpserver.h"
#include "base/j.h"

#include <QList>
#include <QUrl>

// A stand-in for the translation service: keeps each request and answers as
// `mode` says.
class FakeTranslationServer : public FakeHttpServer
{
public:
    enum class Mode {
        Translate, // a TranSmart reply: each line as "<target>:<line>"
        ServerError, // HTTP 500
        Garbage, // 200 with a body that is not JSON
        Refusal, // 200 with the service's failure header
        Oversized, // 200 with a body beyond what the client accepts
        Silent, // never answers
    };

    Mode mode = Mode::Translate;
    QList<J> requests;
    QList<QByteArray> requestHeads;

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/api/imt").arg(port())); }

protected:
    std::optional<Reply> answer(const QByteArray &head, const QByteArray &body) override
    {
        requestHeads.append(head);
        requests.append(J::decode(body).value_or(J()));
        const J &request = requests.last();
        switch (mode) {
        case Mode::Silent:
            return std::nullopt;
        case Mode::ServerError:
            return Reply{"500 Internal Server Error", "oops"};
        case Mode::Garbage:
            return Reply{"200 OK", "<html>not json</html>"};
        case Mode::Refusal:
            return Reply{"200 OK", R"({"header":{"ret_code":"error","message":"limit"}})"};
        case Mode::Oversized:
            return Reply{"200 OK", QByteArray(5 * 1024 * 1024, ' ')};
        case Mode::Translate:
            break;
        }
        const QString target = request["target"]["lang"].text();
        QStringList lines;
        for (const J &line : request["source"]["text_list"].arrayValue())
            lines.append(target + QLatin1Char(':') + line.text());
        return Reply{"200 OK",
                     *J(J::Object{{"header", J(J::Object{{"ret_code", "succ"}})}, {"auto_translation", J::strings(lines)}})
                          .encode()};
    }
};

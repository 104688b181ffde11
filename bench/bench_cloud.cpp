// The engine's cost of a vocabulary-service call over the bare HTTP round
// trip, and binding an account to its first word-book list, against the fake
// service on loopback: bench_cloud [--count N]
//
// Baseline in the same run: one GET of the same book with a network manager
// and event loop of its own on a worker thread (what the engine's client does
// underneath), without the request line, the account check, the limits, the
// envelope or the reply line.

#include "benchsupport.h"

#include "core/dispatcher.h"
#include "core/engineservices.h"
#include "core/methods.h"
#include "core/net/httpfetch.h"
#include "../tests/core/fakevocabservice.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <memory>

using namespace std::chrono_literals;

namespace {

// The reply lines of the dispatcher, awaited one at a time.
class Replies
{
public:
    Dispatcher::ReplySink sink()
    {
        return [this](const QByteArray &line) {
            std::lock_guard lock(m_mutex);
            m_last = line;
            m_arrived = true;
            m_ready.notify_one();
        };
    }

    QByteArray next()
    {
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [this] { return m_arrived; });
        m_arrived = false;
        return m_last;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    QByteArray m_last;
    bool m_arrived = false;
};

QByteArray line(const QString &id, const QString &method, const J &params)
{
    return *J(J::Object{{"id", id}, {"method", method}, {"params", params}}).encode();
}

void print(const char *what, const Figures &figures)
{
    std::printf("%-44s p50 %8.1f us   p99 %8.1f us   mean %8.1f us\n", what, figures.p50, figures.p99, figures.mean);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const BenchArguments arguments = benchArguments(application.arguments().mid(1), QString(), 500);

    // The fake service on a thread of its own, so its answers never wait for ours.
    std::promise<QUrl> base;
    const std::unique_ptr<QThread> serviceThread(QThread::create([&base] {
        FakeVocabService service;
        for (int i = 0; i < 20; ++i) {
            QString content;
            for (int w = 0; w < 200; ++w)
                content += QStringLiteral("word%1\n").arg(w);
            service.books.append({QStringLiteral("b%1").arg(i), QStringLiteral("词本 %1").arg(i), content});
        }
        base.set_value(service.base());
        QEventLoop loop;
        loop.exec();
    }));
    serviceThread->start();
    const QUrl serviceBase = base.get_future().get();

    QTemporaryDir folder;
    EngineServices services(EnginePaths{folder.path(), folder.filePath("profile")}, TranslationConfig{"x"});
    ServiceConfig config;
    config.base = serviceBase;
    services.account.client.setConfig(config);
    // Far apart in the limiter's eyes: the service's limits would otherwise
    // stop the loop after 20 calls.
    std::atomic<qint64> fakeNow{0};
    services.account.client.setRateClock([&fakeNow] { return fakeNow += 3600'000; });
    MethodTable table;
    registerEngineMethods(table, services);
    Replies replies;
    Dispatcher dispatcher(table, replies.sink());

    const auto bindLine = [](int i) { return line(QStringLiteral("s%1").arg(i), "account.set", J(J::Object{{"token", "tok-valid"}})); };
    dispatcher.handleLine(bindLine(-1));
    QString key = J::decode(replies.next()).value_or(J())["result"]["accountKey"].text();

    QUrl bookUrl = serviceBase;
    bookUrl.setPath(bookUrl.path() + "/api/v1/memo/notepads/b3");

    // A kept worker thread, as the engine's requests run on its pool's.
    QThreadPool baselinePool;
    baselinePool.setMaxThreadCount(1);
    baselinePool.setExpiryTimeout(-1);

    QList<double> bare, engine, bind;
    for (int i = 0; i < arguments.count; ++i) {
        QElapsedTimer timer;
        timer.start();
        std::promise<HttpFetchResult> done;
        baselinePool.start([&] {
            QNetworkRequest request(bookUrl);
            request.setRawHeader("Authorization", "Bearer tok-valid");
            done.set_value(httpFetch(request, std::nullopt, 10s, 1 << 22, {}));
        });
        const HttpFetchResult fetched = done.get_future().get();
        bare.append(elapsedMicros(timer));
        if (fetched.status != 200) {
            std::fprintf(stderr, "bare fetch failed: %d\n", fetched.status);
            return 1;
        }

        timer.restart();
        dispatcher.handleLine(line(QStringLiteral("g%1").arg(i), "notepads.get",
                                   J(J::Object{{"accountKey", key}, {"id", "b3"}})));
        const QByteArray reply = replies.next();
        engine.append(elapsedMicros(timer));
        if (!reply.contains("\"result\"")) {
            std::fprintf(stderr, "engine call failed: %s\n", reply.constData());
            return 1;
        }

        timer.restart();
        dispatcher.handleLine(bindLine(i));
        key = J::decode(replies.next()).value_or(J())["result"]["accountKey"].text();
        dispatcher.handleLine(line(QStringLiteral("l%1").arg(i), "notepads.list", J(J::Object{{"accountKey", key}})));
        const QByteArray list = replies.next();
        bind.append(elapsedMicros(timer));
        if (!list.contains("\"b19\"")) {
            std::fprintf(stderr, "list failed: %s\n", list.constData());
            return 1;
        }
    }

    const Figures bareFigures = figuresOf(bare);
    const Figures engineFigures = figuresOf(engine);
    std::printf("%d calls each, fake service on loopback (book of 200 words, 20 books)\n", arguments.count);
    print("bare HTTP GET of one book (baseline)", bareFigures);
    print("\"notepads.get\" through the engine", engineFigures);
    std::printf("%-44s p50 %8.1f us   (%.2fx the baseline)\n", "engine's added cost per call", engineFigures.p50 - bareFigures.p50,
                engineFigures.p50 / bareFigures.p50);
    print("\"account.set\" to the first \"notepads.list\"", figuresOf(bind));

    serviceThread->quit();
    serviceThread->wait();
    return 0;
}

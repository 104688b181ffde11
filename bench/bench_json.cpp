// J's encoder and decoder against the way they used to work, through Qt's
// QJsonDocument (with the value wrapped in an array, since Qt reads only an
// array or an object at the top level), on a request-sized object and a
// lookup-reply-sized object. Reports nanoseconds per operation, the best of
// several rounds, and the ratio old/new. With --lines, also decodes every
// line of FILE (real engine replies, one a line) and reports nanoseconds per
// line for J, for the old path (QJsonDocument, then J) and for
// QJsonDocument's parse alone. With --hostile, hands the engine's
// dispatcher request lines of the largest size it reads, shaped to cost the
// most ([0,…], [[0],…], [{"a":0},…], one long string), and reports the time
// and the peak memory each takes to be answered, against decoding the same
// line without the request's value limit.
//
//   bench_json [--count N] [--lines FILE] [--hostile]

#include "base/j.h"
#include "core/dispatcher.h"
#include "qtjsonreference.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

double nanosPerCall(int count, const std::function<bool()> &call)
{
    double best = 1e300;
    for (int round = 0; round < 7; ++round) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < count; ++i) {
            if (!call()) {
                std::fprintf(stderr, "a call failed\n");
                return 0;
            }
        }
        best = std::min(best, double(timer.nsecsElapsed()) / count);
    }
    return best;
}

J requestSized()
{
    return J(J::Object{
        {QStringLiteral("id"), J("6F9619FF-8B86-D011-B42D-00C04FC964FF")},
        {QStringLiteral("method"), J("lookup")},
        {QStringLiteral("params"), J(J::Object{{QStringLiteral("word"), J("apple")}, {QStringLiteral("limit"), J(20)}})},
    });
}

J lookupReplySized()
{
    J::Array examples;
    for (int i = 0; i < 6; ++i) {
        examples.append(J(J::Object{
            {QStringLiteral("en"), J(QStringLiteral("She picked an apple from the tree and polished it on her sleeve (%1).").arg(i))},
            {QStringLiteral("zh"), J(QStringLiteral("她从树上摘了一个苹果，在袖子上擦了擦（%1）。").arg(i))},
            {QStringLiteral("source"), J("ecdict")},
        }));
    }
    const J entry(J::Object{
        {QStringLiteral("word"), J("apple")},
        {QStringLiteral("phonetic"), J("'æpl")},
        {QStringLiteral("definition"), J("n. fruit with red or yellow or green skin and sweet to tart crisp whitish flesh\n"
                                         "n. native Eurasian tree widely cultivated in many varieties for its firm "
                                         "rounded edible fruits")},
        {QStringLiteral("translation"), J("n. 苹果, 家伙\n[计] 苹果公司")},
        {QStringLiteral("pos"), J("n:100")},
        {QStringLiteral("collins"), J(3)},
        {QStringLiteral("oxford"), J(true)},
        {QStringLiteral("tag"), J::strings({QStringLiteral("zk"), QStringLiteral("gk")})},
        {QStringLiteral("bnc"), J(2446)},
        {QStringLiteral("frq"), J(2060)},
        {QStringLiteral("exchange"), J(J::Object{{QStringLiteral("s"), J("apples")}})},
        {QStringLiteral("examples"), J(std::move(examples))},
        {QStringLiteral("score"), J(0.8125)},
    });
    return J(J::Object{{QStringLiteral("id"), J("6F9619FF-8B86-D011-B42D-00C04FC964FF")},
                       {QStringLiteral("result"), entry}});
}

void compare(const char *name, const J &value, int count)
{
    const QByteArray text = *value.encode();
    if (qtDecode(text) != value || J::decode(text) != value || J::decode(*qtEncode(value)) != value) {
        std::fprintf(stderr, "%s: the two paths disagree\n", name);
        return;
    }
    const double encodeOld = nanosPerCall(count, [&] { return qtEncode(value).has_value(); });
    const double encodeNew = nanosPerCall(count, [&] { return value.encode().has_value(); });
    const double decodeOld = nanosPerCall(count, [&] { return qtDecode(text).has_value(); });
    const double decodeNew = nanosPerCall(count, [&] { return J::decode(text).has_value(); });
    std::printf("%-22s %5lld bytes  encode: QJsonDocument %8.0f ns, J %7.0f ns (%.1fx)   "
                "decode: QJsonDocument %8.0f ns, J %7.0f ns (%.1fx)\n",
                name, qlonglong(text.size()), encodeOld, encodeNew, encodeOld / encodeNew, decodeOld, decodeNew,
                decodeOld / decodeNew);
}

// Every line decodes alike on both paths first, so the figures compare the
// same work.
void compareLines(const QString &path, int rounds)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s: cannot read\n", qPrintable(path));
        return;
    }
    QList<QByteArray> lines = file.readAll().split('\n');
    lines.removeAll(QByteArray());
    if (lines.isEmpty()) {
        std::fprintf(stderr, "%s: no lines\n", qPrintable(path));
        return;
    }
    qint64 bytes = 0;
    for (const QByteArray &line : std::as_const(lines)) {
        const std::optional<J> ours = J::decode(line);
        if (!ours || qtDecode(line) != ours) {
            std::fprintf(stderr, "%s: the two paths disagree on %s\n", qPrintable(path), line.left(80).constData());
            return;
        }
        bytes += line.size();
    }
    const auto perLine = [&](const std::function<bool(const QByteArray &)> &decode) {
        const double perRound = nanosPerCall(rounds, [&] {
            for (const QByteArray &line : std::as_const(lines)) {
                if (!decode(line))
                    return false;
            }
            return true;
        });
        return perRound / double(lines.size());
    };
    const double old = perLine([](const QByteArray &line) { return qtDecode(line).has_value(); });
    const double parseOnly = perLine([](const QByteArray &line) {
        QJsonParseError error;
        return !QJsonDocument::fromJson(line, &error).isNull();
    });
    const double ours = perLine([](const QByteArray &line) { return J::decode(line).has_value(); });
    std::printf("%lld lines, %.0f bytes a line: decode per line: QJsonDocument to J %7.0f ns, "
                "QJsonDocument alone %7.0f ns, J %7.0f ns (%.1fx, %.1fx)\n",
                qlonglong(lines.size()), double(bytes) / double(lines.size()), old, parseOnly, ours, old / ours,
                parseOnly / ours);
}

// Resident memory in KiB: the current figure, or the peak since the last
// resetPeak().
qint64 memoryKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpression line(QStringLiteral("^%1:\\s*(\\d+) kB").arg(QLatin1String(field)),
                                  QRegularExpression::MultilineOption);
    return line.match(QString::fromLatin1(status.readAll())).captured(1).toLongLong();
}

void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

struct Cost
{
    double milliseconds = 0;
    qint64 peakKiB = 0;
};

Cost measure(const std::function<void()> &work)
{
    resetPeak();
    const qint64 before = memoryKiB("VmRSS");
    QElapsedTimer timer;
    timer.start();
    work();
    return {double(timer.nsecsElapsed()) / 1e6, memoryKiB("VmHWM") - before};
}

// A request line of exactly the dispatcher's limit: the id, then `item`
// repeated inside an array (or a string filled with x).
QByteArray hostileLine(QByteArrayView item)
{
    const QByteArray start = R"({"id":"h","method":"initialize","params":{"x":)";
    const QByteArray end = item.isEmpty() ? QByteArray("\"}}") : QByteArray("0]}}");
    const qsizetype room = Dispatcher::maxRequestBytes - start.size() - end.size() - 1;
    QByteArray line = start;
    line.reserve(Dispatcher::maxRequestBytes);
    if (item.isEmpty()) {
        line += '"' + QByteArray(room, 'x');
    } else {
        line += '[';
        line += QByteArray(item.data(), item.size()).repeated(room / item.size());
    }
    return line + end;
}

void compareHostile()
{
    const MethodTable table;
    int answers = 0;
    Dispatcher dispatcher(table, [&answers](const QByteArray &) { ++answers; });
    const std::pair<const char *, QByteArrayView> shapes[] = {
        {"[0,…]", "0,"}, {"[[0],…]", "[0],"}, {"[{\"a\":0},…]", "{\"a\":0},"}, {"one string", ""}};
    std::printf("request lines of %lld bytes (the largest read):\n", qlonglong(Dispatcher::maxRequestBytes));
    for (const auto &[name, item] : shapes) {
        const QByteArray line = hostileLine(item);
        answers = 0;
        const Cost answered = measure([&] { dispatcher.handleLine(line); });
        const Cost unbounded = measure([&] { return void(J::decode(line)); });
        std::printf("  %-14s answered in %7.1f ms, peak +%7lld KiB (%d reply)   unbounded decode %7.1f ms, peak +%7lld KiB\n",
                    name, answered.milliseconds, answered.peakKiB, answers, unbounded.milliseconds, unbounded.peakKiB);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int count = 20'000;
    QString linesFile;
    bool hostile = false;
    const QStringList arguments = app.arguments().mid(1);
    for (int i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == u"--hostile")
            hostile = true;
        else if (i + 1 == arguments.size())
            break;
        else if (arguments[i] == u"--count")
            count = std::max(1, arguments[++i].toInt());
        else if (arguments[i] == u"--lines")
            linesFile = arguments[++i];
    }
    compare("request", requestSized(), count);
    compare("lookup reply", lookupReplySized(), std::max(1, count / 10));
    if (!linesFile.isEmpty())
        compareLines(linesFile, std::max(1, count / 4000));
    if (hostile)
        compareHostile();
    return 0;
}

// The engine's request loop on any bytes: the input cut into lines (with a
// small size limit, so oversized lines occur), each handed to the dispatcher
// over a table of quick methods. Every reply is one JSON object on one line
// with a string id and exactly one of "result" and "error", and no line gets
// more than one.

#include "core/dispatcher.h"
#include "core/params.h"
#include "core/protocolio.h"

#include <cstddef>
#include <cstdint>

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

MethodTable makeTable()
{
    MethodTable table;
    table.add("initialize", Execution::Inline, [](const J &params, const CallContext &) { return params; });
    table.add("dictionary.lookup", Execution::Inline, [](const J &params, const CallContext &) {
        return J(requireNonEmptyString(params, "word", maxWordParamLength));
    });
    table.add("dictionary.reverse", Execution::Inline, [](const J &params, const CallContext &) {
        return J(optionalInt(params, "limit", 160, 0, 1000));
    });
    return table;
}

int replies = 0;

void checkReply(const QByteArray &line)
{
    ++replies;
    check(!line.contains('\n'));
    const std::optional<J> reply = J::decode(line);
    check(reply && reply->isObject() && (*reply)["id"].isString());
    check(reply->contains(u"result") != reply->contains(u"error"));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Every skipped line is logged; the fuzzer does not need to read it.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const MethodTable table = makeTable();
    static Dispatcher dispatcher(table, checkReply, 1);

    replies = 0;
    int lines = 0;
    const auto onLine = [&lines](QByteArrayView line) {
        ++lines;
        dispatcher.handleLine(line);
    };
    const auto onOversized = [&lines](QByteArrayView head) {
        ++lines;
        dispatcher.handleOversizedLine(head);
    };
    LineSplitter splitter(512);
    // In two chunks, so lines also arrive in pieces.
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));
    splitter.feed(input.first(input.size() / 2), onLine, onOversized);
    splitter.feed(input.sliced(input.size() / 2), onLine, onOversized);
    splitter.finish(onLine);
    check(replies <= lines);
    return 0;
}

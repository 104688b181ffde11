#include "corebridge.h"

#include "engineprocess.h"
#include "base/profilefiles.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <map>
#include <utility>
#include <vector>


namespace {

CoreFailure timeoutFailure()
{
    return {QStringLiteral("timeout"), QStringLiteral("操作超时，请重试。")};
}

CoreFailure pipeFailure()
{
    return {QStringLiteral("pipe"), QStringLiteral("查词服务连接中断，请重新打开软件。")};
}

CoreFailure workerExitFailure()
{
    return {QStringLiteral("worker_exit"), QStringLiteral("查词服务已退出，请重新打开软件。")};
}

CoreFailure missingCoreFailure()
{
    return {QStringLiteral("missing_core"), QStringLiteral("程序文件不完整，请重新安装奎薇查词。")};
}

CoreFailure switchingAccountFailure()
{
    return {QStringLiteral("cancelled"), QStringLiteral("账号正在切换，请稍后重试。")};
}

// A random (version 4) UUID in upper case. Ids only tell requests apart and
// need not be secret, so they come from the fast seeded generator rather
// than the operating system's, which costs a system call each.
QString newId()
{
    std::array<quint32, 4> words;
    QRandomGenerator::global()->fillRange(words.data(), qsizetype(words.size()));
    std::array<quint8, 16> bytes;
    std::memcpy(bytes.data(), words.data(), bytes.size());
    bytes[6] = quint8((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = quint8((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    static constexpr char16_t hex[] = u"0123456789ABCDEF";
    QString id(36, Qt::Uninitialized);
    QChar *out = id.data();
    for (const quint8 byte : bytes) {
        if (out - id.data() == 8 || out - id.data() == 13 || out - id.data() == 18 || out - id.data() == 23)
            *out++ = u'-';
        *out++ = hex[byte >> 4];
        *out++ = hex[byte & 0x0F];
    }
    return id;
}

// QTimer counts milliseconds in an int; anything near that is "never" anyway.
qint64 timeoutMillis(quint64 seconds)
{
    constexpr quint64 longest = 2'000'000; // about 23 days
    return qint64(std::min(seconds, longest)) * 1000;
}

// Method names are plain identifiers; anything else goes through the encoder.
bool isPlainName(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'.'
              || u == u'_' || u == u'-'))
            return false;
    }
    return true;
}

// The request line {"id","method","params"} and its line feed; nullopt when
// the params cannot be encoded. The envelope is written directly (the id is a
// UUID, the method a plain name); the caller's params go through the encoder.
std::optional<QByteArray> requestLine(const QString &id, const QString &method, const J::Object &params)
{
    QByteArray encodedParams = QByteArrayLiteral("{}");
    if (!params.isEmpty()) {
        std::optional<QByteArray> encoded = J(params).encode();
        if (!encoded)
            return std::nullopt;
        encodedParams = std::move(*encoded);
    }
    QByteArray encodedMethod;
    if (isPlainName(method)) {
        encodedMethod = '"' + method.toLatin1() + '"';
    } else {
        std::optional<QByteArray> encoded = J(method).encode();
        if (!encoded)
            return std::nullopt;
        encodedMethod = std::move(*encoded);
    }
    QByteArray line;
    line.reserve(40 + id.size() + encodedMethod.size() + encodedParams.size());
    line.append("{\"id\":\"").append(id.toLatin1()).append("\",\"method\":").append(encodedMethod);
    line.append(",\"params\":").append(encodedParams).append("}\n");
    return line;
}

} // namespace

struct CoreBridge::Private
{
    using Deadlines = std::multimap<qint64, QString>; // time-out moment (ms) -> id

    struct Pending
    {
        Reply done;
        Deadlines::iterator deadline;
        CancelToken cancel;
        quint64 hook = 0;
        // For scoped requests: the account generation they were sent under.
        std::optional<quint64> generation;
        quint64 order = 0;
    };

    struct ShutDown
    {
        std::vector<std::function<void()>> done;
        CancelToken cancel;
        quint64 hook = 0;
        Scheduler::CallId timer = 0;
        bool terminated = false;
        int polls = 0;
    };

    Private(CoreBridge *q, Paths paths, Scheduler &scheduler)
        : q(q), paths(std::move(paths)), scheduler(scheduler)
    {
        newProcess();
    }

    void newProcess()
    {
        process = std::make_unique<EngineProcess>();
        process->onOutput = [this](const QByteArray &chunk) { receive(chunk); };
        process->onExit = [this](EngineProcess::Exit) { ended(); };
    }

    std::optional<CoreFailure> start();
    void send(const QString &method, J::Object params, quint64 timeoutSeconds, Reply done, const CancelToken &cancel);
    void receive(const QByteArray &chunk);
    void dispatch(const J &reply);
    void applyUnauthorized(const QString &id, const QString &replyKey);
    void finish(const QString &id, const J &result, const std::optional<CoreFailure> &failure, bool later = false);
    qint64 nowMillis() const;
    void armTimeouts();
    void expireTimeouts();
    void cancel(const QString &id, const CoreFailure &failure);
    void ended();
    void stop();
    void pollShutDown();
    void finishShutDown();
    void defer(std::function<void()> call);
    void flushDeferred();
    std::vector<QString> pendingIds(bool scopedOnly) const;

    CoreBridge *q;
    const Paths paths;
    Scheduler &scheduler;
    std::unique_ptr<EngineProcess> process;

    QByteArray buffer;
    qsizetype head = 0; // start of the first unread line in `buffer`
    qsizetype scan = 0; // bytes before this hold no line feed after `head`
    bool discarding = false; // dropping an over-long line up to its line feed
    qsizetype lineLimit = defaultLineLimit;

    QHash<QString, Pending> pending;
    // One scheduler call, armed for the earliest time-out, serves every
    // pending request: a request costs a map entry instead of a timer.
    Deadlines deadlines;
    Scheduler::CallId timeoutCall = 0;
    qint64 timeoutCallAt = 0;
    quint64 order = 0;
    QString accountKey;
    bool started = false;
    quint64 accountGeneration = 0;
    // The engine ended by itself: the next request starts a new one.
    bool endedUnexpectedly = false;
    // stop() ran: the application is ending, nothing starts again.
    bool stopped = false;
    bool outputDetached = false;
    bool destroying = false;

    std::vector<std::function<void()>> deferred;
    bool flushPosted = false;
    std::unique_ptr<ShutDown> shutDown;
};

CoreBridge::CoreBridge(Paths paths, Scheduler &scheduler, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>(this, std::move(paths), scheduler))
{
}

CoreBridge::~CoreBridge()
{
    d->destroying = true;
    d->stop();
    if (d->shutDown)
        d->finishShutDown();
    // Callers whose failure was waiting for the next turn still hear of it.
    while (!d->deferred.empty())
        d->flushDeferred();
    if (d->timeoutCall)
        d->scheduler.cancel(d->timeoutCall);
}

bool CoreBridge::isAccountScoped(QStringView method)
{
    return method.startsWith(u"notepads.") || method.startsWith(u"study.") || method == u"notes.cloud"
        || method == u"notes.publish" || method == u"stubborn" || method == u"account.validate";
}

void CoreBridge::request(const QString &method, J::Object params, quint64 timeoutSeconds, Reply done,
                         CancelToken cancel)
{
    d->send(method, std::move(params), timeoutSeconds, std::move(done), cancel);
}

void CoreBridge::setAccount(std::optional<QString> token, Done done, CancelToken cancel)
{
    invalidateAccount();
    const quint64 generation = d->accountGeneration;
    const bool hasToken = token.has_value();
    J::Object params{{QStringLiteral("token"), hasToken ? J(*token) : J()}};
    QPointer<CoreBridge> guard(this);
    d->send(
        QStringLiteral("account.set"), std::move(params), 240,
        [guard, generation, hasToken, done = std::move(done)](const J &result, const std::optional<CoreFailure> &failure) {
            if (failure)
                return done(failure);
            if (!guard || guard->d->accountGeneration != generation)
                return done(CoreFailure::cancellation());
            if (!hasToken)
                return done(std::nullopt);
            const QString key = result["accountKey"].text();
            if (result["authenticated"].boolValue() && !key.isEmpty()) {
                guard->d->accountKey = key;
                return done(std::nullopt);
            }
            done(CoreFailure{QStringLiteral("account"), QStringLiteral("未能载入墨墨账号，稍后会自动重试。")});
        },
        cancel);
}

void CoreBridge::invalidateAccount()
{
    ++d->accountGeneration;
    d->accountKey.clear();
    QPointer<CoreBridge> alive(this);
    for (const QString &id : d->pendingIds(true)) {
        d->cancel(id, CoreFailure::cancellation());
        if (!alive)
            return;
    }
}

QString CoreBridge::accountKey() const
{
    return d->accountKey;
}

void CoreBridge::stop()
{
    d->stop();
}

void CoreBridge::shutDown(std::function<void()> done, CancelToken cancel)
{
    if (d->shutDown) {
        d->shutDown->done.push_back(std::move(done));
        return;
    }
    d->stop();
    d->shutDown = std::make_unique<Private::ShutDown>();
    d->shutDown->done.push_back(std::move(done));
    d->shutDown->cancel = cancel;
    // Cancelling cuts the current wait short; the remaining ones are skipped.
    d->shutDown->hook = cancel.addHook([guard = QPointer<CoreBridge>(this)] {
        if (!guard)
            return;
        QMetaObject::invokeMethod(
            guard,
            [guard] {
                if (!guard || !guard->d->shutDown || !guard->d->shutDown->timer)
                    return;
                guard->d->scheduler.cancel(std::exchange(guard->d->shutDown->timer, 0));
                guard->d->pollShutDown();
            },
            Qt::QueuedConnection);
    });
    // The first look comes on the next turn, so `done` never runs inside
    // this call; an engine that was never launched is found gone at once.
    d->defer([guard = QPointer<CoreBridge>(this)] {
        if (guard && guard->d->shutDown)
            guard->d->pollShutDown();
    });
}

qint64 CoreBridge::enginePid() const
{
    // The bridge's own view: the engine counts as running until its exit
    // notice has been handled here, so callers never see a state in between.
    return d->started ? qint64(d->process->pid()) : -1;
}

void CoreBridge::setLineLimit(qsizetype bytes)
{
    d->lineLimit = std::max<qsizetype>(bytes, 1);
}

std::optional<CoreFailure> CoreBridge::Private::start()
{
    if (started)
        return std::nullopt;
    if (stopped)
        return workerExitFailure();
    const bool restarting = endedUnexpectedly;
    if (const std::optional<QString> problem = ensurePrivateFolder(paths.profile)) {
        // Another user's folder is named as such; anything else is most
        // likely space or permissions.
        return CoreFailure{QStringLiteral("profile"),
                           unsafeFolder(paths.profile).value_or(QStringLiteral("无法创建用户资料文件夹，请检查磁盘空间和权限。"))};
    }
    // A relative or empty resources path would be resolved against the
    // current directory, where anyone could plant an executable.
    if (paths.resources.isEmpty() || QDir::isRelativePath(paths.resources))
        return missingCoreFailure();
    const QString directory = QDir(paths.resources).filePath(QStringLiteral("Core-x64"));
    const QString executable = QDir(directory).filePath(QStringLiteral("Quivera.Core"));
    const QFileInfo info(executable);
    if (!info.isFile() || !info.isExecutable())
        return missingCoreFailure();

    if (restarting) {
        // The ended process may still be inside its own exit callback (a
        // caller failed there can send its next request at once), so it is
        // let go on a later turn rather than here.
        defer([ended = std::shared_ptr<EngineProcess>(std::move(process))] {});
        newProcess();
        buffer.clear();
        head = scan = 0;
        discarding = false;
    }

    EngineProcess::Launch launch;
    launch.program = executable;
    launch.workingDirectory = directory;
    launch.environment = {
        {QStringLiteral("QUIVERA_RESOURCES"), paths.resources},
        {QStringLiteral("QUIVERA_PROFILE"), paths.profile},
        {QStringLiteral("DOTNET_BUNDLE_EXTRACT_BASE_DIR"), QDir(paths.profile).filePath(QStringLiteral("runtime"))},
    };
    QString error;
    if (!process->start(launch, &error)) {
        qWarning("Could not start the engine: %s", qPrintable(error));
        return CoreFailure{QStringLiteral("launch"), QStringLiteral("无法启动查词服务，请重新打开软件。")};
    }
    started = true;
    if (restarting) {
        endedUnexpectedly = false;
        defer([guard = QPointer<CoreBridge>(q)] {
            if (guard && guard->onRestarted)
                guard->onRestarted();
        });
    }
    return std::nullopt;
}

void CoreBridge::Private::send(const QString &method, J::Object params, quint64 timeoutSeconds, Reply done,
                               const CancelToken &cancel)
{
    const auto failNow = [this, &done](CoreFailure failure) {
        defer([done = std::move(done), failure = std::move(failure)] { done(J(), failure); });
    };
    if (cancel.isCancelled() || destroying)
        return failNow(CoreFailure::cancellation());
    if (auto failure = start())
        return failNow(*failure);

    const QString id = newId();
    const bool scoped = isAccountScoped(method);
    if (scoped) {
        if (accountKey.isEmpty())
            return failNow(switchingAccountFailure());
        params.insert(QStringLiteral("accountKey"), J(accountKey));
    }
    const std::optional<QByteArray> line = requestLine(id, method, params);
    if (!line)
        return failNow(CoreFailure{QStringLiteral("encode"), QStringLiteral("请求内容无法编码，未能发送。")});

    // Registering, arming the time-out and writing happen in one go, so a
    // reply is always processed after its request is known.
    Pending entry;
    entry.done = std::move(done);
    entry.order = ++order;
    if (scoped)
        entry.generation = accountGeneration;
    entry.deadline = deadlines.emplace(nowMillis() + timeoutMillis(timeoutSeconds), id);
    armTimeouts();
    QPointer<CoreBridge> guard(q);
    if (cancel.isCancellable()) {
        entry.cancel = cancel;
        entry.hook = cancel.addHook([guard, id] {
            if (!guard)
                return;
            QMetaObject::invokeMethod(
                guard,
                [guard, id] {
                    if (guard)
                        guard->d->cancel(id, CoreFailure::cancellation());
                },
                Qt::QueuedConnection);
        });
    }
    pending.insert(id, std::move(entry));
    if (!process->write(*line))
        finish(id, J(), pipeFailure(), true);
}

void CoreBridge::Private::receive(const QByteArray &chunk)
{
    if (chunk.isEmpty() || outputDetached)
        return;
    QByteArrayView fresh(chunk);
    if (discarding) {
        const qsizetype end = fresh.indexOf('\n');
        if (end < 0)
            return;
        fresh = fresh.sliced(end + 1);
        discarding = false;
    }
    buffer.append(fresh);

    QPointer<CoreBridge> alive(q);
    for (;;) {
        const qsizetype end = buffer.indexOf('\n', scan);
        if (end < 0)
            break;
        const qsizetype start = head;
        // Move past the line before handing it on: a caller's completion may
        // spin an event loop that delivers the next chunk.
        head = scan = end + 1;
        qsizetype length = end - start;
        if (length > 0 && buffer.at(start + length - 1) == '\r')
            --length;
        if (length == 0 || length > lineLimit)
            continue;
        std::optional<J> reply = J::decode(QByteArrayView(buffer.constData() + start, length));
        if (!reply)
            continue;
        dispatch(*reply);
        if (!alive)
            return;
    }
    scan = buffer.size();
    if (head > 0) {
        buffer.remove(0, head);
        scan -= head;
        head = 0;
    }
    if (buffer.size() > lineLimit) {
        buffer.clear();
        scan = 0;
        discarding = true;
    }
}

void CoreBridge::Private::dispatch(const J &reply)
{
    if (!reply.isObject())
        return;
    // Members are read by QStringView, which costs no allocation.
    const QString id = reply[u"id"].text();
    if (id.isEmpty() || !pending.contains(id))
        return;
    const J &error = reply[u"error"];
    if (error.isNull())
        return finish(id, reply[u"result"], std::nullopt);
    CoreFailure failure{error[u"code"].text(), error[u"message"].text()};
    if (failure.code == u"unauthorized") {
        QPointer<CoreBridge> alive(q);
        applyUnauthorized(id, error[u"accountKey"].text());
        if (!alive)
            return;
    }
    finish(id, J(), failure);
}

void CoreBridge::Private::applyUnauthorized(const QString &id, const QString &replyKey)
{
    const auto it = pending.constFind(id);
    if (it == pending.constEnd() || it->generation != accountGeneration || accountKey.isEmpty()
        || replyKey != accountKey)
        return;
    accountKey.clear();
    // A copy: the callback may replace itself.
    if (auto callback = q->onUnauthorized)
        callback();
}

void CoreBridge::Private::finish(const QString &id, const J &result, const std::optional<CoreFailure> &failure,
                                 bool later)
{
    const auto it = pending.find(id);
    if (it == pending.end())
        return;
    Pending entry = std::move(it.value());
    pending.erase(it);
    // The armed call stays: when it comes it finds nothing due and re-arms
    // for whatever is left, which keeps the common path free of timer work.
    deadlines.erase(entry.deadline);
    if (entry.hook)
        entry.cancel.removeHook(entry.hook);
    if (later)
        defer([done = std::move(entry.done), result, failure] { done(result, failure); });
    else
        entry.done(result, failure);
}

// Time-outs are measured on the scheduler's monotonic clock, so a change of
// the wall clock neither fires them early nor holds them back.
qint64 CoreBridge::Private::nowMillis() const
{
    return scheduler.elapsed().count();
}

void CoreBridge::Private::armTimeouts()
{
    if (deadlines.empty())
        return;
    const qint64 earliest = deadlines.begin()->first;
    if (timeoutCall && timeoutCallAt <= earliest)
        return;
    if (timeoutCall)
        scheduler.cancel(timeoutCall);
    timeoutCallAt = earliest;
    QPointer<CoreBridge> guard(q);
    timeoutCall = scheduler.after(std::chrono::milliseconds(std::max<qint64>(earliest - nowMillis(), 0)), [guard] {
        if (guard)
            guard->d->expireTimeouts();
    });
}

void CoreBridge::Private::expireTimeouts()
{
    timeoutCall = 0;
    const qint64 now = nowMillis();
    std::vector<QString> due;
    for (auto it = deadlines.begin(); it != deadlines.end() && it->first <= now; ++it)
        due.push_back(it->second);
    QPointer<CoreBridge> alive(q);
    for (const QString &id : due) {
        cancel(id, timeoutFailure());
        if (!alive)
            return;
    }
    armTimeouts();
}

void CoreBridge::Private::cancel(const QString &id, const CoreFailure &failure)
{
    if (!pending.contains(id))
        return;
    const std::optional<QByteArray> line =
        requestLine(newId(), QStringLiteral("cancel"), J::Object{{QStringLiteral("id"), J(id)}});
    // The engine may be gone or deaf already; the caller is released anyway.
    if (line)
        process->write(*line);
    finish(id, J(), failure);
}

void CoreBridge::Private::ended()
{
    started = false;
    endedUnexpectedly = true;
    process->closeInput();
    // A new engine knows no account until it is bound again.
    ++accountGeneration;
    accountKey.clear();
    QPointer<CoreBridge> alive(q);
    for (const QString &id : pendingIds(false)) {
        finish(id, J(), workerExitFailure());
        if (!alive)
            return;
    }
}

void CoreBridge::Private::stop()
{
    stopped = true;
    outputDetached = true;
    buffer.clear();
    head = scan = 0;
    process->closeInput();
    QPointer<CoreBridge> alive(q);
    for (const QString &id : pendingIds(false)) {
        cancel(id, CoreFailure::cancellation());
        if (!alive)
            return;
    }
}

void CoreBridge::Private::pollShutDown()
{
    ShutDown &state = *shutDown;
    state.timer = 0;
    for (;;) {
        if (!process->isRunning())
            return finishShutDown();
        const int limit = state.terminated ? 10 : 30;
        if (state.polls < limit) {
            ++state.polls;
            if (state.cancel.isCancelled())
                continue;
            QPointer<CoreBridge> guard(q);
            state.timer = scheduler.after(std::chrono::milliseconds(100), [guard] {
                if (guard && guard->d->shutDown)
                    guard->d->pollShutDown();
            });
            return;
        }
        if (state.terminated) {
            process->kill();
            return finishShutDown();
        }
        process->terminate();
        state.terminated = true;
        state.polls = 0;
    }
}

void CoreBridge::Private::finishShutDown()
{
    std::unique_ptr<ShutDown> state = std::move(shutDown);
    scheduler.cancel(state->timer);
    if (state->hook)
        state->cancel.removeHook(state->hook);
    for (auto &done : state->done) {
        if (done)
            done();
    }
}

void CoreBridge::Private::defer(std::function<void()> call)
{
    deferred.push_back(std::move(call));
    if (flushPosted || destroying)
        return;
    flushPosted = true;
    QMetaObject::invokeMethod(q, [this] { flushDeferred(); }, Qt::QueuedConnection);
}

void CoreBridge::Private::flushDeferred()
{
    flushPosted = false;
    // The calls are the callers' own completions; they need nothing of the
    // bridge, so they all run even if one of them destroys it.
    const auto calls = std::exchange(deferred, {});
    for (const auto &call : calls)
        call();
}

std::vector<QString> CoreBridge::Private::pendingIds(bool scopedOnly) const
{
    std::vector<std::pair<quint64, QString>> entries;
    entries.reserve(std::size_t(pending.size()));
    for (auto it = pending.constBegin(); it != pending.constEnd(); ++it) {
        if (!scopedOnly || it->generation)
            entries.emplace_back(it->order, it.key());
    }
    std::sort(entries.begin(), entries.end());
    std::vector<QString> ids;
    ids.reserve(entries.size());
    for (auto &entry : entries)
        ids.push_back(std::move(entry.second));
    return ids;
}

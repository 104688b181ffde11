/*
 * Opens, checks, upgrades and serves one SQLite file through a single connection shared under one
 * mutex. A request builds a Session, which takes the mutex and runs openLocked; that leads through
 * openFile, connectCause, check and upgrade, or to openReadOnly when circumstances forbid writing.
 * Queries then run on prepared statements cached per connection, which disconnect drops before it
 * closes the handle. Failures inside statements surface as StudyError, while the opening steps
 * turn theirs into a stored message and a retry time that decide what later requests get.
 */
#include "core/store/studydatabase.h"

#include "base/profilefiles.h"
#include "core/methodtable.h"
#include "core/store/legacysentences.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <string_view>

#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// How long a write waits for another connection (a second engine, a
// backup tool) before it gives up.
constexpr int busyTimeoutMs = 5000;
// How long opening again looks for a file another program held the last
// time: long enough for a passing lock, short enough that a holder that
// stays does not stall every read each time it is tried.
constexpr int retryBusyTimeoutMs = 100;
// While the file can only be read, opening it for writing is tried again on
// the first use after this long: space freed or a folder made writable
// again brings saving back without a restart.
constexpr qint64 retryIntervalMs = 5000;

// Steady rather than wall time, so that setting the system clock neither delays nor hurries the
// next attempt to open.
qint64 steadyMillis()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool isDamage(int code)
{
    // Extended codes keep the primary code in their low byte: SQLITE_CORRUPT_VTAB is 267, and 267
    // & 0xff gives 11, SQLITE_CORRUPT.
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// Turns the connection's current error into a StudyError and does not return. It must run before
// another call on `db` replaces that error. Without a connection, the message comes from `code`
// alone.
[[noreturn]] void fail(sqlite3 *db, int code, bool writing = false, const QString *readOnlyCause = nullptr)
{
    const int system = db ? sqlite3_system_errno(db) : 0;
    qWarning("Quivera.Core: study database: %s", db ? sqlite3_errmsg(db) : sqlite3_errstr(code));
    const int primary = code & 0xff;
    // A plain read-only refusal says nothing of why the connection is read-only, so the cause
    // found while opening takes its place when there is one.
    const bool refused = primary == SQLITE_READONLY && readOnlyCause && !readOnlyCause->isEmpty();
    const QString cause = refused ? *readOnlyCause : studyFailureCause(code, system);
    // A full disk or a read-only refusal concerns saving, so the message speaks of saving even
    // when the caller did not flag a write.
    writing = writing || primary == SQLITE_FULL || primary == SQLITE_READONLY;
    throw StudyError(code, system,
                     (writing ? QStringLiteral("学习记录未能保存：%1。") : QStringLiteral("学习记录暂时无法读取：%1。")).arg(cause));
}

// Matches the name exactly and returns a pointer into the category table, or null for an unknown
// name, which usage and clear answer with "invalid_params".
const StudyCategory *findCategory(const QString &name)
{
    for (const StudyCategory &category : studyCategories()) {
        if (name == QLatin1String(category.name))
            return &category;
    }
    return nullptr;
}

// What keeps `folder` from taking a file, as far as the folder itself
// tells: SQLite's own error often names only the file it tried last.
QString folderCause(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    // Rights are looked at before space. An errno other than these three falls through to the
    // space check.
    if (::access(path.constData(), W_OK) != 0) {
        if (errno == EROFS)
            return QStringLiteral("文件夹只读");
        if (errno == EACCES || errno == EPERM)
            return QStringLiteral("没有读写权限");
    }
    // f_bavail counts the blocks open to ordinary users, so blocks reserved for root do not hide a
    // full disk. If statvfs itself fails, the result stays empty and the caller keeps its general
    // cause.
    struct statvfs space;
    if (::statvfs(path.constData(), &space) == 0 && space.f_bavail == 0)
        return QStringLiteral("磁盘空间不足");
    return QString();
}

QString newerFileMessage()
{
    return QStringLiteral("学习记录由较新版本的奎薇查词写入，本次无法读取；文件保持原样，请更新软件。");
}

} // namespace

// Keeps both raw codes beside the message, because check() must later tell damage from a passing
// circumstance by number, not by text.
StudyError::StudyError(int sqliteCode, int systemError, QString message)
    : MethodError(QStringLiteral("store"), std::move(message))
    , m_sqliteCode(sqliteCode)
    , m_systemError(systemError)
{
}

// Asks SQLite's primary code first, then errno, then falls back to a general I/O text. The
// returned texts also serve as values: causeOf and openReadOnly compare against them, so a change
// of wording here must be made there too.
QString studyFailureCause(int sqliteCode, int systemError)
{
    // SQLITE_IOERR_WRITE, for example, is 778; its low byte 10 matches no case here, so an errno
    // of ENOSPC decides and the result is the full-disk text.
    switch (sqliteCode & 0xff) {
    case SQLITE_FULL:
        return QStringLiteral("磁盘空间不足");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("文件正被其他程序占用");
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return QStringLiteral("文件已损坏");
    case SQLITE_NOMEM:
        return QStringLiteral("内存不足");
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return QStringLiteral("没有读写权限");
    default:
        break;
    }
    // The I/O failures say more through the system's own error.
    switch (systemError) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("磁盘空间不足");
    case EROFS:
        return QStringLiteral("文件夹只读");
    case EACCES:
    case EPERM:
        return QStringLiteral("没有读写权限");
    default:
        break;
    }
    // Comes after the errno switch so that EACCES can still report missing rights; a read-only
    // code without a telling errno ends here.
    if ((sqliteCode & 0xff) == SQLITE_READONLY)
        return QStringLiteral("文件夹只读");
    return QStringLiteral("磁盘读写出错");
}

// ---------------------------------------------------------------- statement

StudyStatement::StudyStatement(sqlite3 *db, const char *sql, const QString *readOnlyCause)
    : m_db(db)
    , m_readOnlyCause(readOnlyCause)
{
    // The persistent flag tells SQLite that the statement will be kept and reused, as the
    // session's cache does. On failure SQLite leaves m_statement null, so throwing from the
    // constructor, which skips the destructor, leaks nothing.
    const int code = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_statement, nullptr);
    if (code != SQLITE_OK)
        fail(db, code);
}

StudyStatement::~StudyStatement()
{
    sqlite3_finalize(m_statement);
}

StudyStatement &StudyStatement::reset()
{
    // sqlite3_reset keeps the bound values, so they are cleared separately; otherwise a parameter
    // the next caller leaves out would silently carry the previous value.
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
    return *this;
}

StudyStatement &StudyStatement::bind(int index, const QString &text)
{
    // The UTF-8 buffer dies when this method returns, hence SQLITE_TRANSIENT, which makes SQLite
    // take its own copy. A null QString is bound as empty text; SQL NULL needs bindNull.
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text64(m_statement, index, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
    return *this;
}

StudyStatement &StudyStatement::bind(int index, qint64 value)
{
    sqlite3_bind_int64(m_statement, index, value);
    return *this;
}

StudyStatement &StudyStatement::bind(int index, double value)
{
    sqlite3_bind_double(m_statement, index, value);
    return *this;
}

StudyStatement &StudyStatement::bindNull(int index)
{
    sqlite3_bind_null(m_statement, index);
    return *this;
}

bool StudyStatement::next()
{
    const int code = sqlite3_step(m_statement);
    if (code == SQLITE_ROW)
        return true;
    if (code == SQLITE_DONE)
        return false;
    // Resetting first releases what the failed step held; the connection still keeps the error for
    // fail to read. A statement that is not read-only makes the message speak of saving, and
    // SQLite counts BEGIN IMMEDIATE among those.
    sqlite3_reset(m_statement);
    fail(m_db, code, !sqlite3_stmt_readonly(m_statement), m_readOnlyCause);
}

void StudyStatement::run()
{
    while (next()) {
    }
}

QString StudyStatement::text(int column) const
{
    // The text is fetched before its length: sqlite3_column_text may convert the value, and the
    // byte count must describe the converted form. SQL NULL gives a null QString, while empty text
    // gives an empty one.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(m_statement, column)) : QString();
}

QByteArray StudyStatement::bytes(int column) const
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    return text ? QByteArray(text, sqlite3_column_bytes(m_statement, column)) : QByteArray();
}

QByteArrayView StudyStatement::view(int column) const
{
    // Points into SQLite's own buffer, without a copy. Besides a step or reset, asking for the
    // same column in another type may also invalidate it.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    return text ? QByteArrayView(text, sqlite3_column_bytes(m_statement, column)) : QByteArrayView();
}

qint64 StudyStatement::integer(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

double StudyStatement::real(int column) const
{
    return sqlite3_column_double(m_statement, column);
}

bool StudyStatement::isNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

// ---------------------------------------------------------------- database

StudyDatabase::StudyDatabase(QString profileFolder, std::span<const StudySchemaStep> steps)
    : m_folder(std::move(profileFolder))
    , m_steps(steps)
{
}

StudyDatabase::~StudyDatabase()
{
    disconnect();
}

QString StudyDatabase::path() const
{
    return m_folder + QLatin1Char('/') + fileName();
}

bool StudyDatabase::open()
{
    // The mutex is not recursive: a thread that still has a Session on this database must not call
    // open, takeWarning, usage or clear, or it would wait for itself.
    std::lock_guard lock(m_mutex);
    return openLocked();
}

QString StudyDatabase::takeWarning()
{
    std::lock_guard lock(m_mutex);
    // Opening comes first, so a caller that asks before any read or write still gets the warnings
    // the first opening produces.
    openLocked();
    const QString warning = m_warnings.join(QString());
    m_warnings.clear();
    return warning;
}

// Expects m_mutex to be held. Returns true for a read-only connection too, so callers learn of
// refused writes from the statement that fails.
bool StudyDatabase::openLocked()
{
    if (m_db && !m_readOnly)
        return true;
    // Between attempts the last outcome stands. If a read-only opening finished at 10000 ms,
    // m_retryAt is 15000: a call at 12000 returns true on the same connection, one at 15000 opens
    // again. With m_retryAt at 0 the outcome lasts as long as this object.
    if (m_tried && (m_retryAt == 0 || steadyMillis() < m_retryAt))
        return m_db != nullptr;
    const bool first = !m_tried;
    m_tried = true;
    disconnect();
    // openFile appends its warnings as it goes, so the list is copied beforehand and put back
    // after a retry. Warnings not yet taken survive that way, and repeated attempts add none.
    const QStringList told = m_warnings;
    const bool usable = openFile(first ? busyTimeoutMs : retryBusyTimeoutMs);
    // Only the first opening is told; a later one that fails again says so
    // through the request it serves.
    if (!first)
        m_warnings = told;
    return usable;
}

// The common end of a failed opening: closes the connection, keeps the message for later Sessions
// to throw, and sets or forbids the next attempt. It always returns false so that callers can
// return its result directly.
bool StudyDatabase::unavailable(const QString &message, bool retry)
{
    disconnect();
    m_readOnly = false;
    m_unavailable = message;
    m_warnings.append(message);
    m_retryAt = retry ? steadyMillis() + retryIntervalMs : 0;
    return false;
}

bool StudyDatabase::openFile(int checkBusyTimeoutMs)
{
    m_readOnly = false;
    m_unavailable.clear();
    m_retryAt = 0;
    if (ensurePrivateFolder(m_folder))
        return unavailable(QStringLiteral("无法创建用户资料文件夹，学习记录暂时无法保存。"), true);
    // A second round only after the first file was moved aside.
    for (int round = 0;; ++round) {
        // The cause goes into the member since openReadOnly and read-only statements use it later.
        m_cause = connectCause(false);
        if (!m_cause.isEmpty())
            return openReadOnly(m_cause);
        // Just the check runs with the caller's timeout, 5000 ms the first time and 100 ms on a
        // retry; normal work afterwards gets the full wait back.
        sqlite3_busy_timeout(m_db, checkBusyTimeoutMs);
        const Check state = check();
        sqlite3_busy_timeout(m_db, busyTimeoutMs);
        if (state == Check::Newer)
            return unavailable(newerFileMessage(), false);
        // The file could not be judged, so it must not be moved aside; the writing connection is
        // closed and reading alone is tried.
        if (state == Check::Circumstance) {
            disconnect();
            return openReadOnly(m_cause);
        }
        if (state == Check::Damaged || state == Check::Foreign) {
            // The first round may move a bad file away and create another. If that one fails as
            // well, stopping here keeps the loop from setting aside file after file.
            if (round == 1)
                return unavailable(QStringLiteral("新建的学习记录文件无法使用，本次不写入学习记录。"), false);
            if (!moveAside(state == Check::Damaged ? QStringLiteral("已损坏") : QStringLiteral("不是本软件的记录文件")))
                return false;
            continue;
        }
        break;
    }
    // SQLite fell back to reading when the file could not be opened for
    // writing (its mode, or a read-only mount).
    if (sqlite3_db_readonly(m_db, "main") == 1) {
        // Read before disconnect, which closes the handle that holds this value.
        const int system = sqlite3_system_errno(m_db);
        disconnect();
        return openReadOnly(system == EROFS ? QStringLiteral("文件夹只读") : QStringLiteral("没有读写权限"));
    }
    // Reads map the file instead of copying each page through the
    // page cache: a whole list or a far page reads every row.
    sqlite3_exec(m_db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA mmap_size = 67108864", nullptr,
                 nullptr, nullptr);
    int version = 0;
    try {
        StudyStatement read(m_db, "PRAGMA user_version");
        if (read.next())
            version = int(read.integer(0));
    } catch (const StudyError &error) {
        return unavailable(error.message(), true);
    }
    // The mark is written before the first step. If that step then fails, the file has our id and
    // version 0, so the next check sees it as ours and the upgrade starts again from step 1.
    if (version == 0)
        sqlite3_exec(m_db, ("PRAGMA application_id = " + QByteArray::number(applicationId)).constData(), nullptr,
                     nullptr, nullptr);
    if (!upgrade(version))
        return false;
    // Runs after the upgrade, so the import finds the current tables. A note it returns joins the
    // warnings, and opening succeeds either way.
    if (const std::optional<QString> note = importLegacySentences(m_db, m_folder))
        m_warnings.append(*note);
    return true;
}

bool StudyDatabase::openReadOnly(const QString &cause)
{
    // A read-only open cannot create the file, so without one there is nothing to show.
    if (!QFileInfo::exists(path()))
        return unavailable(QStringLiteral("学习记录暂时无法使用：%1。").arg(cause), true);
    // The log and its index may be missing and impossible to create (a
    // read-only folder, a full disk): the file alone is then read as it
    // stands, which is all a clean exit leaves anyway. A file another
    // program holds whole keeps plain readers out as well: they would only
    // wait out the busy time again.
    const bool held = cause == studyFailureCause(SQLITE_BUSY, 0);
    // Tries the ordinary reader first, since it respects locks and the log. With immutable=1
    // SQLite takes no locks and ignores the log, so it serves as the fallback.
    for (const char *query : {"mode=ro", "immutable=1"}) {
        if (held && query == std::string_view("mode=ro"))
            continue;
        if (!connectCause(true, query).isEmpty())
            continue;
        const Check state = check();
        if (state == Check::Circumstance) {
            disconnect();
            continue;
        }
        if (state == Check::Newer)
            return unavailable(newerFileMessage(), false);
        // Fresh, damaged and foreign files all end here: without write access none of them can be
        // filled or moved aside.
        if (state != Check::Ours)
            return unavailable(QStringLiteral("学习记录文件已损坏，但%1，无法移到一旁；文件保持原样，本次不使用学习记录。").arg(cause),
                               true);
        // Starts at -1, which no step count equals, so a failed read of the version counts as a
        // mismatch.
        int version = -1;
        try {
            StudyStatement read(m_db, "PRAGMA user_version");
            if (read.next())
                version = int(read.integer(0));
        } catch (const StudyError &) {
        }
        // A reader cannot run schema steps, so the version must match exactly. With three steps, a
        // file at version 2 is refused for now and tried again later, when it may be writable.
        if (version != int(m_steps.size()))
            return unavailable(
                QStringLiteral("学习记录需要升级，但%1；文件保持原样，本次暂时无法使用学习记录。").arg(cause), true);
        // From here openLocked keeps this connection for reads but still tries for a writable one
        // once m_retryAt has passed.
        m_readOnly = true;
        m_cause = cause;
        m_retryAt = steadyMillis() + retryIntervalMs;
        m_warnings.append(QStringLiteral("%1，学习记录暂时只能查看、不能保存；%2")
                              .arg(cause, cause == u"磁盘空间不足"
                                              ? QStringLiteral("腾出空间后会自动恢复保存。")
                                              : QStringLiteral("问题解决后会自动恢复保存。")));
        return true;
    }
    return unavailable(QStringLiteral("学习记录暂时无法读取：%1；文件保持原样。").arg(cause), true);
}

QString StudyDatabase::causeOf(int code, int system) const
{
    const QString cause = studyFailureCause(code, system);
    // Any specific cause is kept; just the general I/O text is worth a look at the folder, whose
    // answer replaces it when there is one.
    if (cause != u"磁盘读写出错")
        return cause;
    const QString folder = folderCause(m_folder);
    return folder.isEmpty() ? cause : folder;
}

QString StudyDatabase::connectCause(bool readOnly, const char *query)
{
    QByteArray name;
    // SQLite's own connection mutex is left out, which is sound because m_mutex already admits one
    // user at a time. Code that uses the handle outside a Session would break this.
    int flags = SQLITE_OPEN_NOMUTEX;
    if (readOnly) {
        // Encoding the path keeps its own characters apart from the query: a folder named "a?b"
        // becomes "a%3Fb", so the one bare question mark is the one added here.
        name = QUrl::fromLocalFile(path()).toEncoded() + '?' + query;
        flags |= SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
    } else {
        name = QFile::encodeName(path());
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    }
    const int code = sqlite3_open_v2(name.constData(), &m_db, flags, nullptr);
    if (code != SQLITE_OK) {
        // sqlite3_open_v2 usually hands back a handle even on failure. It carries the error
        // details, so they are read first, and it must still be closed.
        const int system = m_db ? sqlite3_system_errno(m_db) : 0;
        qWarning("Quivera.Core: study database: %s", m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(code));
        disconnect();
        return causeOf(code, system);
    }
    sqlite3_busy_timeout(m_db, busyTimeoutMs);
    // Lets later errors carry their detailed codes; this is why comparisons elsewhere mask with
    // 0xff.
    sqlite3_extended_result_codes(m_db, 1);
    // Keeps the records private to their owner, on a new file as well as one that came with wider
    // permissions.
    if (!readOnly)
        QFile::setPermissions(path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return QString();
}

// Goes from cheap to costly: identity, then integrity, then version. It changes nothing in the
// file; openFile and openReadOnly decide what follows from the result.
StudyDatabase::Check StudyDatabase::check()
{
    try {
        StudyStatement id(m_db, "PRAGMA application_id");
        const qint64 application = id.next() ? id.integer(0) : 0;
        StudyStatement tables(m_db, "SELECT count(*) FROM sqlite_master");
        const qint64 objects = tables.next() ? tables.integer(0) : 0;
        // A new or empty file has neither an id nor any objects. An id of 0 with even one table
        // belongs to something else and falls to the next test.
        if (application == 0 && objects == 0)
            return Check::Fresh;
        if (application != applicationId)
            return Check::Foreign;
        // The argument 1 stops at the first problem, as one is enough to judge the file. A sound
        // file yields the single row "ok".
        StudyStatement integrity(m_db, "PRAGMA quick_check(1)");
        if (!integrity.next() || integrity.text(0) != QLatin1String("ok"))
            return Check::Damaged;
        StudyStatement version(m_db, "PRAGMA user_version");
        if (version.next() && version.integer(0) > qint64(m_steps.size()))
            return Check::Newer;
        return Check::Ours;
    } catch (const StudyError &error) {
        // Only what SQLite itself calls damage is damage; a full disk, a
        // lock or a refused permission says nothing about the file.
        if (isDamage(error.sqliteCode()))
            return Check::Damaged;
        m_cause = causeOf(error.sqliteCode(), error.systemError());
        return Check::Circumstance;
    }
}

// Runs the missing steps in order, one transaction each. From version 1 with three steps,
// m_steps[1] and then m_steps[2] run; if the last fails, the file stays at version 2 and the next
// opening resumes there.
bool StudyDatabase::upgrade(int from)
{
    for (int version = from + 1; version <= int(m_steps.size()); ++version) {
        const StudySchemaStep &step = m_steps[std::size_t(version - 1)];
        // Each later action depends on `done`, so the first failure skips the rest, COMMIT
        // included. The version is written inside the transaction and therefore cannot get ahead
        // of the tables.
        bool done = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
        done = done && sqlite3_exec(m_db, step.sql, nullptr, nullptr, nullptr) == SQLITE_OK;
        done = done && (!step.migrate || step.migrate(m_db));
        done = done
            && sqlite3_exec(m_db, ("PRAGMA user_version = " + QByteArray::number(version)).constData(), nullptr, nullptr,
                            nullptr)
                == SQLITE_OK;
        done = done && sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        if (!done) {
            // The codes are taken before ROLLBACK, which would overwrite the connection's error.
            const int code = sqlite3_extended_errcode(m_db);
            const int system = sqlite3_system_errno(m_db);
            qWarning("Quivera.Core: study database: step %d failed: %s", version, sqlite3_errmsg(m_db));
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            // A step that fails for want of space or rights may pass later;
            // one that fails in itself will not.
            const int primary = code & 0xff;
            const bool circumstance = primary == SQLITE_FULL || primary == SQLITE_BUSY || primary == SQLITE_LOCKED
                || primary == SQLITE_IOERR || primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN;
            const QString cause = circumstance ? QStringLiteral("（%1）").arg(causeOf(code, system)) : QString();
            return unavailable(
                QStringLiteral("学习记录升级失败%1，原文件保持不变，本次暂时无法使用学习记录；请重新打开软件再试。").arg(cause),
                circumstance);
        }
    }
    return true;
}

void StudyDatabase::disconnect()
{
    // Statements are finalized before the connection closes, since sqlite3_close_v2 keeps a
    // connection alive while any remain. References from Session::statement end here; within one
    // Session they hold, because reopening happens at its construction.
    m_statements.clear();
    if (m_db)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
}

// Returns true when the path is free for a new file; otherwise it has already recorded the failure
// through unavailable.
bool StudyDatabase::moveAside(const QString &why)
{
    disconnect();
    const QString file = path();
    // The leading colons pick the free function, not this method. An empty result means the file
    // could not be moved.
    const QString aside = ::moveAside(file);
    if (aside.isEmpty())
        return unavailable(QStringLiteral("学习记录文件%1，且无法移到一旁；为免丢失数据，本次不写入学习记录。").arg(why), false);
    // The log belongs to the file: it goes along, or the new file would
    // replay the old pages.
    for (const char *suffix : {"-wal", "-journal"}) {
        if (QFileInfo::exists(file + QLatin1String(suffix)))
            QFile::rename(file + QLatin1String(suffix), aside + QLatin1String(suffix));
    }
    // The shared-memory file is an index that SQLite rebuilds from the log, so it holds nothing
    // worth keeping and must not be left beside the new file.
    QFile::remove(file + QStringLiteral("-shm"));
    m_warnings.append(QStringLiteral("学习记录文件%1，已移到一旁（%2）并新建了学习记录。")
                          .arg(why, QFileInfo(aside).fileName()));
    return true;
}

StudyDatabase::Usage StudyDatabase::usage(const QString &name)
{
    const StudyCategory *category = findCategory(name);
    // The name is checked before the Session is built, so a wrong one neither opens the file nor
    // waits for the lock.
    if (!category)
        throw MethodError(QStringLiteral("invalid_params"), QStringLiteral("未知的学习记录类别：%1。").arg(name));
    Session session(*this);
    StudyStatement &query = session.statement(category->usageSql);
    Usage usage;
    if (query.next())
        usage = {query.integer(0), query.integer(1)};
    return usage;
}

qint64 StudyDatabase::clear(const QString &name)
{
    const StudyCategory *category = findCategory(name);
    if (!category)
        throw MethodError(QStringLiteral("invalid_params"), QStringLiteral("未知的学习记录类别：%1。").arg(name));
    Session session(*this);
    // Declared after the session so that it is destroyed first: a rollback still happens under the
    // lock. Counting inside the write transaction makes the returned number match what the
    // clearing finds, as no other connection can write in between.
    Transaction transaction(session);
    qint64 rows = 0;
    {
        StudyStatement &count = session.statement(category->usageSql);
        if (count.next())
            rows = count.integer(0);
    }
    session.exec(category->clearSql);
    transaction.commit();
    return rows;
}

// ---------------------------------------------------------------- session

StudyDatabase::Session::Session(StudyDatabase &database)
    : m_database(database)
    , m_lock(database.m_mutex)
{
    // The lock is already held here, as m_lock is initialized before the body. If this throws, the
    // member's destructor releases it.
    if (!database.openLocked())
        throw MethodError(QStringLiteral("store"), database.m_unavailable.isEmpty()
                                                       ? QStringLiteral("学习记录暂时无法读取，请稍后重试。")
                                                       : database.m_unavailable);
}

StudyDatabase::Session::~Session() = default;

sqlite3 *StudyDatabase::Session::handle() const
{
    return m_database.m_db;
}

StudyStatement &StudyDatabase::Session::statement(const char *sql)
{
    // The cache goes by the text of the SQL, so equal text yields the same statement. Asking again
    // while still reading its rows resets it and loses the place.
    const QByteArray key(sql);
    auto found = m_database.m_statements.find(key);
    if (found == m_database.m_statements.end())
        found = m_database.m_statements.insert(
            key, std::make_shared<StudyStatement>(m_database.m_db, sql,
                                                  m_database.m_readOnly ? &m_database.m_cause : nullptr));
    return found.value()->reset();
}

void StudyDatabase::Session::exec(const char *sql)
{
    const int code = sqlite3_exec(m_database.m_db, sql, nullptr, nullptr, nullptr);
    if (code != SQLITE_OK)
        fail(m_database.m_db, sqlite3_extended_errcode(m_database.m_db), true,
             m_database.m_readOnly ? &m_database.m_cause : nullptr);
}

qint64 StudyDatabase::Session::changes() const
{
    return sqlite3_changes64(m_database.m_db);
}

// Joins two counters, since neither sees everything: the first counts rows changed here, the
// second moves on commits by other connections. From {12, 3}, inserting one row here gives {13,
// 3}; a commit elsewhere would give {12, 4} instead.
std::pair<qint64, qint64> StudyDatabase::Session::changeMark()
{
    StudyStatement &version = statement("PRAGMA data_version");
    return {sqlite3_total_changes64(m_database.m_db), version.next() ? version.integer(0) : 0};
}

// Through kept statements: parsing even "BEGIN" costs more than the
// point reads a short transaction holds.
StudyDatabase::Transaction::Transaction(Session &session, Mode mode)
    : m_session(session)
    , m_mode(mode)
{
    // Write mode takes the write lock at once, so any waiting happens before work is done. If this
    // throws, the object was not constructed and no rollback follows.
    m_session.statement(mode == Mode::Write ? "BEGIN IMMEDIATE" : "BEGIN").run();
}

StudyDatabase::Transaction::~Transaction()
{
    if (m_done)
        return;
    // A read has nothing to undo, so the kept COMMIT statement ends it. If that fails, the error
    // stays inside the destructor and ROLLBACK below closes the transaction.
    if (m_mode == Mode::Read) {
        try {
            m_session.statement("COMMIT").run();
            return;
        } catch (const MethodError &) {
        }
    }
    sqlite3_exec(m_session.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void StudyDatabase::Transaction::commit()
{
    m_session.statement("COMMIT").run();
    // Set after COMMIT has succeeded; when it throws, the destructor still rolls back.
    m_done = true;
}

#include "core/store/studydatabase.h"

#include "base/profilefiles.h"
#include "core/methodtable.h"
#include "core/store/legacysentences.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

namespace {

// How long a write waits for another connection (a second engine, a
// backup tool) before it gives up.
constexpr int busyTimeoutMs = 5000;

MethodError storeError(int code)
{
    if (code == SQLITE_FULL)
        return MethodError(QStringLiteral("store"), QStringLiteral("磁盘空间不足，学习记录未能保存。"));
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
        return MethodError(QStringLiteral("store"), QStringLiteral("学习记录正被占用，请稍后重试。"));
    return MethodError(QStringLiteral("store"), QStringLiteral("本地学习记录暂时无法读写，请稍后重试。"));
}

[[noreturn]] void fail(sqlite3 *db, int code)
{
    qWarning("Quivera.Core: study database: %s", db ? sqlite3_errmsg(db) : sqlite3_errstr(code));
    throw storeError(code);
}

const StudyCategory *findCategory(const QString &name)
{
    for (const StudyCategory &category : studyCategories()) {
        if (name == QLatin1String(category.name))
            return &category;
    }
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------- statement

StudyStatement::StudyStatement(sqlite3 *db, const char *sql)
    : m_db(db)
{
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
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
    return *this;
}

StudyStatement &StudyStatement::bind(int index, const QString &text)
{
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
    sqlite3_reset(m_statement);
    fail(m_db, code);
}

void StudyStatement::run()
{
    while (next()) {
    }
}

QString StudyStatement::text(int column) const
{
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
    std::lock_guard lock(m_mutex);
    return openLocked();
}

QString StudyDatabase::takeWarning()
{
    std::lock_guard lock(m_mutex);
    openLocked();
    const QString warning = m_warnings.join(QString());
    m_warnings.clear();
    return warning;
}

bool StudyDatabase::openLocked()
{
    if (m_tried)
        return m_db != nullptr;
    m_tried = true;
    if (const std::optional<QString> error = ensurePrivateFolder(m_folder)) {
        m_unavailable = QStringLiteral("无法创建用户资料文件夹，学习记录暂时无法保存。");
        m_warnings.append(m_unavailable);
        return false;
    }
    // A second round only after the first file was moved aside.
    for (int round = 0; round < 2; ++round) {
        if (!connect())
            return false;
        const Check state = check();
        if (state == Check::Newer) {
            disconnect();
            m_unavailable = QStringLiteral("学习记录由较新版本的奎薇查词写入，本次无法读取；文件保持原样，请更新软件。");
            m_warnings.append(m_unavailable);
            return false;
        }
        if (state == Check::Damaged || state == Check::Foreign) {
            if (round == 1 || !moveAside(state == Check::Damaged ? QStringLiteral("已损坏") : QStringLiteral("不是本软件的记录文件")))
                return false;
            continue;
        }
        // Reads map the file instead of copying each page through the
        // page cache: a whole list or a far page reads every row.
        sqlite3_exec(m_db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA mmap_size = 67108864", nullptr,
                     nullptr, nullptr);
        int version = 0;
        {
            StudyStatement read(m_db, "PRAGMA user_version");
            if (read.next())
                version = int(read.integer(0));
        }
        if (state == Check::Fresh)
            sqlite3_exec(m_db, ("PRAGMA application_id = " + QByteArray::number(applicationId)).constData(), nullptr,
                         nullptr, nullptr);
        if (!upgrade(version)) {
            disconnect();
            return false;
        }
        if (const std::optional<QString> note = importLegacySentences(m_db, m_folder))
            m_warnings.append(*note);
        return true;
    }
    return false;
}

bool StudyDatabase::connect()
{
    const QByteArray file = QFile::encodeName(path());
    const int code = sqlite3_open_v2(file.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                     nullptr);
    if (code != SQLITE_OK) {
        qWarning("Quivera.Core: study database: %s", sqlite3_errstr(code));
        disconnect();
        m_unavailable = QStringLiteral("无法打开学习记录文件，请检查用户资料文件夹的权限。");
        m_warnings.append(m_unavailable);
        return false;
    }
    sqlite3_busy_timeout(m_db, busyTimeoutMs);
    sqlite3_extended_result_codes(m_db, 1);
    QFile::setPermissions(path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

StudyDatabase::Check StudyDatabase::check()
{
    try {
        StudyStatement id(m_db, "PRAGMA application_id");
        const qint64 application = id.next() ? id.integer(0) : 0;
        StudyStatement tables(m_db, "SELECT count(*) FROM sqlite_master");
        const qint64 objects = tables.next() ? tables.integer(0) : 0;
        if (application == 0 && objects == 0)
            return Check::Fresh;
        if (application != applicationId)
            return Check::Foreign;
        StudyStatement integrity(m_db, "PRAGMA quick_check(1)");
        if (!integrity.next() || integrity.text(0) != QLatin1String("ok"))
            return Check::Damaged;
        StudyStatement version(m_db, "PRAGMA user_version");
        if (version.next() && version.integer(0) > qint64(m_steps.size()))
            return Check::Newer;
        return Check::Ours;
    } catch (const MethodError &) {
        return Check::Damaged;
    }
}

bool StudyDatabase::upgrade(int from)
{
    for (int version = from + 1; version <= int(m_steps.size()); ++version) {
        const StudySchemaStep &step = m_steps[std::size_t(version - 1)];
        bool done = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
        done = done && sqlite3_exec(m_db, step.sql, nullptr, nullptr, nullptr) == SQLITE_OK;
        done = done && (!step.migrate || step.migrate(m_db));
        done = done
            && sqlite3_exec(m_db, ("PRAGMA user_version = " + QByteArray::number(version)).constData(), nullptr, nullptr,
                            nullptr)
                == SQLITE_OK;
        done = done && sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        if (!done) {
            qWarning("Quivera.Core: study database: step %d failed: %s", version, sqlite3_errmsg(m_db));
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            m_unavailable = QStringLiteral("学习记录升级失败，原文件保持不变，本次暂时无法使用学习记录；请重新打开软件再试。");
            m_warnings.append(m_unavailable);
            return false;
        }
    }
    return true;
}

void StudyDatabase::disconnect()
{
    m_statements.clear();
    if (m_db)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
}

bool StudyDatabase::moveAside(const QString &why)
{
    disconnect();
    const QString file = path();
    const QString aside = ::moveAside(file);
    if (aside.isEmpty()) {
        m_unavailable = QStringLiteral("学习记录文件%1，且无法移到一旁；为免丢失数据，本次不写入学习记录。").arg(why);
        m_warnings.append(m_unavailable);
        return false;
    }
    // The log belongs to the file: it goes along, or the new file would
    // replay the old pages.
    for (const char *suffix : {"-wal", "-journal"}) {
        if (QFileInfo::exists(file + QLatin1String(suffix)))
            QFile::rename(file + QLatin1String(suffix), aside + QLatin1String(suffix));
    }
    QFile::remove(file + QStringLiteral("-shm"));
    m_warnings.append(QStringLiteral("学习记录文件%1，已移到一旁（%2）并新建了学习记录。")
                          .arg(why, QFileInfo(aside).fileName()));
    return true;
}

StudyDatabase::Usage StudyDatabase::usage(const QString &name)
{
    const StudyCategory *category = findCategory(name);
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
    if (!database.openLocked())
        throw MethodError(QStringLiteral("store"), database.m_unavailable.isEmpty()
                                                       ? QStringLiteral("本地学习记录暂时无法读写，请稍后重试。")
                                                       : database.m_unavailable);
}

StudyDatabase::Session::~Session() = default;

sqlite3 *StudyDatabase::Session::handle() const
{
    return m_database.m_db;
}

StudyStatement &StudyDatabase::Session::statement(const char *sql)
{
    const QByteArray key(sql);
    auto found = m_database.m_statements.find(key);
    if (found == m_database.m_statements.end())
        found = m_database.m_statements.insert(key, std::make_shared<StudyStatement>(m_database.m_db, sql));
    return found.value()->reset();
}

void StudyDatabase::Session::exec(const char *sql)
{
    const int code = sqlite3_exec(m_database.m_db, sql, nullptr, nullptr, nullptr);
    if (code != SQLITE_OK)
        fail(m_database.m_db, code);
}

qint64 StudyDatabase::Session::changes() const
{
    return sqlite3_changes64(m_database.m_db);
}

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
    m_session.statement(mode == Mode::Write ? "BEGIN IMMEDIATE" : "BEGIN").run();
}

StudyDatabase::Transaction::~Transaction()
{
    if (m_done)
        return;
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
    m_done = true;
}

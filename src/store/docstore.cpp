#include "store/docstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cstring>
#include <optional>

namespace perechen {
namespace {

struct Finalizer {
    void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalizer>;

Statement prepare(sqlite3 *db, const QString &sql)
{
    sqlite3_stmt *statement = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(db, utf8.constData(), static_cast<int>(utf8.size()), &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return {};
    }
    return Statement(statement);
}

bool bindText(sqlite3_stmt *statement, int index, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return sqlite3_bind_text(statement, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT)
        == SQLITE_OK;
}

QString columnText(sqlite3_stmt *statement, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(statement, column)) : QString();
}

std::optional<int> columnIndex(sqlite3_stmt *statement, QStringView name)
{
    for (int c = 0; c < sqlite3_column_count(statement); ++c) {
        // Column names in SQL are not case-sensitive.
        if (name.compare(QString::fromUtf8(sqlite3_column_name(statement, c)), Qt::CaseInsensitive) == 0)
            return c;
    }
    return std::nullopt;
}

// The look-up statement stepped to the row of `name`, or empty when there is
// none or the look-up fails as a whole; `failed` tells the two apart.
Statement findRow(sqlite3 *db, const QString &name, bool *failed = nullptr)
{
    Statement statement = prepare(db, QStringLiteral("SELECT * FROM DOCS WHERE FILE=?;"));
    const int rc = statement && bindText(statement.get(), 1, name) ? sqlite3_step(statement.get()) : SQLITE_ERROR;
    if (failed)
        *failed = rc != SQLITE_ROW && rc != SQLITE_DONE;
    if (rc != SQLITE_ROW)
        return {};
    return statement;
}

const QString kLockedProblem = QStringLiteral("it is locked by another program");
const QString kReadOnlyProblem = QStringLiteral("it is read-only");

// Why the database behind `db` answered `rc`, as a user would put it.
QString problemOf(sqlite3 *db, int rc, const QString &databasePath)
{
    switch (rc & 0xff) {
    case SQLITE_READONLY:
        return kReadOnlyProblem;
    case SQLITE_NOTADB:
        return QStringLiteral("it is not a database");
    case SQLITE_CORRUPT:
        return QStringLiteral("the database is damaged (%1)").arg(QString::fromUtf8(sqlite3_errstr(rc)));
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return kLockedProblem;
    default:
        break;
    }
    // A file of no bytes is an empty database to SQLite; to the user it is no store at all.
    if (QFileInfo(databasePath).size() == 0)
        return QStringLiteral("it is an empty file (0 bytes), not a database");
    if (const int error = db ? sqlite3_system_errno(db) : 0; error != 0 && (rc & 0xff) == SQLITE_CANTOPEN)
        return QString::fromLocal8Bit(std::strerror(error));
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
}

void showWarning(MessageSeam &messages, const QString &text)
{
    messages.show(Message{text, MessageIcon::Exclamation, MessageButtons::Ok, kProgramTitle});
}

// The connection warning a write shows, with a second line naming the file
// when it is one the user can act on: read-only or held by another program.
void showConnectionWarning(MessageSeam &messages, const QString &text, const QString &problem,
                           const QString &databasePath)
{
    const QString file = QDir::toNativeSeparators(QFileInfo(databasePath).absoluteFilePath());
    if (problem == kLockedProblem)
        showWarning(messages, text + QStringLiteral("\nБаза данных %1 занята другой программой").arg(file));
    else if (problem == kReadOnlyProblem)
        showWarning(messages, text + QStringLiteral("\nБаза данных %1 доступна только для чтения").arg(file));
    else
        showWarning(messages, text);
}

// The database's own description, in a box without icon or title.
void showDatabaseError(MessageSeam &messages, const QString &description)
{
    messages.show(Message{description, MessageIcon::None, MessageButtons::Ok, QString()});
}

QString errorOf(sqlite3 *db) { return QString::fromUtf8(sqlite3_errmsg(db)); }

// Runs a prepared change and commits the transaction OpenDocStore began.
bool executeAndCommit(sqlite3 *db, sqlite3_stmt *statement, MessageSeam &messages)
{
    if (sqlite3_step(statement) != SQLITE_DONE || sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr) != SQLITE_OK) {
        showDatabaseError(messages, errorOf(db));
        return false;
    }
    return true;
}

} // namespace

void DocStoreConnection::Closer::operator()(sqlite3 *db) const { sqlite3_close_v2(db); }

QString DocStorePath(const QString &programFolder)
{
    return QDir(programFolder).filePath(kDocStoreFileName);
}

DocStoreConnection OpenDocStore(const QString &databasePath, DocStoreAccess access, QString *problem)
{
    const auto fail = [&](sqlite3 *db, int rc) {
        if (problem)
            *problem = problemOf(db, rc, databasePath);
        return DocStoreConnection();
    };
    // SQLite says "unable to open database file" for both; the user is told which.
    if (const QFileInfo file(databasePath); databasePath.isEmpty() || !file.exists() || file.isDir()) {
        if (problem)
            *problem = file.isDir() ? QStringLiteral("it is a folder") : QStringLiteral("no such file");
        return {};
    }
    DocStoreConnection connection;
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(databasePath).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    connection.mDb.reset(db);
    if (rc != SQLITE_OK)
        return fail(db, rc);
    sqlite3_busy_timeout(db, kDocStoreBusyTimeoutMs);
    // Opening is lazy: only reading the schema shows that the file is a
    // database at all and that no one holds it exclusively.
    if (const int schema = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr);
        schema != SQLITE_OK)
        return fail(db, sqlite3_extended_errcode(db));
    // SQLite opens a file it may not write for reading only, and says so
    // only at the first change.
    if (access == DocStoreAccess::Write && sqlite3_db_readonly(db, "main") == 1)
        return fail(db, SQLITE_READONLY);
    // Taking the write lock here, not at the change itself, lets a store held
    // by another writer be reported as unreachable rather than as a failed
    // statement.
    if (access == DocStoreAccess::Write && sqlite3_exec(db, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail(db, sqlite3_extended_errcode(db));
    return connection;
}

const TitleBlockField *FindTitleBlockField(QStringView code)
{
    for (const TitleBlockField &field : kTitleBlockFields) {
        if (field.code == code)
            return &field;
    }
    return nullptr;
}

bool IsSchematicRegistered(const QString &databasePath, const QString &name)
{
    const DocStoreConnection connection = OpenDocStore(databasePath, DocStoreAccess::Read);
    if (!connection)
        return false;
    const Statement row = findRow(connection.handle(), name);
    if (!row)
        return false;
    const std::optional<int> file = columnIndex(row.get(), u"FILE");
    return file && columnText(row.get(), *file) == name;
}

bool RegisterSchematic(const QString &databasePath, const QString &name, MessageSeam &messages,
                       const TitleBlockRecord &initial)
{
    QString problem;
    const DocStoreConnection connection = OpenDocStore(databasePath, DocStoreAccess::Write, &problem);
    if (!connection) {
        showConnectionWarning(messages, QStringLiteral("Соединение с базой данных отсутствует"), problem, databasePath);
        return false;
    }
    sqlite3 *db = connection.handle();
    // Another window may have registered the design since this one looked:
    // under the write lock taken, its row is found rather than inserted twice.
    bool failed = false;
    if (findRow(db, name, &failed))
        return sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK;
    // Column names come only from the fixed list of codes; values are parameters.
    QString columns = QStringLiteral("FILE");
    QString places = QStringLiteral("?");
    QStringList values{name};
    for (const TitleBlockField &f : kTitleBlockFields) {
        if ((initial.*f.member).isEmpty())
            continue;
        columns += QStringLiteral(", ") + f.code.toString();
        places += QStringLiteral(", ?");
        values << initial.*f.member;
    }
    const Statement insert =
        prepare(db, QStringLiteral("INSERT INTO DOCS (") + columns + QStringLiteral(") VALUES (") + places + QStringLiteral(");"));
    bool bound = static_cast<bool>(insert);
    for (int i = 0; bound && i < values.size(); ++i)
        bound = bindText(insert.get(), i + 1, values[i]);
    if (!bound) {
        showDatabaseError(messages, errorOf(db));
        return false;
    }
    return executeAndCommit(db, insert.get(), messages);
}

bool UpdateDocField(const QString &databasePath, const QString &value, QStringView code,
                    const QString &name, MessageSeam &messages)
{
    // The column name is the one part of the statement that cannot be a
    // parameter, so only the fixed codes ever reach it.
    const TitleBlockField *field = FindTitleBlockField(code);
    if (!field) {
        showDatabaseError(messages, QStringLiteral("no such column: ") + code.toString());
        return false;
    }
    QString problem;
    const DocStoreConnection connection = OpenDocStore(databasePath, DocStoreAccess::Write, &problem);
    if (!connection) {
        showConnectionWarning(messages, QStringLiteral("Что-то не сложилось с соединением..."), problem, databasePath);
        return false;
    }
    sqlite3 *db = connection.handle();
    const Statement update =
        prepare(db, QStringLiteral("UPDATE DOCS SET ") + field->code.toString() + QStringLiteral(" = ? WHERE FILE=?;"));
    // An empty field is stored as NULL, never as an empty text.
    const bool bound = update
        && (value.isEmpty() ? sqlite3_bind_null(update.get(), 1) == SQLITE_OK : bindText(update.get(), 1, value))
        && bindText(update.get(), 2, name);
    if (!bound) {
        showDatabaseError(messages, errorOf(db));
        return false;
    }
    return executeAndCommit(db, update.get(), messages);
}

QString ReadTitleBlock(const QString &databasePath, const QString &name, TitleBlockRecord &record)
{
    QString problem;
    const DocStoreConnection connection = OpenDocStore(databasePath, DocStoreAccess::Read, &problem);
    if (!connection)
        return problem;
    sqlite3 *db = connection.handle();
    bool failed = false;
    const Statement row = findRow(db, name, &failed);
    if (failed) {
        const int rc = sqlite3_extended_errcode(db);
        if (rc == SQLITE_ERROR && QString::fromUtf8(sqlite3_errmsg(db)).startsWith(u"no such table"))
            return QFileInfo(databasePath).size() == 0 ? problemOf(db, rc, databasePath)
                                                       : QStringLiteral("it has no table DOCS");
        return problemOf(db, rc, databasePath);
    }
    if (!row)
        return {};
    for (const TitleBlockField &field : kTitleBlockFields) {
        if (const std::optional<int> column = columnIndex(row.get(), field.code))
            record.*field.member = columnText(row.get(), *column);
    }
    return {};
}

} // namespace perechen

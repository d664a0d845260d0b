#pragma once

#include "common/messageseam.h"
#include "store/titleblockrecord.h"

#include <QString>
#include <QStringView>

#include <memory>

struct sqlite3;

namespace perechen {

// The store's file in the program folder; callers pass DocStorePath(folder).
// An SQLite file under the Access database's old name (docs/glossary.md).
inline const QString kDocStoreFileName = QStringLiteral("DATABASE.mdb");
QString DocStorePath(const QString &programFolder);

// How long an operation waits for another process's lock before it gives up
// and reports the store as not reachable.
inline constexpr int kDocStoreBusyTimeoutMs = 1000;

enum class DocStoreAccess { Read, Write };

// One connection; closing it (also by dropping it) rolls back whatever it
// left uncommitted.
class DocStoreConnection {
public:
    DocStoreConnection() = default;
    explicit operator bool() const { return mDb != nullptr; }
    sqlite3 *handle() const { return mDb.get(); }

private:
    friend DocStoreConnection OpenDocStore(const QString &, DocStoreAccess, QString *);
    struct Closer {
        void operator()(sqlite3 *db) const;
    };
    std::unique_ptr<sqlite3, Closer> mDb;
};

// Opens the existing database at `databasePath` (never creates one) and makes
// sure it is one this program can read; for Write it also takes the write
// lock at once, inside a transaction the caller commits. An empty connection
// when the file is missing, is not a database, or stays locked by someone
// else past the busy timeout; `problem`, when given, then says which, in
// words for the user. Shows nothing.
DocStoreConnection OpenDocStore(const QString &databasePath, DocStoreAccess access, QString *problem = nullptr);

// Yes when table DOCS has a row whose FILE is `name` (compared exactly).
// Silent: an unreachable store or a failing look-up answers no.
bool IsSchematicRegistered(const QString &databasePath, const QString &name);

// Inserts a row with FILE set and the fields of `initial` that are filled
// (by default none). Tells the user why when it cannot.
bool RegisterSchematic(const QString &databasePath, const QString &name, MessageSeam &messages,
                       const TitleBlockRecord &initial = {});

// Stores `value` (NULL when empty) in column `code` of the row of `name`.
// `code` must be one of the 26 title-block codes; anything else is refused
// before the database is touched. Answers no when the value was not stored,
// after telling the user, so the caller keeps the text; a name without a row
// changes nothing and is not a failure.
bool UpdateDocField(const QString &databasePath, const QString &value, QStringView code,
                    const QString &name, MessageSeam &messages);

// Fills `record` from the row of `name`, NULL as an empty text. Without a
// reachable store or a row the record keeps what it held; a column the
// table lacks leaves its field as it was. Shows nothing; returns why the
// store could not be read (missing, a folder, not a database, damaged,
// locked, without table DOCS), in words for a caller that reports it, or an
// empty text when it was read, also when it has no row for `name`.
QString ReadTitleBlock(const QString &databasePath, const QString &name, TitleBlockRecord &record);

} // namespace perechen

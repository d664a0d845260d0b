#include "store/docstore.h"
#include "../recordingmessages.h"

#include "../storelock.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <functional>
#include <memory>

#include <sys/wait.h>
#include <unistd.h>

using namespace perechen;
using perechen::testing::ExclusiveLockHolder;

namespace {

// The 26 codes in record order, written out here rather than taken from the store.
const QStringList kCodes = {
    "PERV", "INDE", "SPRA", "IZME", "IZML", "NDOC", "IZMD", "DESI", "CHEC", "ADDB", "ADDF", "NCON", "APPR",
    "DESD", "CHED", "ADDD", "NCOD", "APPD", "ALIT", "ADOC", "ICUS", "OBOZ", "NAIM", "TDOC", "LITE", "FIRM",
};

QStringList fieldsOf(const TitleBlockRecord &r)
{
    return {r.PERV, r.INDE, r.SPRA, r.IZME, r.IZML, r.NDOC, r.IZMD, r.DESI, r.CHEC, r.ADDB, r.ADDF, r.NCON, r.APPR,
            r.DESD, r.CHED, r.ADDD, r.NCOD, r.APPD, r.ALIT, r.ADOC, r.ICUS, r.OBOZ, r.NAIM, r.TDOC, r.LITE, r.FIRM};
}

TitleBlockRecord filledRecord(const QString &text)
{
    TitleBlockRecord r;
    for (const TitleBlockField &f : kTitleBlockFields)
        r.*f.member = text + f.code.toString();
    return r;
}

// Direct access to the file, beside the store, to see what it really holds.
class RawDb {
public:
    explicit RawDb(const QString &path)
    {
        sqlite3 *db = nullptr;
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        mDb.reset(db);
    }
    sqlite3 *handle() const { return mDb.get(); }

    // Rows of a one-column query, NULL shown as "<NULL>".
    QStringList query(const QString &sql, const QString &bound = {}) const
    {
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(mDb.get(), sql.toUtf8().constData(), -1, &s, nullptr) != SQLITE_OK)
            return {QStringLiteral("<error> ") + QString::fromUtf8(sqlite3_errmsg(mDb.get()))};
        const QByteArray b = bound.toUtf8();
        if (sqlite3_bind_parameter_count(s) > 0)
            sqlite3_bind_text(s, 1, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
        QStringList rows;
        while (sqlite3_step(s) == SQLITE_ROW) {
            const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(s, 0));
            rows << (t ? QString::fromUtf8(t, sqlite3_column_bytes(s, 0)) : QStringLiteral("<NULL>"));
        }
        sqlite3_finalize(s);
        return rows;
    }
    QString column(const QString &code, const QString &file) const
    {
        return query("SELECT " + code + " FROM DOCS WHERE FILE=?", file).value(0, QStringLiteral("<no row>"));
    }

private:
    struct Closer {
        void operator()(sqlite3 *db) const { sqlite3_close_v2(db); }
    };
    std::unique_ptr<sqlite3, Closer> mDb;
};

class DocStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mDir.isValid());
        mPath = DocStorePath(mDir.path());
        freshDatabase();
    }
    // The database the build places in the program folder, as shipped.
    void freshDatabase()
    {
        QFile::remove(mPath);
        ASSERT_TRUE(QFile::copy(QStringLiteral(PERECHEN_BIN_DIR "/DATABASE.mdb"), mPath));
        QFile::setPermissions(mPath, QFile::ReadOwner | QFile::WriteOwner);
    }
    bool reg(const QString &name) { return RegisterSchematic(mPath, name, mMessages); }
    bool update(const QString &code, const QString &value, const QString &name)
    {
        return UpdateDocField(mPath, value, code, name, mMessages);
    }

    QTemporaryDir mDir;
    QString mPath;
    RecordingMessages mMessages;
};

const QString kBoard = QStringLiteral("board.sch");
// Both quotation marks the statements would have enclosed names and values in.
const QString kQuoted = QStringLiteral("O'Neil \"main\" board.sch");

} // namespace

TEST_F(DocStoreTest, BuiltDatabaseHoldsAnEmptyDocsTable)
{
    RawDb raw(mPath);
    EXPECT_EQ(raw.query("SELECT name FROM pragma_table_info('DOCS')"), QStringList{"FILE"} + kCodes);
    EXPECT_EQ(raw.query("SELECT DISTINCT type FROM pragma_table_info('DOCS')"), QStringList{"TEXT"});
    EXPECT_EQ(raw.query("SELECT count(*) FROM DOCS"), QStringList{"0"});

    QStringList order;
    for (const TitleBlockField &f : kTitleBlockFields)
        order << f.code.toString();
    EXPECT_EQ(order, kCodes);
}

TEST_F(DocStoreTest, RegistrationRoundTrip)
{
    for (const QString &name : {kBoard, kQuoted}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(IsSchematicRegistered(mPath, name));
        EXPECT_TRUE(reg(name));
        EXPECT_TRUE(IsSchematicRegistered(mPath, name));

        RawDb raw(mPath);
        for (const QString &code : kCodes)
            EXPECT_EQ(raw.column(code, name), "<NULL>") << code.toStdString();

        TitleBlockRecord record = filledRecord("old ");
        ReadTitleBlock(mPath, name, record);
        EXPECT_EQ(fieldsOf(record), QStringList(26, QString()));
    }
    EXPECT_TRUE(mMessages.shown().empty());
    // File names are compared exactly.
    EXPECT_FALSE(IsSchematicRegistered(mPath, "Board.sch"));
    EXPECT_FALSE(IsSchematicRegistered(mPath, "board.sch "));

    // Registering a name again finds its row: never a second one.
    EXPECT_TRUE(reg(kBoard));
    EXPECT_TRUE(mMessages.shown().empty());
    EXPECT_EQ(RawDb(mPath).query("SELECT count(*) FROM DOCS WHERE FILE=?", kBoard), QStringList{"1"});
}

TEST_F(DocStoreTest, RegistrationStoresTheFilledFieldsOfAPrefilledRecord)
{
    TitleBlockRecord initial;
    initial.NAIM = QStringLiteral("Блок питания\r\nБП-12");
    initial.FIRM = QStringLiteral("O'Neil \"ООО\"");
    initial.LITE = QStringLiteral("О1");
    ASSERT_TRUE(RegisterSchematic(mPath, kBoard, mMessages, initial));
    RawDb raw(mPath);
    for (const QString &code : kCodes) {
        const QString expected = code == "NAIM" ? initial.NAIM : code == "FIRM" ? initial.FIRM
                                 : code == "LITE" ? initial.LITE : QStringLiteral("<NULL>");
        EXPECT_EQ(raw.column(code, kBoard), expected) << code.toStdString();
    }
    TitleBlockRecord record;
    ReadTitleBlock(mPath, kBoard, record);
    EXPECT_EQ(record, initial);
    EXPECT_TRUE(mMessages.shown().empty());
}

TEST_F(DocStoreTest, EveryFieldStoredAndReadBackIntact)
{
    ASSERT_TRUE(reg(kQuoted));
    ASSERT_TRUE(reg(kBoard));
    QStringList values;
    for (int i = 0; i < kCodes.size(); ++i)
        values << kCodes[i].toLower() + QString::number(i);
    values[kCodes.indexOf("NAIM")] = "Плата \"Пульт\"\r\nуправления\r\n";
    values[kCodes.indexOf("FIRM")] = "ООО 'Прибор'\r\nг. Тверь";
    values[kCodes.indexOf("DESI")] = "Д'Артаньян";
    values[kCodes.indexOf("OBOZ")] = "x'; DELETE FROM DOCS; --";
    values[kCodes.indexOf("LITE")] = "  О1 ";

    for (int i = 0; i < kCodes.size(); ++i)
        EXPECT_TRUE(update(kCodes[i], values[i], kQuoted)) << kCodes[i].toStdString();
    EXPECT_TRUE(mMessages.shown().empty());

    RawDb raw(mPath);
    for (int i = 0; i < kCodes.size(); ++i)
        EXPECT_EQ(raw.column(kCodes[i], kQuoted), values[i]) << kCodes[i].toStdString();
    TitleBlockRecord record;
    ReadTitleBlock(mPath, kQuoted, record);
    EXPECT_EQ(fieldsOf(record), values);

    // The other schematic's row is untouched.
    TitleBlockRecord other;
    ReadTitleBlock(mPath, kBoard, other);
    EXPECT_EQ(fieldsOf(other), QStringList(26, QString()));
}

TEST_F(DocStoreTest, EmptyValueStoredAsNull)
{
    ASSERT_TRUE(reg(kBoard));
    ASSERT_TRUE(update("DESD", "12.05.04", kBoard));
    EXPECT_EQ(RawDb(mPath).column("DESD", kBoard), "12.05.04");
    ASSERT_TRUE(update("DESD", QString(), kBoard));
    ASSERT_TRUE(update("NAIM", QStringLiteral(""), kBoard));

    RawDb raw(mPath);
    EXPECT_EQ(raw.query("SELECT typeof(DESD) || typeof(NAIM) FROM DOCS WHERE FILE=?", kBoard), QStringList{"nullnull"});
    TitleBlockRecord record = filledRecord("old ");
    ReadTitleBlock(mPath, kBoard, record);
    EXPECT_EQ(record.DESD, QString());
    EXPECT_EQ(record.NAIM, QString());
    EXPECT_EQ(record.FIRM, QString());
    EXPECT_TRUE(mMessages.shown().empty());
}

TEST_F(DocStoreTest, NameWithoutRowChangesNothingAndShowsNothing)
{
    ASSERT_TRUE(reg(kBoard));
    EXPECT_TRUE(update("OBOZ", "АБВГ.123456.001 ПЭ3", "other.sch"));
    const TitleBlockRecord before = filledRecord("kept ");
    TitleBlockRecord record = before;
    ReadTitleBlock(mPath, "other.sch", record);
    EXPECT_EQ(record, before);
    EXPECT_TRUE(mMessages.shown().empty());
    RawDb raw(mPath);
    EXPECT_EQ(raw.query("SELECT FILE FROM DOCS"), QStringList{kBoard});
    EXPECT_EQ(raw.column("OBOZ", kBoard), "<NULL>");
}

// A column code is the one piece of text that cannot be bound, so anything
// but the 26 codes is refused before the database is touched: with a missing
// database the refusal, not the connection warning, is what the user sees.
TEST_F(DocStoreTest, ColumnCodeOutsideTheListRefused)
{
    ASSERT_TRUE(reg(kBoard));
    ASSERT_TRUE(update("OBOZ", "kept", kBoard));
    const QString missing = QDir(mDir.path()).filePath("nowhere/DATABASE.mdb");
    for (const QString &code : {QString("FILE"), QString("oboz"), QString("OBOZ "), QString(),
                                QString("OBOZ = NULL; DROP TABLE DOCS; --"), QString("rowid")}) {
        for (const QString &path : {mPath, missing}) {
            SCOPED_TRACE((code + " @ " + path).toStdString());
            mMessages.clear();
            EXPECT_FALSE(UpdateDocField(path, "x", code, kBoard, mMessages));
            ASSERT_EQ(mMessages.shown().size(), 1u);
            EXPECT_EQ(mMessages.shown()[0].icon, MessageIcon::None);
            EXPECT_EQ(mMessages.shown()[0].title, QString());
            EXPECT_TRUE(mMessages.shown()[0].text.contains(code));
        }
    }
    RawDb raw(mPath);
    EXPECT_EQ(raw.query("SELECT FILE FROM DOCS"), QStringList{kBoard});
    EXPECT_EQ(raw.column("OBOZ", kBoard), "kept");
}

namespace {

// A second connection of this process that has begun writing.
class WriteLockHolder {
public:
    explicit WriteLockHolder(const QString &path) : mRaw(path)
    {
        mLocked = sqlite3_exec(mRaw.handle(), "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    bool locked() const { return mLocked; }

private:
    RawDb mRaw;
    bool mLocked = false;
};

template <typename Holder>
std::shared_ptr<void> holdWith(const QString &path)
{
    auto holder = std::make_shared<Holder>(path);
    EXPECT_TRUE(holder->locked());
    return holder;
}

} // namespace

// The store cannot be reached: reading answers silently as if there were no
// row, writing shows the connection warning and reports failure so the caller
// keeps the text, and the file is left as it was.
TEST_F(DocStoreTest, UnreachableStore)
{
    struct Situation {
        const char *what;
        std::function<std::shared_ptr<void>(const QString &path)> make; // holds the situation while alive
        bool readable;
        bool passes; // ends when the holder lets go
    };
    const std::vector<Situation> situations = {
        {"missing file", [](const QString &p) { QFile::remove(p); return std::shared_ptr<void>(); }, false, false},
        {"not a database",
         [](const QString &p) {
             QFile f(p);
             EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             f.write(QByteArray("\0\1\0\0Standard Jet DB\0", 20) + QByteArray(2028, '\x5a'));
             return std::shared_ptr<void>();
         },
         false, false},
        {"held exclusively by another process", holdWith<ExclusiveLockHolder>, false, true},
        {"being written by another connection", holdWith<WriteLockHolder>, true, true},
    };
    for (const Situation &s : situations) {
        SCOPED_TRACE(s.what);
        ASSERT_NO_FATAL_FAILURE(freshDatabase());
        ASSERT_TRUE(reg(kBoard));
        ASSERT_TRUE(update("DESI", "Иванов", kBoard));
        QByteArray before;
        {
            std::shared_ptr<void> held = s.make(mPath);
            QFile f(mPath);
            if (f.open(QIODevice::ReadOnly))
                before = f.readAll();
            mMessages.clear();

            EXPECT_EQ(IsSchematicRegistered(mPath, kBoard), s.readable);
            TitleBlockRecord record = filledRecord("kept ");
            // Silent, but a caller that reports it learns why.
            EXPECT_EQ(ReadTitleBlock(mPath, kBoard, record).isEmpty(), s.readable);
            EXPECT_EQ(record.DESI, s.readable ? QString("Иванов") : QString("kept DESI"));
            EXPECT_TRUE(mMessages.shown().empty());

            EXPECT_FALSE(reg("new.sch"));
            EXPECT_FALSE(update("DESI", "Петров", kBoard));
            ASSERT_EQ(mMessages.shown().size(), 2u);
            // A store held by another program is named, so the user knows
            // what to close.
            const QString named = s.passes ? "\nБаза данных " + mPath + " занята другой программой" : QString();
            EXPECT_EQ(mMessages.shown()[0].text, "Соединение с базой данных отсутствует" + named);
            EXPECT_EQ(mMessages.shown()[1].text, "Что-то не сложилось с соединением..." + named);
            for (const Message &m : mMessages.shown()) {
                EXPECT_EQ(m.icon, MessageIcon::Exclamation);
                EXPECT_EQ(m.title, kProgramTitle);
                EXPECT_EQ(m.buttons, MessageButtons::Ok);
            }
        }
        if (before.isEmpty()) {
            EXPECT_FALSE(QFile::exists(mPath)) << "the store never creates the database";
            continue;
        }
        QFile f(mPath);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before);
        if (s.passes) {
            // Once the other side lets go, the text the caller kept can be stored.
            mMessages.clear();
            EXPECT_TRUE(update("DESI", "Петров", kBoard));
            EXPECT_FALSE(IsSchematicRegistered(mPath, "new.sch"));
            EXPECT_EQ(RawDb(mPath).column("DESI", kBoard), "Петров");
            EXPECT_TRUE(mMessages.shown().empty());
        }
    }
}

// A file with a DOCS table lacking some columns: the look-up still fills what
// it finds and leaves the rest as it was.
TEST_F(DocStoreTest, MissingColumnsKeepTheirFields)
{
    QFile::remove(mPath);
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(mPath).constData(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TABLE DOCS (FILE TEXT, naim TEXT, DESI TEXT);"
                               "INSERT INTO DOCS VALUES ('board.sch', 'Блок', NULL);",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    TitleBlockRecord record = filledRecord("kept ");
    TitleBlockRecord expected = record;
    expected.NAIM = "Блок";
    expected.DESI.clear();
    ReadTitleBlock(mPath, kBoard, record);
    EXPECT_EQ(record, expected);
    EXPECT_TRUE(IsSchematicRegistered(mPath, kBoard));

    // An update of a column the table lacks is the database's error, shown as such.
    EXPECT_FALSE(update("OBOZ", "x", kBoard));
    ASSERT_EQ(mMessages.shown().size(), 1u);
    EXPECT_EQ(mMessages.shown()[0].icon, MessageIcon::None);
    EXPECT_EQ(mMessages.shown()[0].title, QString());
    EXPECT_TRUE(mMessages.shown()[0].text.contains("OBOZ"));
}

// Two windows on one design: both found it unregistered, the first
// registered it; the second finds the row instead of failing on it.
TEST_F(DocStoreTest, RegisteringARegisteredSchematicFindsItsRow)
{
    ASSERT_TRUE(reg(kBoard));
    ASSERT_TRUE(update("DESI", "Иванов", kBoard));
    EXPECT_TRUE(RegisterSchematic(mPath, kBoard, mMessages, filledRecord("second ")));
    EXPECT_TRUE(mMessages.shown().empty()) << mMessages.shown().front().text.toStdString();
    RawDb raw(mPath);
    EXPECT_EQ(raw.query("SELECT FILE FROM DOCS"), QStringList{kBoard});
    EXPECT_EQ(raw.column("DESI", kBoard), "Иванов");
    EXPECT_EQ(raw.column("OBOZ", kBoard), "<NULL>");
}

// A store the user may read but not write is named as such, with its file,
// and left as it was. Root writes any file, so the writes are tried by a
// child process that gives up root.
TEST_F(DocStoreTest, ReadOnlyStoreIsNamedAsSuch)
{
    ASSERT_TRUE(reg(kBoard));
    ASSERT_TRUE(QFile::setPermissions(mPath, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    ASSERT_TRUE(QFile::setPermissions(mDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                       | QFile::ReadOther | QFile::ExeOther));
    const QByteArray before = [&] {
        QFile f(mPath);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(out[0]);
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        RecordingMessages messages;
        const bool registered = RegisterSchematic(mPath, QStringLiteral("new.sch"), messages);
        const bool updated = UpdateDocField(mPath, QStringLiteral("Петров"), u"DESI", kBoard, messages);
        QByteArray report = QByteArray(registered ? "1" : "0") + (updated ? "1" : "0");
        for (const Message &m : messages.shown())
            report += "|" + m.text.toUtf8();
        const bool written = ::write(out[1], report.constData(), static_cast<std::size_t>(report.size())) == report.size();
        ::_exit(written ? 0 : 3);
    }
    ::close(out[1]);
    QByteArray report;
    char chunk[4096];
    for (ssize_t n; (n = ::read(out[0], chunk, sizeof chunk)) > 0;)
        report.append(chunk, n);
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const QString named = "\nБаза данных " + mPath + " доступна только для чтения";
    EXPECT_EQ(QString::fromUtf8(report), "00|Соединение с базой данных отсутствует" + named
                                             + "|Что-то не сложилось с соединением..." + named);
    QFile f(mPath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

// perechen check and export --strict, run as programs on small designs and a
// real copy of the title-block store.

#include "../output/testdesign.h"
#include "../recordingmessages.h"

#include "store/docstore.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <filesystem>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace perechen::testing {
namespace {

const QString kPerechen = QStringLiteral(PERECHEN_BIN_DIR "/perechen");

struct Outcome {
    int status = -1;
    QByteArray out;
    QString errors;
};

Outcome perechen(const QStringList &arguments)
{
    QProcess p;
    p.start(kPerechen, arguments);
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            QString::fromUtf8(p.readAllStandardError())};
}

using Record = std::map<QString, QString>; // column code -> text

const Record kFullRecord = {{"OBOZ", "АБВГ.123456.001ПЭ3"},
                            {"NAIM", "Блок питания"},
                            {"DESI", "Иванов"},
                            {"CHEC", "Петров"}};

// A folder with the design "board.sch" and a store that holds `record` for
// it (no row at all when `registered` is false).
class CheckFolder {
public:
    CheckFolder(const QByteArray &design, bool registered, const Record &record)
    {
        EXPECT_TRUE(mDir.isValid());
        QFile file(designPath());
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_EQ(file.write(design), design.size());
        file.close();
        EXPECT_TRUE(QFile::copy(QStringLiteral(PERECHEN_BIN_DIR "/DATABASE.mdb"), databasePath()));
        QFile::setPermissions(databasePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (!registered)
            return;
        RecordingMessages messages;
        EXPECT_TRUE(RegisterSchematic(databasePath(), QStringLiteral("board.sch"), messages));
        for (const auto &[code, value] : record)
            EXPECT_TRUE(UpdateDocField(databasePath(), value, code, QStringLiteral("board.sch"), messages));
    }
    QString designPath() const { return mDir.filePath(QStringLiteral("board.sch")); }
    QString databasePath() const { return mDir.filePath(QStringLiteral("store.mdb")); }
    QStringList entries() const { return QDir(mDir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    QString filePath(const QString &name) const { return mDir.filePath(name); }

private:
    QTemporaryDir mDir;
};

const TestPart kResistor{"R1", "Резистор", "R_0805", "10k 5%"};

// A KiCad sheet with the resistor, its note holding a character Windows-1251
// has none for, and a power symbol, which is no part.
const QByteArray kKicadDesign = R"((kicad_sch (version 20231120) (generator "eeschema")
  (uuid "00000000-0000-4000-8000-000000000001")
  (symbol (lib_id "Device:R") (at 10 10 0) (unit 1) (in_bom yes) (on_board yes)
    (uuid "10000000-0000-4000-8000-000000000001")
    (property "Reference" "R1" (at 0 0 0))
    (property "Value" "10k 5%" (at 0 0 0))
    (property "Footprint" "Resistor_SMD:R_0805_2012Metric" (at 0 0 0) (effects (hide yes)))
    (property "Title" "Резистор" (at 0 0 0) (effects (hide yes)))
    (property "Note" "10 Ω" (at 0 0 0) (effects (hide yes)))
    (instances (project "p" (path "/00000000-0000-4000-8000-000000000001" (reference "R1") (unit 1))))
  )
  (symbol (lib_id "power:GND") (at 20 10 0) (unit 1) (in_bom yes) (on_board yes)
    (uuid "10000000-0000-4000-8000-000000000002")
    (property "Reference" "#PWR01" (at 0 0 0) (effects (hide yes)))
    (property "Value" "GND" (at 0 0 0))
    (instances (project "p" (path "/00000000-0000-4000-8000-000000000001" (reference "#PWR01") (unit 1))))
  )
)
)";

// The KiCad sheet with a title block of its own, filled in the GOST way as far
// as `fields` go.
QByteArray kicadWithTitleBlock(const QByteArray &fields)
{
    QByteArray design = kKicadDesign;
    const QByteArray uuid = "(uuid \"00000000-0000-4000-8000-000000000001\")\n";
    return design.replace(design.indexOf(uuid), uuid.size(), uuid + "  (title_block " + fields + ")\n");
}

// Symbols prepared for the LibreOffice ESKD templates: one their field
// excludes, one whose name template refers to itself.
const QByteArray kKicadOtherToolFields = R"((kicad_sch (version 20231120) (generator "eeschema")
  (uuid "00000000-0000-4000-8000-000000000001")
  (symbol (lib_id "Connector:Conn_01x02") (at 10 10 0) (unit 1) (in_bom yes) (on_board yes)
    (uuid "10000000-0000-4000-8000-000000000001")
    (property "Reference" "J1" (at 0 0 0))
    (property "Value" "X" (at 0 0 0))
    (property "Тип" "Вилка" (at 0 0 0) (effects (hide yes)))
    (property "Исключить" "" (at 0 0 0) (effects (hide yes)))
    (instances (project "p" (path "/00000000-0000-4000-8000-000000000001" (reference "J1") (unit 1))))
  )
  (symbol (lib_id "Device:R") (at 20 10 0) (unit 1) (in_bom yes) (on_board yes)
    (uuid "10000000-0000-4000-8000-000000000002")
    (property "Reference" "R2" (at 0 0 0))
    (property "Value" "1k" (at 0 0 0))
    (property "Тип" "Резистор" (at 0 0 0) (effects (hide yes)))
    (property "Наименование" "С2-33-${Серия}" (at 0 0 0) (effects (hide yes)))
    (property "Серия" "${Наименование}" (at 0 0 0) (effects (hide yes)))
    (instances (project "p" (path "/00000000-0000-4000-8000-000000000001" (reference "R2") (unit 1))))
  )
)
)";

struct CheckCase {
    const char *what;
    std::vector<TestPart> parts;
    QByteArray rawDesign; // used instead of the parts when given
    bool registered = true;
    Record record = kFullRecord;
    // designator and kind of each finding, in order
    std::vector<std::pair<QString, QString>> expected;
};

std::vector<CheckCase> checkCases()
{
    const QString longName = QStringLiteral("повышенной стабильности для работы в цепях "
                                            "обратной связи источников питания");
    const QString longWord = QStringLiteral("Подбирается-при-настройке-усилителя");
    return {
        // Names and notes wider than their boxes go on over further rows,
        // broken at blanks; only a word that alone is wider is cut off.
        {"clean", {kResistor, {"C1", "Конденсатор", "C_0805", "0.1u 50V 10%", "", "X7R"}}, {}, true, kFullRecord, {}},
        {"wider name breaks", {kResistor, {"C1", "Конденсатор", "C_0805", "0.1u 50V 10%", "", "X7R", "", "EPCOS"}},
         {}, true, kFullRecord, {}},
        {"designators", {kResistor, {"R", "Резистор", "R_0805", "1k"}, {"r5", "Резистор", "R_0805", "1k"}}, {},
         true, kFullRecord,
         {{"R", "designator-without-number"}, {"r5", "designator-without-number"}}},
        {"ground", {kResistor, {"X1", "Заземление", "AGND"}}, {}, true, kFullRecord, {{"X1", "ground-type"}}},
        {"empty title", {kResistor, {"R2", "", "R_0805", "1k"}}, {}, true, kFullRecord, {{"R2", "empty-title"}}},
        {"placeholder title", {kResistor, {"R2", "{Title}", "R_0805", "1k"}}, {}, true, kFullRecord,
         {{"R2", "placeholder-title"}}},
        {"refused", {}, "это не схема\n", true, kFullRecord, {{"", "design-refused"}}},
        {"long name breaks", {kResistor, {"R2", "Резистор", "R_0805", "1k", "", longName}}, {}, true, kFullRecord,
         {}},
        {"long note breaks", {kResistor, {"R2", "Резистор", "R_0805", "1k", "Подбирается при настройке"}}, {},
         true, kFullRecord, {}},
        {"word wider than the name box", {kResistor, {"R2", "Резистор", "R_0805", "1k", "", longWord + longWord}},
         {}, true, kFullRecord, {{"R2", "name-too-wide"}}},
        {"word wider than the note box", {kResistor, {"R2", "Резистор", "R_0805", "1k", longWord}}, {}, true,
         kFullRecord, {{"R2", "note-too-wide"}}},
        {"unknown code", {kResistor, {"C2", "Конденсатор", "CT_B", "10u 16V 10%", "", "", "", "AVX"}}, {}, true,
         kFullRecord, {{"C2", "unknown-code"}}},
        {"title block", {kResistor}, {}, true, {{"NAIM", "Блок питания"}, {"CHEC", "Петров"}},
         {{"", "title-block-empty"}, {"", "title-block-empty"}}},
        {"no record", {kResistor}, {}, false, {}, {{"", "no-title-block"}}},
        {"kicad", {}, kKicadDesign, true, kFullRecord, {{"R1", "unheld-attribute"}}},
        {"kicad other tools fields", {}, kKicadOtherToolFields, true, kFullRecord,
         {{"J1", "excluded"}, {"R2", "self-reference"}}},
        {"kicad no record", {}, kKicadDesign, false, {}, {{"R1", "unheld-attribute"}, {"", "no-title-block"}}},
        // Without a record the design's own title block is the list's.
        {"kicad title block no record", {},
         kicadWithTitleBlock(R"((title "Блок питания") (comment 1 "АБВГ.436111.001 Э3") (comment 2 "Иванов")
                                (comment 3 "Петров"))"),
         false, {}, {{"R1", "unheld-attribute"}}},
        // The record's fields win, its empty ones are the design's: only the
        // checker is missing from both.
        {"kicad title block and record", {}, kicadWithTitleBlock(R"((title "Блок питания") (comment 2 "Иванов"))"),
         true, {{"OBOZ", "АБВГ.123456.001ПЭ3"}, {"DESI", "Сидоров"}}, {{"R1", "unheld-attribute"}, {"", "title-block-empty"}}},
    };
}

class CheckCommand : public ::testing::TestWithParam<CheckCase> {};

// The plain output and the JSON of one run say the same, finding by finding.
TEST_P(CheckCommand, ReportsEachKindInPlainTextAndJson)
{
    const CheckCase &c = GetParam();
    const CheckFolder folder(c.rawDesign.isEmpty() ? designText(c.parts) : c.rawDesign, c.registered, c.record);

    const Outcome json = perechen({"check", folder.designPath(), "--db", folder.databasePath(), "--json"});
    EXPECT_EQ(json.status, c.expected.empty() ? 0 : 1) << json.errors.toStdString();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json.out, &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json.out.toStdString();
    ASSERT_TRUE(document.isArray());
    std::vector<std::pair<QString, QString>> found;
    QStringList lines;
    for (const QJsonValue &v : document.array()) {
        const QJsonObject o = v.toObject();
        found.emplace_back(o["designator"].toString(), o["kind"].toString());
        EXPECT_FALSE(o["message"].toString().isEmpty());
        const QString designator = o["designator"].toString();
        lines << (designator.isEmpty() ? QString() : designator + ": ") + o["message"].toString();
    }
    EXPECT_EQ(found, c.expected);

    const Outcome plain = perechen({"check", folder.designPath(), "--db", folder.databasePath()});
    EXPECT_EQ(plain.status, json.status);
    const QString out = QString::fromUtf8(plain.out);
    EXPECT_EQ(out, lines.isEmpty() ? QString() : lines.join(u'\n') + u'\n');
}

INSTANTIATE_TEST_SUITE_P(Designs, CheckCommand, ::testing::ValuesIn(checkCases()),
                         [](const ::testing::TestParamInfo<CheckCase> &info) {
                             QString name = QString::fromLatin1(info.param.what);
                             name.replace(u' ', u'_');
                             return name.toStdString();
                         });

TEST(CheckCommandLine, WrongCommandLinesExitWithTwo)
{
    const QStringList wrong[] = {{"check"}, {"check", "a.sch", "b.sch"}, {"check", "a.sch", "--pdf"},
                                 {"check", "a.sch", "--db"}};
    for (const QStringList &arguments : wrong) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const Outcome r = perechen(arguments);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.errors.contains("usage: perechen check")) << r.errors.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}

// A design that cannot be checked at all (no such file) is a failure, not a
// clean bill: exit 1 with the reason, and no findings on standard output.
TEST(CheckCommandLine, AMissingDesignIsNoPass)
{
    QTemporaryDir dir;
    const Outcome r = perechen({"check", dir.filePath("none.sch"), "--json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.errors.contains("none.sch")) << r.errors.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
}

// The program's own store, when it cannot be read, is what the check
// reports about the title block: no record of the design is missing.
TEST(CheckCommandLine, AnUnreadableDefaultStoreIsReportedNotAMissingRecord)
{
    QTemporaryDir program;
    const QDir built(QStringLiteral(PERECHEN_BIN_DIR));
    for (const QString &name : built.entryList(QDir::Files)) {
        std::error_code linked;
        std::filesystem::create_hard_link(built.filePath(name).toStdString(), program.filePath(name).toStdString(),
                                          linked);
        if (linked) {
            ASSERT_TRUE(QFile::copy(built.filePath(name), program.filePath(name))) << name.toStdString();
        }
    }
    const QString store = program.filePath(QStringLiteral("DATABASE.mdb"));
    ASSERT_TRUE(QFile::remove(store));
    QFile broken(store);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write(QByteArray(4096, 'x'));
    broken.close();
    const CheckFolder folder(designText({kResistor}), false, {});

    QProcess p;
    p.start(program.filePath(QStringLiteral("perechen")), {"check", folder.designPath()});
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QString errors = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(errors.contains("cannot read the title-block store " + store + ": it is not a database"))
        << errors.toStdString();
    EXPECT_EQ(out, "Основная надпись не прочитана: база данных " + store + " не читается (it is not a database)\n");
}

// With --strict a finding stops the export before any file is written: the
// folder holds what it held before, and the finding is on standard error.
TEST(ExportStrict, FindingsRefuseTheExportAndWriteNothing)
{
    const CheckFolder folder(designText({kResistor, {"R2", "", "R_0805", "1k"}}), true, kFullRecord);
    const QStringList before = folder.entries();
    const Outcome r = perechen({"export", folder.designPath(), "-o", folder.filePath("list.xlsx"), "--pdf",
                            folder.filePath("list.pdf"), "--db", folder.databasePath(), "--strict"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.errors.contains("R2: Не вошёл в перечень: атрибут Title пуст")) << r.errors.toStdString();
    EXPECT_EQ(folder.entries(), before);

    // The same design without --strict is exported as always.
    const Outcome plain = perechen({"export", folder.designPath(), "-o", folder.filePath("list.xlsx"), "--db",
                                folder.databasePath()});
    EXPECT_EQ(plain.status, 0) << plain.errors.toStdString();
    EXPECT_TRUE(QFile::exists(folder.filePath("list.xlsx")));
}

TEST(ExportStrict, ACleanDesignIsExported)
{
    const CheckFolder folder(designText({kResistor}), true, kFullRecord);
    const Outcome r = perechen({"export", folder.designPath(), "-o", folder.filePath("list.xlsx"), "--db",
                            folder.databasePath(), "--strict"});
    EXPECT_EQ(r.status, 0) << r.errors.toStdString();
    EXPECT_TRUE(QFile::exists(folder.filePath("list.xlsx")));
}

} // namespace
} // namespace perechen::testing

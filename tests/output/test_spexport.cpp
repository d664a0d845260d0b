// perechen export --document sp, run as a program and its workbook read back
// beside the list of elements of the same design.

#include "../testfiles.h"
#include "testdesign.h"

#include "output/frame.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

namespace {


using Outcome = perechen::testing::PerechenRun;

Outcome run(const QStringList &arguments)
{
    return perechen::testing::runPerechen(arguments);
}

QJsonObject python(const QString &script, const QStringList &arguments)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), QStringList{"-c", script} + arguments);
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// Designators of a column, ranges ("R1...R5", "R1 – R5") expanded; the
// headings and the title blocks' texts in the column are no designators.
const char *const kExpand = R"(
import re
def expand(texts):
    out = []
    for text in texts:
        for item in re.split(r',\s*', text or ''):
            item = item.strip()
            if not item:
                continue
            m = re.match(r'^([A-Z]+)(\d+)(?:\.\.\.| – )([A-Z]+)(\d+)$', item)
            if m:
                out += [m.group(1) + str(n) for n in range(int(m.group(2)), int(m.group(4)) + 1)]
            elif re.match(r'^[A-Z]+\d+$', item):
                out.append(item)
    return out
)";

// The СП read back: the heading's columns found by their texts, then every
// table row: positions, quantities, designators, documents; and the texts of
// the first title block's rows.
const char *const kReadSp = R"(
import sys, json, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
head = {ws.cell(1, c).value: c for c in range(1, ws.max_column + 1) if ws.cell(1, c).value}
pos, des, name, qty, note = (head[k] for k in ('Поз.', 'Обозначение', 'Наименование', 'Кол.', 'Примечание'))
rows = [r for r in range(2, ws.max_row + 1) if ws.cell(r, head['Формат']).value != 'Формат']
positions = [int(ws.cell(r, pos).value) for r in rows if ws.cell(r, pos).value not in (None, '')]
quantities = [int(ws.cell(r, qty).value) for r in rows if ws.cell(r, qty).value not in (None, '')]
titles = [ws.cell(r, name).value for r in rows if ws.cell(r, name).font.u]
notes = [ws.cell(r, note).value for r in rows if ws.cell(r, note).value]
documents = [ws.cell(r, des).value for r in rows if ws.cell(r, head['Формат']).value == 'А4']
first, last = int(sys.argv[2]), int(sys.argv[3])
block = [str(ws.cell(r, c).value) for r in range(first, last + 1) for c in range(1, ws.max_column + 1) if ws.cell(r, c).value]
sheets = [(r, c) for r in range(first, last + 1) for c in range(1, ws.max_column + 1) if ws.cell(r, c).value == 'Листов']
print(json.dumps({'positions': positions, 'quantities': quantities, 'titles': titles,
                  'designators': expand(notes), 'documents': documents, 'block': block,
                  'sheets': ws.cell(sheets[0][0] + 1, sheets[0][1]).value,
                  'area': str(ws.print_area)}))
)";

// The list read back: the designators of its column D.
const char *const kReadList = R"(
import sys, json, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
print(json.dumps({'designators': expand([ws.cell(r, 4).value for r in range(2, ws.max_row + 1)])}))
)";

QStringList strings(const QJsonValue &array)
{
    QStringList out;
    for (const QJsonValue &v : array.toArray())
        out << v.toString();
    return out;
}

// The document names every designator the list names, each once.
void expectEachOnce(const QStringList &designators, const QStringList &listed)
{
    ASSERT_FALSE(listed.isEmpty());
    EXPECT_EQ(std::set<QString>(designators.begin(), designators.end()), std::set<QString>(listed.begin(), listed.end()));
    EXPECT_EQ(designators.size(), listed.size()) << "a designator twice";
}

} // namespace

// The bundled KiCad project and the P-CAD demo: the СП lists both documents,
// every part the list lists once with its designators, the positions in
// order, and the assembly's designation in its title block.
TEST(SpExport, ListsEveryPartOfTheListOnce)
{
    const struct {
        const char *name;
        QString design;
    } designs[] = {
        {"kicad", QStringLiteral(PERECHEN_SOURCE_DIR "/examples/kicad-controller/controller.kicad_pro")},
        {"pcad", QStringLiteral(PERECHEN_SOURCE_DIR "/examples/demo.sch")},
    };
    QTemporaryDir dir;
    // The demo's designation comes from the store; the KiCad project has its own.
    const QString store = dir.filePath("store.mdb");
    ASSERT_TRUE(QFile::copy(QStringLiteral(PERECHEN_BIN_DIR "/DATABASE.mdb"), store));
    QFile::setPermissions(store, QFile::ReadOwner | QFile::WriteOwner);
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {store, "INSERT INTO DOCS (FILE, OBOZ, NAIM) VALUES "
                                                    "('demo.sch', 'АБВГ.468332.010 ПЭ3', 'Блок питания');"});
    ASSERT_TRUE(sqlite.waitForFinished(30000));
    ASSERT_EQ(sqlite.exitCode(), 0);
    for (const auto &d : designs) {
        SCOPED_TRACE(d.name);
        const QString sp = dir.filePath(QString::fromLatin1(d.name) + "-sp.xlsx");
        const QString list = dir.filePath(QString::fromLatin1(d.name) + "-pe3.xlsx");
        const Outcome made = run({"export", d.design, "--document", "sp", "-o", sp, "--pdf", sp + ".pdf", "--db", store});
        ASSERT_EQ(made.status, 0) << made.errors.toStdString();
        ASSERT_EQ(run({"export", d.design, "--no-divide", "-o", list, "--db", store}).status, 0);

        // The first sheet's title block and additional boxes, laid out in rows
        // 24 to 36, as the margin strip leaves them.
        const QJsonObject read = python(QString::fromUtf8(kExpand) + QString::fromUtf8(kReadSp),
                                        {sp, QString::number(perechen::FirstSheetRow(24)), QString::number(perechen::FirstSheetRow(36))});
        const QJsonObject listed = python(QString::fromUtf8(kExpand) + QString::fromUtf8(kReadList), {list});

        const QStringList listDesignators = strings(listed["designators"]);
        ASSERT_NO_FATAL_FAILURE(expectEachOnce(strings(read["designators"]), listDesignators));

        int total = 0;
        for (const QJsonValue &q : read["quantities"].toArray())
            total += q.toInt();
        EXPECT_EQ(total, listDesignators.size());
        const QJsonArray positions = read["positions"].toArray();
        ASSERT_FALSE(positions.isEmpty());
        for (qsizetype k = 0; k < positions.size(); ++k)
            EXPECT_EQ(positions[k].toInt(), k + 1);
        EXPECT_EQ(read["quantities"].toArray().size(), positions.size());

        const QStringList documents = strings(read["documents"]);
        ASSERT_EQ(documents.size(), 2) << documents.join(u'|').toStdString();
        EXPECT_TRUE(documents[0].endsWith(" Э3")) << documents[0].toStdString();
        EXPECT_TRUE(documents[1].endsWith(" ПЭ3")) << documents[1].toStdString();
        const QString assembly = documents[0].chopped(3);
        EXPECT_TRUE(strings(read["block"]).contains(assembly)) << strings(read["block"]).join(u'|').toStdString();
        EXPECT_FALSE(strings(read["block"]).contains(documents[1]));
        EXPECT_EQ(strings(read["titles"]).first(), "Документация");
        EXPECT_TRUE(strings(read["titles"]).contains("Прочие изделия"));
        EXPECT_TRUE(read["area"].toString().startsWith("['$A:$")) << read["area"].toString().toStdString();
        EXPECT_EQ(perechen::testing::pdfPages(sp + ".pdf"), read["sheets"].toInt());
    }
}

// The ВП read back: each bought item's total, the designators and where it goes.
const char *const kReadVp = R"(
import sys, json, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
head = {ws.cell(1, c).value: c for c in range(1, ws.max_column + 1) if ws.cell(1, c).value}
total, where, note = head['Количество\nвсего'], head['Куда входит (обозначение)'], head['Примечание']
rows = [r for r in range(2, ws.max_row + 1) if ws.cell(r, total).value not in (None, '') and ws.cell(r, total).value != 'Количество\nвсего']
print(json.dumps({'totals': [int(ws.cell(r, total).value) for r in rows],
                  'where': sorted(set(str(ws.cell(r, where).value) for r in rows)),
                  'designators': expand([ws.cell(r, note).value for r in range(2, ws.max_row + 1)]),
                  'paper': ws.page_setup.paperSize, 'orientation': ws.page_setup.orientation}))
)";

// The ВП of the same designs counts the parts the list lists, each once, on
// A3 across, every item going into the assembly.
TEST(SpExport, TheListOfBoughtItemsCountsTheSameParts)
{
    QTemporaryDir dir;
    const QString design = QStringLiteral(PERECHEN_SOURCE_DIR "/examples/kicad-controller/controller.kicad_pro");
    const QString vp = dir.filePath("vp.xlsx");
    const QString list = dir.filePath("pe3.xlsx");
    const Outcome made = run({"export", design, "--document", "vp", "-o", vp, "--pdf", vp + ".pdf"});
    ASSERT_EQ(made.status, 0) << made.errors.toStdString();
    ASSERT_EQ(run({"export", design, "--no-divide", "-o", list}).status, 0);
    const QJsonObject read = python(QString::fromUtf8(kExpand) + QString::fromUtf8(kReadVp), {vp});
    const QJsonObject listed = python(QString::fromUtf8(kExpand) + QString::fromUtf8(kReadList), {list});

    const QStringList listDesignators = strings(listed["designators"]);
    ASSERT_NO_FATAL_FAILURE(expectEachOnce(strings(read["designators"]), listDesignators));
    int total = 0;
    for (const QJsonValue &t : read["totals"].toArray())
        total += t.toInt();
    EXPECT_EQ(total, listDesignators.size());
    EXPECT_EQ(strings(read["where"]), QStringList{"ПРЧН.468332.004"});
    EXPECT_EQ(read["paper"].toInt(), 8); // A3
    EXPECT_EQ(read["orientation"].toString(), "landscape");
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {vp + ".pdf"});
    ASSERT_TRUE(info.waitForFinished(60000));
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput()).contains("1191 x 842 pts"));
}

// --document takes the documents there are; check runs on the СП too.
TEST(SpExport, DocumentOption)
{
    QTemporaryDir dir;
    const QString demo = QStringLiteral(PERECHEN_SOURCE_DIR "/examples/demo.sch");
    const Outcome unknown = run({"export", demo, "--document", "vp2", "-o", dir.filePath("x.xlsx")});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_TRUE(unknown.errors.contains("unknown document vp2")) << unknown.errors.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("x.xlsx")));
    const Outcome reserve = run({"export", demo, "--document", "sp", "--reserve-positions", "-3", "-o", dir.filePath("x.xlsx")});
    EXPECT_EQ(reserve.status, 2);
    EXPECT_TRUE(reserve.errors.contains("--reserve-positions needs a whole number")) << reserve.errors.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("x.xlsx")));

    const Outcome list = run({"check", demo});
    const Outcome sp = run({"check", demo, "--document", "sp"});
    EXPECT_EQ(sp.status, list.status) << sp.errors.toStdString();
}

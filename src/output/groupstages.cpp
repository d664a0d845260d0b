#include "output/groupstages.h"

#include "output/listbody.h"
#include "schematic/refdes.h"

#include <array>
#include <utility>

namespace perechen {
namespace {

struct GroupClass {
    QStringView word;
    QStringView title;
};

// Order matters: the first row whose word occurs in the name decides.
constexpr std::array<GroupClass, 22> kGroupClasses{{
    {u"Конденсатор", u"Конденсаторы"},
    {u"Резистор", u"Резисторы"},
    {u"Чип-резистор", u"Чип-резисторы"},
    {u"Микросхема", u"Микросхемы"},
    {u"Оптопара", u"Оптопары"},
    {u"Индикатор", u"Индикаторы"},
    {u"Предохранитель", u"Предохранители"},
    {u"Генератор", u"Генераторы"},
    {u"Реле", u"Реле"},
    {u"Дроссель", u"Дроссели"},
    {u"Переключатель", u"Переключатель"},
    {u"Соединитель", u"Соединители"},
    {u"Диод", u"Диоды"},
    {u"Транзистор", u"Транзисторы"},
    {u"Трансформатор", u"Трансформаторы"},
    // The class words of KiCad's own libraries (naming/kicadclasswords.h).
    {u"Светодиод", u"Светодиоды"},
    {u"Стабилитрон", u"Стабилитроны"},
    {u"Резонатор кварцевый", u"Резонаторы кварцевые"},
    {u"Перемычка", u"Перемычки"},
    {u"Терморезистор", u"Терморезисторы"},
    {u"Варистор", u"Варисторы"},
    {u"Батарея", u"Батареи"},
}};

GroupClass findClass(const QString &name, const GroupClassTitles &design)
{
    // The design's words first, the one whose word stands first in the
    // name: a name begins with its class word.
    const GroupClassTitle *best = nullptr;
    qsizetype bestAt = -1;
    for (const GroupClassTitle &c : design) {
        const qsizetype at = c.word.isEmpty() ? -1 : name.indexOf(c.word, 0, Qt::CaseSensitive);
        if (at >= 0 && (best == nullptr || at < bestAt || (at == bestAt && c.word.size() > best->word.size()))) {
            best = &c;
            bestAt = at;
        }
    }
    if (best != nullptr)
        return {best->word, best->title};
    for (const GroupClass &c : kGroupClasses) {
        if (name.contains(c.word, Qt::CaseSensitive))
            return c;
    }
    return {};
}

} // namespace

QString GroupClassWord(const QString &name, const GroupClassTitles &design)
{
    return findClass(name, design).word.toString();
}

QString GroupTitle(const QString &name, const GroupClassTitles &design)
{
    return findClass(name, design).title.toString();
}

ListSheetRows SeparatedRows(const ListSheetRows &rows)
{
    ListSheetRows out;
    out.reserve(rows.size() + rows.size() / 4);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        out.push_back(rows[r]);
        if (r + 1 == rows.size())
            break;
        const QString &a = rows[r].designators;
        const ListSheetRow &next = rows[r + 1];
        if (!a.isEmpty() && !next.designators.isEmpty() && !next.isContinuation()
            && RefDesPrefix(a) != RefDesPrefix(next.designators))
            out.push_back(ListSheetRow{});
    }
    return out;
}

ListSheetRows TitledRows(const ListSheetRows &rows, const GroupClassTitles &design)
{
    ListSheetRows out;
    out.reserve(rows.size() + rows.size() / 4);
    QString strip;
    // Compares the class of `name` with that of the next entry's name, and
    // puts a title row before that entry when the class changes to one of
    // the table.
    const auto titleAfter = [&](const QString &name, std::size_t nextRow) {
        const QString next = nextRow < rows.size() ? rows[nextRow].name : QString();
        const QString nextWord = GroupClassWord(next, design);
        if (GroupClassWord(name, design) == nextWord)
            return;
        if (const QString title = GroupTitle(next, design); !title.isEmpty()) {
            out.push_back(ListSheetRow{{}, title, 0, {}, true});
            strip = nextWord;
        }
    };

    titleAfter(QString(), 0); // the spacer row above the list
    std::size_t r = 0;
    while (r < rows.size()) {
        ListSheetRow row = rows[r];
        const QString name = row.name;
        if (!strip.isEmpty())
            row.name.remove(strip, Qt::CaseSensitive);
        out.push_back(std::move(row));
        ++r;
        while (r < rows.size() && rows[r].isContinuation())
            out.push_back(rows[r++]);
        titleAfter(name, r);
    }
    return out;
}

void SeparateGroups(Worksheet &sheet)
{
    const ListSheetRows rows = ReadListRows(sheet);
    WriteListRows(sheet, rows.size(), SeparatedRows(rows));
}

void TitleGroups(Worksheet &sheet, const GroupClassTitles &design)
{
    const ListSheetRows rows = ReadListRows(sheet);
    WriteListRows(sheet, rows.size(), TitledRows(rows, design));
}

} // namespace perechen

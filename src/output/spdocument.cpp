#include "output/spdocument.h"

#include "output/designatorranges.h"
#include "output/groupstages.h"

#include <QRegularExpression>

#include <map>

namespace perechen {

QString AssemblyDesignation(const QString &designation)
{
    // The document codes a list or a schematic ends in: ПЭ3, Э3 (any digit:
    // the kind of schematic), after a blank or straight after the number's
    // last digit; "ТЭ3" is another code.
    static const QRegularExpression code(QStringLiteral("(\\s+|(?<=\\d))П?Э\\d$"));
    QString assembly = designation.trimmed();
    assembly.remove(code);
    return assembly;
}

bool IsStandardItem(const QString &name)
{
    // "ГОСТ" and "ОСТ" as words of their own: "ОСТ" inside "ПОСТ" or "ГОСТ" is no standard.
    static const QRegularExpression standard(QStringLiteral("(^|[^А-ЯЁа-яё])(ГОСТ|ОСТ)([^А-ЯЁа-яё]|$)"));
    return standard.match(name).hasMatch();
}

namespace {

// One distinct name of the list with the designators that carry it, in the
// order of the sorted list.
struct NamedParts {
    QString name;
    QStringList designators;
    QStringList notes;
};

SpEntry itemEntry(const NamedParts &parts, const QString &strip, const SpOptions &options)
{
    SpEntry entry;
    entry.name = parts.name;
    if (!strip.isEmpty())
        entry.name.remove(strip, Qt::CaseSensitive);
    entry.name = entry.name.simplified();
    entry.quantity = int(parts.designators.size());
    entry.note = DesignatorItemRows(DesignatorItems(parts.designators.join(u','), options.dashRanges));
    for (const QString &note : parts.notes) {
        if (!note.isEmpty() && !entry.note.contains(note))
            entry.note << note;
    }
    return entry;
}

SpSection itemSection(const QString &title, const std::vector<NamedParts> &names, const SpOptions &options)
{
    SpSection section{title, {}};
    std::map<QString, std::size_t> groupOf;
    for (const NamedParts &parts : names) {
        const QString groupTitle = GroupTitle(parts.name);
        const auto [at, added] = groupOf.try_emplace(groupTitle, section.groups.size());
        if (added)
            section.groups.push_back({groupTitle, {}});
        section.groups[at->second].entries.push_back(
            itemEntry(parts, groupTitle.isEmpty() ? QString() : GroupClassWord(parts.name), options));
    }
    return section;
}

} // namespace

std::vector<SpSection> BuildSp(const std::vector<ListComponent> &components, const QString &listDesignation,
                               const std::optional<SpBoard> &board, const SpOptions &options)
{
    const QString assembly = AssemblyDesignation(listDesignation);
    const auto withCode = [&](const char16_t *code) {
        return assembly.isEmpty() ? QString() : assembly + u' ' + QString::fromUtf16(code);
    };
    std::vector<SpSection> sections;
    sections.push_back({QStringLiteral("Документация"),
                        {{QString(),
                          {{QStringLiteral("А4"), 0, withCode(u"Э3"), QStringLiteral("Схема электрическая принципиальная"), 0, {}},
                           {QStringLiteral("А4"), 0, withCode(u"ПЭ3"), QStringLiteral("Перечень элементов"), 0, {}}}}}});
    if (board && !(board->designation.isEmpty() && board->name.isEmpty()))
        sections.push_back({QStringLiteral("Детали"), {{QString(), {{QString(), 0, board->designation, board->name, 1, {}}}}}});

    std::vector<NamedParts> standard;
    std::vector<NamedParts> other;
    std::map<QString, std::pair<std::vector<NamedParts> *, std::size_t>> seen;
    for (const ListComponent &c : components) {
        auto found = seen.find(c.name);
        if (found == seen.end()) {
            std::vector<NamedParts> &into = IsStandardItem(c.name) ? standard : other;
            found = seen.emplace(c.name, std::pair{&into, into.size()}).first;
            into.push_back({c.name, {}, {}});
        }
        NamedParts &parts = (*found->second.first)[found->second.second];
        parts.designators << c.designator;
        parts.notes << c.note;
    }
    if (!standard.empty())
        sections.push_back(itemSection(QStringLiteral("Стандартные изделия"), standard, options));
    if (!other.empty())
        sections.push_back(itemSection(QStringLiteral("Прочие изделия"), other, options));

    int position = 0;
    for (SpSection &section : sections) {
        if (section.title == QStringLiteral("Документация"))
            continue;
        for (SpGroup &group : section.groups) {
            for (SpEntry &entry : group.entries)
                entry.position = ++position;
        }
        position += std::max(0, options.reservedPositions);
    }
    return sections;
}

TitleBlockRecord SpTitleBlock(const TitleBlockRecord &listRecord)
{
    TitleBlockRecord record = listRecord;
    record.OBOZ = AssemblyDesignation(listRecord.OBOZ);
    record.TDOC.clear();
    return record;
}

} // namespace perechen

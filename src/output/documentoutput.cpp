#include "output/documentoutput.h"

#include "output/listbody.h"
#include "output/spdocument.h"
#include "output/spsheet.h"
#include "output/vpdocument.h"
#include "schematic/attributes.h"
#include "schematic/dbxlibrary.h"
#include "spreadsheet/workbook.h"

#include <QFileInfo>

namespace perechen {

std::optional<OutputDocument> OutputDocumentFromCode(const QString &code)
{
    if (code == QStringLiteral("pe3"))
        return OutputDocument::List;
    if (code == QStringLiteral("sp"))
        return OutputDocument::Sp;
    if (code == QStringLiteral("vp"))
        return OutputDocument::Vp;
    return std::nullopt;
}

QString DocumentTitle(OutputDocument document, const TitleBlockRecord &record)
{
    if (document == OutputDocument::List)
        return ListDocumentTitle(record);
    const QString kind =
        document == OutputDocument::Sp ? QStringLiteral("Спецификация") : QStringLiteral("Ведомость покупных изделий");
    return record.OBOZ.trimmed().isEmpty() ? kind : record.OBOZ.trimmed() + u' ' + kind;
}

QString DocumentOutputBaseName(OutputDocument document, const TitleBlockRecord &record, const QString &schematicName)
{
    if (document == OutputDocument::List)
        return ListOutputBaseName(record, schematicName);
    // The СП's designation is the assembly's own, with no document code; the
    // ВП's ends in "ВП".
    QString name = record.OBOZ.trimmed();
    if (name.isEmpty())
        name = QFileInfo(schematicName).completeBaseName()
            + (document == OutputDocument::Sp ? QStringLiteral(" СП") : QStringLiteral(" ВП"));
    name.replace(u'/', u'_');
    return name;
}

namespace {

// The design's components for the list and the СП alike, sorted; an empty
// list (and the message) when the design or its variant cannot be walked.
std::vector<ListComponent> readComponents(const DbxLibrary &dbx, MessageSeam &messages, const QString &variant,
                                          Findings *findings)
{
    DbxConversation conversation(dbx);
    if (!OpenListConversation(conversation, variant, messages))
        return {};
    std::vector<ListComponent> components = ReadListComponents(conversation, findings);
    conversation.close();
    SortListComponents(components);
    return components;
}

} // namespace

namespace {

// A document drawn from the design's components and the list's title block
// (the СП, the ВП): `draw` makes the document's own title block from the
// list's and draws the sheet.
template <typename Draw>
std::shared_ptr<SpreadsheetApplication> runItemsOutput(const QString &schematicName, const ListOutputOptions &options,
                                                       const ListOutputSeams &seams, Findings *findings, Draw draw)
{
    bool proceed = false;
    std::shared_ptr<SpreadsheetApplication> application = StartOutputRun(seams, proceed);
    if (!proceed)
        return application;
    Worksheet &sheet = application->activeWorkbook()->activeSheet();

    const std::vector<ListComponent> components = readComponents(seams.dbx, seams.messages, options.variant, findings);
    TitleBlockRecord listRecord;
    ReadOutputTitleBlock(schematicName, seams, listRecord, findings);
    // As on the list: a failing sheet operation ends the stage, silently.
    try {
        draw(sheet, components, listRecord, *application);
    } catch (const SheetError &) {
    }
    return application;
}

} // namespace

std::shared_ptr<SpreadsheetApplication> RunSpOutput(const QString &schematicName, const ListOutputOptions &options,
                                                    const ListOutputSeams &seams, TitleBlockRecord &record,
                                                    Findings *findings)
{
    return runItemsOutput(schematicName, options, seams, findings,
                          [&](Worksheet &sheet, const std::vector<ListComponent> &components,
                              const TitleBlockRecord &listRecord, SpreadsheetApplication &application) {
                              SpOptions spOptions;
                              spOptions.dashRanges = options.dashRanges;
                              spOptions.reservedPositions = options.reservedPositions;
                              record = SpTitleBlock(listRecord);
                              DrawSp(sheet, BuildSp(components, listRecord.OBOZ, std::nullopt, spOptions), record,
                                     application, options.frame, options.changeSheet);
                          });
}

std::shared_ptr<SpreadsheetApplication> RunVpOutput(const QString &schematicName, const ListOutputOptions &options,
                                                    const ListOutputSeams &seams, TitleBlockRecord &record,
                                                    Findings *findings)
{
    return runItemsOutput(schematicName, options, seams, findings,
                          [&](Worksheet &sheet, const std::vector<ListComponent> &components,
                              const TitleBlockRecord &listRecord, SpreadsheetApplication &application) {
                              record = VpTitleBlock(listRecord);
                              DrawVp(sheet, BuildVp(components, listRecord.OBOZ, options.dashRanges), record,
                                     application, options.frame, options.changeSheet);
                          });
}

std::shared_ptr<SpreadsheetApplication> RunDocumentOutput(OutputDocument document, const QString &schematicName,
                                                          const ListOutputOptions &options,
                                                          const ListOutputSeams &seams, TitleBlockRecord &record,
                                                          Findings *findings, ListCounts *counts)
{
    if (document == OutputDocument::Sp)
        return RunSpOutput(schematicName, options, seams, record, findings);
    if (document == OutputDocument::Vp)
        return RunVpOutput(schematicName, options, seams, record, findings);
    return RunListOutput(schematicName, options, seams, record, findings, counts);
}

} // namespace perechen

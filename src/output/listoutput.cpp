#include "output/listoutput.h"

#include "output/designatorranges.h"
#include "output/frame.h"
#include "output/groupstages.h"
#include "output/listbody.h"
#include "schematic/designtitleblock.h"
#include "spreadsheet/workbook.h"
#include "store/docstore.h"

#include <QFileInfo>
#include <QStringList>

namespace perechen {
namespace {

// A failing sheet operation ends the step it belongs to, silently; the run
// goes on with the next step. Answers whether the step completed.
template <typename Step>
bool skipOnFailure(Step &&step)
{
    try {
        step();
        return true;
    } catch (const SheetError &) {
        return false;
    }
}

} // namespace

QString ListDocumentTitle(const TitleBlockRecord &record)
{
    const QString kind = QStringLiteral("Перечень элементов");
    return record.OBOZ.trimmed().isEmpty() ? kind : record.OBOZ.trimmed() + u' ' + kind;
}

QString ListOutputBaseName(const TitleBlockRecord &record, const QString &schematicName)
{
    QString name = record.OBOZ.trimmed();
    if (name.isEmpty())
        name = QFileInfo(schematicName).completeBaseName() + QStringLiteral(" ПЭ3");
    // A designation is no path: a slash in it must not lead into a folder.
    name.replace(u'/', u'_');
    return name;
}

QString ActiveSheetWarningText()
{
    return QStringList{QStringLiteral("     ВНИМАНИЕ! Активный лист Excel содержит данные."),
                       QStringLiteral("При дальнейшей работе программы все данные "),
                       QStringLiteral("на этом листе будут уничтожены."),
                       QStringLiteral("     Если Вы подтверждаете продолжение работы,"),
                       QStringLiteral("нажмите ОК. В противном случае, нажмите Cancel.")}
        .join(u'\n');
}

void ReadOutputTitleBlock(const QString &schematicName, const ListOutputSeams &seams, TitleBlockRecord &record,
                          Findings *findings, const QString &fontName)
{
    ReadTitleBlock(seams.databasePath, schematicName, record);
    // What the user typed into the store wins field by field; the design's own
    // title block fills the rest, or all of it for a design the store lacks.
    const bool registered = IsSchematicRegistered(seams.databasePath, schematicName);
    const TitleBlockRecord fromDesign = DesignTitleBlock(seams.dbx);
    const bool designHasOne = fromDesign != TitleBlockRecord{};
    if (registered)
        FillEmptyFields(record, fromDesign);
    else if (designHasOne)
        record = fromDesign;
    // Without a store and without the design's own title block there is no
    // record to miss; the caller said why.
    if (findings && (designHasOne || !seams.databasePath.isEmpty()))
        ReportTitleBlock(registered || designHasOne, schematicName, record, *findings, fontName);
}

std::shared_ptr<SpreadsheetApplication> StartOutputRun(const ListOutputSeams &seams, bool &proceed)
{
    proceed = false;
    std::shared_ptr<SpreadsheetApplication> application = seams.launcher.start();
    if (!application) {
        seams.messages.show({QStringLiteral("Невозможно запустить MS Excel"), MessageIcon::Exclamation});
        return nullptr;
    }
    Workbook &workbook = application->addWorkbook(1);
    application->show();
    Worksheet &sheet = workbook.activeSheet();

    bool holdsData = true;
    skipOnFailure([&] { holdsData = !sheet.displayText(CellRange::all()).has_value(); });
    if (holdsData
        && seams.messages.show({ActiveSheetWarningText(), MessageIcon::Exclamation, MessageButtons::OkCancel})
            == MessageAnswer::Cancel)
        return application;
    proceed = true;
    return application;
}

std::shared_ptr<SpreadsheetApplication> RunListOutput(const QString &schematicName, ListOutputOptions options,
                                                      const ListOutputSeams &seams, TitleBlockRecord &record,
                                                      Findings *findings, ListCounts *counts)
{
    bool proceed = false;
    std::shared_ptr<SpreadsheetApplication> application = StartOutputRun(seams, proceed);
    if (!proceed)
        return application;
    Worksheet &sheet = application->activeWorkbook()->activeSheet();

    ListCounts ownCounts;
    ListCounts *const counted = counts ? counts : &ownCounts;
    skipOnFailure([&] { WriteListBody(sheet, seams.dbx, seams.messages, findings, counted, options.variant,
                                                options.omitNotFitted); });
    // The drawing font before anything is measured: names are broken and
    // title-block texts fitted in the font they are printed in.
    if (options.gostFont)
        skipOnFailure([&] { UseDrawingFont(sheet); });
    if (options.separation)
        skipOnFailure([&] { SeparateGroups(sheet); });
    skipOnFailure([&] { CompressDesignators(sheet, options.dashRanges); });
    if (options.titles)
        skipOnFailure([&] { TitleGroups(sheet, counted->groupTitles); });
    if (findings)
        skipOnFailure([&] { ReportCutOffTexts(sheet, *findings); });
    ReadOutputTitleBlock(schematicName, seams, record, findings, options.gostFont ? kDrawingFontName : ListFontName());
    if (options.frame)
        skipOnFailure([&] { DrawFrame(sheet, record, *application, options.changeSheet); });
    if (options.gostFont)
        skipOnFailure([&] { UseDrawingFontHeights(sheet); });
    sheet.window().firstVisibleRow = 2;
    return application;
}

} // namespace perechen

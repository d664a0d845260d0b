#include "output/listoutput.h"

#include "output/designatorranges.h"
#include "output/frame.h"
#include "output/groupstages.h"
#include "output/listbody.h"
#include "spreadsheet/workbook.h"
#include "store/docstore.h"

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

QString ActiveSheetWarningText()
{
    return QStringList{QStringLiteral("     ВНИМАНИЕ! Активный лист Excel содержит данные."),
                       QStringLiteral("При дальнейшей работе программы все данные "),
                       QStringLiteral("на этом листе будут уничтожены."),
                       QStringLiteral("     Если Вы подтверждаете продолжение работы,"),
                       QStringLiteral("нажмите ОК. В противном случае, нажмите Cancel.")}
        .join(u'\n');
}

std::shared_ptr<SpreadsheetApplication> RunListOutput(const QString &schematicName, ListOutputOptions options,
                                                      const ListOutputSeams &seams, TitleBlockRecord &record,
                                                      Findings *findings)
{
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

    skipOnFailure([&] { WriteListBody(sheet, seams.dbx, seams.messages, findings); });
    if (options.separation)
        skipOnFailure([&] { SeparateGroups(sheet); });
    skipOnFailure([&] { CompressDesignators(sheet); });
    if (options.titles)
        skipOnFailure([&] { TitleGroups(sheet); });
    if (findings)
        skipOnFailure([&] { ReportCutOffTexts(sheet, *findings); });
    ReadTitleBlock(seams.databasePath, schematicName, record);
    // Without a store there is no record to miss; the caller said why.
    if (findings && !seams.databasePath.isEmpty())
        ReportTitleBlock(IsSchematicRegistered(seams.databasePath, schematicName), schematicName, record, *findings);
    if (options.frame)
        skipOnFailure([&] { DrawFrame(sheet, record, *application); });
    sheet.window().firstVisibleRow = 2;
    return application;
}

} // namespace perechen

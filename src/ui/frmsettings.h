#pragma once

#include "common/messageseam.h"
#include "output/documentoutput.h"
#include "output/listoutput.h"
#include "store/titleblockrecord.h"

#include <QString>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;

namespace perechen {

class DbxLibrary;
class SpreadsheetLauncher;

// What the options dialog needs from the main window for its output run.
struct ListOutputDialogSeams {
    std::function<QString()> schematicName; // the caption of lblSch, read when "Вывод" is pressed
    MessageSeam &messages;
    const DbxLibrary &dbx;
    SpreadsheetLauncher &launcher; // starts the result window
    QString databasePath;          // the title-block store
    TitleBlockRecord &record;      // the run-wide record, filled by the run
    // Selects a component in the main window's grid: where a click on one of
    // the run's findings in the result window leads.
    std::function<void(const QString &)> selectComponent = {};
    // The document made: the list, or with "Спецификация" the СП, whose
    // dialog has no group boxes, which do not apply to it.
    OutputDocument document = OutputDocument::List;
};

// The options dialog "Настройки" of the list output: three ticked boxes,
// "Диапазоны через тире", which keeps the user's last choice (in the user's
// settings, cleared until first ticked), and "Лист регистрации изменений",
// cleared; when the design's project defines design variants, a list of
// them under "Вариант исполнения:", the design itself first and chosen.
// "Вывод" runs the output, "Отмена" closes. Either button unloads it, so
// every showing starts afresh. Modeless; a tool window over the main window.
class frmSettings final : public QWidget {
    Q_OBJECT
public:
    frmSettings(ListOutputDialogSeams seams, QWidget *parent);

    ListOutputOptions options() const;
    OutputDocument document() const { return mSeams.document; }
    // The document "Вывод" makes: the list, or in the СП's dialog the one
    // chosen in cboDocu.
    OutputDocument chosenDocument() const;

    QTabWidget *tbsPE = nullptr;
    QCheckBox *chkDivi = nullptr;
    QCheckBox *chkTitl = nullptr;
    QCheckBox *chkForm = nullptr;
    QCheckBox *chkDash = nullptr;
    QCheckBox *chkRegi = nullptr;
    QCheckBox *chkGost = nullptr; // "Шрифт ГОСТ 2.304", remembered like the range style
    QLabel *lblVari = nullptr;    // hidden, with cboVari, for a design without variants
    QComboBox *cboVari = nullptr; // the variant's name as each entry's data; empty for the design itself
    QComboBox *cboDocu = nullptr; // the СП's dialog only: the СП, or beside it the ВП
    QPushButton *cmdOutput = nullptr;
    QPushButton *cmdCancel = nullptr;
    QLabel *lblMesage = nullptr;

private:
    void onOutput();

    ListOutputDialogSeams mSeams;
};

// The handler of "Перечень": places the dialog so that its "Вывод" lies over
// `cmdOrvik` and shows it modeless. A dialog already open is placed and
// raised again, keeping its boxes; one open for the other document is
// closed first. "Спецификация" shows it over its own button the same way.
frmSettings *showListOutputDialog(QWidget *mainWindow, QWidget *cmdOrvik, ListOutputDialogSeams seams);

class frmOrvik;

// Hands the component `designator` to the main window as a grid click would,
// and brings the window forward.
void SelectComponent(frmOrvik &window, const QString &designator);

// Gives the main window's "Перечень" this dialog, over the design the window
// loaded, and unloads the dialog with the window. `launcher` starts the
// result window of each run and must outlive the main window.
void ConnectListOutput(frmOrvik &window, SpreadsheetLauncher &launcher);

} // namespace perechen

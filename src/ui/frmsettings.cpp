#include "ui/frmsettings.h"

#include "output/listbody.h"
#include "schematic/designtitleblock.h"
#include "startup/schematiclink.h"
#include "store/docstore.h"
#include "ui/frmorvik.h"
#include "ui/resultwindow.h"
#include "ui/titleblockpanel.h"
#include "ui/windowstyle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTabWidget>

namespace perechen {
namespace {

// The three boxes added below the first three make the form this much
// taller; the caption of the first takes two lines.
constexpr int kAddedTwips = 1065;
// The list of design variants below them, with its caption, when the design has any.
constexpr int kVariantTwips = 630;

// Where the dialog keeps the range style between outputs and runs.
QSettings rememberedChoices()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("perechen"),
                     QStringLiteral("perechen"));
}

const QString kDashKey = QStringLiteral("output/dashRanges");
const QString kGostFontKey = QStringLiteral("output/gostFont");

QRect twipsRect(int left, int top, int width, int height)
{
    return {TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height)};
}

// A check box whose caption breaks at blanks onto as many lines as its
// height holds: the range style's caption is wider than the form.
class WrappingCheckBox : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter p(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        const QString caption = option.text;
        option.text.clear();
        p.drawControl(QStyle::CE_CheckBox, option);
        option.text = caption;
        p.drawItemText(style()->subElementRect(QStyle::SE_CheckBoxContents, &option, this),
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, palette(), isEnabled(), caption,
                       QPalette::WindowText);
    }
    // The caption's second line answers a click as the first does.
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }
};

template <typename W>
W *control(QWidget *parent, const char *name, const QString &text, const QRect &place)
{
    W *w = new W(text, parent);
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(place);
    return w;
}

} // namespace

frmSettings::frmSettings(ListOutputDialogSeams seams, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      mSeams(std::move(seams))
{
    setObjectName(QStringLiteral("frmSettings"));
    setWindowTitle(QStringLiteral("Настройки"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Asked when the dialog is made: it is made anew after either button.
    QStringList variants;
    ReadDesignVariants(mSeams.dbx, variants);
    const int added = kAddedTwips + (variants.isEmpty() ? 0 : kVariantTwips);
    setFixedSize(TwipsToPixels(3825), TwipsToPixels(3030 + added));
    setFont(WindowFont(8.25));

    tbsPE = new QTabWidget(this);
    tbsPE->setObjectName(QStringLiteral("tbsPE"));
    tbsPE->setGeometry(twipsRect(90, 315, 3645, 1995 + added));
    const bool list = mSeams.document == OutputDocument::List;
    tbsPE->addTab(new QWidget(tbsPE), list ? QStringLiteral("Перечень элементов") : QStringLiteral("Спецификация"));

    // The boxes lie on the tab strip but belong to the form, as the
    // positions given in the form's own measure say.
    chkDivi = control<QCheckBox>(this, "chkDivi", QStringLiteral("Разделение групп элементов"),
                                 twipsRect(300, 945, 2805, 330));
    chkTitl = control<QCheckBox>(this, "chkTitl", QStringLiteral("Заголовки групп элементов"),
                                 twipsRect(300, 1260, 2895, 330));
    chkForm = control<QCheckBox>(this, "chkForm", QStringLiteral("Оформление"), twipsRect(300, 1575, 2955, 330));
    chkDash = control<WrappingCheckBox>(this, "chkDash", QStringLiteral("Диапазоны через тире (ГОСТ 2.701, изм. 2012)"),
                                        twipsRect(300, 1890, 3345, 435));
    chkRegi = control<QCheckBox>(this, "chkRegi", QStringLiteral("Лист регистрации изменений"),
                                 twipsRect(300, 2310, 3345, 330));
    chkGost = control<QCheckBox>(this, "chkGost", QStringLiteral("Шрифт ГОСТ 2.304"), twipsRect(300, 2640, 3345, 330));
    for (QCheckBox *box : {chkDivi, chkTitl, chkForm}) {
        box->setChecked(true);
        box->raise();
    }
    // The СП gathers each group under its title by the standard's rule; in
    // the place of the group boxes its dialog offers the ВП beside it.
    chkDivi->setVisible(list);
    chkTitl->setVisible(list);
    cboDocu = new QComboBox(this);
    cboDocu->setObjectName(QStringLiteral("cboDocu"));
    cboDocu->setGeometry(twipsRect(300, 945, 3345, 315));
    cboDocu->addItem(QStringLiteral("Спецификация (СП)"), int(OutputDocument::Sp));
    cboDocu->addItem(QStringLiteral("Ведомость покупных изделий (ВП)"), int(OutputDocument::Vp));
    cboDocu->setCurrentIndex(mSeams.document == OutputDocument::Vp ? 1 : 0);
    cboDocu->raise();
    cboDocu->setVisible(!list);
    const QSettings remembered = rememberedChoices();
    chkDash->setChecked(remembered.value(kDashKey, false).toBool());
    chkDash->raise();
    chkRegi->raise();
    chkGost->setChecked(remembered.value(kGostFontKey, false).toBool());
    chkGost->raise();
    lblVari = control<QLabel>(this, "lblVari", QStringLiteral("Вариант исполнения:"), twipsRect(300, 2985, 3345, 255));
    cboVari = new QComboBox(this);
    cboVari->setObjectName(QStringLiteral("cboVari"));
    cboVari->setGeometry(twipsRect(300, 3240, 3345, 315));
    cboVari->addItem(QStringLiteral("Основной (без варианта)"), QString());
    for (const QString &name : variants)
        cboVari->addItem(name, name);
    lblVari->setBuddy(cboVari);
    lblVari->raise();
    cboVari->raise();
    lblVari->setVisible(!variants.isEmpty());
    cboVari->setVisible(!variants.isEmpty());
    cmdOutput = control<QPushButton>(this, "cmdOutput", QStringLiteral("Вывод"),
                                     twipsRect(90, 2520 + added, 1455, 330));
    cmdCancel = control<QPushButton>(this, "cmdCancel", QStringLiteral("Отмена"),
                                     twipsRect(2400, 2520 + added, 1335, 330));

    lblMesage = control<QLabel>(this, "lblMesage", QStringLiteral("Пожалуйста подождите, идет оформление..."),
                                twipsRect(225, 855, 3390, 870));
    lblMesage->setFont(WindowFont(12, true));
    lblMesage->setWordWrap(true);
    lblMesage->setAlignment(Qt::AlignCenter);
    lblMesage->hide();

    connect(cmdOutput, &QPushButton::clicked, this, [this] { onOutput(); });
    connect(cmdCancel, &QPushButton::clicked, this, &QWidget::close);
}

OutputDocument frmSettings::chosenDocument() const
{
    if (mSeams.document == OutputDocument::List)
        return OutputDocument::List;
    return OutputDocument(cboDocu->currentData().toInt());
}

ListOutputOptions frmSettings::options() const
{
    ListOutputOptions chosen;
    chosen.separation = chkDivi->isChecked();
    chosen.titles = chkTitl->isChecked();
    chosen.frame = chkForm->isChecked();
    chosen.dashRanges = chkDash->isChecked();
    chosen.changeSheet = chkRegi->isChecked();
    chosen.variant = cboVari->currentData().toString();
    chosen.gostFont = chkGost->isChecked();
    return chosen;
}

void frmSettings::onOutput()
{
    const ListOutputOptions chosen = options();
    QSettings remembered = rememberedChoices();
    remembered.setValue(kDashKey, chosen.dashRanges);
    remembered.setValue(kGostFontKey, chosen.gostFont);
    // The run holds the user-interface thread until the print preview is
    // closed; instead of vanishing, the dialog says that work is under way.
    for (QWidget *w : std::initializer_list<QWidget *>{tbsPE, chkDivi, chkTitl, chkForm, chkDash, chkRegi, chkGost,
                                                       lblVari, cboVari, cboDocu, cmdOutput, cmdCancel})
        w->hide();
    lblMesage->show();
    repaint();
    const QString name = mSeams.schematicName ? mSeams.schematicName() : QString();
    Findings findings;
    ListCounts counts;
    const ListOutputSeams run{mSeams.dbx, mSeams.launcher, mSeams.messages, mSeams.databasePath};
    // The run-wide record is the list's; the СП's and the ВП's own (the
    // assembly's designation) live for their run only.
    TitleBlockRecord ownRecord;
    const OutputDocument document = chosenDocument();
    const bool list = document == OutputDocument::List;
    TitleBlockRecord &record = list ? mSeams.record : ownRecord;
    const std::shared_ptr<SpreadsheetApplication> application =
        list ? RunListOutput(name, chosen, run, record, &findings, &counts)
             : RunDocumentOutput(document, name, chosen, run, record, &findings);
    if (auto *results = dynamic_cast<ResultWindowApplication *>(application.get()); results && results->window()) {
        results->window()->showFindings(findings, mSeams.selectComponent);
        if (counts.read)
            results->window()->showSummary(counts.listed, counts.leftOut);
        const QString design = GetSchematicFilePath(mSeams.dbx);
        results->window()->setDocument(design.isEmpty() ? QString() : QFileInfo(design).path(),
                                       DocumentOutputBaseName(document, record, name),
                                       DocumentTitle(document, record));
    }
    close();
}

frmSettings *showListOutputDialog(QWidget *mainWindow, QWidget *cmdOrvik, ListOutputDialogSeams seams)
{
    auto *dialog = mainWindow->findChild<frmSettings *>(QStringLiteral("frmSettings"), Qt::FindDirectChildrenOnly);
    if (dialog && dialog->document() != seams.document) {
        dialog->setObjectName(QString());
        dialog->close();
        dialog = nullptr;
    }
    if (!dialog)
        dialog = new frmSettings(std::move(seams), mainWindow);
    // "Вывод" comes to lie over "Перечень": the buttons' tops are taken
    // inside their own windows' client areas.
    const int orvikTop = cmdOrvik->mapTo(mainWindow, QPoint(0, 0)).y();
    const QPoint mainTopLeft = mainWindow->pos();
    dialog->move(mainTopLeft.x(),
                 mainTopLeft.y() + orvikTop - dialog->cmdOutput->y() - dialog->cmdOutput->height() / 2);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    return dialog;
}

void SelectComponent(frmOrvik &window, const QString &designator)
{
    // Handing a component over is setting the text of txtRefDes; the window
    // does the rest, the grid row included.
    auto *txtRefDes = window.findChild<QLineEdit *>(QStringLiteral("txtRefDes"));
    if (!txtRefDes)
        return;
    if (txtRefDes->text() == designator)
        window.ColorChange(designator);
    else
        txtRefDes->setText(designator);
    window.raise();
    window.activateWindow();
}

void ConnectListOutput(frmOrvik &window, SpreadsheetLauncher &launcher)
{
    window.setListOutput([&window, &launcher] {
        // The connector is there once the load sequence has passed its gates.
        const DbxLibrary *dbx = window.dbx();
        auto *cmdOrvik = window.findChild<QWidget *>(QStringLiteral("cmdOrvik"));
        auto *lblSch = window.findChild<QLabel *>(QStringLiteral("lblSch"));
        if (!dbx || !cmdOrvik || !lblSch)
            return;
        showListOutputDialog(&window, cmdOrvik,
                             {[lblSch] { return lblSch->text(); }, window.seams().messages, *dbx, launcher,
                              window.context().store(), window.titleBlock(),
                              [&window](const QString &designator) { SelectComponent(window, designator); }});
    });
    window.setSpOutput([&window, &launcher] {
        const DbxLibrary *dbx = window.dbx();
        auto *cmdDalmo = window.findChild<QWidget *>(QStringLiteral("cmdDalmo"));
        auto *lblSch = window.findChild<QLabel *>(QStringLiteral("lblSch"));
        if (!dbx || !cmdDalmo || !lblSch)
            return;
        showListOutputDialog(&window, cmdDalmo,
                             {[lblSch] { return lblSch->text(); }, window.seams().messages, *dbx, launcher,
                              window.context().store(), window.titleBlock(),
                              [&window](const QString &designator) { SelectComponent(window, designator); },
                              OutputDocument::Sp});
    });
    // Unloading the main window unloads the options window, if it was ever shown.
    window.setTermination([&window] {
        if (auto *dialog = window.findChild<frmSettings *>(QStringLiteral("frmSettings"), Qt::FindDirectChildrenOnly))
            dialog->close();
    });
}

} // namespace perechen

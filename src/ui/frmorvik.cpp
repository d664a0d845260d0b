#include "ui/frmorvik.h"

#include "naming/composename.h"
#include "naming/designatorclass.h"
#include "naming/matchpattern.h"
#include "naming/normalizevalue.h"
#include "naming/textrules.h"
#include "schematic/attributes.h"
#include "schematic/componentlist.h"
#include "schematic/dbxstatus.h"
#include "startup/schematiclink.h"
#include "startup/shutdown.h"
#include "store/docstore.h"
#include "ui/titleblockpanel.h"
#include "ui/windowstyle.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>

namespace perechen {

namespace {

// The borders of a single-border window, left and right, in twips.
constexpr int kFrameWidthTwips = 90;

// Each edge rounded on its own, so that edges that meet in twips stay met.
QRect twipsRect(int left, int top, int width, int height)
{
    const int x0 = TwipsToPixels(left);
    const int y0 = TwipsToPixels(top);
    return {x0, y0, TwipsToPixels(left + width) - x0, TwipsToPixels(top + height) - y0};
}

QColor toolTipBackground() { return QApplication::palette().color(QPalette::ToolTipBase); }
QColor windowText() { return QApplication::palette().color(QPalette::Active, QPalette::WindowText); }
QColor windowBackground() { return QApplication::palette().color(QPalette::Base); }
QColor fieldText() { return QApplication::palette().color(QPalette::Active, QPalette::Text); }

// KiCad users fill the naming fields in KiCad, so for a KiCad design each
// label names the symbol field it shows.
bool IsKicadDesign(const QString &fileName)
{
    return fileName.endsWith(QStringLiteral(".kicad_sch"), Qt::CaseInsensitive)
           || fileName.endsWith(QStringLiteral(".kicad_pro"), Qt::CaseInsensitive);
}

QString FieldTip(const QLabel *label, const QString &attribute)
{
    return label->text().trimmed() + QStringLiteral(" — поле ") + attribute;
}

void setColour(QWidget *widget, QPalette::ColorRole role, const QColor &colour)
{
    QPalette p = widget->palette();
    p.setColor(QPalette::Active, role, colour);
    p.setColor(QPalette::Inactive, role, colour);
    widget->setPalette(p);
}

QLabel *borderedLabel(QWidget *parent, const QString &name, const QString &caption)
{
    auto *label = new QLabel(caption, parent);
    label->setObjectName(name);
    label->setFrameShape(QFrame::Box);
    label->setAutoFillBackground(true);
    setColour(label, QPalette::Window, windowBackground());
    return label;
}

QPixmap bannerPicture()
{
    QPixmap picture(84, 216);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, 0, picture.height());
    gradient.setColorAt(0, QColor(0x1c, 0x3f, 0x8c));
    gradient.setColorAt(1, QColor(0x6c, 0x9c, 0xe0));
    painter.fillRect(picture.rect(), gradient);
    painter.setPen(Qt::white);
    QFont font = WindowFont(26, true);
    painter.setFont(font);
    painter.translate(picture.width() / 2 + 12, picture.height() - 14);
    painter.rotate(-90);
    painter.drawText(0, 0, QStringLiteral("ПЭ3"));
    return picture;
}

// Focus that leaves because a list drops down or another window comes to
// the front is no leaving of the field.
bool leavesField(const QEvent *event)
{
    const auto reason = static_cast<const QFocusEvent *>(event)->reason();
    return reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason;
}

// Calls back once every mouse button is up and the release has done its work
// (a grid click acts on the release), then goes.
class ReleaseWatcher final : public QObject {
public:
    ReleaseWatcher(QObject *owner, std::function<void()> released) : QObject(owner), mReleased(std::move(released)) {}
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease && QGuiApplication::mouseButtons() == Qt::NoButton) {
            qApp->removeEventFilter(this);
            QTimer::singleShot(0, parent(), mReleased);
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> mReleased;
};

// Hands the messages of a write to the window, which holds them back while a
// mouse button is down.
class ClickSafeMessages final : public MessageSeam {
public:
    explicit ClickSafeMessages(std::function<void(const Message &)> warn) : mWarn(std::move(warn)) {}
    MessageAnswer show(const Message &message) override
    {
        mWarn(message);
        return MessageAnswer::Ok;
    }

private:
    std::function<void(const Message &)> mWarn;
};

const QStringList kTolerances = {
    QString(),
    QStringLiteral("± 0,01%"), QStringLiteral("± 0,05%"), QStringLiteral("± 0,1%"), QStringLiteral("± 0,2%"),
    QStringLiteral("± 0,5%"),  QStringLiteral("± 1%"),    QStringLiteral("± 5%"),   QStringLiteral("± 10%"),
    QStringLiteral("± 20%"),   QStringLiteral("± 30%"),
};

} // namespace

frmOrvik::frmOrvik(WindowSeams seams, LoadContext context, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint)
    , mSeams(seams)
    , mContext(std::move(context))
{
    setObjectName(QStringLiteral("frmOrvik"));
    setWindowTitle(kProgramTitle);
    buildControls();
    setFixedSize(TwipsToPixels(kWidthTwips - kFrameWidthTwips), WindowClientHeight(kWindowClosedTwips));
}

frmOrvik::~frmOrvik()
{
    // QWidget deletes the children after this part of the window is gone,
    // and the focus moves among them as they go: nothing they signal or
    // filter may reach the half-destroyed window.
    for (QObject *child : findChildren<QObject *>()) {
        child->disconnect(this);
        child->removeEventFilter(this);
    }
}

bool frmOrvik::load()
{
    if (RunLoadSequence(mContext, mSeams.messages, *this))
        return true;
    unload();
    return false;
}

void frmOrvik::buildControls()
{
    const QFont plain = WindowFont(8.25, false);
    const QFont bold = WindowFont(8.25, true);
    setFont(plain);

    lblSch = new QLabel(this);
    lblSch->setObjectName(QStringLiteral("lblSch"));
    lblSch->setGeometry(twipsRect(1005, 30, 5535, 270));
    lblSch->setAlignment(Qt::AlignCenter);
    lblSch->setFont(bold);

    lblRefDes = borderedLabel(this, QStringLiteral("lblRefDes"), QString());
    lblRefDes->setGeometry(twipsRect(90, 315, 915, 1905));

    lblAll = new QLabel(this);
    lblAll->setObjectName(QStringLiteral("lblAll"));
    lblAll->setGeometry(twipsRect(120, 420, 855, 315));
    lblAll->setAlignment(Qt::AlignCenter);

    txtRefDes = new QLineEdit(this);
    txtRefDes->setObjectName(QStringLiteral("txtRefDes"));
    txtRefDes->setGeometry(twipsRect(135, 945, 855, 555));
    txtRefDes->setFrame(false);
    txtRefDes->setReadOnly(true);
    txtRefDes->setFocusPolicy(Qt::NoFocus);
    txtRefDes->setAlignment(Qt::AlignCenter);
    txtRefDes->setFont(WindowFont(12, true));
    txtRefDes->setToolTip(QStringLiteral("Ref Des"));
    setColour(txtRefDes, QPalette::Base, windowBackground());
    connect(txtRefDes, &QLineEdit::textChanged, this, [this] { handOver(); });

    cmdSelect = new QPushButton(QStringLiteral("Выделен"), this);
    cmdSelect->setObjectName(QStringLiteral("cmdSelect"));
    cmdSelect->setGeometry(twipsRect(135, 1650, 825, 435));
    connect(cmdSelect, &QPushButton::clicked, this, [this] { onSelect(); });

    cboCent = new QComboBox(this);
    cboCent->setObjectName(QStringLiteral("cboCent"));
    cboCent->setEditable(true);
    cboCent->setGeometry(twipsRect(5580, 1260, 960, 315));
    cboCent->setToolTip(QStringLiteral("%"));
    // Out of the Tab key's way: mostly covered by the value field, a focus
    // there would not show. A click reaches it, and a key there rewrites the
    // value box in sight.
    cboCent->setFocusPolicy(Qt::ClickFocus);
    cboCent->setFont(bold);
    setColour(cboCent, QPalette::Base, toolTipBackground());
    connect(cboCent, &QComboBox::activated, this, [this](int index) { onToleranceChosen(index); });

    buildField(mTitle, QStringLiteral("Title"), QStringLiteral(" Название"), 315, 5565, 5550);
    lblType = borderedLabel(this, QStringLiteral("lblType"), QStringLiteral(" Тип"));
    lblType->setGeometry(twipsRect(6540, 630, 1080, 330));
    setColour(lblType, QPalette::WindowText, GreyText());
    txtType = new QLineEdit(this);
    txtType->setObjectName(QStringLiteral("txtType"));
    txtType->setGeometry(twipsRect(990, 630, 5565, 330));
    txtType->setReadOnly(true);
    txtType->setFocusPolicy(Qt::NoFocus);
    txtType->setAlignment(Qt::AlignCenter);
    txtType->setFont(bold);
    txtType->setToolTip(QStringLiteral("Тип изделия"));
    setColour(txtType, QPalette::Text, GreyText());
    setColour(txtType, QPalette::Base, QApplication::palette().color(QPalette::Window).lighter(104));
    buildField(mSType, QStringLiteral("SType"), QStringLiteral(" Подтип"), 945, 5565, 5550);
    buildField(mValue, QStringLiteral("Value"), QStringLiteral(" Номинал"), 1260, 5025, 5280);
    buildField(mAddit, QStringLiteral("Addit"), QStringLiteral(" Доб. инф."), 1575, 5565, 5550);
    buildField(mDocum, QStringLiteral("Docum"), QStringLiteral(" Документ"), 1890, 5565, 5550);
    // Only the tolerance list's button shows beside a narrowed value field.
    cboCent->lower();
    mTitle.label->installEventFilter(this);

    optSch = new QRadioButton(QStringLiteral("Компоненты схемы"), this);
    optSch->setObjectName(QStringLiteral("optSch"));
    optSch->setGeometry(twipsRect(90, 2025, 1800, 255));
    optPE = new QRadioButton(QStringLiteral("Элементы ПЭ"), this);
    optPE->setObjectName(QStringLiteral("optPE"));
    optPE->setGeometry(twipsRect(1950, 2025, 1800, 255));

    const struct {
        QPushButton *&button;
        const char *name;
        QString caption;
        int left;
    } buttons[] = {
        {cmdOrvik, "cmdOrvik", QStringLiteral("Перечень"), 90},
        {cmdDalmo, "cmdDalmo", QStringLiteral("Спецификация"), 1665},
        {cmdTitle, "cmdTitle", QStringLiteral("Осн. надпись"), 3240},
        {cmdSave, "cmdSave", QStringLiteral("Сохранить схему"), 4815},
        {cmdExit, "cmdExit", QStringLiteral("Выход"), 6390},
    };
    // The options dialog is placed by the rule "window top + top of cmdOrvik
    // - top of cmdOutput - half its height", which comes to the window top +
    // 3795 twips: so the row stands at 6480, and 375 high it ends above the
    // closed window's lower edge.
    for (const auto &b : buttons) {
        b.button = new QPushButton(b.caption, this);
        b.button->setObjectName(QString::fromLatin1(b.name));
        b.button->setGeometry(twipsRect(b.left, 6480, 1485, 375));
    }
    cmdDalmo->setEnabled(false); // until the design is listed
    cmdTitle->setToolTip(kShowTitleBlockTip);
    connect(cmdOrvik, &QPushButton::clicked, this, [this] {
        if (mListOutput)
            mListOutput();
    });
    connect(cmdDalmo, &QPushButton::clicked, this, [this] {
        if (mSpOutput)
            mSpOutput();
    });
    connect(cmdTitle, &QPushButton::clicked, this, [this] { cmdTitle->setToolTip(mPanel->toggle()); });
    connect(cmdSave, &QPushButton::clicked, this, [this] { onSave(); });
    connect(cmdExit, &QPushButton::clicked, this, [this] { onExit(); });

    imgBaner = new QLabel(this);
    imgBaner->setObjectName(QStringLiteral("imgBaner"));
    imgBaner->setGeometry(twipsRect(7620, 948, 252, 648));
    imgBaner->setPixmap(bannerPicture());
    imgBaner->setScaledContents(true);
    imgBaner->setCursor(Qt::PointingHandCursor);
    imgBaner->setToolTip(kMakerAddress);
    imgBaner->installEventFilter(this);

    txtNote = new QLineEdit(this);
    txtNote->setObjectName(QStringLiteral("txtNote"));
    txtNote->setFrame(false);
    txtNote->setFont(plain);
    txtNote->hide();
    txtNote->installEventFilter(this);

    mPanel = new TitleBlockPanel(
        this, [this] { return lblSch->text(); }, mContext.store(), mSeams.messages,
        [this] { return mSeams.clock.today(); }, mTitleBlock);
}

void frmOrvik::buildField(Field &f, const QString &attribute, const QString &caption, int top, int displayWidth,
                          int editWidth)
{
    const QFont bold = WindowFont(8.25, true);
    f.attribute = attribute;
    f.label = borderedLabel(this, QStringLiteral("lbl") + attribute, caption);
    f.label->setGeometry(twipsRect(6540, top, 1080, 330));
    setColour(f.label, QPalette::WindowText, GreyText());

    f.edit = new QComboBox(this);
    f.edit->setObjectName(QStringLiteral("cbo") + attribute);
    f.edit->setEditable(true);
    f.edit->setInsertPolicy(QComboBox::NoInsert);
    f.edit->setGeometry(twipsRect(990, top, editWidth, 315));
    f.edit->setFont(bold);
    f.edit->lineEdit()->setAlignment(Qt::AlignCenter);
    setColour(f.edit, QPalette::Base, toolTipBackground());
    // Keys reach the combo box, which hands them to its line edit by a direct
    // call: the line edit's event filters never see them.
    f.edit->installEventFilter(this);
    connect(f.edit, &QComboBox::activated, this, [this] { Box2grid(txtRefDes->text()); });

    f.display = new QLineEdit(this);
    f.display->setObjectName(QStringLiteral("txt") + attribute);
    f.display->setGeometry(twipsRect(990, top, displayWidth, 330));
    f.display->setReadOnly(true);
    // The Tab key stops at the box the user sees; its edit list then comes
    // to the front and takes the focus.
    f.display->setFocusPolicy(Qt::StrongFocus);
    f.display->setAlignment(Qt::AlignCenter);
    f.display->setFont(bold);
    f.display->installEventFilter(this);
}

bool frmOrvik::attachModules(std::shared_ptr<const DbxLibrary> dbx, std::shared_ptr<RuntimeModule> grid)
{
    mDbx = std::move(dbx);
    mGridModule = std::move(grid);
    auto factory = reinterpret_cast<FlexGridFactory>(mGridModule->factory());
    mGrid = factory(this);
    if (!mGrid) {
        mSeams.messages.show({QStringLiteral("MSFLXGRD.OCX: ") + QString::fromLatin1(kFlexGridProgId),
                              MessageIcon::Exclamation});
        return false;
    }
    QWidget *w = mGrid->widget();
    w->setObjectName(QStringLiteral("Grid"));
    w->setGeometry(twipsRect(90, 2310, 7777, 3780));
    w->stackUnder(txtNote);
    mGrid->setHandlers([this] { onGridClick(false); }, [this] { closeNoteBox(); }, [this] { onGridClick(true); });

    // The Tab key goes through what the user sees, top to bottom: the fields
    // (each display box handing on to its edit list), "Выделен", the grid,
    // the buttons, and the title-block panel when it is open.
    QWidget *const order[] = {mTitle.display, mTitle.edit, mSType.display, mSType.edit, mValue.display,
                              mValue.edit,    mAddit.display, mAddit.edit, mDocum.display, mDocum.edit,
                              cmdSelect,      w,             txtNote,     cmdOrvik,       cmdDalmo,
                              cmdTitle,       cmdSave,       cmdExit,     mPanel};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    return true;
}

void frmOrvik::applyRegistration(bool registered)
{
    cmdTitle->setVisible(registered);
    imgBaner->setVisible(!registered);
    txtNote->hide();
    optSch->setChecked(true);
    optSch->hide();
    optPE->hide();
    // The title-block panel shows txtFirm in front of its list.
    mPanel->sendFirmComboBehind();
}

void frmOrvik::completeLoad(const QString &schematicName)
{
    setWindowTitle(kProgramTitle);
    mPanel->showClosed();
    mCurrentSchematicName = schematicName;
    lblSch->setText(schematicName);
    FillingGrid();
}

void frmOrvik::FillingGrid()
{
    // A note box left open would otherwise outlive its component and write
    // its text into the first one of the new list.
    closeNoteBox();
    const std::vector<ListRow> rows = ReadComponentList(*mDbx, mSeams.messages);
    const bool listed = !rows.front().refDes.isEmpty();

    FlexGrid &g = *mGrid;
    g.widget()->resize(TwipsToPixels(7777), g.widget()->height());
    g.clear();
    g.setRows(2);
    g.setFixedRows(1);
    g.setFormatString(QStringLiteral("^Поз. обозна- чение|<Наименование|<Примечание"));
    g.setRowHeight(0, TwipsToPixels(650));
    g.setFixedAlignmentCentred(1);
    g.setFixedAlignmentCentred(2);
    g.setColWidth(0, TwipsToPixels(900));
    g.setColWidth(1, TwipsToPixels(5547));
    g.setColWidth(2, TwipsToPixels(1100));
    g.setRowHeightMin(TwipsToPixels(410));
    g.setColours(Qt::white, toolTipBackground(), Qt::black);
    g.setWordWrap(true);
    g.setCellFont(0, 0, WindowFont(8.25, false));

    if (listed) {
        // Grown once to its final size rather than row by row: the same grid,
        // without re-laying out the control ten thousand times.
        g.setRows(int(rows.size()) + 1);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            g.setTextMatrix(int(i) + 1, 0, rows[i].refDes);
            g.setTextMatrix(int(i) + 1, 1, rows[i].name);
            g.setTextMatrix(int(i) + 1, 2, rows[i].note);
        }
    } else {
        g.setRows(10);
    }
    // Handed over even when the designator is the one shown before: after a
    // reload it may name a component of another design.
    const QString first = listed ? g.textMatrix(1, 0) : QString();
    if (txtRefDes->text() == first)
        handOver();
    else
        txtRefDes->setText(first);

    lblAll->setText(QStringLiteral("Всего - ") + QString::number(listed ? rows.size() : 0));
    if (listed) {
        cboCent->clear();
        cboCent->addItems(kTolerances);
        cboCent->setEditText(QString());
    }
    cmdOrvik->setEnabled(listed);
    cmdDalmo->setEnabled(listed);
    cmdSave->setEnabled(listed);
}

void frmOrvik::handOver()
{
    mCurrentRefDes = txtRefDes->text();
    ColorChange(mCurrentRefDes);
    AttribsIntoForm(mCurrentRefDes);
    mTitleSuggestion = DesignatorClass(mCurrentRefDes, QString());
    const bool kicad = IsKicadDesign(lblSch->text());
    for (Field *f : {&mTitle, &mSType, &mValue, &mAddit, &mDocum})
        f->label->setToolTip(kicad ? FieldTip(f->label, f->attribute) : QString());
    lblType->setToolTip(kicad ? FieldTip(lblType, QStringLiteral("Type")) : QString());
    if (!kicad)
        mTitle.label->setToolTip(mTitleSuggestion);
    cboCent->setEditText(QString());
}

void frmOrvik::ColorChange(const QString &refDes)
{
    const QFont normal = WindowFont(8, false);
    int found = -1;
    for (int r = 1; r < mGrid->rows(); ++r) {
        if (mGrid->cellFont(r, 0).bold() || mGrid->cellFont(r, 0).pixelSize() != normal.pixelSize())
            mGrid->setCellFont(r, 0, normal);
        if (mGrid->textMatrix(r, 0) == refDes)
            found = r;
    }
    if (found > 0) {
        setColour(txtRefDes, QPalette::Text, Qt::black);
        mGrid->setCellFont(found, 0, WindowFont(10, true));
        mGrid->selectRange(found, 0, found, 2);
    } else {
        setColour(txtRefDes, QPalette::Text, Qt::red);
    }
}

void frmOrvik::AttribsIntoForm(const QString &refDes)
{
    Field *const fields[] = {&mTitle, &mSType, &mValue, &mAddit, &mDocum};
    if (refDes.isEmpty()) {
        mCurrentNote.clear();
        txtType->clear();
        for (Field *f : fields) {
            f->edit->setEditText(QString());
            f->display->clear();
        }
        return;
    }
    DbxConversation conversation(*mDbx);
    if (const std::int32_t status = conversation.open(); status != DBX_OK) {
        conversation.close();
        mSeams.messages.show({QStringLiteral("AttribsIntoForm: ") + DbxStatusText(status), MessageIcon::Exclamation});
        return;
    }
    const ComponentAttributes a = ReadComponentAttributes(conversation, refDes);
    mCurrentNote = a.Note;
    txtType->setText(a.Type);
    const std::vector<QStringList> lists = GroupAttributeValueLists(
        conversation, refDes,
        {QStringLiteral("Title"), QStringLiteral("SType"), QStringLiteral("Value"), QStringLiteral("Addit"),
         QStringLiteral("Docum")});
    const QString values[] = {a.Title, a.SType, a.Value, a.Addit, a.Docum};
    for (std::size_t i = 0; i < 5; ++i) {
        Field &f = *fields[i];
        f.edit->clear();
        f.edit->addItems(lists[i]);
        f.display->setToolTip(lists[i].join(QStringLiteral("   ")));
        f.edit->setEditText(MatchesPattern(values[i], u"*{*") ? QString() : values[i]);
        f.display->setText(values[i]);
        // A text the design only shows (a KiCad field the symbol lacks) is
        // grey, as the type is, until it is written.
        setColour(f.display, QPalette::Text, a.derived.contains(f.attribute) ? GreyText() : fieldText());
        f.read = values[i];
        if (&f == &mSType) {
            const bool tolerances = MatchesPattern(refDes, u"[CLR]*");
            const int width = mSType.edit->width() - (tolerances ? TwipsToPixels(280) : 0);
            mValue.edit->resize(width, mValue.edit->height());
            mValue.display->resize(width, mValue.display->height());
            // Wholly behind the value field it could still hold the focus.
            cboCent->setVisible(tolerances);
        }
    }
}

void frmOrvik::Box2grid(const QString &refDes)
{
    const int row = findRow(refDes);
    if (row < 0)
        return;
    mGrid->setTextMatrix(row, 1,
                         ComposeName(txtRefDes->text(), mTitle.edit->currentText(), txtType->text(),
                                     mSType.edit->currentText(), mValue.edit->currentText(),
                                     mAddit.edit->currentText(), mDocum.edit->currentText()));
    mGrid->setTextMatrix(row, 2, txtNote->isVisible() ? txtNote->text() : mCurrentNote);
}

int frmOrvik::findRow(const QString &refDes) const
{
    for (int r = 1; r < mGrid->rows(); ++r)
        if (mGrid->textMatrix(r, 0) == refDes)
            return r;
    return -1;
}

void frmOrvik::setLabelEditing(QLabel *label, bool editing)
{
    setColour(label, QPalette::WindowText, editing ? windowText() : GreyText());
}

void frmOrvik::showFieldEditor(Field &f)
{
    setLabelEditing(f.label, true);
    f.editing = true;
    f.edit->raise();
    f.edit->setFocus(Qt::MouseFocusReason);
}

// The field's edit list comes to the front when it takes the focus, however
// it got it; the display box only hands the focus on.
bool frmOrvik::fieldFocusIn(Field &f, QObject *watched, const QEvent *event)
{
    if (!leavesField(event))
        return false;
    if (watched == f.edit) {
        if (!f.editing) {
            setLabelEditing(f.label, true);
            f.editing = true;
            f.edit->raise();
        }
        return false;
    }
    // Shift+Tab from the edit list lands on its own display box, which would
    // hand the focus straight back: go on to the field before.
    if (static_cast<const QFocusEvent *>(event)->reason() == Qt::BacktabFocusReason)
        focusNextPrevChild(false);
    else
        showFieldEditor(f);
    // Eaten: the box has lost the focus again already.
    return true;
}

void frmOrvik::leaveFieldEditor(Field &f)
{
    const QString text = f.edit->currentText();
    f.editing = false;
    f.display->raise();
    if (&f == &mValue)
        cboCent->lower();
    // Behind its display box the list takes no keys.
    if (f.edit->hasFocus())
        f.edit->clearFocus();
    f.display->setText(text);
    setLabelEditing(f.label, false);
    // Passing through a field writes nothing; a placeholder shown as an empty
    // text counts as changed, and is replaced by the empty value.
    if (text == f.read)
        return;
    Box2grid(txtRefDes->text());
    if (writeAttribute(txtRefDes->text(), f.attribute, text)) {
        f.read = text;
        setColour(f.display, QPalette::Text, fieldText());
    }
}

bool frmOrvik::writeAttribute(const QString &refDes, const QString &attribute, const QString &value)
{
    bool shown = false;
    ClickSafeMessages messages([this](const Message &m) { warn(m); });
    const std::int32_t status = WriteComponentAttributeStatus(*mDbx, messages, refDes, attribute, value, &shown);
    if (status == DBX_OK || refDes.isEmpty())
        return status == DBX_OK;
    // The design did not take the text: say so, and show the design again
    // rather than a value that will never be printed.
    if (!shown)
        warn({QStringLiteral("Атрибут ") + attribute + QStringLiteral(" компонента ") + refDes
                  + QStringLiteral(" не записан в схему!\nПричина: ") + DbxStatusText(status),
              MessageIcon::Exclamation});
    keepRowTrue(refDes);
    return false;
}

void frmOrvik::warn(const Message &message)
{
    if (QGuiApplication::mouseButtons() == Qt::NoButton) {
        mSeams.messages.show(message);
        return;
    }
    mPendingWarnings.push_back(message);
    if (!std::exchange(mAwaitingRelease, true))
        qApp->installEventFilter(new ReleaseWatcher(this, [this] { showWarnings(); }));
}

void frmOrvik::showWarnings()
{
    mAwaitingRelease = false;
    for (const Message &m : std::exchange(mPendingWarnings, {}))
        mSeams.messages.show(m);
}

void frmOrvik::keepRowTrue(const QString &refDes)
{
    DbxConversation conversation(*mDbx);
    if (conversation.open() != DBX_OK)
        return; // the editor is gone: the next reload shows the design
    const ComponentAttributes a = ReadComponentAttributes(conversation, refDes);
    conversation.close();
    if (refDes == txtRefDes->text())
        AttribsIntoForm(refDes);
    mCurrentNote = a.Note;
    if (const int row = findRow(refDes); row > 0) {
        // The row as the list names it, other tools' fields included.
        const NamingAttributes n = ListNaming(refDes, a).attributes;
        mGrid->setTextMatrix(row, 1, ComposeName(refDes, n.Title, n.Type, n.SType, n.Value, n.Addit, n.Docum));
        mGrid->setTextMatrix(row, 2, n.Note);
    }
}

void frmOrvik::onGridClick(bool byKey)
{
    const int mouseRow = mGrid->mouseRow();
    // A key opens no note box under a mouse that did nothing.
    const int mouseCol = byKey ? -1 : mGrid->mouseCol();
    if (mGrid->row() == 0)
        return;
    mCurrentSchematicName = GetSchematicFileName(*mDbx, mSeams.messages);
    if (mCurrentSchematicName.isEmpty()) {
        mSeams.messages.show({QStringLiteral("Нет доступа к sch-файлу"), MessageIcon::Critical});
        lblSch->clear();
        FillingGrid();
        return;
    }
    if (mCurrentSchematicName == kEditorBusyDigits) {
        mSeams.messages.show({QStringLiteral("P-CAD2002 Schematic  не доступен"), MessageIcon::Critical});
        return;
    }
    bool reloaded = false;
    if (mCurrentSchematicName != lblSch->text()) {
        mSeams.messages.show({QStringLiteral("Сейчас работаем с файлом \"") + mCurrentSchematicName + u'"',
                              MessageIcon::Information});
        lblSch->setText(mCurrentSchematicName);
        FillingGrid();
        reloaded = true;
    } else {
        txtRefDes->setText(mGrid->textMatrix(mGrid->row(), 0));
    }
    txtNote->hide();
    txtNote->clear();
    // After a reload the row under the mouse belongs to the new list while
    // the editor holds its first component: a note opened there would be
    // written into the wrong component.
    if (mouseCol != 2 || reloaded)
        return;
    const int top = mGrid->cellTop(mouseRow);
    if (top < 0)
        return;
    const QWidget *g = mGrid->widget();
    txtNote->setGeometry(TwipsToPixels(6527), g->y() + top + TwipsToPixels(120), TwipsToPixels(1020),
                         TwipsToPixels(280));
    txtNote->setText(mGrid->textMatrix(mouseRow, 2));
    txtNote->show();
    txtNote->raise();
    txtNote->setFocus(Qt::MouseFocusReason);
    setColour(txtNote, QPalette::Base, toolTipBackground());
}

void frmOrvik::storeNote()
{
    txtNote->hide();
    mCurrentRefDes = txtRefDes->text();
    const QString note = txtNote->text();
    bool shown = false;
    ClickSafeMessages messages([this](const Message &m) { warn(m); });
    const std::int32_t status =
        WriteComponentAttributeStatus(*mDbx, messages, mCurrentRefDes, QStringLiteral("Note"), note, &shown);
    if (status == DBX_OK)
        mCurrentNote = note;
    Box2grid(mCurrentRefDes);
    if (status != DBX_OK && !mCurrentRefDes.isEmpty()) {
        if (!shown)
            warn({QStringLiteral("Атрибут Note компонента ") + mCurrentRefDes
                      + QStringLiteral(" не записан в схему!\nПричина: ") + DbxStatusText(status),
                  MessageIcon::Exclamation});
        keepRowTrue(mCurrentRefDes);
    }
}

void frmOrvik::closeNoteBox()
{
    // Hiding the box is leaving it, even when the focus stays where it was:
    // what was typed is stored, not dropped.
    if (txtNote->isVisible())
        storeNote();
}

void frmOrvik::onToleranceChosen(int index)
{
    const QString tolerance = trimBlanks(replaceEvery(cboCent->itemText(index), QStringLiteral("±"), QString()));
    mValue.edit->setEditText(SetValueTolerance(mValue.edit->currentText(), tolerance));
    leaveFieldEditor(mValue);
    Box2grid(txtRefDes->text());
}

void frmOrvik::onTitleLabelClick()
{
    if (!mTitle.edit->currentText().isEmpty())
        return;
    mTitle.edit->setEditText(mTitleSuggestion);
    leaveFieldEditor(mTitle);
    Box2grid(txtRefDes->text());
}

void frmOrvik::onTitleLabelDoubleClick()
{
    const QString question = QStringLiteral("Вы действительно хотите\nвсем копмонентам этой группы\nприсвоить название \"")
                             + mTitle.edit->currentText() + QStringLiteral("\"?");
    if (mSeams.messages.show({question, MessageIcon::Question, MessageButtons::YesNo}) != MessageAnswer::Yes)
        return;
    AttribsAdd(*mDbx, mSeams.messages, txtRefDes->text(), mTitle.edit->currentText());
    FillingGrid();
}

void frmOrvik::onSelect()
{
    const QString refDes = SelectedComponent(*mDbx, mSeams.messages);
    if (!refDes.isEmpty())
        txtRefDes->setText(refDes);
}

void frmOrvik::onSave()
{
    SaveSchematic(*mDbx, mSeams.messages);
}

void frmOrvik::onExit()
{
    const ExitChoice choice = AskExit(mSeams.messages);
    if (choice != ExitChoice::Stay)
        mExitAnswer = choice;
    switch (choice) {
    case ExitChoice::Stay:
        return;
    case ExitChoice::Leave:
        break;
    case ExitChoice::SaveAndLeave:
        hide();
        SaveOnExit(*mDbx, mSeams.messages);
        break;
    }
    unload();
    close();
}

void frmOrvik::unload()
{
    if (mEnded)
        return;
    mEnded = true;
    if (mTermination)
        mTermination();
    Q_EMIT ended();
}

void frmOrvik::closeEvent(QCloseEvent *event)
{
    unload();
    event->accept();
}

void frmOrvik::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (mCentred)
        return;
    mCentred = true;
    if (const QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());
}

bool frmOrvik::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (watched == txtNote) {
        if (type == QEvent::FocusOut && leavesField(event) && txtNote->isVisible())
            storeNote();
        return false;
    }
    if (watched == imgBaner) {
        // Only mouse events concern the banner; every other event passes.
        const auto *mouse = dynamic_cast<const QMouseEvent *>(event);
        if (!mouse)
            return false;
        if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
            imgBaner->setGeometry(twipsRect(7620, 930, 350, 870));
        } else if (type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
            imgBaner->setGeometry(twipsRect(7620, 980, 250, 670));
            if (imgBaner->rect().contains(mouse->position().toPoint()))
                mSeams.browser.open(kMakerAddress);
        }
        return false;
    }
    if (watched == mTitle.label) {
        const auto *mouse = dynamic_cast<const QMouseEvent *>(event);
        if (!mouse)
            return false;
        if (type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
            // The release that ends a double click is no click of its own.
            if (!std::exchange(mTitleDoubleClicked, false))
                onTitleLabelClick();
        } else if (type == QEvent::MouseButtonDblClick && mouse->button() == Qt::LeftButton) {
            mTitleDoubleClicked = true;
            onTitleLabelDoubleClick();
        }
        return false;
    }
    for (Field *f : {&mTitle, &mSType, &mValue, &mAddit, &mDocum}) {
        // A click opens the field even on a box that holds the focus already,
        // as the first one does after start-up: no focus would arrive to hand on.
        if (watched == f->display && type == QEvent::MouseButtonPress
            && static_cast<const QMouseEvent *>(event)->button() == Qt::LeftButton) {
            showFieldEditor(*f);
            return true;
        }
        if ((watched == f->display || watched == f->edit) && type == QEvent::FocusIn)
            return fieldFocusIn(*f, watched, event);
        if (watched == f->edit && type == QEvent::KeyRelease) {
            Box2grid(txtRefDes->text());
            return false;
        }
        if (watched == f->edit && type == QEvent::FocusOut && leavesField(event) && f->editing) {
            leaveFieldEditor(*f);
            return false;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace perechen

#include "ui/titleblockpanel.h"

#include "store/docstore.h"
#include "store/titleblockrules.h"
#include "ui/windowstyle.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextOption>

#include <cmath>
#include <iterator>

namespace perechen {

int TwipsToPixels(int twips)
{
    return static_cast<int>(std::lround(static_cast<double>(twips) / kTwipsPerPixel));
}

int WindowClientHeight(int windowTwips)
{
    return TwipsToPixels(windowTwips - kWindowFrameTwips);
}

namespace {

const QString kReplacedSheet = QStringLiteral("Зам.");

// The box in the panel's own coordinates, each edge rounded on its own.
QRect panelRect(int left, int top, int width, int height)
{
    const int x0 = TwipsToPixels(left);
    const int y0 = TwipsToPixels(top - kPanelTopTwips);
    return QRect(x0, y0, TwipsToPixels(left + width) - x0, TwipsToPixels(top - kPanelTopTwips + height) - y0);
}

// The store keeps the line breaks of several-line texts as CR LF; the text
// boxes work with bare LF.
QString fromStoredLines(QString text) { return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }
QString toStoredLines(QString text) { return text.replace(QLatin1Char('\n'), QStringLiteral("\r\n")); }

// A number that is not one counts as empty; stepping down from empty stays
// empty and a zero is no change at all.
QString steppedChangeNumber(const QString &text, bool down)
{
    bool isNumber = false;
    const qint64 n = text.trimmed().toLongLong(&isNumber);
    QString result;
    if (isNumber)
        result = QString::number(down ? n - 1 : n + 1);
    else if (!down)
        result = QStringLiteral("1");
    return result == QLatin1String("0") ? QString() : result;
}

Qt::FocusReason focusReason(const QEvent *event) { return static_cast<const QFocusEvent *>(event)->reason(); }

} // namespace

TitleBlockPanel::TitleBlockPanel(QWidget *window, std::function<QString()> schematicName, QString databasePath,
                                 MessageSeam &messages, std::function<QDate()> today, TitleBlockRecord &record)
    : QWidget(window)
    , mWindow(window)
    , mSchematicName(std::move(schematicName))
    , mDatabasePath(std::move(databasePath))
    , mMessages(messages)
    , mToday(std::move(today))
    , mRecord(record)
{
    setObjectName(QStringLiteral("titleBlockPanel"));
    setFont(WindowFont(8.25));
    // Locked boxes (the sheet of a change, the kind of document) read in the
    // one grey of the window, not in the style's pale disabled text.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Disabled, QPalette::Text, GreyText());
    palette.setColor(QPalette::Disabled, QPalette::WindowText, GreyText());
    setPalette(palette);
    // From the left border of the client area to its right one, first row to last.
    setGeometry(QRect(0, TwipsToPixels(kPanelTopTwips), TwipsToPixels(7965),
                      TwipsToPixels(9765 + 330 - kPanelTopTwips)));
    mFields.reserve(kTitleBlockFields.size());

    // Labels are created first: they lie behind every box, whose borders they
    // share.
    addLabel("lblSpra", QStringLiteral("Справ. №"), 90, 6930, 945);
    addLabel("lblPerv", QStringLiteral("Перв.прим."), 90, 7245, 915);
    addLabel("lblInde", QStringLiteral("Индекс"), 90, 7560, 960);
    mObozFrame = addLabel("lblOboz", QString(), 2970, 7560, 4965, 960);
    addLabel("lblIzme", QStringLiteral("Изм."), 90, 8190, 435);
    addLabel("lblIzml", QStringLiteral("Лист"), 495, 8190, 525);
    addLabel("lblNdoc", QStringLiteral("№ докум."), 990, 8190, 1245);
    addLabel("lblIzmd", QStringLiteral("Дата"), 2205, 8190, 780);
    addLabel("lblDesi", QStringLiteral("Разраб."), 90, 8505, 915);
    addLabel("lblLite", QStringLiteral("Лит."), 6165, 8505, 540);
    addLabel("lblPage", QStringLiteral("Лист"), 6690, 8505, 585);
    addLabel("lblPags", QStringLiteral("Листов"), 7260, 8505, 675);
    addLabel("lblChec", QStringLiteral("Пров."), 90, 8820, 915);
    addLabel("lblNcon", QStringLiteral("Н. контр."), 90, 9450, 960);
    addLabel("lblAppr", QStringLiteral("Утв."), 90, 9765, 960);
    mObozFrame->installEventFilter(this);

    // Boxes in the order the Tab key visits them, row by row.
    buildReferenceRows();
    buildChangeRows();
    buildDesignationBlock();
    buildSignatureRows();
}

QLabel *TitleBlockPanel::addLabel(const char *name, const QString &caption, int left, int top, int width,
                                  int height)
{
    auto *label = new QLabel(caption, this);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(panelRect(left, top, width, height));
    label->setAlignment(Qt::AlignCenter);
    label->setFrameStyle(QFrame::Box | QFrame::Plain);
    label->setBackgroundRole(QPalette::Base);
    label->setForegroundRole(QPalette::WindowText); // else a Base background pairs with Text
    label->setAutoFillBackground(true);
    setLabelActive(label, false);
    return label;
}

QLineEdit *TitleBlockPanel::addBox(const char *name, int left, int top, int width, int height, const QString &tip)
{
    auto *box = new QLineEdit(this);
    box->setObjectName(QLatin1String(name));
    box->setGeometry(panelRect(left, top, width, height));
    box->setAlignment(Qt::AlignCenter);
    box->setToolTip(tip);
    box->installEventFilter(this);
    setHighlighted(box, false);
    return box;
}

// Editing combo boxes have empty lists: they are single-line fields in the
// tooltip colour that lie behind their text box until the field is edited.
QComboBox *TitleBlockPanel::addCombo(const char *name, int left, int top, int width)
{
    auto *combo = new QComboBox(this);
    combo->setObjectName(QLatin1String(name));
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setGeometry(panelRect(left, top, width, 315));
    QPalette palette = combo->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::ToolTipBase));
    combo->setPalette(palette);
    combo->installEventFilter(this);
    combo->lower();
    return combo;
}

QPlainTextEdit *TitleBlockPanel::addLines(const char *name, int left, int top, int width, int height,
                                          const QString &tip)
{
    auto *box = new QPlainTextEdit(this);
    box->setObjectName(QLatin1String(name));
    box->setGeometry(panelRect(left, top, width, height));
    box->setToolTip(tip);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setTabChangesFocus(true);
    QTextOption option = box->document()->defaultTextOption();
    option.setAlignment(Qt::AlignHCenter);
    box->document()->setDefaultTextOption(option);
    box->installEventFilter(this);
    box->viewport()->installEventFilter(this); // mouse events reach the viewport
    setHighlighted(box, false);
    return box;
}

TitleBlockPanel::Field &TitleBlockPanel::addField(QStringView code, Kind kind, QWidget *box, QComboBox *combo)
{
    Field field;
    field.code = code;
    field.kind = kind;
    field.line = qobject_cast<QLineEdit *>(box);
    field.lines = qobject_cast<QPlainTextEdit *>(box);
    field.combo = combo;
    mFieldOf.insert(box, mFields.size());
    if (combo) {
        mFieldOf.insert(combo, mFields.size());
        connect(combo, &QComboBox::editTextChanged, field.line, &QLineEdit::setText);
    }
    mFields.push_back(field);
    return mFields.back();
}

QLineEdit *TitleBlockPanel::addDateBox(const char *name, QStringView code, int left, int top)
{
    QLineEdit *box = addBox(name, left, top, 775);
    box->setCursor(Qt::ArrowCursor);
    addField(code, Kind::Plain, box);
    mDateBoxes.push_back(box);
    return box;
}

void TitleBlockPanel::buildReferenceRows()
{
    mSpra = addBox("txtSpra", 990, 6930, 1995, 330,
                   QStringLiteral("Обозначения документа, в замен или на основании которого выпущен данный документ"));
    addField(u"SPRA", Kind::Plain, mSpra).label = findChild<QLabel *>(QStringLiteral("lblSpra"));
    mAlit = addBox("txtAlit", 2970, 6930, 2490, 330,
                   QStringLiteral("Номер решения и год утверждения документации соответствующей литеры"));
    addField(u"ALIT", Kind::Plain, mAlit);
    mAdoc = addBox("txtAdoc", 5430, 6930, 2505, 330, QStringLiteral("Номер решения и год утверждения документации"));
    addField(u"ADOC", Kind::Plain, mAdoc);

    mPerv = addBox("txtPerv", 990, 7245, 1995, 330,
                   QStringLiteral("Обозначение соответствующего документа, в котором впервые записан данный документ"));
    addField(u"PERV", Kind::Plain, mPerv).label = findChild<QLabel *>(QStringLiteral("lblPerv"));
    mIcus = addBox("txtIcus", 2970, 7245, 4965);
    addField(u"ICUS", Kind::Plain, mIcus);

    QLineEdit *inde = addBox("txtInde", 990, 7560, 1995, 330, QStringLiteral("Различительный индекс изделия"));
    inde->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    mInde = addCombo("cboInde", 990, 7560, 2010);
    addField(u"INDE", Kind::Combo, inde, mInde).label = findChild<QLabel *>(QStringLiteral("lblInde"));
}

void TitleBlockPanel::buildChangeRows()
{
    // The change number is stepped with the mouse only (see stepChangeNumber).
    mIzme = addBox("txtIzme", 90, 7875, 450, 330, QStringLiteral("Порядковый номер изменения документа"));
    mIzme->setReadOnly(true);
    mIzme->setCursor(Qt::ArrowCursor);
    // Every mouse button steps the number; the edit menu would take the right
    // button's release for itself.
    mIzme->setContextMenuPolicy(Qt::NoContextMenu);
    addField(u"IZME", Kind::Plain, mIzme);
    mIzml = addBox("txtIzml", 495, 7875, 525);
    mIzml->setReadOnly(true);
    mIzml->setEnabled(false);
    mIzml->setCursor(Qt::ArrowCursor);
    mNdoc = addBox("txtNdoc", 990, 7875, 1245);
    addField(u"NDOC", Kind::Plain, mNdoc);
    mIzmd = addDateBox("txtIzmd", u"IZMD", 2205, 7875);
}

void TitleBlockPanel::buildDesignationBlock()
{
    mOboz = addBox("txtOboz", 3000, 7875, 4635, 360, QStringLiteral("Обозначение документа"));
    mOboz->setFrame(false);
    mOboz->setFont(WindowFont(13.5));
    addField(u"OBOZ", Kind::Designation, mOboz);
    connect(mOboz, &QLineEdit::textChanged, this,
            [this](const QString &designation) { mTdoc->setText(DocumentKindOf(designation)); });

    mNaim = addLines("txtNaim", 2970, 8505, 3225, 1590, QStringLiteral("Наименование изделия"));
    mNaim->setFont(WindowFont(12));
    addField(u"NAIM", Kind::ProductName, mNaim);
    // Created after the product name, so that it lies over its lower part.
    mTdoc = addBox("txtTdoc", 3030, 9765, 3045, 309, QStringLiteral("Вид документа"));
    mTdoc->setFrame(false);
    mTdoc->setReadOnly(true);
    mTdoc->setEnabled(false);

    mLite = addBox("txtLite", 6165, 8820, 540, 330, QStringLiteral("Литера, присвоенная данному документу"));
    addField(u"LITE", Kind::Plain, mLite).label = findChild<QLabel *>(QStringLiteral("lblLite"));
    QLineEdit *page = addBox("txtPage", 6690, 8820, 585, 330,
                             QStringLiteral("Порядковый номер листа (на документах, состоящих из одного листа, "
                                            "графу не заполняют)"));
    page->setEnabled(false);
    QLineEdit *pags = addBox("txtPags", 7260, 8820, 675, 330, QStringLiteral("Общее количество листов документа"));
    pags->setEnabled(false);

    mFirm = addLines("txtFirm", 6165, 9135, 1770, 960,
                     QStringLiteral("Наименование или различительный индекс предприятия, выпускающего документ"));
    mFirm->setFont(WindowFont(9.75));
    addField(u"FIRM", Kind::Enterprise, mFirm);
    mFirmCombo = addCombo("cboFirm", 6210, 9765, 1695);
    // Reached by a double click on txtFirm only, never by the Tab key.
    mFirmCombo->setFocusPolicy(Qt::ClickFocus);
    connect(mFirmCombo, &QComboBox::editTextChanged, this,
            [this](const QString &text) { mFirm->setPlainText(fromStoredLines(text)); });
}

void TitleBlockPanel::buildSignatureRows()
{
    struct SignatureRow {
        const char *box, *comboName, *labelName;
        QStringView code;
        int top;
        QComboBox *TitleBlockPanel::*combo;
        const char *dateBox;
        QStringView dateCode;
        QString tip;
    };
    const SignatureRow rows[] = {
        {"txtDesi", "cboDesi", "lblDesi", u"DESI", 8505, &TitleBlockPanel::mDesi, "txtDesd", u"DESD",
         QStringLiteral("Фамилия лица, разработавшего данный документ")},
        {"txtChec", "cboChec", "lblChec", u"CHEC", 8820, &TitleBlockPanel::mChec, "txtChed", u"CHED",
         QStringLiteral("Фамилия лица, проверившего данный документ")},
        {"txtAddf", "cboAddf", nullptr, u"ADDF", 9135, &TitleBlockPanel::mAddf, "txtAddd", u"ADDD", QString()},
        {"txtNcon", "cboNcon", "lblNcon", u"NCON", 9450, &TitleBlockPanel::mNcon, "txtNcod", u"NCOD",
         QStringLiteral("Фамилия лица, ответственного за нормоконтроль данного документа")},
        {"txtAppr", "cboAppr", "lblAppr", u"APPR", 9765, &TitleBlockPanel::mAppr, "txtAppd", u"APPD",
         QStringLiteral("Фамилия утверждающего данный документ")},
    };
    QLineEdit **dates[] = {&mDesd, &mChed, &mAddd, &mNcod, &mAppd};
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const SignatureRow &row = rows[i];
        if (row.code == u"ADDF") {
            // The additional row's caption is a field of its own, typed by the user.
            QLineEdit *addb = addBox("txtAddb", 90, row.top, 915);
            addb->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            mAddb = addCombo("cboAddb", 90, row.top, 945);
            addField(u"ADDB", Kind::Combo, addb, mAddb);
        }
        QLineEdit *box = addBox(row.box, 990, row.top, 1245, 330, row.tip);
        box->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        QComboBox *combo = addCombo(row.comboName, 990, row.top, 1245);
        this->*row.combo = combo;
        const std::size_t index = mFields.size();
        addField(row.code, Kind::Combo, box, combo);
        if (row.labelName)
            mFields[index].label = findChild<QLabel *>(QLatin1String(row.labelName));
        // The date box is added after the field: mFields may move.
        *dates[i] = addDateBox(row.dateBox, row.dateCode, 2205, row.top);
        mFields[index].overlapped = *dates[i];
    }
}

bool TitleBlockPanel::isOpen() const
{
    return mWindow->height() == WindowClientHeight(kWindowOpenTwips);
}

void TitleBlockPanel::showClosed()
{
    closePanel();
    sendFirmComboBehind();
}

// Below the window's edge the boxes are out of sight, yet the Tab key would
// still reach them, and leaving one would overwrite its column with whatever
// the unseen box holds; hidden, they take no focus.
void TitleBlockPanel::closePanel()
{
    mWindow->setFixedHeight(WindowClientHeight(kWindowClosedTwips));
    hide();
}

void TitleBlockPanel::sendFirmComboBehind()
{
    mFirmCombo->lower();
}

QString TitleBlockPanel::toggle()
{
    if (isOpen()) {
        closePanel();
        return kShowTitleBlockTip;
    }
    ReadTitleBlock(mDatabasePath, mSchematicName(), mRecord);
    fillFromRecord();
    mWindow->setFixedHeight(WindowClientHeight(kWindowOpenTwips));
    show();
    return kHideTitleBlockTip;
}

// Combo boxes pass their text on to their text boxes, and the designation
// recomputes the document kind that the stored one then overwrites: the order
// matters. A combo box that already holds the stored text signals no change,
// yet its text box may hold something else (txtFirm is typed into directly),
// hence the explicit copy.
void TitleBlockPanel::fillFromRecord()
{
    const auto fillCombo = [](QComboBox *combo, const QString &text) {
        combo->setEditText(text);
        Q_EMIT combo->editTextChanged(combo->currentText());
    };
    const TitleBlockRecord &r = mRecord;
    mSpra->setText(r.SPRA);
    mPerv->setText(r.PERV);
    fillCombo(mInde, r.INDE);
    mIzme->setText(r.IZME);
    mIzml->setText(r.IZML);
    mNdoc->setText(r.NDOC);
    mIzmd->setText(r.IZMD);
    fillCombo(mDesi, r.DESI);
    fillCombo(mChec, r.CHEC);
    fillCombo(mAddb, r.ADDB);
    fillCombo(mAddf, r.ADDF);
    fillCombo(mNcon, r.NCON);
    fillCombo(mAppr, r.APPR);
    mDesd->setText(r.DESD);
    mChed->setText(r.CHED);
    mAddd->setText(r.ADDD);
    mNcod->setText(r.NCOD);
    mAppd->setText(r.APPD);
    mAlit->setText(r.ALIT);
    mAdoc->setText(r.ADOC);
    mIcus->setText(r.ICUS);
    mOboz->setText(r.OBOZ);
    mNaim->setPlainText(fromStoredLines(r.NAIM));
    mTdoc->setText(r.TDOC);
    mLite->setText(r.LITE);
    fillCombo(mFirmCombo, r.FIRM);
}

bool TitleBlockPanel::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        // A text box that has handed the focus on to its combo box keeps no
        // focus of its own: its focus-in must not start a text cursor there.
        if (focusChanged(watched, event->type() == QEvent::FocusIn, focusReason(event)))
            return true;
        break;
    case QEvent::MouseButtonDblClick:
        if (doubleClick(watched))
            return true;
        break;
    case QEvent::MouseButtonRelease:
        if (watched == mIzme)
            stepChangeNumber(static_cast<QMouseEvent *>(event)->position().x() < mIzme->width() / 2.0);
        break;
    case QEvent::MouseButtonPress:
        if (watched == mObozFrame) {
            setHighlighted(mOboz, true);
            setHighlighted(mObozFrame, true);
            mOboz->setFocus(Qt::MouseFocusReason);
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

bool TitleBlockPanel::focusChanged(QObject *watched, bool in, Qt::FocusReason reason)
{
    const bool isFirmCombo = watched == mFirmCombo;
    const auto it = mFieldOf.constFind(isFirmCombo ? mFirm : watched);
    if (it == mFieldOf.cend())
        return false;
    Field &field = mFields[*it];
    switch (reason) {
    case Qt::PopupFocusReason: // a combo box's own drop-down list
        return false;
    case Qt::ActiveWindowFocusReason:
        // The window loses the focus to another program, a message box, or
        // its close box. The field stays in edit, but what it holds is stored
        // now: closing the window does not take the focus from it. Text typed
        // into cboFirm waits for txtFirm to be left, even so.
        if (!in && !isFirmCombo && (!field.combo || watched == field.combo))
            storeField(field);
        return false;
    default:
        break;
    }
    if (isFirmCombo) {
        // Sent behind again without storing: txtFirm stores the text when it is next left.
        if (!in)
            mFirmCombo->lower();
    } else if (in) {
        // Shift+Tab from a combo box lands on its own text box, which would
        // hand the focus straight back: pass on to the box before it.
        if (field.combo && watched != field.combo && reason == Qt::BacktabFocusReason) {
            focusNextPrevChild(false);
            return true;
        }
        focusIn(field, watched);
        return field.combo && watched != field.combo;
    } else {
        focusOut(field, watched);
    }
    return false;
}

void TitleBlockPanel::focusIn(Field &field, QObject *watched)
{
    if (field.kind == Kind::Combo) {
        field.combo->raise();
        if (watched != field.combo)
            field.combo->setFocus(Qt::OtherFocusReason);
    } else {
        setFieldHighlighted(field, true);
    }
    setLabelActive(field.label, true);
}

void TitleBlockPanel::focusOut(Field &field, QObject *watched)
{
    if (field.kind == Kind::Combo) {
        // The text box only passes the focus on to its combo box.
        if (watched != field.combo)
            return;
        field.line->raise();
        if (field.overlapped)
            field.overlapped->raise();
        field.combo->lower();
    } else {
        setFieldHighlighted(field, false);
    }
    setLabelActive(field.label, false);
    storeField(field);
}

// The designation is highlighted with its frame, the product name with the
// document kind below it.
void TitleBlockPanel::setFieldHighlighted(const Field &field, bool on)
{
    QWidget *box = field.line ? static_cast<QWidget *>(field.line) : field.lines;
    setHighlighted(box, on);
    if (field.kind == Kind::Designation)
        setHighlighted(mObozFrame, on);
    else if (field.kind == Kind::ProductName)
        setHighlighted(mTdoc, on);
}

void TitleBlockPanel::storeField(const Field &field)
{
    // A failed write shows a message box, which takes the focus from the
    // window; the box then losing it must not write (and fail) once more.
    if (mStoring)
        return;
    mStoring = true;
    store(field.code, fieldText(field));
    if (field.line == mIzme)
        store(u"IZML", mIzml->text());
    else if (field.kind == Kind::ProductName)
        store(u"TDOC", mTdoc->text()); // the kind of document is stored here only
    mStoring = false;
}

QString TitleBlockPanel::fieldText(const Field &field) const
{
    if (field.combo)
        return field.combo->currentText();
    if (field.lines)
        return toStoredLines(field.lines->toPlainText());
    return field.line->text();
}

bool TitleBlockPanel::doubleClick(QObject *watched)
{
    if (watched == mFirm->viewport()) {
        mFirmCombo->raise();
        mFirmCombo->setFocus(Qt::OtherFocusReason);
        return true;
    }
    if (watched == mPerv) {
        const QString designation = mOboz->text();
        const qsizetype blank = designation.indexOf(QLatin1Char(' '));
        mPerv->setText(blank < 0 ? QString() : designation.left(blank));
        return true;
    }
    for (QLineEdit *box : mDateBoxes) {
        if (watched == box) {
            box->setText(box->text().isEmpty() ? mToday().toString(QStringLiteral("dd.MM.yy")) : QString());
            return true;
        }
    }
    return false;
}

void TitleBlockPanel::stepChangeNumber(bool down)
{
    const QString number = steppedChangeNumber(mIzme->text(), down);
    mIzme->setText(number);
    mIzml->setText(number.isEmpty() ? QString() : kReplacedSheet);
}

void TitleBlockPanel::store(QStringView code, const QString &value)
{
    // On failure the store has told the user; the box keeps its text and is
    // written again when it is next left.
    UpdateDocField(mDatabasePath, value, code, mSchematicName(), mMessages);
}

void TitleBlockPanel::setHighlighted(QWidget *box, bool on)
{
    QPalette palette = box->palette();
    const QPalette &base = mWindow->palette();
    palette.setColor(QPalette::Base, on ? base.color(QPalette::ToolTipBase) : base.color(QPalette::Base));
    box->setPalette(palette);
}

void TitleBlockPanel::setLabelActive(QLabel *label, bool on)
{
    if (!label)
        return;
    QPalette palette = label->palette();
    const QPalette &base = mWindow->palette();
    palette.setColor(QPalette::WindowText,
                     on ? base.color(QPalette::WindowText) : GreyText());
    label->setPalette(palette);
}

} // namespace perechen

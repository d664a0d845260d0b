#pragma once

#include "common/messageseam.h"
#include "store/titleblockrecord.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringView>
#include <QWidget>

#include <functional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace perechen {

inline constexpr int kTwipsPerPixel = 15;

// Rounded to the nearest pixel, so that edges given in twips that meet stay met.
int TwipsToPixels(int twips);

// The main window's outer heights with the title-block panel closed and open.
inline constexpr int kWindowClosedTwips = 7280;
inline constexpr int kWindowOpenTwips = 10600;
// The outer heights counted the caption bar and the borders of a single-border
// window (19 + 2 × 3 pixels); Qt sizes the client area, so they come off
// first. Closed, the client area then ends just above the panel's first row.
inline constexpr int kWindowFrameTwips = 375;
int WindowClientHeight(int windowTwips);

// Where the panel lies in the main window's client area: its first row.
inline constexpr int kPanelTopTwips = 6930;

inline const QString kShowTitleBlockTip = QStringLiteral("Отобразить основную надпись");
inline const QString kHideTitleBlockTip = QStringLiteral("Скрыть основную надпись");

// The lower part of the main window on which the user fills in the drawing's
// title block for the open schematic. Every box writes its own column to the
// store as it loses the focus; opening the panel reads the store afresh.
class TitleBlockPanel final : public QWidget {
    Q_OBJECT

public:
    // `window` is the main window, whose height tells an open panel from a
    // closed one; the panel becomes its child. `schematicName` answers the
    // text of lblSch at the moment of each read or write. `record` is the
    // run's one title-block record, shared with the list output.
    TitleBlockPanel(QWidget *window, std::function<QString()> schematicName, QString databasePath,
                    MessageSeam &messages, std::function<QDate()> today, TitleBlockRecord &record);

    // The cmdTitle click: closes the panel, or reads the store, fills the
    // boxes and opens it. Answers cmdTitle's new tooltip.
    QString toggle();
    bool isOpen() const;

    // Start-up: the window at its closed height, and cboFirm behind txtFirm
    // like every other editing combo box.
    void showClosed();
    void sendFirmComboBehind();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Kind { Plain, Combo, Designation, ProductName, Enterprise };
    struct Field {
        QStringView code;
        Kind kind = Kind::Plain;
        QLineEdit *line = nullptr;       // the field's text box, unless it has several lines
        QPlainTextEdit *lines = nullptr; // NAIM, FIRM
        QComboBox *combo = nullptr;      // the editing combo box lying over the text box
        QLabel *label = nullptr;         // darkens while the field is edited
        QWidget *overlapped = nullptr;   // the date box whose edge the combo box covers
    };

    QLabel *addLabel(const char *name, const QString &caption, int left, int top, int width, int height = 330);
    QLineEdit *addBox(const char *name, int left, int top, int width, int height = 330,
                      const QString &tip = QString());
    QComboBox *addCombo(const char *name, int left, int top, int width);
    QPlainTextEdit *addLines(const char *name, int left, int top, int width, int height, const QString &tip);
    Field &addField(QStringView code, Kind kind, QWidget *box, QComboBox *combo = nullptr);
    QLineEdit *addDateBox(const char *name, QStringView code, int left, int top);
    void buildReferenceRows();
    void buildChangeRows();
    void buildSignatureRows();
    void buildDesignationBlock();

    bool focusChanged(QObject *watched, bool in, Qt::FocusReason reason);
    void focusIn(Field &field, QObject *watched);
    void focusOut(Field &field, QObject *watched);
    bool doubleClick(QObject *watched);
    void stepChangeNumber(bool down);
    void closePanel();
    void fillFromRecord();
    void storeField(const Field &field);
    void store(QStringView code, const QString &value);
    void setFieldHighlighted(const Field &field, bool on);
    void setHighlighted(QWidget *box, bool on);
    void setLabelActive(QLabel *label, bool on);
    QString fieldText(const Field &field) const;

    QWidget *mWindow;
    std::function<QString()> mSchematicName;
    QString mDatabasePath;
    MessageSeam &mMessages;
    std::function<QDate()> mToday;
    TitleBlockRecord &mRecord;

    std::vector<Field> mFields;
    QHash<QObject *, std::size_t> mFieldOf; // every watched widget to its index in mFields
    std::vector<QLineEdit *> mDateBoxes;
    bool mStoring = false;

    QLineEdit *mSpra = nullptr, *mPerv = nullptr, *mIzme = nullptr, *mIzml = nullptr, *mNdoc = nullptr,
              *mAlit = nullptr, *mAdoc = nullptr, *mIcus = nullptr, *mOboz = nullptr, *mTdoc = nullptr,
              *mLite = nullptr;
    QLineEdit *mIzmd = nullptr, *mDesd = nullptr, *mChed = nullptr, *mAddd = nullptr, *mNcod = nullptr,
              *mAppd = nullptr;
    QComboBox *mInde = nullptr, *mDesi = nullptr, *mChec = nullptr, *mAddb = nullptr, *mAddf = nullptr,
              *mNcon = nullptr, *mAppr = nullptr, *mFirmCombo = nullptr;
    QPlainTextEdit *mNaim = nullptr, *mFirm = nullptr;
    QLabel *mObozFrame = nullptr;
};

} // namespace perechen

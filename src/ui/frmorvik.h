#pragma once

#include "common/messageseam.h"
#include "flexgrid.h"
#include "platform/desktop.h"
#include "startup/loadsequence.h"
#include "startup/shutdown.h"
#include "store/titleblockrecord.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace perechen {

class TitleBlockPanel;

// What the window reaches outside itself through: tests answer these.
struct WindowSeams {
    MessageSeam &messages;
    BrowserSeam &browser;
    ClockSeam &clock;
};

// The main window "Генератор перечней" (its old names, frmOrvik, cmdOrvik,
// Box2grid and the rest: docs/glossary.md): the attribute editor at the top, the
// component grid, the row of buttons, and below the closed edge the
// title-block panel.
class frmOrvik final : public QWidget, private LoadTarget {
    Q_OBJECT
public:
    static constexpr int kWidthTwips = 8055;

    frmOrvik(WindowSeams seams, LoadContext context, QWidget *parent = nullptr);
    ~frmOrvik() override;

    // The load handler. False when a gate failed: the window has been
    // unloaded and must not be shown.
    bool load();

    void FillingGrid();
    void AttribsIntoForm(const QString &refDes);
    void Box2grid(const QString &refDes);
    void ColorChange(const QString &refDes);

    QString CurrentSchematicName() const { return mCurrentSchematicName; }
    FlexGrid *grid() const { return mGrid; }
    const DbxLibrary *dbx() const { return mDbx.get(); }
    WindowSeams &seams() { return mSeams; }
    const LoadContext &context() const { return mContext; }
    bool hasEnded() const { return mEnded; }
    // How "Выход" was answered; empty while running and after the close box.
    std::optional<ExitChoice> exitAnswer() const { return mExitAnswer; }

    TitleBlockPanel *titleBlockPanel() const { return mPanel; }
    // The run's one title-block record, shared by the panel and the output.
    TitleBlockRecord &titleBlock() { return mTitleBlock; }

    // Hooks for the parts that others build into the window: the list output
    // of "Перечень", and what has to go when the window is unloaded (the
    // options window).
    void setListOutput(std::function<void()> output) { mListOutput = std::move(output); }
    // What "Спецификация" (cmdDalmo) does.
    void setSpOutput(std::function<void()> output) { mSpOutput = std::move(output); }
    void setTermination(std::function<void()> termination) { mTermination = std::move(termination); }

Q_SIGNALS:
    // The window was unloaded ("Выход" or the close box).
    void ended();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Field {
        QString attribute;
        QLabel *label = nullptr;
        QLineEdit *display = nullptr;
        QComboBox *edit = nullptr;
        bool editing = false; // the edit list is in front
        // The attribute as the design gave it at the last load or write: a
        // field left unchanged writes nothing.
        QString read;
    };

    bool attachModules(std::shared_ptr<const DbxLibrary> dbx, std::shared_ptr<RuntimeModule> grid) override;
    void applyRegistration(bool registered) override;
    void completeLoad(const QString &schematicName) override;

    void buildControls();
    void buildField(Field &field, const QString &attribute, const QString &caption, int top, int displayWidth,
                    int editWidth);
    void placeGridControls();

    void handOver();
    void showFieldEditor(Field &field);
    void leaveFieldEditor(Field &field);
    bool fieldFocusIn(Field &field, QObject *watched, const QEvent *event);
    bool writeAttribute(const QString &refDes, const QString &attribute, const QString &value);
    void warn(const Message &message);
    void showWarnings();
    void keepRowTrue(const QString &refDes);
    // A click on the grid, or a key that moved its selection to another row.
    void onGridClick(bool byKey);
    void storeNote();
    void closeNoteBox();
    void onToleranceChosen(int index);
    void onTitleLabelClick();
    void onTitleLabelDoubleClick();
    void onSelect();
    void onSave();
    void onExit();
    void unload();
    int findRow(const QString &refDes) const;
    void setLabelEditing(QLabel *label, bool editing);

    WindowSeams mSeams;
    LoadContext mContext;
    std::shared_ptr<const DbxLibrary> mDbx;
    std::shared_ptr<RuntimeModule> mGridModule;
    QString mCurrentSchematicName;
    QString mCurrentRefDes;
    // The note of the component in the editor as the design holds it: the
    // grid row shows it even while the note box is closed and empty.
    QString mCurrentNote;
    // The class word of the component in the editor, which a click on the
    // "Название" label puts into an empty title.
    QString mTitleSuggestion;
    TitleBlockRecord mTitleBlock;
    bool mEnded = false;
    std::optional<ExitChoice> mExitAnswer;
    bool mCentred = false;
    bool mTitleDoubleClicked = false;
    // Warnings of writes that failed while a mouse button was down: a modal
    // box then would swallow the release, and with it the click that moved
    // the focus. They wait for the release.
    std::vector<Message> mPendingWarnings;
    bool mAwaitingRelease = false;

    std::function<void()> mListOutput;
    std::function<void()> mSpOutput;
    std::function<void()> mTermination;

    FlexGrid *mGrid = nullptr;
    QLabel *lblSch = nullptr;
    QLabel *lblAll = nullptr;
    QLabel *lblRefDes = nullptr;
    QLineEdit *txtRefDes = nullptr;
    QLabel *lblType = nullptr;
    QLineEdit *txtType = nullptr;
    QComboBox *cboCent = nullptr;
    QLineEdit *txtNote = nullptr;
    QPushButton *cmdSelect = nullptr;
    QPushButton *cmdOrvik = nullptr;
    QPushButton *cmdDalmo = nullptr;
    QPushButton *cmdTitle = nullptr;
    QPushButton *cmdSave = nullptr;
    QPushButton *cmdExit = nullptr;
    QLabel *imgBaner = nullptr;
    QRadioButton *optSch = nullptr;
    QRadioButton *optPE = nullptr;
    TitleBlockPanel *mPanel = nullptr;
    Field mTitle, mSType, mValue, mAddit, mDocum;
};

} // namespace perechen

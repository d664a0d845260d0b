#pragma once

// The main window against a real sch-host: a private program folder with the
// support files and an empty store, a private Windows folder and socket, and
// seams that answer message boxes and record the browser.

#include "../startup/schhost.h"
#include "../recordingmessages.h"
#include "flexgrid.h"
#include "schematic/attributes.h"
#include "schematic/dbxstatus.h"
#include "ui/titleblockpanel.h"
#include "store/docstore.h"
#include "ui/frmorvik.h"

#include <QApplication>
#include <QGuiApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace perechen::testing {

class RecordingBrowser final : public BrowserSeam {
public:
    bool open(const QString &address) override
    {
        opened << address;
        return true;
    }
    QStringList opened;
};

// Recording messages that also note whether a mouse button was down when each
// box came up: a real, modal box would then swallow the button's release.
class WatchedMessages final : public MessageSeam {
public:
    MessageAnswer show(const Message &message) override
    {
        buttonDown.push_back(QGuiApplication::mouseButtons() != Qt::NoButton);
        return mRecorded.show(message);
    }
    void answerNext(MessageAnswer a) { mRecorded.answerNext(a); }
    const std::vector<Message> &shown() const { return mRecorded.shown(); }
    void clear()
    {
        mRecorded.clear();
        buttonDown.clear();
    }
    std::vector<bool> buttonDown;

private:
    RecordingMessages mRecorded;
};

class FixedClock final : public ClockSeam {
public:
    QDate today() const override { return QDate(2026, 12, 13); }
};

// Typing as a keyboard does, Cyrillic included (QTest::keyClicks knows ASCII only).
inline void TypeText(QWidget *widget, const QString &text)
{
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &release);
    }
}

inline TestComponent Part(const char *refDes, Attrs attrs = {}, const char *compRef = "PART")
{
    return {QString::fromLatin1(refDes), std::move(attrs), QString::fromLatin1(compRef)};
}

// Twelve listed components (and two that the list leaves out); C1 comes first.
inline std::vector<TestComponent> TwelveComponents()
{
    const auto r = [](const char *value, const char *note = "") {
        return Attrs{{QStringLiteral("Title"), QStringLiteral("Резистор")},
                     {QStringLiteral("Type"), QStringLiteral("R_0805")},
                     {QStringLiteral("Value"), QString::fromUtf8(value)},
                     {QStringLiteral("Note"), QString::fromUtf8(note)}};
    };
    return {Part("R1", r("10k 10%", "подбор")), Part("R2", r("1k")), Part("R3", r("4k7")), Part("R4", r("10k")),
            Part("R5", r("100")),
            Part("C1", {{QStringLiteral("Title"), QStringLiteral("Конденсатор")},
                        {QStringLiteral("Value"), QStringLiteral("0.1u 50V 10%")}}),
            Part("C2"), Part("C3"), Part("C4"),
            Part("VD1", {{QStringLiteral("Title"), QStringLiteral("Диод")}, {QStringLiteral("Value"), QStringLiteral("КД522Б")}}),
            Part("DD1", {{QStringLiteral("Title"), QStringLiteral("{Title}")}}),
            Part("X1", {{QStringLiteral("ID"), QStringLiteral("5")}}),
            Part("P1", {}, "GND"), Part("r9")};
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mDir.isValid());
        mProgram = mDir.filePath(QStringLiteral("program"));
        mWindows = mDir.filePath(QStringLiteral("windows"));
        QDir().mkpath(mProgram);
        for (const char *name : {"DBX32.dll", "MSFLXGRD.OCX", "MSFLXGRD.OCA", "MSFLXGRD.DEP", "DATABASE.mdb"})
            ASSERT_TRUE(QFile::copy(QStringLiteral(PERECHEN_BIN_DIR "/") + QString::fromLatin1(name),
                                    mProgram + u'/' + QString::fromLatin1(name)))
                << name;
        QFile::setPermissions(mProgram + QStringLiteral("/DATABASE.mdb"), QFile::ReadOwner | QFile::WriteOwner);
        qputenv("PERECHEN_WINDOWS_DIR", mWindows.toLocal8Bit());
    }

    void TearDown() override
    {
        mWindow.reset();
        mHost.stop();
    }

    // Writes the design under `name` (a path below the test folder) and serves it.
    QString serve(const std::vector<TestComponent> &components, const QString &name = QStringLiteral("board.sch"))
    {
        const QString path = mDir.filePath(name);
        EXPECT_TRUE(WriteDesign(path, components));
        EXPECT_TRUE(mHost.serve(path)) << mHost.error().toStdString();
        return path;
    }

    // The window, loaded; answers queued before are given to its questions.
    bool load()
    {
        mWindow = std::make_unique<frmOrvik>(WindowSeams{mMessages, mBrowser, mClock},
                                             LoadContext{mProgram, mWindows + QStringLiteral("/System32")});
        return mWindow->load();
    }

    // Loads the window on `components` (registration declined) and shows it.
    void open(const std::vector<TestComponent> &components)
    {
        serve(components);
        showLoaded();
    }

    // Loads the window on the design the host serves (registration
    // declined) and shows it.
    void showLoaded()
    {
        mMessages.answerNext(MessageAnswer::No);
        ASSERT_TRUE(load());
        mWindow->show();
        QApplication::setActiveWindow(mWindow.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(mWindow.get()));
        mMessages.clear();
    }

    template <typename T = QWidget>
    T *child(const char *name) const
    {
        T *w = mWindow->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    QStringList texts() const
    {
        QStringList out;
        for (const Message &m : mMessages.shown())
            out << m.text;
        return out;
    }

    QTableView *view() const { return qobject_cast<QTableView *>(mWindow->grid()->widget()); }

    // A click on a data cell (row from 1) or, with row 0, on the header.
    void clickCell(int row, int col)
    {
        QTableView *v = view();
        if (row == 0) {
            QHeaderView *h = v->horizontalHeader();
            QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(col) + 5, 5));
            return;
        }
        v->scrollTo(v->model()->index(row - 1, col));
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(v->model()->index(row - 1, col)).center());
    }

    // A click where `box` lies, taken by whatever the user sees on top there.
    void clickOnTop(QWidget *box)
    {
        const QPoint at = box->mapTo(mWindow.get(), box->rect().center());
        QWidget *target = mWindow->childAt(at);
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(mWindow.get(), at));
    }

    // Keys as the keyboard delivers them: to the widget that has the focus.
    static void typeKeys(const QString &text)
    {
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        TypeText(QApplication::focusWidget(), text);
    }
    static void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    }
    static QString focusName()
    {
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    }

    QString cell(int row, int col) const { return mWindow->grid()->textMatrix(row, col); }
    int rowOf(const char *refDes) const
    {
        for (int r = 1; r < mWindow->grid()->rows(); ++r)
            if (cell(r, 0) == QString::fromLatin1(refDes))
                return r;
        return -1;
    }
    QString refDes() const { return child<QLineEdit>("txtRefDes")->text(); }

    // The attributes of a component as the editor holds them now.
    ComponentAttributes design(const QString &refDes)
    {
        DbxConversation c(*mWindow->dbx());
        EXPECT_EQ(c.open(), 0);
        return ReadComponentAttributes(c, refDes);
    }

    QTemporaryDir mDir;
    QString mProgram;
    QString mWindows;
    SchHost mHost{mDir.filePath(QStringLiteral("host.sock"))};
    WatchedMessages mMessages;
    RecordingBrowser mBrowser;
    FixedClock mClock;
    std::unique_ptr<frmOrvik> mWindow;
};

} // namespace perechen::testing

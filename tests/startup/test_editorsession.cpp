#include "startup/editorsession.h"
#include "../recordingmessages.h"

#include "schematic/attributes.h"
#include "schhost.h"

#include <QDeadlineTimer>
#include <QThread>

using namespace perechen;
using namespace perechen::testing;

namespace {

// The sessions of these tests start real sch-host processes of their own on
// a socket in the test folder; whatever still answers there at the end is
// made to quit.
class EditorSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mDir.isValid());
        ASSERT_TRUE(mDbx.isLoaded()) << mDbx.error().toStdString();
        ASSERT_TRUE(WriteDesign(mA, {{QStringLiteral("R1"), {{QStringLiteral("Value"), QStringLiteral("10k")}}}}));
        ASSERT_TRUE(WriteDesign(mB, {{QStringLiteral("C1"), {{QStringLiteral("Value"), QStringLiteral("1u")}}}}));
    }
    void TearDown() override
    {
        if (answers())
            mHost.command({QStringLiteral("quit"), QStringLiteral("--discard")});
    }

    std::unique_ptr<EditorSession> session() const
    {
        return std::make_unique<EditorSession>(SchHost::program(), mSocket);
    }
    bool answers() { return mHost.command({QStringLiteral("status")}) == 0; }
    // A host told to quit answers its last reply before it goes.
    bool gone()
    {
        const QDeadlineTimer deadline(5000);
        while (answers() && !deadline.hasExpired())
            QThread::msleep(20);
        return !answers();
    }
    QString status()
    {
        QString out;
        mHost.command({QStringLiteral("status")}, &out);
        return out;
    }
    void modify() { ASSERT_TRUE(WriteComponentAttribute(mDbx, mMessages, QStringLiteral("R1"), QStringLiteral("Value"), QStringLiteral("22k"))); }

    QTemporaryDir mDir;
    QString mSocket = mDir.filePath(QStringLiteral("run/sch-host.sock"));
    QString mA = mDir.filePath(QStringLiteral("a.sch"));
    QString mB = mDir.filePath(QStringLiteral("b.sch"));
    SchHost mHost{mSocket};
    DbxLibrary mDbx{QStringLiteral(PERECHEN_BIN_DIR "/DBX32.dll")};
    RecordingMessages mMessages;
};

} // namespace

TEST_F(EditorSessionTest, WithNoEditorOneIsStartedAndTheLastWindowToLeaveEndsIt)
{
    ASSERT_FALSE(answers());
    auto first = session();
    ASSERT_EQ(first->open(mA, mMessages), EditorSession::Opened::Serving);
    EXPECT_TRUE(mMessages.shown().empty());
    EXPECT_EQ(first->heldDesign(), mA);

    // A second window on the same design joins without a question.
    auto second = session();
    ASSERT_EQ(second->open(mA, mMessages), EditorSession::Opened::Serving);
    auto third = session();
    QString error;
    ASSERT_TRUE(third->join(&error)) << error.toStdString();
    EXPECT_TRUE(mMessages.shown().empty());

    first->leave(ExitChoice::Leave);
    second->leave(ExitChoice::SaveAndLeave);
    EXPECT_TRUE(answers()) << "the editor ended under a window still using it";
    third->leave(ExitChoice::SaveAndLeave);
    EXPECT_TRUE(gone());
}

TEST_F(EditorSessionTest, UnsavedChangesAreKeptUnlessTheUserSaidNo)
{
    const struct {
        const char *name;
        std::optional<ExitChoice> answer;
        bool ends;
    } cases[] = {
        {"close box", std::nullopt, false},
        {"Выход, Yes (the save failed or was not made)", ExitChoice::SaveAndLeave, false},
        {"Выход, No", ExitChoice::Leave, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray before = ReadBytes(mA);
        auto s = session();
        ASSERT_EQ(s->open(mA, mMessages), EditorSession::Opened::Serving);
        modify();
        s->leave(c.answer);
        if (c.ends) {
            EXPECT_TRUE(gone());
        } else {
            EXPECT_TRUE(answers());
            EXPECT_TRUE(status().contains(QStringLiteral("unsaved changes: yes")));
            // The next window finds the changes still there.
            auto next = session();
            EXPECT_EQ(next->open(mA, mMessages), EditorSession::Opened::Serving);
            mHost.command({QStringLiteral("quit"), QStringLiteral("--discard")});
            EXPECT_TRUE(gone());
        }
        EXPECT_EQ(ReadBytes(mA), before);
    }
}

TEST_F(EditorSessionTest, AnEditorHoldingAnotherDesignSwitchesOnlyWhenTheUserAgrees)
{
    const struct {
        const char *name;
        bool modified;
        std::vector<MessageAnswer> answers; // switch?, then save the changes?
        EditorSession::Opened result;
        bool switched;
        bool savedA;
    } cases[] = {
        {"declined", false, {MessageAnswer::No}, EditorSession::Opened::Declined, false, false},
        {"agreed", false, {MessageAnswer::Yes}, EditorSession::Opened::Serving, true, false},
        {"changes, cancelled", true, {MessageAnswer::Yes, MessageAnswer::Cancel}, EditorSession::Opened::Declined, false, false},
        {"changes, discarded", true, {MessageAnswer::Yes, MessageAnswer::No}, EditorSession::Opened::Serving, true, false},
        {"changes, saved", true, {MessageAnswer::Yes, MessageAnswer::Yes}, EditorSession::Opened::Serving, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteDesign(mA, {{QStringLiteral("R1"), {{QStringLiteral("Value"), QStringLiteral("10k")}}}}));
        const QByteArray before = ReadBytes(mA);
        ASSERT_TRUE(mHost.serve(mA)) << mHost.error().toStdString();
        if (c.modified)
            modify();
        mMessages.clear();
        for (MessageAnswer a : c.answers)
            mMessages.answerNext(a);

        auto s = session();
        EXPECT_EQ(s->open(mB, mMessages), c.result);
        ASSERT_EQ(mMessages.shown().size(), c.answers.size());
        EXPECT_TRUE(mMessages.shown()[0].text.contains(mA) && mMessages.shown()[0].text.contains(mB));
        EXPECT_EQ(s->heldDesign(), c.switched ? mB : mA);
        EXPECT_EQ(ReadBytes(mA) != before, c.savedA);
        if (c.savedA) {
            EXPECT_TRUE(ReadBytes(mA).contains("22k"));
        }
        if (c.modified && !c.switched) {
            EXPECT_TRUE(status().contains(QStringLiteral("unsaved changes: yes")));
        }

        // An editor the user started is never stopped by a window.
        s->leave(ExitChoice::Leave);
        EXPECT_TRUE(answers());
        mHost.stop();
    }
}

TEST_F(EditorSessionTest, ARefusedDesignIsShownWithTheEditorsReasonAndNoEditorStaysBehind)
{
    const QString bad = mDir.filePath(QStringLiteral("bad.sch"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a schematic at all\n");
    f.close();

    auto s = session();
    EXPECT_EQ(s->open(bad, mMessages), EditorSession::Opened::Failed);
    ASSERT_EQ(mMessages.shown().size(), 1u);
    const QString text = mMessages.shown()[0].text;
    EXPECT_TRUE(text.contains(bad)) << text.toStdString();
    EXPECT_GT(text.count(u'\n'), 0) << "the editor's own reason is missing: " << text.toStdString();
    EXPECT_FALSE(answers());
}

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

namespace {

struct ComposeRun {
    QByteArray out;
    QByteArray err;
    int exitCode = -1;
};

ComposeRun compose(const QByteArray &input, const QStringList &args = {})
{
    QProcess process;
    process.start(QStringLiteral(PERECHEN_BIN_DIR "/perechen"), QStringList{QStringLiteral("compose")} + args);
    EXPECT_TRUE(process.waitForStarted());
    process.write(input);
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    return {process.readAllStandardOutput(), process.readAllStandardError(), process.exitCode()};
}

TEST(ComposeCommand, OneNamePerRecord)
{
    const struct {
        const char *input;
        const char *output;
    } cases[] = {
        {"C1\tКонденсатор\tC_0805\tX7R\t0.1u 50V 10%\t\tEPCOS\n",
         "Конденсатор B379415104K060 (0805 X7R 0,1 мкФ 50 В ± 10% ) EPCOS\n"},
        // No final line feed, Windows line ends, a last empty line that is no record.
        {"R1\tРезистор\tR_0805\t\t10k 5%\t\t", "Резистор 0805 10 кОм ± 5%  \n"},
        {"R1\tРезистор\tR_0805\t\t10k 5%\t\t\r\nC3\tКонденсатор\tTPS-B\t\t10u 16V 10%\tR0800\tAVX\r\n",
         "Резистор 0805 10 кОм ± 5%  \nКонденсатор TPSB106K016R0800 (3528-21 10 мкФ 16 В ± 10%) AVX\n"},
        // A carriage return inside a field is text; only the one at the end goes.
        {"X1\tA\r\t\t\t\t\t\r\r\n", "A\r   \r\n"},
        {"DD1\tМикросхема\tАБВГ.431110.001\t\t{Value}\t\t\n", "Микросхема АБВГ.431110.001   \n"},
        {"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input);
        const ComposeRun run = compose(QByteArray(c.input));
        EXPECT_EQ(run.out, QByteArray(c.output));
        EXPECT_EQ(run.err, QByteArray());
        EXPECT_EQ(run.exitCode, 0);
    }
}

// A bad line is named on standard error, keeps its place in the output as an
// empty line, and the run goes on but ends with a failure status.
TEST(ComposeCommand, BadLinesAreReportedAndSkipped)
{
    const ComposeRun run = compose(QByteArray("R1\tРезистор\tR_0805\t\t10k\t\t\n"
                                       "R2\tРезистор\tR_0805\t10k\t\t\n"
                                       "\n"
                                       "R3\tРезистор\t\t\t1k\t\t\t\n"
                                       "R4\t\xC0\xC1\t\t\t1k\t\t\n"
                                       "R5\tРезистор\tR_0603\t\t1k\t\t\n"));
    EXPECT_EQ(run.out, QByteArray("Резистор 0805 10 кОм  \n\n\n\n\nРезистор 0603 1 кОм  \n"));
    const QString err = QString::fromUtf8(run.err);
    EXPECT_TRUE(err.contains(QStringLiteral("line 2: expected 7 tab-separated fields, found 6"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("line 3: expected 7 tab-separated fields, found 0"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("line 4: expected 7 tab-separated fields, found 8"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("line 5: not valid UTF-8"))) << err.toStdString();
    EXPECT_EQ(err.count(QStringLiteral("line ")), 4) << err.toStdString();
    EXPECT_NE(run.exitCode, 0);
}

TEST(ComposeCommand, ArgumentsAreRefused)
{
    const ComposeRun run = compose(QByteArray(), {QStringLiteral("extra")});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(run.err.contains("usage")) << run.err.toStdString();
}

} // namespace

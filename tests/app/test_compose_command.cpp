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

// Values as designers type them, through the whole name: unit letters as the
// decimal mark, a point in the tolerance, words after the tolerance, "MOm"
// glued to the number. Other designators, and texts the rules leave alone,
// keep what the unit tables make of them.
TEST(ComposeCommand, EverydayValueNotation)
{
    const struct {
        const char *refDes, *title, *type, *stype, *value, *docum;
        const char *name;
    } cases[] = {
        {"R1", "Резистор", "R_0805", "", "4k7", "", "Резистор 0805 4,7 кОм  "},
        {"R1", "Резистор", "R_0805", "", "4k7 5%", "", "Резистор 0805 4,7 кОм ± 5%  "},
        {"R1", "Резистор", "R_0805", "", "4K7 1%", "", "Резистор 0805 4,7 кОм ± 1%  "},
        {"R1", "Резистор", "R_0805", "", "1M5", "", "Резистор 0805 1,5 МОм  "},
        {"R1", "Резистор", "R_0805", "", "4R7", "", "Резистор 0805 4,7 Ом  "},
        {"R1", "Резистор", "R_0805", "", "R47", "", "Резистор 0805 0,47 Ом  "},
        {"R1", "Резистор", "R_0805", "", "10k 0.5%", "", "Резистор 0805 10 кОм ± 0,5%  "},
        {"R1", "Резистор", "R_0805", "", "1,5MOm", "", "Резистор 0805 1,5 МОм  "},
        {"R1", "Резистор", "R_0805", "", "10k 5% 0.25W", "", "Резистор 0805 10 кОм 0,25 Вт ± 5%  "},
        {"R1", "Резистор", "R_0805", "", "10k 5% 10%", "", "Резистор 0805 10 кОм ± 5%  "},
        {"R1", "Резистор", "R_0805", "", "%5", "", "Резистор 0805 %5 Ом  "},
        {"R1", "Резистор", "R_0805", "", "10k", "", "Резистор 0805 10 кОм  "},
        {"C1", "Конденсатор", "C_0805", "", "4n7", "", "Конденсатор 0805 4,7 нФ  "},
        {"C1", "Конденсатор", "C_0805", "", "4n7F", "", "Конденсатор 0805 4 нФ 7F  "},
        {"C1", "Конденсатор", "C_0805", "", "4p7 50V", "", "Конденсатор 0805 4,7 пФ 50 В  "},
        {"C1", "Конденсатор", "C_0805", "", "0.1uF 10% 50V", "",
         "Конденсатор 0805 0,1 мкФ 50 В ± 10%  "},
        {"L1", "Дроссель", "0805", "", "4u7", "", "Дроссель 0805 4,7 мкГн  "},
        {"L1", "Дроссель", "0805", "", "2m2", "", "Дроссель 0805 2,2 мГн  "},
        {"VD1", "Диод", "SOD80", "", "4k7 0.5%", "", "Диод SOD80 4k7 0, ± 5%  "},
        // The order code follows from the corrected value: the voltage that
        // stood after the tolerance now reaches it.
        {"C1", "Конденсатор", "C_0805", "X7R", "0.1u 10% 50V", "EPCOS",
         "Конденсатор B379415104K060 (0805 X7R 0,1 мкФ 50 В ± 10% ) EPCOS"},
    };
    QByteArray input;
    QByteArray expected;
    for (const auto &c : cases) {
        input += QByteArray(c.refDes) + '\t' + c.title + '\t' + c.type + '\t' + c.stype + '\t' + c.value + "\t\t"
            + c.docum + '\n';
        expected += QByteArray(c.name) + "\n";
    }
    const ComposeRun run = compose(input);
    const QList<QByteArray> got = run.out.split('\n');
    const QList<QByteArray> want = expected.split('\n');
    ASSERT_EQ(got.size(), want.size()) << run.out.toStdString();
    for (qsizetype i = 0; i + 1 < want.size(); ++i)
        EXPECT_EQ(got[i], want[i]) << "value \"" << cases[i].value << "\" of " << cases[i].refDes;
    EXPECT_EQ(run.err, QByteArray());
    EXPECT_EQ(run.exitCode, 0);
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

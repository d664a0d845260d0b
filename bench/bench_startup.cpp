// The main window on a generated design served by a real sch-host: start-up
// to a filled grid, and one handover (a grid click: the design's file name,
// the component's attributes and the five group lists).

#include "gen_design.h"
#include "../tests/recordingmessages.h"

#include "ui/frmorvik.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <fstream>
#include <map>
#include <memory>

namespace {

using namespace perechen;

class NoBrowser final : public BrowserSeam {
public:
    bool open(const QString &) override { return true; }
};

// One program folder, Windows folder and sch-host per design size.
class Setting {
public:
    explicit Setting(int components)
    {
        mProgram = mDir.filePath(QStringLiteral("program"));
        QDir().mkpath(mProgram);
        for (const char *name : {"DBX32.dll", "MSFLXGRD.OCX", "MSFLXGRD.OCA", "MSFLXGRD.DEP", "DATABASE.mdb"})
            QFile::copy(QStringLiteral(PERECHEN_BIN_DIR "/") + QString::fromLatin1(name),
                        mProgram + u'/' + QString::fromLatin1(name));
        QFile::setPermissions(mProgram + QStringLiteral("/DATABASE.mdb"), QFile::ReadOwner | QFile::WriteOwner);
        qputenv("PERECHEN_WINDOWS_DIR", mDir.filePath(QStringLiteral("windows")).toLocal8Bit());
        qputenv("PERECHEN_SCH_HOST_SOCKET", mDir.filePath(QStringLiteral("host.sock")).toLocal8Bit());
        const QString design = mDir.filePath(QStringLiteral("generated.sch"));
        std::ofstream(design.toStdString(), std::ios::binary) << perechen::bench::generateDesign(components);
        mHost.start(QStringLiteral(PERECHEN_BIN_DIR "/sch-host"), {QStringLiteral("serve"), design, QStringLiteral("--no-window")});
        mHost.waitForStarted(5000);
        while (!mHost.canReadLine() && mHost.state() == QProcess::Running)
            mHost.waitForReadyRead(5000);
        mServing = mHost.readLine().startsWith("sch-host: serving");
    }
    ~Setting()
    {
        mHost.kill();
        mHost.waitForFinished(5000);
    }

    bool serving() const { return mServing; }

    std::unique_ptr<frmOrvik> window()
    {
        return std::make_unique<frmOrvik>(WindowSeams{mMessages, mBrowser, mClock},
                                          LoadContext{mProgram, mDir.filePath(QStringLiteral("windows/System32"))});
    }

private:
    QTemporaryDir mDir;
    QString mProgram;
    QProcess mHost;
    bool mServing = false;
    RecordingMessages mMessages; // declines the registration question
    NoBrowser mBrowser;
    SystemClock mClock;
};

// Dropped before the application object goes.
std::map<int, std::unique_ptr<Setting>> gSettings;

Setting &setting(int components)
{
    auto &s = gSettings[components];
    if (!s)
        s = std::make_unique<Setting>(components);
    return *s;
}

void StartupToFilledGrid(benchmark::State &state)
{
    Setting &s = setting(int(state.range(0)));
    if (!s.serving()) {
        state.SkipWithError("sch-host did not start");
        return;
    }
    for (auto _ : state) {
        auto window = s.window();
        if (!window->load() || window->grid()->rows() != state.range(0) + 1) {
            state.SkipWithError("the window did not load the design");
            return;
        }
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(StartupToFilledGrid)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

void click(QWidget *viewport, QPoint at)
{
    QMouseEvent press(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, viewport->mapToGlobal(at), Qt::LeftButton, {}, {});
    QApplication::sendEvent(viewport, &release);
}

void Handover(benchmark::State &state)
{
    Setting &s = setting(int(state.range(0)));
    auto window = s.serving() ? s.window() : nullptr;
    if (!window || !window->load()) {
        state.SkipWithError("the window did not load the design");
        return;
    }
    window->show();
    QCoreApplication::processEvents(); // lays the grid out before its cells are hit
    auto *view = qobject_cast<QTableView *>(window->grid()->widget());
    // Rows 2 and 3 in turn, so that every click hands another component over.
    const QPoint rows[] = {view->visualRect(view->model()->index(1, 1)).center(),
                           view->visualRect(view->model()->index(2, 1)).center()};
    click(view->viewport(), rows[1]);
    if (window->grid()->row() <= 1) {
        state.SkipWithError("a click did not reach the grid");
        return;
    }
    int next = 0;
    for (auto _ : state) {
        click(view->viewport(), rows[next]);
        next ^= 1;
    }
}
BENCHMARK(Handover)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gSettings.clear();
    return 0;
}

#include "commands.h"

#include "host/protocol.h"
#include "platform/desktop.h"
#include "platform/programlayout.h"
#include "platform/windowsfolder.h"
#include "startup/editorsession.h"
#include "ui/frmorvik.h"
#include "ui/frmsettings.h"
#include "ui/messageboxes.h"
#include "ui/resultwindow.h"
#include "ui/translations.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <cstdio>

namespace {

// The design files the editor reads, for the file dialog of `open`.
const QString kDesignFilter = QStringLiteral("Схемы и проекты (*.sch *.kicad_sch *.kicad_pro);;Все файлы (*)");

// 0 when the window may come up, else the exit status.
int joinEditor(perechen::EditorSession &session, bool open, const char *design, perechen::MessageSeam &messages)
{
    if (!open) {
        // A window that cannot count itself in still runs; only stopping an
        // editor started by `open` would be misjudged.
        if (QString error; !session.join(&error))
            std::fprintf(stderr, "perechen: %s\n", qPrintable(error));
        return 0;
    }
    QString path = design != nullptr ? QString::fromLocal8Bit(design) : QString();
    if (path.isEmpty()) {
        const QString held = session.heldDesign();
        path = QFileDialog::getOpenFileName(nullptr, QStringLiteral("Открыть схему"),
                                            held.isEmpty() ? QDir::homePath() : held, kDesignFilter);
        if (path.isEmpty())
            return 1;
    } else if (!QFileInfo(path).isFile()) {
        const QString text = QStringLiteral("Файл ") + u'"' + path + u'"' + QStringLiteral(" не найден");
        std::fprintf(stderr, "perechen open: %s\n", qPrintable(text));
        messages.show({text, perechen::MessageIcon::Exclamation});
        return 1;
    }
    return session.open(path, messages) == perechen::EditorSession::Opened::Serving ? 0 : 1;
}

} // namespace

int runWindow(int argc, char **argv, bool open, const char *design)
{
    QApplication app(argc, argv);
    perechen::InstallQtRussian(app);
    perechen::MessageBoxes messages;
    perechen::DesktopBrowser browser;
    perechen::SystemClock clock;
    const perechen::ProgramLayout layout = perechen::FindProgramLayout(QCoreApplication::applicationDirPath());
    QStringList warnings;
    const QString store = perechen::DefaultStore(layout, &warnings);
    for (const QString &warning : warnings)
        std::fprintf(stderr, "perechen: %s\n", qPrintable(warning));
    perechen::EditorSession session(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("sch-host")),
                                    QString::fromStdString(perechen::host::socketPath()));
    if (const int rc = joinEditor(session, open, design, messages); rc != 0)
        return rc;
    perechen::frmOrvik window({messages, browser, clock},
                              {layout.programFolder, perechen::SystemFolder(perechen::WindowsFolder()), store});
    messages.setParent(&window);
    perechen::SystemDesktop desktop;
    perechen::ResultWindowLauncher results(desktop, messages);
    perechen::ConnectListOutput(window, results);
    if (!window.load()) {
        session.leave(std::nullopt);
        return 1;
    }
    // A result window left open belongs to the user, as the spreadsheet did:
    // the program ends with the main window only when none is showing.
    QObject::connect(
        &window, &perechen::frmOrvik::ended, &app,
        [&window] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w != &window && w->isVisible() && qobject_cast<perechen::ResultWindow *>(w))
                    return;
            QCoreApplication::quit();
        },
        Qt::QueuedConnection);
    window.show();
    const int rc = app.exec();
    session.leave(window.exitAnswer());
    return rc;
}

#include "commands.h"

#include "platform/desktop.h"
#include "platform/windowsfolder.h"
#include "ui/frmorvik.h"
#include "ui/frmsettings.h"
#include "ui/messageboxes.h"
#include "ui/resultwindow.h"
#include "ui/translations.h"

#include <QApplication>

int runWindow(int argc, char **argv)
{
    QApplication app(argc, argv);
    perechen::InstallQtRussian(app);
    perechen::MessageBoxes messages;
    perechen::DesktopBrowser browser;
    perechen::SystemClock clock;
    const QString programFolder = QCoreApplication::applicationDirPath();
    perechen::frmOrvik window({messages, browser, clock},
                              {programFolder, perechen::SystemFolder(perechen::WindowsFolder())});
    messages.setParent(&window);
    perechen::SystemDesktop desktop;
    perechen::ResultWindowLauncher results(desktop, messages);
    perechen::ConnectListOutput(window, results);
    if (!window.load())
        return 1;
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
    return app.exec();
}

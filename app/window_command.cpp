#include "commands.h"

#include "platform/desktop.h"
#include "platform/windowsfolder.h"
#include "ui/frmorvik.h"
#include "ui/messageboxes.h"

#include <QApplication>

int runWindow(int argc, char **argv)
{
    QApplication app(argc, argv);
    perechen::MessageBoxes messages;
    perechen::DesktopBrowser browser;
    perechen::SystemClock clock;
    const QString programFolder = QCoreApplication::applicationDirPath();
    perechen::frmOrvik window({messages, browser, clock},
                              {programFolder, perechen::SystemFolder(perechen::WindowsFolder())});
    messages.setParent(&window);
    if (!window.load())
        return 1;
    QObject::connect(&window, &perechen::frmOrvik::ended, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    window.show();
    return app.exec();
}

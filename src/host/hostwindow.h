#pragma once

#include "host/hostserver.h"
#include "host/hostservice.h"

#include <QWidget>

class QLabel;
class QTableWidget;
class QTimer;

namespace perechen::host {

// sch-host's small window: the open design's components (designator, type,
// value), a click on a row makes that component the selected item; open,
// save, and a mark for unsaved changes.
class HostWindow : public QWidget {
public:
    explicit HostWindow(HostService &service, QWidget *parent = nullptr);

    // Shows the service's state now (changes otherwise show within 200 ms).
    void refresh();
    // Opens a design as the window's Open button does; false and a line in
    // the status text when refused.
    bool openFile(const QString &path);
    bool save();

    QTableWidget *table() const { return mTable; }
    QString caption() const;
    QString statusText() const;

private:
    void rowClicked(int row);
    void scheduleRefresh();

    HostService &mService;
    QLabel *mFile;
    QTableWidget *mTable;
    QLabel *mStatus;
    QTimer *mRefresh;
    QTimer *mFollow;
    QString mMessage;
};

// Runs the window and the server in one event loop until the window closes
// or quit is asked for.
int runHostWindow(int argc, char **argv, HostService &service, HostServer &server);

} // namespace perechen::host

#include "host/hostwindow.h"

#include "design/textcodec.h"

#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <csignal>
#include <functional>
#include <map>
#include <memory>

namespace perechen::host {

using namespace perechen::design;

namespace {

QString text(const std::string &cp1251)
{
    return QString::fromStdString(utf8FromCp1251(cp1251));
}

} // namespace

HostWindow::HostWindow(HostService &service, QWidget *parent)
    : QWidget(parent)
    , mService(service)
    , mFile(new QLabel(this))
    , mTable(new QTableWidget(0, 3, this))
    , mStatus(new QLabel(this))
    , mRefresh(new QTimer(this))
    , mFollow(new QTimer(this))
{
    setObjectName(QStringLiteral("schHostWindow"));
    mTable->setObjectName(QStringLiteral("components"));
    mTable->setHorizontalHeaderLabels({tr("Designator"), tr("Type"), tr("Value")});
    mTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    mTable->setSelectionMode(QAbstractItemView::SingleSelection);
    mTable->verticalHeader()->hide();
    mTable->horizontalHeader()->setStretchLastSection(true);
    auto *open = new QPushButton(tr("Open..."), this);
    auto *saveButton = new QPushButton(tr("Save"), this);
    open->setObjectName(QStringLiteral("open"));
    saveButton->setObjectName(QStringLiteral("save"));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(mFile, 1);
    buttons->addWidget(open);
    buttons->addWidget(saveButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(mTable, 1);
    layout->addWidget(mStatus);
    resize(520, 600);

    // Conversations can change the design thousands of times a second; the
    // window catches up a few times a second instead.
    mRefresh->setSingleShot(true);
    mRefresh->setInterval(200);
    connect(mRefresh, &QTimer::timeout, this, &HostWindow::refresh);
    // What the editor saves shows here without waiting for a conversation:
    // a stat of each file a second, the file read only when that differs.
    mFollow->setInterval(1000);
    connect(mFollow, &QTimer::timeout, this, [this] {
        if (mService.follow()) {
            mMessage = tr("Read again: the file was saved by another program");
            refresh();
        }
    });
    mFollow->start();
    connect(mTable, &QTableWidget::cellClicked, this, [this](int row, int) { rowClicked(row); });
    connect(open, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(
            this, tr("Open a schematic"), QString(),
            tr("Designs (*.sch *.kicad_sch *.kicad_pro);;P-CAD ASCII schematics (*.sch);;"
               "KiCad projects (*.kicad_pro);;KiCad root schematics (*.kicad_sch);;All files (*)"));
        if (!path.isEmpty())
            openFile(path);
    });
    connect(saveButton, &QPushButton::clicked, this, [this] { save(); });
    mService.onChange = [this] { scheduleRefresh(); };
    refresh();
}

void HostWindow::scheduleRefresh()
{
    if (!mRefresh->isActive())
        mRefresh->start();
}

QString HostWindow::caption() const
{
    return mFile->text();
}

QString HostWindow::statusText() const
{
    return mStatus->text();
}

void HostWindow::refresh()
{
    mRefresh->stop();
    const Design *design = mService.design();
    const QString path = design ? QString::fromStdString(design->path()) : tr("no design");
    const bool unsaved = design && design->modified();
    mFile->setText(unsaved ? QStringLiteral("* ") + path : path);
    setWindowTitle(QStringLiteral("sch-host - %1%2").arg(path, unsaved ? QStringLiteral(" *") : QString()));
    // A save that failed with its edits still pending stays in view, whoever
    // asked for it (this window, a command or a conversation).
    const QString message = mService.saveFailure().empty()
                                ? mMessage
                                : QString::fromStdString(mService.saveFailure());
    mStatus->setText(mService.busy() ? tr("Busy: conversations are refused. %1").arg(message) : message);

    const int count = design ? static_cast<int>(design->componentCount()) : 0;
    mTable->setUpdatesEnabled(false);
    mTable->setRowCount(count);
    int selectedRow = -1;
    for (int row = 0; row < count; ++row) {
        const auto c = static_cast<std::size_t>(row);
        std::string value;
        for (std::size_t a = 0; a < design->attributeCount(c); ++a) {
            if (design->attributeName(c, a) == "Value")
                value = design->attributeValue(c, a);
        }
        const QString cells[] = {text(design->refDes(c)), text(design->type(c)), text(value)};
        for (int col = 0; col < 3; ++col) {
            QTableWidgetItem *item = mTable->item(row, col);
            if (item == nullptr)
                mTable->setItem(row, col, item = new QTableWidgetItem);
            if (item->text() != cells[col])
                item->setText(cells[col]);
        }
        if (!mService.selected().empty() && design->refDes(c) == mService.selected())
            selectedRow = row;
    }
    if (selectedRow >= 0)
        mTable->selectRow(selectedRow);
    else
        mTable->clearSelection();
    mTable->setUpdatesEnabled(true);
}

void HostWindow::rowClicked(int row)
{
    const Design *design = mService.design();
    if (design == nullptr || row < 0 || row >= static_cast<int>(design->componentCount()))
        return;
    const std::string &refDes = design->refDes(static_cast<std::size_t>(row));
    mService.select(refDes);
    mMessage = tr("Selected %1").arg(text(refDes));
    refresh();
}

bool HostWindow::openFile(const QString &path)
{
    std::string message;
    // The window asks no questions: opening over unsaved changes is refused
    // like on the command line, and the user saves first.
    const bool ok = mService.open(path.toStdString(), false, &message);
    mMessage = QString::fromStdString(message);
    refresh();
    return ok;
}

bool HostWindow::save()
{
    std::string message;
    const bool ok = mService.save(&message);
    mMessage = QString::fromStdString(message);
    refresh();
    return ok;
}

int runHostWindow(int argc, char **argv, HostService &service, HostServer &server)
{
    QApplication app(argc, argv);
    ::signal(SIGPIPE, SIG_IGN);
    HostWindow window(service);
    // One read and one write notifier per socket, kept in step with what the
    // server wants to wait for after every event it handles.
    struct Notifiers {
        std::unique_ptr<QSocketNotifier> read;
        std::unique_ptr<QSocketNotifier> write;
    };
    std::map<int, Notifiers> notifiers;
    QTimer deadline;
    deadline.setSingleShot(true);
    std::function<void()> sync;
    const auto handle = [&](int fd, bool readable, bool writable) {
        server.ready(fd, readable, writable);
        if (service.quitRequested())
            app.quit();
        // Later, not inside the notifier's own signal, which sync may delete.
        QTimer::singleShot(0, &app, [&] { sync(); });
    };
    sync = [&] {
        std::map<int, Notifiers> next;
        for (const HostServer::Watch &w : server.watches()) {
            Notifiers &n = next[w.fd];
            if (const auto it = notifiers.find(w.fd); it != notifiers.end())
                n = std::move(it->second);
            if (!n.read) {
                n.read = std::make_unique<QSocketNotifier>(w.fd, QSocketNotifier::Read);
                QObject::connect(n.read.get(), &QSocketNotifier::activated, &app,
                                 [&, fd = w.fd] { handle(fd, true, false); });
                n.write = std::make_unique<QSocketNotifier>(w.fd, QSocketNotifier::Write);
                QObject::connect(n.write.get(), &QSocketNotifier::activated, &app,
                                 [&, fd = w.fd] { handle(fd, false, true); });
            }
            n.read->setEnabled(w.read);
            n.write->setEnabled(w.write);
        }
        for (auto &[fd, n] : notifiers) {
            if (n.read) {
                n.read->setEnabled(false);
                n.write->setEnabled(false);
                n.read.release()->deleteLater();
                n.write.release()->deleteLater();
            }
        }
        notifiers = std::move(next);
        const int ms = server.msUntilDeadline();
        if (ms >= 0)
            deadline.start(ms);
        else
            deadline.stop();
    };
    // A closed descriptor must not stay watched until the next sync.
    server.onClientGone = [&](int fd) {
        if (const auto it = notifiers.find(fd); it != notifiers.end() && it->second.read) {
            it->second.read->setEnabled(false);
            it->second.write->setEnabled(false);
        }
    };
    QObject::connect(&deadline, &QTimer::timeout, &app, [&] {
        server.expire();
        sync();
    });
    sync();
    window.show();
    const int rc = app.exec();
    server.onClientGone = nullptr;
    notifiers.clear();
    return rc;
}

} // namespace perechen::host

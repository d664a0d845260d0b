#pragma once

// Another process holding a title-block store in an exclusive transaction,
// as a second program would, until the object goes.

#include <QProcess>
#include <QString>

namespace perechen::testing {

class ExclusiveLockHolder {
public:
    explicit ExclusiveLockHolder(const QString &path)
    {
        mProcess.start("/usr/bin/python3",
                       {"-c",
                        "import sqlite3, sys\n"
                        "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                        "c.execute('BEGIN EXCLUSIVE')\n"
                        "print('locked', flush=True)\n"
                        "sys.stdin.read()\n",
                        path});
        mProcess.waitForReadyRead(30000);
        mLocked = mProcess.readAllStandardOutput().trimmed() == "locked";
    }
    ~ExclusiveLockHolder()
    {
        mProcess.closeWriteChannel();
        if (!mProcess.waitForFinished(10000))
            mProcess.kill();
    }
    ExclusiveLockHolder(const ExclusiveLockHolder &) = delete;
    ExclusiveLockHolder &operator=(const ExclusiveLockHolder &) = delete;
    bool locked() const { return mLocked; }

private:
    QProcess mProcess;
    bool mLocked = false;
};

} // namespace perechen::testing

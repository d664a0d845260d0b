#pragma once

// Whole-file reads and writes for tests that compare or plant bytes, copies
// of fixture folders, and the page count of a PDF as poppler's pdfinfo reads it.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <gtest/gtest.h>

namespace perechen::testing {

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Copies the files of the folder `from`, not its subfolders, into `to`,
// made where missing.
inline void copyFiles(const QString &from, const QString &to)
{
    ASSERT_TRUE(QDir().mkpath(to));
    const QDir source(from);
    for (const QString &name : source.entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(source.filePath(name), to + u'/' + name)) << name.toStdString();
}

// The bytes of every file of a folder, by name.
inline QMap<QString, QByteArray> filesIn(const QString &folder)
{
    QMap<QString, QByteArray> out;
    for (const QString &name : QDir(folder).entryList(QDir::Files))
        out.insert(name, readAll(folder + u'/' + name));
    return out;
}

// -1 when pdfinfo cannot read the file.
inline int pdfPages(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {path});
    p.waitForFinished(60000);
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(QString::fromUtf8(p.readAll()));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// A run of the built `perechen` as a process of its own: its exit status
// (-1 when it did not end normally) and what it wrote to standard error.
struct PerechenRun {
    int status = -1;
    QString errors;
};

inline PerechenRun runPerechen(const QStringList &arguments)
{
    QProcess p;
    p.start(QStringLiteral(PERECHEN_BIN_DIR "/perechen"), arguments);
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardError())};
}

} // namespace perechen::testing

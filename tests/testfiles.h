#pragma once

// Whole-file reads and writes for tests that compare or plant bytes.

#include <QByteArray>
#include <QFile>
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

} // namespace perechen::testing

#pragma once

#include <QString>

#include <ostream>

// Lets GoogleTest show a QString as UTF-8 text when an expectation fails.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

// Tables in the tests hold UTF-8 literals.
inline QString q(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

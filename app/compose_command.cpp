#include "commands.h"

#include "naming/composename.h"

#include <QString>
#include <QStringConverter>
#include <QStringList>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

constexpr int kFieldCount = 7;

void writeLine(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
}

void reportLine(long lineNumber, const char *problem)
{
    std::fprintf(stderr, "perechen compose: line %ld: %s\n", lineNumber, problem);
}

} // namespace

// Every input line yields exactly one output line, so a script can pair them
// up; a rejected line yields an empty one (a composed name never is empty).
int runCompose(const perechen::cli::Invocation &)
{
    std::ios::sync_with_stdio(false);
    int status = 0;
    long lineNumber = 0;
    std::string raw;
    while (std::getline(std::cin, raw)) {
        ++lineNumber;
        if (!raw.empty() && raw.back() == '\r')
            raw.pop_back();
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        const QString line = decoder(QByteArrayView(raw.data(), qsizetype(raw.size())));
        if (decoder.hasError()) {
            reportLine(lineNumber, "not valid UTF-8");
            writeLine(QString());
            status = 1;
            continue;
        }
        const QStringList fields = line.isEmpty() ? QStringList() : line.split(u'\t');
        if (fields.size() != kFieldCount) {
            const std::string problem = "expected " + std::to_string(kFieldCount)
                + " tab-separated fields, found " + std::to_string(fields.size());
            reportLine(lineNumber, problem.c_str());
            writeLine(QString());
            status = 1;
            continue;
        }
        writeLine(perechen::ComposeName(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5],
                                        fields[6]));
    }
    if (std::cin.bad()) {
        std::fputs("perechen compose: cannot read standard input\n", stderr);
        status = 1;
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fputs("perechen compose: cannot write standard output\n", stderr);
        status = 1;
    }
    return status;
}

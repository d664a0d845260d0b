#pragma once

// Designs for the output tests: P-CAD ASCII files written to a temporary
// folder and served to the real DBX connector in this process.

#include "schematic/cp1251.h"
#include "schematic/dbxlibrary.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace perechen::testing {

struct TestPart {
    QString refDes;
    QString title;
    QString type = {};
    QString value = {};
    QString note = {};
    QString sType = {};
    QString addit = {};
    QString docum = {};
};

inline QByteArray designText(const std::vector<TestPart> &parts)
{
    QString text = QStringLiteral("ACCEL_ASCII \"test.sch\"\r\n\r\n(asciiHeader\r\n  (asciiVersion 3 0)\r\n"
                                  "  (fileUnits Mil)\r\n)\r\n\r\n(netlist \"Netlist_1\"\r\n");
    for (const TestPart &p : parts) {
        text += "  (compInst \"" + p.refDes + "\"\r\n    (compRef \"PART\")\r\n";
        const std::pair<const char *, QString> attrs[] = {{"Title", p.title}, {"Type", p.type},
                                                          {"SType", p.sType}, {"Value", p.value},
                                                          {"Note", p.note}};
        for (const auto &[name, value] : attrs)
            text += QStringLiteral("    (attr \"%1\" \"%2\")\r\n").arg(QString::fromLatin1(name), value);
        // Written only when given, so that the designs of the older tests stay as they were.
        for (const auto &[name, value] : {std::pair{"Addit", p.addit}, std::pair{"Docum", p.docum}}) {
            if (!value.isEmpty())
                text += QStringLiteral("    (attr \"%1\" \"%2\")\r\n").arg(QString::fromLatin1(name), value);
        }
        text += "  )\r\n";
    }
    text += ")\r\n";
    return EncodeCp1251(text).bytes;
}

// The connector of the program folder serving one design file.
class ServedDesign {
public:
    explicit ServedDesign(const std::vector<TestPart> &parts, const QString &fileName = QStringLiteral("board.sch"))
        : mDbx(QStringLiteral(PERECHEN_BIN_DIR "/DBX32.dll"))
    {
        mPath = mDir.filePath(fileName);
        QFile file(mPath);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(designText(parts));
        file.close();
        EXPECT_TRUE(mDbx.isLoaded()) << mDbx.error().toStdString();
        QString reason;
        EXPECT_TRUE(mDbx.serveDesignFile(mPath, &reason)) << reason.toStdString();
    }
    ~ServedDesign() { mDbx.serveDesignFile(QString()); }

    const DbxLibrary &dbx() const { return mDbx; }
    const QString &path() const { return mPath; }
    QString folder() const { return mDir.path(); }

private:
    QTemporaryDir mDir;
    QString mPath;
    DbxLibrary mDbx;
};

} // namespace perechen::testing

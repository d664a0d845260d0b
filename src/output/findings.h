#pragma once

#include "store/titleblockrecord.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace perechen {

class Worksheet;

// What a list run found that the printed list will not show as the designer
// meant it. Each kind has a fixed name for scripts (FindingKindName).
enum class FindingKind {
    DesignatorWithoutNumber, // left out: the designator is not a capital Latin letter followed by a number
    GroundType,              // left out: `Type` holds "GND"
    EmptyTitle,              // left out: `Title` is empty
    PlaceholderTitle,        // left out: `Title` holds "{"
    DesignRefused,           // the design could not be read at all
    NameTooWide,             // a word of the name is cut off at the edge of its box
    NoteTooWide,             // a word of the note is cut off at the edge of its box
    UnknownCode,             // "?" in the composed name
    UnheldAttribute,         // a naming attribute that Windows-1251 cannot hold
    TitleBlockEmpty,         // a title-block field the first sheet prints is empty
    NoTitleBlock,            // neither the store nor the design holds a title block
    ExcludedByField,         // left out: a field of the symbol asks for it ("Исключить")
    SelfReference,           // a field's template refers to itself
    DesignatorNotGost,       // a note: the designator's letters are not ГОСТ 2.710's for its class
    EmptyName,               // a listed name says no more than the class and the case
    TitleBlockTooLong,       // a title-block text does not fit its box even at the smallest size
};

struct Finding {
    QString designator; // empty for findings about the design or its title block
    FindingKind kind;
    QString message; // for the user, in Russian

    bool operator==(const Finding &) const = default;
};

using Findings = std::vector<Finding>;

QString FindingKindName(FindingKind kind);

// True for the kinds that leave a component out of the list.
bool LeavesOut(FindingKind kind);
// True for those of them the designer did not ask for (not a field's
// exclusion, not a ground symbol).
bool LeavesOutUnasked(FindingKind kind);

// Notes: said by `check`, but no fault that stops `export --strict`.
bool IsNote(FindingKind kind);

// The designators the findings say were left out of the list without the
// designer asking (LeavesOutUnasked), in the order found.
QStringList LeftOutUnasked(const Findings &findings);
// The one line that says so: "3 элемента не вошли в перечень: J1, J2, RX —
// подробнее: perechen check"; empty when none was left out.
QString LeftOutWarning(const QStringList &designators);

// Adds a finding about a component unless its designator begins with "#":
// KiCad's power symbols and flags ("#PWR01", "#FLG01") are no parts, and the
// list leaves them out by design, not by the designer's mistake.
void AddComponentFinding(Findings &findings, Finding finding);

// "R1: message", or the message alone for a finding about the whole design.
QString FindingLine(const Finding &finding);
// A JSON array of objects with "designator", "kind" and "message".
QByteArray FindingsJson(const Findings &findings);

// Names and notes of the list rows (the sheet before the frame) holding a
// word wider than its box on the drawing sheets, measured as the pages paint
// them: the frame breaks longer texts at blanks onto further rows. Designators shrink to fit their box and are never cut off.
void ReportCutOffTexts(const Worksheet &sheet, Findings &findings);

Finding RefusedDesignFinding(const QString &reason);

// The fields of the first sheet's title block whose emptiness is a finding,
// or the missing title block when `held` is false; and the fields whose
// text does not fit its box (FitTitleBlock) in the sheets' font.
void ReportTitleBlock(bool held, const QString &schematicName, const TitleBlockRecord &record,
                      Findings &findings, const QString &fontName = {});

} // namespace perechen

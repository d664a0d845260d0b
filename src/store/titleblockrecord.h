#pragma once

#include <QString>
#include <QStringView>

#include <array>

namespace perechen {

// The texts of a drawing's title block, one per column of table DOCS; an
// empty text is a field that is not filled.
struct TitleBlockRecord {
    QString PERV, INDE, SPRA, IZME, IZML, NDOC, IZMD, DESI, CHEC, ADDB, ADDF, NCON, APPR,
        DESD, CHED, ADDD, NCOD, APPD, ALIT, ADOC, ICUS, OBOZ, NAIM, TDOC, LITE, FIRM;

    bool operator==(const TitleBlockRecord &) const = default;
};

struct TitleBlockField {
    QStringView code; // the column of table DOCS
    QString TitleBlockRecord::*member;
};

// The 26 fields in record order. The only column codes the store accepts.
inline constexpr std::array<TitleBlockField, 26> kTitleBlockFields = {{
    {u"PERV", &TitleBlockRecord::PERV}, {u"INDE", &TitleBlockRecord::INDE},
    {u"SPRA", &TitleBlockRecord::SPRA}, {u"IZME", &TitleBlockRecord::IZME},
    {u"IZML", &TitleBlockRecord::IZML}, {u"NDOC", &TitleBlockRecord::NDOC},
    {u"IZMD", &TitleBlockRecord::IZMD}, {u"DESI", &TitleBlockRecord::DESI},
    {u"CHEC", &TitleBlockRecord::CHEC}, {u"ADDB", &TitleBlockRecord::ADDB},
    {u"ADDF", &TitleBlockRecord::ADDF}, {u"NCON", &TitleBlockRecord::NCON},
    {u"APPR", &TitleBlockRecord::APPR}, {u"DESD", &TitleBlockRecord::DESD},
    {u"CHED", &TitleBlockRecord::CHED}, {u"ADDD", &TitleBlockRecord::ADDD},
    {u"NCOD", &TitleBlockRecord::NCOD}, {u"APPD", &TitleBlockRecord::APPD},
    {u"ALIT", &TitleBlockRecord::ALIT}, {u"ADOC", &TitleBlockRecord::ADOC},
    {u"ICUS", &TitleBlockRecord::ICUS}, {u"OBOZ", &TitleBlockRecord::OBOZ},
    {u"NAIM", &TitleBlockRecord::NAIM}, {u"TDOC", &TitleBlockRecord::TDOC},
    {u"LITE", &TitleBlockRecord::LITE}, {u"FIRM", &TitleBlockRecord::FIRM},
}};

// The field of `code` (exact, case-sensitive), or nullptr for any other text.
const TitleBlockField *FindTitleBlockField(QStringView code);

// Each empty field of `record` takes the text of `from`; a filled one keeps its own.
inline void FillEmptyFields(TitleBlockRecord &record, const TitleBlockRecord &from)
{
    for (const TitleBlockField &f : kTitleBlockFields) {
        if ((record.*f.member).isEmpty())
            record.*f.member = from.*f.member;
    }
}

} // namespace perechen

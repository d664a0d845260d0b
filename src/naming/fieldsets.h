#pragma once

#include <QString>
#include <QStringList>

#include <span>

namespace perechen {

// A field of a symbol other than the naming attributes, as the design holds it.
struct SymbolField {
    QString name;
    QString value;
};

// What ComposeName takes, besides the designator.
struct NamingAttributes {
    QString Title, Type, SType, Value, Addit, Docum, Note;
};

// Which fields the name came from: this program's own, the LibreOffice ESKD
// templates' (`Тип`, `Наименование`, `Документ`, ...) or kicadbom2spec's
// (`Группа`, `Марка`, `Класс точности`, ...).
enum class NamingSource { Own, EskdTemplates, Kicadbom2spec };

struct FieldSetNaming {
    NamingAttributes attributes;
    NamingSource source = NamingSource::Own;
    QString groupTitle;    // the plural a `Тип` "singular {plural}" gives; empty otherwise
    bool adjusted = false; // "Подбирают при регулировании": the designator is printed with "*"
    QString excludedBy;    // the field that leaves the part out of the list, when one does
    QString selfReference; // a field whose template refers to itself, directly or through others
};

// Whether a field of this name belongs to one of the other tools' sets; a
// symbol without any is named by its own fields.
bool IsOtherToolField(QStringView name);
// Those names, each once.
std::span<const QStringView> OtherToolFieldNames();

// The naming attributes of a part whose symbol may carry another tool's
// fields. Each of this program's own attributes that the symbol has (not
// shown as `derived`, not empty) wins; the ESKD templates' set fills the
// rest, then kicadbom2spec's. `fields` are the symbol's other fields, among
// them `Footprint`; `own.Value` is the symbol's `Value`. A name that comes
// from another tool's fields takes no footprint-derived type.
FieldSetNaming ApplyFieldSets(const QString &refDes, const NamingAttributes &own, const QStringList &derived,
                              std::span<const SymbolField> fields);

// A value that says the part is not fitted: "DNP" or "NC" (any letter case,
// blanks around it not counting).
bool IsNotFittedValue(const QString &value);

// The text of a field with its templates filled in: `${FIELD}` and
// `${prefix|FIELD|suffix}` (prefix and suffix only where the field's text is
// not empty), `\{`, `\|` and `\}` for the characters themselves. `lookup`
// gives a field's raw text, or nullptr when the symbol has none;
// `Значение`/`Value` is given in list notation. A field reached again while
// it is being filled is left empty and named in *selfReference.
QString ExpandFieldTemplates(const QString &refDes, const QString &text, const QString &fieldName,
                             const NamingAttributes &own, std::span<const SymbolField> fields,
                             QString *selfReference);

} // namespace perechen

#include "naming/fieldsets.h"

#include "naming/normalizevalue.h"
#include "naming/textrules.h"

#include <algorithm>
#include <vector>

namespace perechen {

namespace {

enum class FieldSet { Eskd, Kicadbom2spec };

// What a field of another tool's set stands for in this program's naming.
enum class Role {
    ClassWord,     // ESKD `Тип` "singular {plural}"; kicadbom2spec `Группа`
    Name,          // ESKD `Наименование`: the name after the class word
    Mark,          // kicadbom2spec `Марка`: first part of the name
    Accuracy,      // kicadbom2spec `Класс точности`: after the value
    NameTail,      // kicadbom2spec `Тип`: last part of the name
    Document,      // `Документ`, `Стандарт` → Docum
    Note,          // `Примечание` → Note
    Adjusted,      // designator printed with "*"
    Excluded,      // left out of the list
};

struct OtherField {
    QStringView name;
    FieldSet set;
    Role role;
};

// The one table of the other tools' fields. kicadbom2spec's set is known by
// `Группа` or `Марка`; there its `Тип` is the name's last part.
constexpr OtherField kOtherFields[] = {
    {u"Тип", FieldSet::Eskd, Role::ClassWord},
    {u"Наименование", FieldSet::Eskd, Role::Name},
    {u"Документ", FieldSet::Eskd, Role::Document},
    {u"Примечание", FieldSet::Eskd, Role::Note},
    {u"Подбирают при регулировании", FieldSet::Eskd, Role::Adjusted},
    {u"Исключить", FieldSet::Eskd, Role::Excluded},
    {u"Группа", FieldSet::Kicadbom2spec, Role::ClassWord},
    {u"Марка", FieldSet::Kicadbom2spec, Role::Mark},
    {u"Класс точности", FieldSet::Kicadbom2spec, Role::Accuracy},
    {u"Тип", FieldSet::Kicadbom2spec, Role::NameTail},
    {u"Стандарт", FieldSet::Kicadbom2spec, Role::Document},
    {u"Примечание", FieldSet::Kicadbom2spec, Role::Note},
    {u"Исключён из ПЭ", FieldSet::Kicadbom2spec, Role::Excluded},
};

const SymbolField *findField(std::span<const SymbolField> fields, QStringView name)
{
    // A later field of a name wins, as for the naming attributes.
    for (auto it = fields.rbegin(); it != fields.rend(); ++it) {
        if (it->name == name)
            return &*it;
    }
    return nullptr;
}

const SymbolField *fieldOf(std::span<const SymbolField> fields, FieldSet set, Role role)
{
    for (const OtherField &f : kOtherFields) {
        if (f.set == set && f.role == role) {
            if (const SymbolField *found = findField(fields, f.name))
                return found;
        }
    }
    return nullptr;
}

class Expander {
public:
    Expander(const QString &refDes, const NamingAttributes &own, std::span<const SymbolField> fields)
        : mRefDes(refDes), mOwn(own), mFields(fields)
    {
    }

    QString expand(const QString &text, const QString &fieldName)
    {
        if (!text.contains(u'$') && !text.contains(u'\\'))
            return text;
        mActive.push_back(fieldName);
        QString out;
        out.reserve(text.size());
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (c == u'\\' && i + 1 < text.size() && QStringView(u"{|}").contains(text.at(i + 1))) {
                out += text.at(++i);
                continue;
            }
            if (c == u'$' && i + 1 < text.size() && text.at(i + 1) == u'{') {
                const qsizetype end = closingBrace(text, i + 2);
                if (end < 0) {
                    out += QStringView(text).mid(i);
                    break;
                }
                out += substitute(QStringView(text).mid(i + 2, end - i - 2));
                i = end;
                continue;
            }
            out += c;
        }
        mActive.pop_back();
        return out;
    }

    QString selfReference;

private:
    static qsizetype closingBrace(const QString &text, qsizetype from)
    {
        for (qsizetype i = from; i < text.size(); ++i) {
            if (text.at(i) == u'\\')
                ++i;
            else if (text.at(i) == u'}')
                return i;
        }
        return -1;
    }

    // The parts of "prefix|FIELD|suffix", escapes taken as their characters.
    static QStringList parts(QStringView inner)
    {
        QStringList out{QString()};
        for (qsizetype i = 0; i < inner.size(); ++i) {
            const QChar c = inner.at(i);
            if (c == u'\\' && i + 1 < inner.size()) {
                out.back() += inner.at(++i);
            } else if (c == u'|') {
                out.push_back(QString());
            } else {
                out.back() += c;
            }
        }
        return out;
    }

    QString substitute(QStringView inner)
    {
        const QStringList p = parts(inner);
        QString prefix, name, suffix;
        if (p.size() == 1) {
            name = p[0];
        } else if (p.size() == 2) {
            prefix = p[0];
            name = p[1];
        } else {
            prefix = p[0];
            name = p[1];
            suffix = p.mid(2).join(u'|');
        }
        const QString value = fieldText(name);
        return value.isEmpty() ? QString() : prefix + value + suffix;
    }

    QString fieldText(const QString &name)
    {
        if (name == u"Значение" || name == u"Value")
            return trimBlanks(NormalizeValue(mRefDes, mOwn.Value));
        if (name == u"Обозначение" || name == u"Reference")
            return mRefDes;
        const bool bare = name == u"Посад.место!";
        if (bare || name == u"Посад.место" || name == u"Footprint") {
            const SymbolField *f = findField(mFields, u"Footprint");
            if (f == nullptr)
                return QString();
            return bare ? f->value.mid(f->value.indexOf(u':') + 1) : f->value;
        }
        if (std::find(mActive.begin(), mActive.end(), name) != mActive.end()) {
            if (selfReference.isEmpty())
                selfReference = mActive.front();
            return QString();
        }
        const SymbolField *f = findField(mFields, name);
        // A chain of fields naming fields ends at a depth no designer
        // reaches: the symbol is outside input, and a stack is no bound.
        if (f == nullptr || mActive.size() >= kMaxDepth)
            return QString();
        return expand(f->value, name);
    }

    static constexpr std::size_t kMaxDepth = 64;
    const QString &mRefDes;
    const NamingAttributes &mOwn;
    std::span<const SymbolField> mFields;
    std::vector<QString> mActive; // the fields being filled, outermost first
};

// "Резистор {Резисторы}": the class word and the group title; without
// braces the text is both.
void splitClassWord(const QString &text, QString *singular, QString *plural)
{
    const qsizetype open = text.indexOf(u'{');
    const qsizetype close = text.lastIndexOf(u'}');
    if (open < 0 || close < open) {
        *singular = trimBlanks(text);
        *plural = *singular;
        return;
    }
    *singular = trimBlanks(text.left(open));
    *plural = trimBlanks(text.mid(open + 1, close - open - 1));
}

} // namespace

std::span<const QStringView> OtherToolFieldNames()
{
    // The names of kOtherFields, each once.
    static constexpr QStringView kNames[] = {
        u"Тип", u"Наименование", u"Документ", u"Примечание", u"Подбирают при регулировании", u"Исключить",
        u"Группа", u"Марка", u"Класс точности", u"Стандарт", u"Исключён из ПЭ",
    };
    return kNames;
}

bool IsNotFittedValue(const QString &value)
{
    // Without a copy: every part's value passes here.
    QStringView text(value);
    while (text.startsWith(u' '))
        text = text.mid(1);
    while (text.endsWith(u' '))
        text.chop(1);
    return text.compare(u"DNP", Qt::CaseInsensitive) == 0 || text.compare(u"NC", Qt::CaseInsensitive) == 0;
}

bool IsOtherToolField(QStringView name)
{
    const std::span<const QStringView> names = OtherToolFieldNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

QString ExpandFieldTemplates(const QString &refDes, const QString &text, const QString &fieldName,
                             const NamingAttributes &own, std::span<const SymbolField> fields,
                             QString *selfReference)
{
    Expander expander(refDes, own, fields);
    QString out = expander.expand(text, fieldName);
    if (selfReference)
        *selfReference = expander.selfReference;
    return out;
}

FieldSetNaming ApplyFieldSets(const QString &refDes, const NamingAttributes &own, const QStringList &derived,
                              std::span<const SymbolField> fields)
{
    FieldSetNaming out;
    out.attributes = own;
    const bool anyOther = std::any_of(fields.begin(), fields.end(),
                                      [](const SymbolField &f) { return IsOtherToolField(f.name); });
    if (!anyOther)
        return out;

    NamingAttributes &a = out.attributes;
    const auto absent = [&](const QString NamingAttributes::*field, const char16_t *name) {
        return (own.*field).isEmpty() || derived.contains(QString::fromUtf16(name));
    };
    const bool titleAbsent = absent(&NamingAttributes::Title, u"Title");
    const bool typeAbsent = absent(&NamingAttributes::Type, u"Type");
    const bool sTypeAbsent = absent(&NamingAttributes::SType, u"SType");
    const bool documAbsent = absent(&NamingAttributes::Docum, u"Docum");
    const bool noteAbsent = absent(&NamingAttributes::Note, u"Note");

    Expander expander(refDes, own, fields);
    const auto text = [&](const SymbolField *f) { return f ? trimBlanks(expander.expand(f->value, f->name)) : QString(); };

    // The designer's name in place of type, subtype and value: it enters the
    // name as written, not as a value to normalise.
    const auto nameIs = [&](const QString &name) {
        a.SType = sTypeAbsent ? name : own.SType + u' ' + name;
        a.Value.clear();
        if (typeAbsent)
            a.Type.clear();
    };

    const bool kicadbom2spec = findField(fields, u"Группа") != nullptr || findField(fields, u"Марка") != nullptr;
    const SymbolField *eskdName = fieldOf(fields, FieldSet::Eskd, Role::Name);
    const bool eskd = eskdName != nullptr || !kicadbom2spec;

    if (eskd) {
        out.source = NamingSource::EskdTemplates;
        const SymbolField *classField = fieldOf(fields, FieldSet::Eskd, Role::ClassWord);
        const QString classWord = text(classField);
        const QString name = text(eskdName);
        if (!classWord.isEmpty()) {
            QString singular;
            splitClassWord(classWord, &singular, &out.groupTitle);
            if (titleAbsent)
                a.Title = singular;
            if (!name.isEmpty())
                nameIs(name);
            else if (typeAbsent)
                a.Type.clear();
        } else if (!name.isEmpty()) {
            // Its own class word stands in it: nothing is put before it.
            if (titleAbsent) {
                a.Title = name;
                a.SType = sTypeAbsent ? QString() : own.SType;
                a.Value.clear();
                if (typeAbsent)
                    a.Type.clear();
            } else {
                nameIs(name);
            }
        }
        if (documAbsent) {
            if (const SymbolField *doc = fieldOf(fields, FieldSet::Eskd, Role::Document))
                a.Docum = text(doc);
        }
        if (noteAbsent) {
            if (const SymbolField *note = fieldOf(fields, FieldSet::Eskd, Role::Note))
                a.Note = text(note);
        }
        out.adjusted = fieldOf(fields, FieldSet::Eskd, Role::Adjusted) != nullptr;
        if (const SymbolField *excluded = fieldOf(fields, FieldSet::Eskd, Role::Excluded))
            out.excludedBy = excluded->name;
    }

    if (kicadbom2spec) {
        if (!eskd)
            out.source = NamingSource::Kicadbom2spec;
        const QString group = text(fieldOf(fields, FieldSet::Kicadbom2spec, Role::ClassWord));
        if (titleAbsent && a.Title == own.Title && !group.isEmpty())
            a.Title = group;
        if (!eskd) {
            // Марка-Значение-Класс точности-Тип, each "-" only with its part.
            QStringList parts;
            for (const QString &part : {text(fieldOf(fields, FieldSet::Kicadbom2spec, Role::Mark)),
                                        trimBlanks(NormalizeValue(refDes, own.Value)),
                                        text(fieldOf(fields, FieldSet::Kicadbom2spec, Role::Accuracy)),
                                        text(fieldOf(fields, FieldSet::Kicadbom2spec, Role::NameTail))}) {
                if (!part.isEmpty())
                    parts << part;
            }
            nameIs(parts.join(u'-'));
            if (noteAbsent) {
                if (const SymbolField *note = fieldOf(fields, FieldSet::Kicadbom2spec, Role::Note))
                    a.Note = text(note);
            }
        }
        if (documAbsent && a.Docum == own.Docum) {
            if (const SymbolField *doc = fieldOf(fields, FieldSet::Kicadbom2spec, Role::Document))
                a.Docum = text(doc);
        }
        if (out.excludedBy.isEmpty()) {
            if (const SymbolField *excluded = fieldOf(fields, FieldSet::Kicadbom2spec, Role::Excluded))
                out.excludedBy = excluded->name;
        }
    }
    out.selfReference = expander.selfReference;
    return out;
}

} // namespace perechen

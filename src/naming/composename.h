#pragma once

#include <QHash>
#include <QString>

namespace perechen {

// The name of one component in the list of elements, from its designator and
// naming attributes (missing ones as empty texts). The naming base in the
// middle is the case size, the subtype and the normalised value.
QString ComposeName(QString refDes, QString title, QString type, QString sType, QString value,
                    QString addit, QString docum);

// ComposeName for the components of a design one after another. A design
// repeats a few sets of naming attributes over and over, and a name depends
// on the designator only through its ValueUnitLetter, so each set is composed
// once and its name given again.
class NameComposer {
public:
    QString operator()(const QString &refDes, const QString &title, const QString &type, const QString &sType,
                       const QString &value, const QString &addit, const QString &docum);

private:
    struct Key {
        QChar unitLetter;
        QString title, type, sType, value, addit, docum;
        friend bool operator==(const Key &, const Key &) = default;
        friend size_t qHash(const Key &k, size_t seed = 0) noexcept
        {
            return qHashMulti(seed, k.unitLetter, k.title, k.type, k.sType, k.value, k.addit, k.docum);
        }
    };
    QHash<Key, QString> mNames;
};

// What stands for the Type in the name: "0805" for "C_0805", "SOT23" for
// "SOT23_A", "3528-21" for the AVX TPS case "TPS-B", otherwise the Type.
QString CaseSizeFromType(QString type);

// The subtype as it enters the name; unchanged.
QString SubtypeForName(QString sType);

} // namespace perechen

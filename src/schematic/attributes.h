#pragma once

#include "common/messageseam.h"
#include "naming/fieldsets.h"
#include "schematic/dbxlibrary.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace perechen {

// One DBX conversation, closed when it goes out of scope: every operation
// opens its own and none is left open behind it.
class DbxConversation {
public:
    explicit DbxConversation(const DbxLibrary &dbx) : mDbx(dbx) {}
    ~DbxConversation() { close(); }
    DbxConversation(const DbxConversation &) = delete;
    DbxConversation &operator=(const DbxConversation &) = delete;

    // TOpenDesign with the program's fixed arguments; the status it gave.
    std::int32_t open();
    void close();
    bool isOpen() const { return mOpen; }
    const DbxLibrary &dbx() const { return mDbx; }
    std::int32_t *handle() { return &mHandle; }

private:
    const DbxLibrary &mDbx;
    std::int32_t mHandle = 0;
    bool mOpen = false;
};

// The seven naming attributes of one component, empty when absent.
struct ComponentAttributes {
    QString Title, Type, SType, Value, Addit, Docum, Note;
    // Fields of a bought item for the list of bought items (ВП), named
    // "Поставщик" and "Код продукции" in the design; empty when absent.
    QString Supplier, ProductCode;
    // The names among them whose value the connector flagged as not held.
    QStringList notHeld;
    // The names among them the design only shows (flagged derived): a KiCad
    // symbol lacks the field, its text is derived or empty until written.
    QStringList derived;
    // Every other attribute (name, value) as the connector's records hold
    // it (Windows-1251), in the design's order, kept only for a symbol that
    // carries a naming field of another ESKD tool (IsOtherToolField): its
    // templates may name any field.
    std::vector<std::pair<std::string, std::string>> others;
};

// The naming of a component as the list composes it: its own attributes,
// filled from another tool's fields where it lacks them (ApplyFieldSets).
FieldSetNaming ListNaming(const QString &refDes, const ComponentAttributes &attributes);

// ListNaming for the components of one walk. A design repeats a few sets of
// fields over and over, and what they give depends on the designator only
// through its ValueUnitLetter, unless a template names the designator: each
// set is worked out once.
class ListNamer {
public:
    FieldSetNaming operator()(const QString &refDes, const ComponentAttributes &attributes);

private:
    QHash<QByteArray, FieldSetNaming> mNamings;
    QByteArray mKey;
};

// Fills the attributes of `refDes` from an open conversation; a later
// attribute of a name overwrites an earlier one. Silent.
ComponentAttributes ReadComponentAttributes(DbxConversation &conversation, const QString &refDes);

// Writes `value` into the attribute `name` of `refDes` in its own
// conversation (created attributes only: a missing one is not added). The
// status says why a write did not happen: 0 written; 32141 no attribute of
// that name; 32215 a designator that does not begin with a capital Latin
// letter; 32200 a value Windows-1251 cannot hold; otherwise the connector's.
// A failed opening is shown ("AttribWrite: " ...) and sets *shown; the rest
// is left to the caller.
std::int32_t WriteComponentAttributeStatus(const DbxLibrary &dbx, MessageSeam &messages, const QString &refDes,
                                           const QString &name, const QString &value, bool *shown = nullptr);
bool WriteComponentAttribute(const DbxLibrary &dbx, MessageSeam &messages, const QString &refDes,
                             const QString &name, const QString &value);

// The distinct non-empty values of attribute `name` within the designator
// group of `refDes`, in ordinal order; over an open conversation.
QStringList GroupAttributeValues(DbxConversation &conversation, const QString &refDes, const QString &name);

// The same for several names in one walk of the design; one list per name.
std::vector<QStringList> GroupAttributeValueLists(DbxConversation &conversation, const QString &refDes,
                                                  const QStringList &names);

// Gives every component whose designator begins with a capital Latin letter
// the naming attributes it lacks and removes its "ID" attributes; with a
// designator, its group's existing "Title" attributes get `title`.
void AttribsAdd(const DbxLibrary &dbx, MessageSeam &messages, const QString &refDes, const QString &title);

// "Выделен": the designator of the component selected in the editor, or an
// empty text after the user was told why there is none.
QString SelectedComponent(const DbxLibrary &dbx, MessageSeam &messages);

// "Сохранить схему": saves the design and tells the user how it went.
bool SaveSchematic(const DbxLibrary &dbx, MessageSeam &messages);

// Opens a conversation and saves the design; the failing status, or 0. A
// failed save's reason as the editor gives it goes to *reason.
std::int32_t SaveDesignStatus(const DbxLibrary &dbx, QString *reason = nullptr);

// The failure text of a save: "Схема не сохранена!", LF, "Причина: " and the
// status text; the editor's reason, when it gave one, on the lines after.
QString SaveFailureText(std::int32_t status, const QString &reason = {});

// The designator rule of every walk: begins with a capital Latin letter.
bool IsListedDesignator(const QString &refDes);

} // namespace perechen

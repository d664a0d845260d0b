/*
 * The DBX connector (DBX32.dll, P-CAD's old name for it: docs/glossary.md): the twelve routines through which the program reads and
 * changes the design open in sch-host, with their records byte for byte.
 * Pure C, no dependencies, usable from C and C++.
 *
 * Texts in records and arguments are Windows-1251, NUL-terminated. Text fields
 * that the connector fills are NUL-terminated and NUL-padded; text fields it
 * reads (name and value of an AttributeRecord) end at their first NUL or at the
 * field's end, and trailing blanks are padding and dropped.
 *
 * Statuses (besides those of the program's status table):
 *   opening while no sch-host answers on the socket  -> 32001 "Connection Error"
 *   sch-host made busy                               -> 32106 "Server Busy"
 *   sch-host gone or silent mid-conversation         -> 32102 "Server Terminated"
 *     (no call waits longer than PERECHEN_DBX_TIMEOUT_MS, default 5000 ms);
 *     later calls on that conversation               -> 32105 "No Connection"
 *   a handle that is not an open conversation        -> 32101 "Invalid Conv Handle"
 *   end of the component walk                        -> 32168 "No More Components"
 *   end of an attribute walk, nothing selected       -> 32163 "No More Items"
 *   Next without First                               -> 32145 / 32146
 *   unknown designator                               -> 32215 "Component Not Found"
 *   modify/delete of an attribute the component lacks-> 32141 "Item Not Found"
 *   adding a name the component already carries      -> 32205 "Duplicate Attribute"
 *   empty attribute name                             -> 32201 "Invalid Attribute Name"
 *   value holding a byte Windows-1251 does not define-> 32200 "Invalid Attribute Value"
 *   the design could not be written, or its project
 *     (for its variants) could not be read           -> 32004 "Server Error"
 *   a design variant the project does not define     -> 32141 "Item Not Found"
 *
 * AttributeRecord.numbers[DBX_ATTRIBUTE_FLAGS_INDEX] holds flags the connector
 * sets on what it fills:
 *   DBX_ATTRIBUTE_VALUE_NOT_HELD  the design holds characters Windows-1251 has
 *     no bytes for (a KiCad design is UTF-8); `value` gives each in the
 *     readable stand-in form "<U+XXXX>" ("<?>" for a broken sequence), and a
 *     modify or delete of the attribute is refused with 32200, so the text in
 *     the file is never lost.
 *   DBX_ATTRIBUTE_DERIVED  no text of the design stands behind the attribute:
 *     a naming attribute a KiCad symbol lacks, shown with the text derived
 *     for it (`Type` from the footprint, `Title` from the designator's class)
 *     or empty. A modify that leaves the text as shown, or an add of that
 *     text, writes nothing; another text creates the field.
 *
 * Where the conversation goes: to sch-host on the Unix-domain socket
 * PERECHEN_SCH_HOST_SOCKET, or $XDG_RUNTIME_DIR/perechen/sch-host.sock, or
 * /tmp/perechen-<uid>/sch-host.sock; or, with no sch-host at all, to a design
 * file served inside the calling process: set PERECHEN_DBX_DESIGN to its path
 * before the first TOpenDesign, or call DbxServeDesignFile.
 */
#ifndef PERECHEN_DBX32_H
#define PERECHEN_DBX32_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#define DBX_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define DBX_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

#if defined(_WIN32)
#define DBX_API __declspec(dllexport)
#else
#define DBX_API __attribute__((visibility("default")))
#endif

enum {
    DBX_OK = 0,
    DBX_CONNECTION_ERROR = 32001,
    DBX_BAD_SERVER_DATA = 32003,
    DBX_SERVER_ERROR = 32004,
    DBX_INVALID_CONV_HANDLE = 32101,
    DBX_SERVER_TERMINATED = 32102,
    DBX_NO_CONNECTION = 32105,
    DBX_SERVER_BUSY = 32106,
    DBX_BAD_INPUT = 32122,
    DBX_ITEM_NOT_FOUND = 32141,
    DBX_GETFIRST_NOT_CALLED = 32145,
    DBX_GETCOMP_NOT_CALLED = 32146,
    DBX_NO_MORE_ITEMS = 32163,
    DBX_NO_MORE_COMPONENTS = 32168,
    DBX_INVALID_ATTRIBUTE_VALUE = 32200,
    DBX_INVALID_ATTRIBUTE_NAME = 32201,
    DBX_DUPLICATE_ATTRIBUTE = 32205,
    DBX_COMPONENT_NOT_FOUND = 32215,
    DBX_UNABLE_TO_OPEN_FILE = 32239
};

enum {
    DBX_ATTRIBUTE_FLAGS_INDEX = 20,
    DBX_ATTRIBUTE_VALUE_NOT_HELD = 1,
    DBX_ATTRIBUTE_DERIVED = 2
};

#pragma pack(push, 1)

typedef struct DesignInfoRecord {
    char designName[100]; /* full path of the design file */
    char otherTexts[7][100];
    int32_t numbers[14];
} DesignInfoRecord;

typedef struct ComponentRecord {
    int32_t componentId; /* position in the design's component list, from 1 */
    char refDes[100];
    char compType[100]; /* the compRef of the compInst; the program tests it for "GND" */
    char compValue[100];
    char patternName[100];
    char libraryName[256];
    int32_t numbers[17];
    char texts728[100];
    char texts828[100];
    int32_t reserved928;
} ComponentRecord;

typedef struct AttributeRecord {
    int32_t attributeId; /* position in the component's attribute list, from 1 */
    char name[100];
    char value[256];
    char textStyle[512];
    char texts872[256];
    int32_t numbers[21];
} AttributeRecord;

typedef struct SelectedItemRecord {
    int32_t itemType;
    int32_t itemId;
    char itemData[8284];
    char refDes[100]; /* designator when the selected item is a component symbol */
    char tail[1308];
} SelectedItemRecord;

#pragma pack(pop)

DBX_STATIC_ASSERT(sizeof(DesignInfoRecord) == 856, "DesignInfoRecord size");
DBX_STATIC_ASSERT(offsetof(DesignInfoRecord, designName) == 0, "designName offset");
DBX_STATIC_ASSERT(offsetof(DesignInfoRecord, otherTexts) == 100, "otherTexts offset");
DBX_STATIC_ASSERT(offsetof(DesignInfoRecord, numbers) == 800, "numbers offset");

DBX_STATIC_ASSERT(sizeof(ComponentRecord) == 932, "ComponentRecord size");
DBX_STATIC_ASSERT(offsetof(ComponentRecord, refDes) == 4, "refDes offset");
DBX_STATIC_ASSERT(offsetof(ComponentRecord, compType) == 104, "compType offset");
DBX_STATIC_ASSERT(offsetof(ComponentRecord, compValue) == 204, "compValue offset");
DBX_STATIC_ASSERT(offsetof(ComponentRecord, patternName) == 304, "patternName offset");
DBX_STATIC_ASSERT(offsetof(ComponentRecord, libraryName) == 404, "libraryName offset");
DBX_STATIC_ASSERT(offsetof(ComponentRecord, numbers) == 660, "numbers offset");
DBX_STATIC_ASSERT(offsetof(ComponentRecord, texts728) == 728, "texts728 offset");
DBX_STATIC_ASSERT(offsetof(ComponentRecord, texts828) == 828, "texts828 offset");
DBX_STATIC_ASSERT(offsetof(ComponentRecord, reserved928) == 928, "reserved928 offset");

DBX_STATIC_ASSERT(sizeof(AttributeRecord) == 1212, "AttributeRecord size");
DBX_STATIC_ASSERT(offsetof(AttributeRecord, name) == 4, "name offset");
DBX_STATIC_ASSERT(offsetof(AttributeRecord, value) == 104, "value offset");
DBX_STATIC_ASSERT(offsetof(AttributeRecord, textStyle) == 360, "textStyle offset");
DBX_STATIC_ASSERT(offsetof(AttributeRecord, texts872) == 872, "texts872 offset");
DBX_STATIC_ASSERT(offsetof(AttributeRecord, numbers) == 1128, "numbers offset");

DBX_STATIC_ASSERT(sizeof(SelectedItemRecord) == 9700, "SelectedItemRecord size");
DBX_STATIC_ASSERT(offsetof(SelectedItemRecord, refDes) == 8292, "refDes offset");
DBX_STATIC_ASSERT(offsetof(SelectedItemRecord, tail) == 8392, "tail offset");

/* The Declar module: argument order as the program calls them. TOpenDesign
 * takes (0, 16000, "sch", &conv); the first three are accepted as given and
 * not examined. */
DBX_API int32_t TOpenDesign(int32_t dbxVersion, int32_t language, const char *designType, int32_t *conv);
DBX_API int32_t TCloseDesign(int32_t *conv, const char *reserved);
DBX_API int32_t TGetDesignInfo(int32_t *conv, DesignInfoRecord *info);
DBX_API int32_t TGetFirstComponent(int32_t *conv, ComponentRecord *component);
DBX_API int32_t TGetNextComponent(int32_t *conv, ComponentRecord *component);
DBX_API int32_t TGetFirstCompAttribute(int32_t *conv, const char *refDes, AttributeRecord *attribute);
DBX_API int32_t TGetNextCompAttribute(int32_t *conv, AttributeRecord *attribute);
DBX_API int32_t TAddCompAttribute(int32_t *conv, const char *refDes, AttributeRecord *attribute);
DBX_API int32_t TModifyCompAttribute(int32_t *conv, const char *refDes, AttributeRecord *attribute);
DBX_API int32_t TDeleteCompAttribute(int32_t *conv, const char *refDes, AttributeRecord *attribute);
DBX_API int32_t TGetFirstSelectedItem(int32_t *conv, SelectedItemRecord *item);
DBX_API int32_t TSaveDesign(int32_t *conv);

/*
 * Serve the design file `path` inside this process from now on (no sch-host);
 * NULL or "" goes back to sch-host. `variant` (UTF-8; NULL or "" for the base
 * design) names the KiCad design variant to serve. Returns 0, or 32239 when
 * the file or the variant is refused; then `message` (if not NULL) receives
 * the reason in UTF-8, cut to messageSize bytes with its NUL. Conversations
 * already open keep their way.
 */
DBX_API int32_t DbxServeDesignFile(const char *path, const char *variant, char *message, int32_t messageSize);

/*
 * The title block of the design the conversation holds: for each text it
 * fills, the text's name and then the text, each ending in a NUL, and an
 * empty name after the last ("title\0...\0company\0...\0\0"). UTF-8, as
 * the design holds it. The names are KiCad's: "title", "date", "rev",
 * "company", "comment1" to "comment9"; a P-CAD design fills none. *length
 * receives the bytes the whole takes; when that is more than bufferSize,
 * nothing is written and the status is 32122: ask again with *length bytes
 * (buffer may be NULL when bufferSize is 0).
 */
DBX_API int32_t DbxGetTitleBlock(int32_t *conv, char *buffer, int32_t bufferSize, int32_t *length);

/*
 * The design variants the project of the conversation's design defines, in
 * its order: each name ending in a NUL, and an empty name after the last
 * ("Lite\0Full\0\0"). UTF-8, as the project holds them; a P-CAD design, or
 * a KiCad one without variants, gives the empty list alone. The buffer and
 * *length as for DbxGetTitleBlock; 32004 when the project cannot be read.
 */
DBX_API int32_t DbxGetVariants(int32_t *conv, char *buffer, int32_t bufferSize, int32_t *length);

/*
 * What the conversation's component walks go through from now on: the
 * design variant `variant` (UTF-8, one DbxGetVariants gives) or, NULL or "",
 * the design itself. A variant shows the design as its project defines it:
 * the parts it leaves out (do not populate, not in the bill of materials)
 * are no components, its own field texts stand in place of the design's,
 * and the changes made to the design and not yet saved are in it. The
 * components are fetched at once and any walk under way starts again.
 * Changes made on the conversation still go to the design itself, and its
 * walks show them as given, also where the variant's own text of the field
 * stands in their place (DbxUseVariant again fetches the variant anew).
 * Returns 0, 32141 for a variant the project does not define, or 32004 when
 * it cannot be read; then the conversation walks what it walked before.
 */
DBX_API int32_t DbxUseVariant(int32_t *conv, const char *variant);

/*
 * Why the conversation's last TSaveDesign failed, as sch-host gave it (UTF-8,
 * cut to messageSize bytes with its NUL): the files changed on both sides, a
 * file deleted since it was read, the system's reason for a failed write. An
 * empty text after a save that succeeded or failed without a reason.
 * Returns 0, or 32101 for an unknown conversation.
 */
DBX_API int32_t DbxSaveFailure(int32_t *conv, char *message, int32_t messageSize);

typedef int32_t (*TOpenDesignFn)(int32_t, int32_t, const char *, int32_t *);
typedef int32_t (*TCloseDesignFn)(int32_t *, const char *);
typedef int32_t (*TGetDesignInfoFn)(int32_t *, DesignInfoRecord *);
typedef int32_t (*TGetComponentFn)(int32_t *, ComponentRecord *);
typedef int32_t (*TGetFirstCompAttributeFn)(int32_t *, const char *, AttributeRecord *);
typedef int32_t (*TGetNextCompAttributeFn)(int32_t *, AttributeRecord *);
typedef int32_t (*TChangeCompAttributeFn)(int32_t *, const char *, AttributeRecord *);
typedef int32_t (*TGetFirstSelectedItemFn)(int32_t *, SelectedItemRecord *);
typedef int32_t (*TSaveDesignFn)(int32_t *);
typedef int32_t (*DbxServeDesignFileFn)(const char *, const char *, char *, int32_t);
typedef int32_t (*DbxGetTitleBlockFn)(int32_t *, char *, int32_t, int32_t *);
typedef int32_t (*DbxSaveFailureFn)(int32_t *, char *, int32_t);
typedef int32_t (*DbxGetVariantsFn)(int32_t *, char *, int32_t, int32_t *);
typedef int32_t (*DbxUseVariantFn)(int32_t *, const char *);

#ifdef __cplusplus
}
#endif

#endif

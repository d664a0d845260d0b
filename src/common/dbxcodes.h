#pragma once

#include <cstdint>

namespace perechen {

// The connector's statuses and attribute flags that sch-host answers with.
// They stand here, below the host and the connector both, so that the host
// answers in the connector's words without including the connector's own
// header; dbx32.cpp checks at compile time that each equals its twin in
// dbx/dbx32.h, which C callers see.
enum DbxCode : std::int32_t {
    DBX_OK = 0,
    DBX_SERVER_ERROR = 32004,
    DBX_NO_CONNECTION = 32105,
    DBX_SERVER_BUSY = 32106,
    DBX_BAD_INPUT = 32122,
    DBX_ITEM_NOT_FOUND = 32141,
    DBX_NO_MORE_ITEMS = 32163,
    DBX_INVALID_ATTRIBUTE_VALUE = 32200,
    DBX_INVALID_ATTRIBUTE_NAME = 32201,
    DBX_DUPLICATE_ATTRIBUTE = 32205,
    DBX_COMPONENT_NOT_FOUND = 32215,
};

// Bits of AttributeRecord.numbers[DBX_ATTRIBUTE_FLAGS_INDEX].
enum DbxAttributeFlag : std::uint32_t {
    DBX_ATTRIBUTE_VALUE_NOT_HELD = 1,
    DBX_ATTRIBUTE_DERIVED = 2,
};

} // namespace perechen

#pragma once
// The RapidJSON side of the JSON transfers, for the JSON sources only: this header is the one
// place RapidJSON is included, and no engine header includes it. The transfers' headers name
// a document value only as the opaque JsonNode; the sources turn it into the RapidJSON value
// with AsValue and back with AsNode.
//
// Both documents (the one a write builds and the one a read parses) keep their values in an
// arena: a memory pool over JsonAllocator, freed chunk by chunk when the document goes. Freed
// value by value, a hostile text nested a million levels deep would be torn down by recursion.

#include <cstddef>
#include <cstdint>

// NaN, Infinity and -Infinity are written as such: without it the writer stops mid-document.
// A default rather than a writer argument, since this RapidJSON's pretty writer takes no other.
#define RAPIDJSON_WRITE_DEFAULT_FLAGS kWriteNanAndInfFlag
#include <rapidjson/document.h>
#include <rapidjson/error/error.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/writer.h>

#include "Runtime/Serialization/Json/JsonAllocator.h"

namespace morix
{
struct JsonNode;

using JsonPoolAllocator = rapidjson::MemoryPoolAllocator<JsonAllocator>;
using JsonValue = rapidjson::GenericValue<rapidjson::UTF8<>, JsonPoolAllocator>;
using JsonDocument = rapidjson::GenericDocument<rapidjson::UTF8<>, JsonPoolAllocator, JsonAllocator>;

// Pool chunks: small texts (events, descriptions) take one; large ones grow chunk by chunk.
constexpr size_t kJsonPoolChunkSize = 16 * 1024;
// Room of the parse stack when parsing starts.
constexpr size_t kJsonParseStackCapacity = 1024;

// Iterative, so nesting costs heap rather than stack; encodings validated, so bad UTF-8 is an
// error rather than a string; NaN and the infinities accepted, as the writer writes them.
// Numbers take RapidJSON's default conversion: a float written reads back exactly, a double
// whose shortest text has 17 digits may land one step off. (This RapidJSON's full-precision
// conversion reads a zero with a large negative exponent, "0e-310", as a huge number.)
constexpr unsigned kJsonParseFlags =
    rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag | rapidjson::kParseNanAndInfFlag;

template<class OutputStream>
using JsonCompactWriter = rapidjson::Writer<OutputStream, rapidjson::UTF8<>, rapidjson::UTF8<>, JsonAllocator>;
template<class OutputStream>
using JsonPrettyWriter = rapidjson::PrettyWriter<OutputStream, rapidjson::UTF8<>, rapidjson::UTF8<>, JsonAllocator>;

inline JsonValue* AsValue(JsonNode* node) { return reinterpret_cast<JsonValue*>(node); }
inline const JsonValue* AsValue(const JsonNode* node) { return reinterpret_cast<const JsonValue*>(node); }
inline JsonNode* AsNode(JsonValue* value) { return reinterpret_cast<JsonNode*>(value); }
inline const JsonNode* AsNode(const JsonValue* value) { return reinterpret_cast<const JsonNode*>(value); }

// Moves value into parent: an object gets a member {copy of name, value} after the ones it has
// (never merged with a member of that name), an array gets value as its next element (the
// name is not used); anything else logs "Unexpected node type." and stores nothing. value is
// null afterwards in the first two cases. Returns the stored value, or null.
JsonValue* JsonAddObjectMember(JsonValue& parent, const char* name, JsonValue& value, JsonPoolAllocator& allocator);
} // namespace morix

#pragma once
// Two small reads of the asset-file metadata reader: the NUL-terminated strings of the
// metadata block, and the script reference of an old-format script behaviour, found in the
// object's stored bytes by walking its stored type tree (no transfer is run).
//
// Any thread; both only read their arguments.

#include <cstdint>

#include "Runtime/Objects/BaseObject/LocalReference.h"

namespace morix
{
class CacheReaderBase;
class String;
class TypeTree;

constexpr int32_t kNewestAssetFileFormatVersion = 17;
constexpr int32_t NewestAssetFileFormatVersion() { return kNewestAssetFileFormatVersion; }

// Reads one NUL-terminated string at position into text (keeping its label) and leaves the
// position one past the NUL. False when the bytes run out before a NUL: the text then holds
// what was scanned and the position is end (a position at or past end gives an empty text
// and is left as it is).
bool ReadMetadataString(String& text, const uint8_t*& position, const uint8_t* end);

// Finds "m_Script" among the root's direct children of the stored tree and reads it from
// the object's bytes [position, position + size) of the cache: false when a variable-size
// field comes first, when no child has that name, or when the 8 bytes lie outside the
// object. The reference is {first int32, second int32 sign-extended}, each word swapped when
// asked.
bool FindScriptReferenceInObjectData(const TypeTree& tree, uint64_t position, uint64_t size, CacheReaderBase& cache, bool swapBytes,
                                     LocalReference& reference);
} // namespace morix

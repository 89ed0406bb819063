/*
 * Reads a metadata string up to its NUL, and locates an object's script reference by adding up the
 * stored sizes of the root's children, so that just eight bytes of the object are read from the
 * cache.
 */
#include "Runtime/Serialization/AssetFile/ScriptReferenceReading.h"

#include <cstring>

#include "Foundation/Strings/String.h"
#include "Runtime/Serialization/BlockCacheReader.h"
#include "Runtime/Serialization/CacheReaderBase.h"
#include "Runtime/Serialization/TransferFlags.h"
#include "Runtime/Serialization/TypeTree.h"

namespace morix
{
bool ReadMetadataString(String& text, const uint8_t*& position, const uint8_t* end)
{
    // Without this test a position past end would turn the negative distance into a huge length
    // for memchr.
    if (position >= end)
    {
        text.clear();
        return false;
    }
    const uint8_t* terminator = static_cast<const uint8_t*>(std::memchr(position, 0, static_cast<size_t>(end - position)));
    const uint8_t* stop = terminator != nullptr ? terminator : end;
    text.AssignChars(reinterpret_cast<const char*>(position), static_cast<size_t>(stop - position));
    position = terminator != nullptr ? terminator + 1 : end;
    return terminator != nullptr;
}

bool FindScriptReferenceInObjectData(const TypeTree& tree, uint64_t position, uint64_t size, CacheReaderBase& cache, bool swapBytes,
                                     LocalReference& reference)
{
    uint64_t offset = 0;
    for (TypeTreeCursor child = tree.Root().FirstChild(); child.IsValid(); child = child.NextSibling())
    {
        const TypeTreeNode& node = child.Node();
        // A negative size leaves no fixed offset for what follows, so the walk gives up.
        if (node.byteSize < 0)
            return false;
        // Testing offset > size first keeps the unsigned subtraction from wrapping. With size 20,
        // offset 12 passes because exactly 8 bytes remain, and offset 16 fails.
        if (std::strcmp(child.FieldName(), "m_Script") == 0)
        {
            // The reference must lie inside the object's own bytes.
            if (offset > size || size - offset < 8)
                return false;
            BlockCacheReader reader;
            reader.InitRead(cache, position, size);
            reader.SetPosition(position + offset);
            uint32_t words[2];
            reader.Read(words, sizeof(words));
            const bool failed = reader.IsOutOfBounds();
            reader.EndReading();
            if (failed)
                return false;
            if (swapBytes)
            {
                words[0] = __builtin_bswap32(words[0]);
                words[1] = __builtin_bswap32(words[1]);
            }
            reference.m_FileID = static_cast<int32_t>(words[0]);
            // The cast through int32_t makes a stored 0xFFFFFFFF the path ID -1, not 4294967295.
            reference.m_PathID = static_cast<int64_t>(static_cast<int32_t>(words[1]));
            return true;
        }
        offset += static_cast<uint64_t>(node.byteSize);
        // Padding counts from the object's start, not from the cache position: 12 + 1 bytes give
        // 13, rounded up to 16.
        if (HasAnyFlag(node.metaFlags, kMetaFlagAlignBytes))
            offset = (offset + 3) & ~uint64_t(3);
    }
    return false;
}
} // namespace morix

#pragma once
// Walks the bytes of one object as the binary write transfer stored them (little-endian),
// guided by the object's type tree: primitives by their byte size, arrays as an int32 count
// and that many elements of the "data" child, 4-byte alignment after every node flagged
// 0x4000, counted from the start of the object. On the way it notes every object reference
// (a "PPtr<...>" node whose children are "m_FileID" int and "m_PathID" SInt64) with the
// int32 the write stored in its file-ID slot, and optionally byte-swaps every value of 2, 4
// or 8 bytes, counts included, which turns the bytes into their big-endian form. The one
// value kept in stored order is the "rgba" word of a 32-bit colour (a "ColorRGBA32" or
// "ColorRGBA" holding only "rgba"), whose bytes stay r, g, b, a in files of either order.
//
// The walk can also note where the bulk-data nodes lie ("TypelessData" arrays and their
// "StreamingInfo"), for a writer that moves the bytes into a resource image, and where the
// root's own fields lie, for a writer that turns a class's raw byte blocks itself.
//
// Bytes that do not follow the tree (a count past the end, a variable-size leaf, bytes left
// over) make the walk fail; what was swapped by then stays swapped.
//
// Threads: touches only the tree and the bytes it is given.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"

namespace morix
{
class TypeTree;
class TypeTreeCursor;

struct ObjectReferenceSite
{
    // Of the "m_FileID" slot; "m_PathID" follows at offset + 4.
    uint32_t offset;
    // What the slot held: the instance ID, for writes without file-local references.
    int32_t storedFileID;
};

// Where a "TypelessData" or a "StreamingInfo" node lies in the object's bytes: from its first
// byte to the first byte after it, its alignment included.
struct BulkDataSpan
{
    enum Kind : uint8_t
    {
        kTypelessData,
        kStreamingInfo,
    };
    Kind kind;
    uint32_t start;
    uint32_t end;
};

// Where a direct child of the root lies in the object's bytes, its alignment included. The
// name points into the walked tree.
struct RootFieldSpan
{
    const char* name;
    uint32_t start;
    uint32_t end;
};

class TypeTreeByteWalker
{
public:
    TypeTreeByteWalker(uint8_t* data, size_t size, bool swapBytes, dynamic_array<ObjectReferenceSite>* sites);

    // Notes the bulk-data nodes the walk passes, in order (the walk must not swap bytes then).
    void RecordBulkDataSpans(dynamic_array<BulkDataSpan>* spans) { m_BulkSpans = spans; }
    // Notes the root's fields the walk passes, in order.
    void RecordRootFieldSpans(dynamic_array<RootFieldSpan>* spans) { m_RootSpans = spans; }

    // Walks the tree from its root over the whole byte range; true when the bytes follow
    // the tree and end exactly with it.
    bool Walk(const TypeTree& tree);
    // Where a failed walk stopped.
    size_t GetPosition() const { return m_Position; }

    static bool IsObjectReference(const TypeTreeCursor& node);
    // A 32-bit colour stored as its one "rgba" word.
    static bool IsPackedColor(const TypeTreeCursor& node);

private:
    bool WalkNode(const TypeTreeCursor& node, int depth);
    bool WalkArray(const TypeTreeCursor& node, int depth);
    bool WalkValue(size_t byteSize);

    uint8_t* m_Data;
    size_t m_Size;
    size_t m_Position = 0;
    bool m_SwapBytes;
    dynamic_array<ObjectReferenceSite>* m_Sites;
    dynamic_array<BulkDataSpan>* m_BulkSpans = nullptr;
    dynamic_array<RootFieldSpan>* m_RootSpans = nullptr;
};
} // namespace morix

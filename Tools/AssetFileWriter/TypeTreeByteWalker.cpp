/*
 * Moves a single position through an object's bytes by recursing over its tree. Walk resets the
 * position and enters WalkNode at the root; WalkNode chooses a treatment for the node, applies its
 * alignment and appends to whichever lists were supplied. WalkNode and WalkArray call each other
 * for nested data, and bytes are swapped only in WalkValue. m_Position never exceeds m_Size, which
 * is why the bounds tests can subtract the two without wrapping. A false result at any level ends
 * the whole walk.
 */
#include "Tools/AssetFileWriter/TypeTreeByteWalker.h"

#include <cstring>

#include "Runtime/Serialization/TransferFlags.h"
#include "Runtime/Serialization/TypeTree.h"

namespace morix
{
namespace
{
// Deeper trees than this are not made by transfer routines; the bound keeps a damaged tree
// from exhausting the stack.
constexpr int kMaxDepth = 256;

// Needs a size of at least 1, since size - 1 would wrap at zero; the caller passes 2, 4 or 8. For
// four bytes it exchanges 0 with 3 and 1 with 2, so 01 02 03 04 becomes 04 03 02 01.
void SwapInPlace(uint8_t* bytes, size_t size)
{
    for (size_t low = 0, high = size - 1; low < high; ++low, --high)
    {
        const uint8_t byte = bytes[low];
        bytes[low] = bytes[high];
        bytes[high] = byte;
    }
}
} // namespace

// Keeps the pointers without copying, so the buffer and the list must outlive the walk. sites may
// be null, in which case references are passed without being noted.
TypeTreeByteWalker::TypeTreeByteWalker(uint8_t* data, size_t size, bool swapBytes, dynamic_array<ObjectReferenceSite>* sites)
    : m_Data(data)
    , m_Size(size)
    , m_SwapBytes(swapBytes)
    , m_Sites(sites)
{
}

// Only the position is reset: the lists are not cleared, so a second walk appends to them. After a
// swapping walk the counts in the buffer are big-endian and no longer suit another walk.
bool TypeTreeByteWalker::Walk(const TypeTree& tree)
{
    m_Position = 0;
    return WalkNode(tree.Root(), 0) && m_Position == m_Size;
}

bool TypeTreeByteWalker::IsObjectReference(const TypeTreeCursor& node)
{
    // Comparing five characters accepts any target type. The child count is tested first, so both
    // cursors below are valid.
    if (std::strncmp(node.TypeName(), "PPtr<", 5) != 0 || node.ChildCount() != 2)
        return false;
    const TypeTreeCursor fileID = node.FirstChild();
    const TypeTreeCursor pathID = fileID.NextSibling();
    return std::strcmp(fileID.FieldName(), "m_FileID") == 0 && fileID.Node().byteSize == 4 &&
           std::strcmp(pathID.FieldName(), "m_PathID") == 0 && pathID.Node().byteSize == 8;
}

// A colour with four separate channel children fails the child count and is walked as an ordinary
// structure.
bool TypeTreeByteWalker::IsPackedColor(const TypeTreeCursor& node)
{
    // Described as "ColorRGBA32" by the engine's tree build, "ColorRGBA" by older data.
    if ((std::strcmp(node.TypeName(), "ColorRGBA") != 0 && std::strcmp(node.TypeName(), "ColorRGBA32") != 0) || node.ChildCount() != 1)
        return false;
    const TypeTreeCursor word = node.FirstChild();
    return std::strcmp(word.FieldName(), "rgba") == 0 && word.Node().byteSize == 4 && !word.FirstChild().IsValid();
}

bool TypeTreeByteWalker::WalkValue(size_t byteSize)
{
    // Compares with the bytes left; adding byteSize to the position first could wrap for a huge
    // size. Sizes other than 2, 4 and 8 are passed over unchanged.
    if (byteSize > m_Size - m_Position)
        return false;
    if (m_SwapBytes && (byteSize == 2 || byteSize == 4 || byteSize == 8))
        SwapInPlace(m_Data + m_Position, byteSize);
    m_Position += byteSize;
    return true;
}

bool TypeTreeByteWalker::WalkArray(const TypeTreeCursor& node, int depth)
{
    // An array node's first child describes the count and its second the element, whatever the
    // number of elements stored.
    const TypeTreeCursor sizeNode = node.FirstChild();
    const TypeTreeCursor element = sizeNode.NextSibling();
    if (!element.IsValid() || sizeNode.Node().byteSize != 4 || m_Size - m_Position < 4)
        return false;
    int32_t count = 0;
    // The count must be read before WalkValue, which may reverse these very bytes.
    std::memcpy(&count, m_Data + m_Position, 4);
    if (count < 0 || !WalkValue(4))
        return false;
    const TypeTreeNode& elementNode = element.Node();
    // An element flagged for alignment may be followed by padding, so its byte size is not a
    // usable stride.
    const bool plainElement =
        !element.FirstChild().IsValid() && elementNode.byteSize > 0 && !HasAnyFlag(elementNode.metaFlags, kMetaFlagAlignBytes);
    if (plainElement)
    {
        // A run of primitives: one bounds test for the whole run.
        const size_t stride = static_cast<size_t>(elementNode.byteSize);
        // Dividing avoids an overflowing product. With 12 bytes left and a stride of 4, a count of
        // 3 passes and 4 fails.
        if (static_cast<size_t>(count) > (m_Size - m_Position) / stride)
            return false;
        // With nothing to swap the run is skipped in one step; otherwise the loop below visits
        // each element.
        if (!m_SwapBytes || stride == 1)
        {
            m_Position += stride * static_cast<size_t>(count);
            return true;
        }
    }
    for (int32_t i = 0; i < count; ++i)
    {
        if (!WalkNode(element, depth + 1))
            return false;
    }
    return true;
}

bool TypeTreeByteWalker::WalkNode(const TypeTreeCursor& node, int depth)
{
    if (depth > kMaxDepth)
        return false;
    const TypeTreeNode& record = node.Node();
    const size_t start = m_Position;
    bool walked;
    // Tested ahead of the structure case, which would walk the two children correctly but note no
    // site.
    if (IsObjectReference(node))
    {
        walked = m_Size - m_Position >= 12;
        if (walked)
        {
            if (m_Sites != nullptr)
            {
                ObjectReferenceSite site;
                site.offset = static_cast<uint32_t>(m_Position);
                // Taken before the swap below, so the site holds the ID as written even when the
                // bytes are being turned.
                std::memcpy(&site.storedFileID, m_Data + m_Position, 4);
                m_Sites->push_back(site);
            }
            // Two separate values, because each slot is swapped within its own width.
            walked = WalkValue(4) && WalkValue(8);
        }
    }
    else if (IsPackedColor(node))
    {
        // Its bytes keep file order: the readers turn the word back after their own swap.
        walked = m_Size - m_Position >= 4;
        if (walked)
            m_Position += 4;
    }
    else if (record.isArray != 0)
        walked = WalkArray(node, depth);
    else if (!node.FirstChild().IsValid())
        walked = record.byteSize >= 0 && WalkValue(static_cast<size_t>(record.byteSize));
    else
    {
        walked = true;
        for (TypeTreeCursor child = node.FirstChild(); walked && child.IsValid(); child = child.NextSibling())
            walked = WalkNode(child, depth + 1);
    }
    if (!walked)
        return false;
    if (HasAnyFlag(record.metaFlags, kMetaFlagAlignBytes))
    {
        // Rounds up to a multiple of four: 13 becomes 16, and 16 stays 16. The padding must lie
        // inside the buffer, but its contents are not examined.
        const size_t aligned = (m_Position + 3) & ~static_cast<size_t>(3);
        if (aligned > m_Size)
            return false;
        m_Position = aligned;
    }
    // Children of the root are walked at depth 1. This follows the alignment step, so end already
    // covers the padding, and a node that failed has returned before it.
    if (m_RootSpans != nullptr && depth == 1)
        m_RootSpans->push_back({node.FieldName(), static_cast<uint32_t>(start), static_cast<uint32_t>(m_Position)});
    if (m_BulkSpans != nullptr)
    {
        if (std::strcmp(node.TypeName(), "TypelessData") == 0)
            m_BulkSpans->push_back({BulkDataSpan::kTypelessData, static_cast<uint32_t>(start), static_cast<uint32_t>(m_Position)});
        else if (std::strcmp(node.TypeName(), "StreamingInfo") == 0)
            m_BulkSpans->push_back({BulkDataSpan::kStreamingInfo, static_cast<uint32_t>(start), static_cast<uint32_t>(m_Position)});
    }
    return true;
}
} // namespace morix

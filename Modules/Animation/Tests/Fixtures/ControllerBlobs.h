#pragma once
// Helpers of the controller constant tests: records and arrays made in place in a blob
// allocator, the binary and tolerant reads of any blob record, the type tree of one as rows
// of "depth name type" with the vector (v) and align-after (a) marks, and the controller
// constant in the form old data stored it.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "Runtime/Serialization/LinearBlobAllocator.h"
#include "Runtime/Serialization/Tests/Fixtures/BlobFamily.h"
#include "Modules/Animation/Constants/ControllerConstant.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix::test
{
template<class T>
T* MakeRecord(BlobAllocator& allocator, OffsetPtr<T>& pointer)
{
    T* record = allocator.Construct<T>(alignof(T));
    pointer = record;
    return record;
}

template<class T>
void FillArray(BlobAllocator& allocator, BlobArray<T>& array, std::initializer_list<T> values)
{
    T* elements = AllocateBlobElements(allocator, array, static_cast<uint32_t>(values.size()));
    uint32_t i = 0;
    for (const T& value : values)
        elements[i++] = value;
}

// An array of count pointers to fresh default records.
template<class T>
void MakeRecords(BlobAllocator& allocator, BlobArray<OffsetPtr<T>>& array, uint32_t count)
{
    OffsetPtr<T>* elements = AllocateBlobElements(allocator, array, count);
    for (uint32_t i = 0; i < count; ++i)
        elements[i] = allocator.Construct<T>(alignof(T));
}

template<class T>
BlobReadResult ReadBinary(const dynamic_array<uint8_t>& bytes, T& root, BlobAllocator& allocator)
{
    MemoryStreamCacheReader cache(bytes);
    BinaryReadTransfer transfer(kTransferOptionNone, kMemTempAlloc, &allocator);
    transfer.GetCacheReader().InitRead(cache, 0, bytes.size());
    root.Transfer(transfer);
    BlobReadResult result{};
    result.consumed = transfer.GetCacheReader().EndReading();
    result.outOfBounds = transfer.GetCacheReader().IsOutOfBounds();
    return result;
}

inline std::vector<uint8_t> AsVector(const dynamic_array<uint8_t>& bytes) { return std::vector<uint8_t>(bytes.begin(), bytes.end()); }

// Depth, name and type of every node, then "v" for the vector flag, "a" for the alignment after
// the field and "@N" for a version other than 1.
inline void MarkRows(const TypeTreeCursor& node, int depth, std::vector<std::string>& rows)
{
    const TypeTreeNode& stored = node.Node();
    std::string row = std::to_string(depth) + " " + node.FieldName() + " " + node.TypeName();
    if (stored.metaFlags & 0x200000)
        row += " v";
    if (stored.metaFlags & 0x4000)
        row += " a";
    if (stored.version != 1)
        row += " @" + std::to_string(stored.version);
    rows.push_back(row);
    for (TypeTreeCursor child = node.FirstChild(); child.IsValid(); child = child.NextSibling())
        MarkRows(child, depth + 1, rows);
}

inline std::vector<std::string> MarkedRows(const TypeTree& tree)
{
    std::vector<std::string> rows;
    MarkRows(tree.Root(), 0, rows);
    return rows;
}

template<class T>
std::vector<std::string> TypeTreeRowsOf()
{
    T value;
    TypeTree tree;
    BuildBlobTypeTree(value, tree);
    return MarkedRows(tree);
}

// The rows of a pointer to T or of an array of them, below a node at depth: T's rows shifted.
inline std::vector<std::string> Shifted(const std::vector<std::string>& rows, int by, bool skipRoot = true)
{
    std::vector<std::string> shifted;
    for (size_t i = skipRoot ? 1 : 0; i < rows.size(); ++i)
    {
        const size_t space = rows[i].find(' ');
        shifted.push_back(std::to_string(std::stoi(rows[i].substr(0, space)) + by) + rows[i].substr(space));
    }
    return shifted;
}

// ControllerConstant as old data stored it: the layers under their former name.
struct OldControllerConstant : ControllerConstant
{
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_LayerArray, "m_HumanLayerArray");
        transfer.Transfer(m_StateMachineArray, "m_StateMachineArray");
        transfer.Transfer(m_Values, "m_Values");
        transfer.Transfer(m_DefaultValues, "m_DefaultValues");
    }
};
} // namespace morix::test

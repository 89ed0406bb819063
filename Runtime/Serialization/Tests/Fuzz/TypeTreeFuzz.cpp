// Type trees as a damaged or hostile serialized file stores them. The first byte picks the
// file's format version and its byte order: bits 0-2 the version within 10 to 17 (the flat
// form, or the recursive one of version 11), or within 2 to 9 (the older recursive forms)
// when bit 4 is set; bit 3 swaps the bytes. The rest is the stored tree. A tree that reads
// must be walkable in every direction, and a flat tree must write back to exactly the bytes
// it was read from.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Serialization/SerializationLayer.h"
#include "Runtime/Serialization/TypeTree.h"

namespace
{
using namespace morix;

void Walk(const TypeTree& tree)
{
    volatile size_t sink = 0;
    for (size_t i = 0; i < tree.NodeCount(); ++i)
    {
        const TypeTreeCursor cursor(&tree, static_cast<int32_t>(i));
        sink = sink + std::strlen(cursor.TypeName()) + std::strlen(cursor.FieldName());
        sink = sink + static_cast<size_t>(cursor.ChildCount()) + static_cast<size_t>(cursor.ByteOffset());
        sink = sink + static_cast<size_t>(cursor.Parent().GetPosition() + cursor.FirstChild().GetPosition());
        sink = sink + static_cast<size_t>(cursor.NextSibling().GetPosition() + cursor.LastSibling().GetPosition());
        sink = sink + static_cast<size_t>(cursor.ArrayData().GetPosition());
        sink = sink + GetPPtrClassName(cursor).size() + GetPPtrScriptClassName(cursor).size();
        sink = sink + NameLengthBeforeDot(cursor.FieldName());
    }
    (void)sink;

    String text(kMemTypeTree);
    tree.DumpNode(tree.Root(), text, 0);
    if (tree.NodeCount() > 1)
        tree.PathText(TypeTreeCursor(&tree, static_cast<int32_t>(tree.NodeCount() - 1)), text);

    // A path made of the first names down the tree finds something or nothing, never past it.
    String path(kMemTypeTree);
    for (TypeTreeCursor child = tree.Root().FirstChild(); child.IsValid() && path.size() < 256; child = child.FirstChild())
    {
        if (!path.empty())
            path.push_back('.');
        path.AppendCString(child.FieldName());
    }
    (void)tree.Root().FindByPath(path.c_str());

    if (!TypeTreeEqual(tree.Root(), tree.Root()) || !TypeTreeEqualWithIndex(tree.Root(), tree.Root()))
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeSerializationLayer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int32_t formatVersion = ((data[0] & 0x10) != 0 ? 2 : 10) + (data[0] & 7);
    const bool swapBytes = (data[0] & 8) != 0;
    const uint8_t* const begin = data + 1;
    const uint8_t* const end = data + size;
    const uint8_t* position = begin;

    TypeTree tree;
    const bool read = ReadTypeTree(tree, position, end, formatVersion, swapBytes);
    if (position < begin || position > end)
        std::abort();
    if (!read)
        return 0;
    Walk(tree);

    if (formatVersion == 10 || formatVersion >= 12)
    {
        dynamic_array<uint8_t> written(kMemTypeTree);
        tree.WriteFlat(written, swapBytes);
        const size_t consumed = static_cast<size_t>(position - begin);
        if (written.size() != consumed || std::memcmp(written.data(), begin, consumed) != 0)
            std::abort();
    }

    TypeTree copy;
    copy.CopySubtree(copy.Root(), tree.Root());
    copy.RecomputeSizesAndIndices();
    Walk(copy);
    tree.RecomputeSizesAndIndices();
    Walk(tree);
    return 0;
}

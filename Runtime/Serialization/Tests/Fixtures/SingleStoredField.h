#pragma once
// A stored object of one field "m_Value" of a given stored type and width under a root
// "Base" of type "Probe", holding the low bytes of a bit pattern in either byte order: the
// smallest image a conversion can be read from.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Serialization/TypeTree.h"

namespace morix::test
{
struct SingleStoredField
{
    TypeTree tree;
    dynamic_array<uint8_t> bytes;

    SingleStoredField(const char* storedType, int width, uint64_t bits, bool bigEndian)
    {
        tree.SetTypeName(tree.Root(), "Probe");
        tree.SetFieldName(tree.Root(), "Base");
        tree.MutableNode(tree.Root()).byteSize = width;
        const TypeTreeCursor child = tree.AddChild(tree.Root());
        tree.SetTypeName(child, storedType);
        tree.SetFieldName(child, "m_Value");
        tree.MutableNode(child).byteSize = width;
        for (int i = 0; i < width; ++i)
        {
            const int shift = 8 * (bigEndian ? width - 1 - i : i);
            bytes.push_back(static_cast<uint8_t>(bits >> shift));
        }
    }
};
} // namespace morix::test

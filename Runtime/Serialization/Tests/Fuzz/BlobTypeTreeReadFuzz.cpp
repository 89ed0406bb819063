// The tolerant read of a blob over hostile bytes. The first byte picks the byte order (bit 0)
// and the stored tree (bit 1): the blob family's own tree, or a tree read from the input (the
// flat form) before the object's data. Pointers absent or stored under other shapes, arrays
// without their "Array" or "size", and counts past the data must all leave a root whose every
// reachable value lies inside its storage.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Serialization/LinearBlobAllocator.h"
#include "Runtime/Serialization/SerializationLayer.h"
#include "Runtime/Serialization/Tests/Fixtures/BlobFamily.h"
#include "Runtime/Serialization/TypeConversions.h"

namespace
{
morix::TypeTree* g_FamilyTree = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeSerializationLayer);
    morix::RegisterTypeConversions();
    static morix::TypeTree tree;
    morix::test::BlobRoot root;
    morix::test::BuildBlobTypeTree(root, tree);
    g_FamilyTree = &tree;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace morix;
    if (size == 0)
        return 0;
    const bool swap = (data[0] & 1) != 0;
    const uint8_t* position = data + 1;
    const uint8_t* const end = data + size;
    TypeTree stored;
    const TypeTree* tree = g_FamilyTree;
    if ((data[0] & 2) != 0)
    {
        if (!ReadTypeTree(stored, position, end, 17, swap))
            return 0;
        tree = &stored;
    }
    const dynamic_array<uint8_t> bytes(position, end, kMemTempAlloc);
    BlockBlobAllocator allocator(kMemTempAlloc);
    test::BlobRoot root;
    test::ReadBlobWithTypeTree(*tree, bytes, root, allocator, swap ? kTransferOptionSwapEndianess : kTransferOptionNone);
    test::SumBlobRoot(root);
    return 0;
}

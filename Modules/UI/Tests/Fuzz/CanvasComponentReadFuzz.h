#pragma once
// The body both canvas component fuzz targets share: a component read from hostile bytes, the
// binary read in either byte order, the tolerant read under the class's own stored tree, or
// under a hostile tree given in front of the data. The first byte picks: bit 0 the byte order,
// bit 1 the tolerant read, bit 2 a tree from the input. What must hold: no read outside the
// bytes, the class's own check (after the read) and the written form reading back to the same
// bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/SceneContent/SceneContentLayer.h"
#include "Runtime/Serialization/TypeConversions.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix::fuzz
{
template<class T>
T* ProduceComponent()
{
    return static_cast<T*>(ProduceObject(&T::s_TypeRecord, &T::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
}

template<class T>
const TypeTree& OwnComponentTree()
{
    static TypeTree* tree = nullptr;
    if (tree == nullptr)
    {
        tree = new TypeTree();
        T* object = ProduceComponent<T>();
        test::BuildObjectTypeTree(*object, *tree);
        Object::Delete(object);
    }
    return *tree;
}

template<class T>
void StartComponentFuzz(int* argc, char*** argv)
{
    StartEngine(*argc, *argv, true, &InitializeSceneContentLayer);
    RegisterTypeConversions();
    (void)OwnComponentTree<T>();
}

template<class T, class Check>
int FuzzComponentRead(const uint8_t* data, size_t size, Check check)
{
    constexpr size_t kMaxInputSize = 1 << 16;
    if (size == 0 || size > kMaxInputSize)
        return 0;
    const uint8_t selector = data[0];
    const bool swap = (selector & 1) != 0;
    const uint8_t* position = data + 1;
    const uint8_t* const end = data + size;
    TypeTree hostile;
    const bool hostileTree = (selector & 4) != 0;
    if (hostileTree && !ReadTypeTree(hostile, position, end, 17, swap))
        return 0;
    const dynamic_array<uint8_t> bytes(position, end, kMemTempAlloc);
    T* component = ProduceComponent<T>();
    const TransferOptionFlags flags = swap ? kTransferOptionSwapEndianess : kTransferOptionNone;
    if (hostileTree)
        test::ReadObjectWithStoredTree(hostile, bytes, *component, flags);
    else if ((selector & 2) != 0)
        test::ReadObjectWithStoredTree(OwnComponentTree<T>(), bytes, *component, flags);
    else if (swap)
        test::ReadObjectBytes<SwappedBinaryReadTransfer>(bytes, *component, flags);
    else
        test::ReadObjectBytes<BinaryReadTransfer>(bytes, *component);
    check(*component);

    const dynamic_array<uint8_t> written = test::WriteObjectBytes(*component);
    T* again = ProduceComponent<T>();
    if (test::ReadObjectBytes<BinaryReadTransfer>(written, *again) != written.size())
        std::abort();
    const dynamic_array<uint8_t> rewritten = test::WriteObjectBytes(*again);
    if (rewritten.size() != written.size() || !std::equal(written.begin(), written.end(), rewritten.begin()))
        std::abort();
    Object::Delete(again);
    Object::Delete(component);
    return 0;
}
} // namespace morix::fuzz

#pragma once
// The body both canvas component fuzz targets share: a component read from hostile bytes by the
// shared read (HostileObjectRead.h says what the first byte picks). What must hold: no read outside the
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
#include "Tools/TestSupport/HostileObjectRead.h"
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
    HostileObjectInput input;
    if (!SplitHostileObjectInput(data, size, 1 << 16, input))
        return 0;
    T* component = ProduceComponent<T>();
    ReadHostileObject(input, *component, OwnComponentTree<T>());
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

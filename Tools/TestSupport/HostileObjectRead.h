#pragma once
// The read every stored-object fuzz target shares. The input's first byte picks it: bit 0 the
// byte order, bit 1 the tolerant read under the class's own stored tree, bit 2 a hostile tree
// given in front of the data (in its flat form), read under that tree; otherwise the binary
// read. The other bits are the target's own (a class to make, say).
// A component read here stands alone: the bytes name instance IDs straight, where a file's
// references pass through its remapper, so the game object link may name any live game object
// (the start-up's own identity transform among them) and the component's check would join the
// component to it, leaving that object a dangling entry once the target deletes the component.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/SceneContent/GameObjects/Component.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix::fuzz
{
struct HostileObjectInput
{
    uint8_t selector = 0;
    bool swap = false;
    bool tolerant = false;
    bool hostileTree = false;
    TypeTree tree;
    dynamic_array<uint8_t> bytes{kMemTempAlloc};

    TransferOptionFlags Flags() const { return swap ? kTransferOptionSwapEndianess : kTransferOptionNone; }
};

// False for an empty or too large input and for a hostile tree that does not read.
inline bool SplitHostileObjectInput(const uint8_t* data, size_t size, size_t maxSize, HostileObjectInput& input)
{
    if (size == 0 || size > maxSize)
        return false;
    input.selector = data[0];
    input.swap = (input.selector & 1) != 0;
    input.tolerant = (input.selector & 2) != 0;
    input.hostileTree = (input.selector & 4) != 0;
    const uint8_t* position = data + 1;
    const uint8_t* const end = data + size;
    if (input.hostileTree && !ReadTypeTree(input.tree, position, end, 17, input.swap))
        return false;
    input.bytes.assign(position, end);
    return true;
}

// extraFlags join the read's own (kTransferOptionNoComponentLinks for a class whose stored links
// would name live objects straight).
inline void ReadHostileObject(const HostileObjectInput& input, Object& object, const TypeTree& ownTree,
                              TransferOptionFlags extraFlags = kTransferOptionNone)
{
    const TransferOptionFlags flags = input.Flags() | extraFlags;
    if (input.hostileTree)
        test::ReadObjectWithStoredTree(input.tree, input.bytes, object, flags);
    else if (input.tolerant)
        test::ReadObjectWithStoredTree(ownTree, input.bytes, object, flags);
    else if (input.swap)
        test::ReadObjectBytes<SwappedBinaryReadTransfer>(input.bytes, object, flags);
    else
        test::ReadObjectBytes<BinaryReadTransfer>(input.bytes, object, flags);
    if (object.IsDerivedFrom(Component::GetStaticTypeRecord()))
        static_cast<Component&>(object).SetGameObjectInternal(nullptr);
}
} // namespace morix::fuzz

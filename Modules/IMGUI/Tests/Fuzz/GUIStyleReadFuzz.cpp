// The stored form of a GUI style read from hostile bytes, as a GUISkin's style fields carry it: a
// style, then an array of styles (the skin's custom styles). The first byte picks as the shared
// object read does (HostileObjectRead.h): bit 0 the byte order, bit 1 the tolerant read under the
// record's own stored tree, bit 2 a hostile tree given in front of the data. What must hold: no
// read outside the bytes, and the written form reading back to the same bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Objects/Scripting/GUIStyle.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/Serialization/TypeConversions.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/SceneContent/SceneContentLayer.h"
#include "Tools/TestSupport/StoredObjectReadFuzz.h"

namespace
{
using namespace morix;

// A skin's style fields: one style and the custom style list.
struct StoredSkinStyles
{
    static constexpr const char* kTypeName = "GUISkinStyles";

    GUIStyle box;
    dynamic_array<GUIStyle> customStyles{kMemTempAlloc};

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(box, "m_box");
        transfer.Transfer(customStyles, "m_CustomStyles");
    }
};

const TypeTree& OwnTree()
{
    static TypeTree* tree = [] {
        TypeTree* made = new TypeTree();
        StoredSkinStyles styles;
        TypeTreeBuildTransfer build(*made);
        build.TransferWithTypeString(styles, "Base", StoredSkinStyles::kTypeName);
        return made;
    }();
    return *tree;
}

dynamic_array<uint8_t> Write(StoredSkinStyles& styles)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamCacheWriter cache(bytes);
    BinaryWriteTransfer write;
    write.GetCacheWriter().InitWrite(cache);
    styles.Transfer(write);
    write.GetCacheWriter().CompleteWriting();
    return bytes;
}

template<class Read>
uint64_t ReadBinary(const dynamic_array<uint8_t>& bytes, StoredSkinStyles& styles, TransferOptionFlags flags)
{
    MemoryStreamCacheReader cache(bytes);
    Read read(flags);
    read.GetCacheReader().InitRead(cache, 0, bytes.size());
    styles.Transfer(read);
    return read.GetCacheReader().EndReading();
}

void ReadTolerant(const TypeTree& tree, const dynamic_array<uint8_t>& bytes, StoredSkinStyles& styles, TransferOptionFlags flags)
{
    MemoryStreamCacheReader cache(bytes);
    TypeTreeReadTransfer read(tree.Root(), 0, bytes.size(), flags, kMemTempAlloc);
    read.GetCacheReader().InitRead(cache, 0, bytes.size());
    read.TransferRoot(styles, StoredSkinStyles::kTypeName);
    read.GetCacheReader().EndReading();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::StartEngine(*argc, *argv, true, &InitializeSceneContentLayer);
    RegisterTypeConversions();
    (void)OwnTree();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::HostileObjectInput input;
    if (!fuzz::SplitHostileObjectInput(data, size, fuzz::kStoredObjectFuzzMaxInput, input))
        return 0;
    StoredSkinStyles styles;
    if (input.hostileTree)
        ReadTolerant(input.tree, input.bytes, styles, input.Flags());
    else if (input.tolerant)
        ReadTolerant(OwnTree(), input.bytes, styles, input.Flags());
    else if (input.swap)
        fuzz::CheckStoredObject(ReadBinary<SwappedBinaryReadTransfer>(input.bytes, styles, input.Flags()) <= input.bytes.size() + 3,
                                "the read stays within the bytes");
    else
        fuzz::CheckStoredObject(ReadBinary<BinaryReadTransfer>(input.bytes, styles, input.Flags()) <= input.bytes.size() + 3,
                                "the read stays within the bytes");

    const dynamic_array<uint8_t> written = Write(styles);
    StoredSkinStyles again;
    fuzz::CheckStoredObject(ReadBinary<BinaryReadTransfer>(written, again, kTransferOptionNone) == written.size(),
                            "the written form reads back whole");
    const dynamic_array<uint8_t> rewritten = Write(again);
    fuzz::CheckStoredObject(rewritten.size() == written.size() && std::equal(written.begin(), written.end(), rewritten.begin()),
                            "the written form is stable");
    return 0;
}

// A serialized asset file as a damaged or hostile download may hold it, served from a
// memory file: AssetFile::Open must open it or refuse it without reading outside its bytes,
// and the tables of a file it opens must answer every lookup from within themselves. Then
// every object of an opened file is read, through the binary read and, when its type has a
// stored tree, through the tolerant read: into the test class its type names, or into one
// of the test classes (every field kind) when it names another; no container may end
// larger than the object's bytes could hold.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Files/VirtualFileSystem.h"
#include "Runtime/Objects/BaseObject/LocalReference.h"
#include "Runtime/Serialization/AssetFile/AssetFile.h"
#include "Runtime/Serialization/FileCacheReader.h"
#include "Runtime/Serialization/SerializationLayer.h"
#include "Runtime/Serialization/Tests/Fixtures/AssetFileTestClasses.h"
#include "Runtime/Serialization/TypeTree.h"

namespace
{
using namespace morix;

constexpr char kInputPath[] = "mem:/fuzz/input.assets";

MemoryFileSystem* g_Memory = nullptr;

void QueryTables(const AssetFile& file)
{
    volatile size_t sink = 0;
    for (const ObjectEntry& entry : file.GetObjects())
    {
        if (!file.HasObject(entry.pathID) || file.FindObject(entry.pathID) == nullptr)
            std::abort();
        sink = sink + file.GetByteStart(entry.pathID) + file.GetByteSize(entry.pathID);
        sink = sink + (file.GetTypeRecord(entry.pathID) != nullptr) + (file.GetTypeTree(entry.pathID) != nullptr);
        const TypeRecord* type = nullptr;
        LocalReference script;
        MemoryLabel label = kMemSerialization;
        sink = sink + file.GetObjectInfo(entry.pathID, type, script, label);
    }
    for (const SerializedType& type : file.GetTypes())
    {
        // Both come from the file: summed as ints, two hostile values overflow.
        sink = sink + static_cast<size_t>(type.GetClassID()) + static_cast<size_t>(type.GetScriptTypeIndex());
        if (const TypeTree* tree = type.GetTypeTree())
            sink = sink + tree->NodeCount() + std::strlen(tree->Root().TypeName());
    }
    for (size_t i = 0; i < file.GetExternalCount(); ++i)
        sink = sink + file.GetExternal(i).pathName.size();
    dynamic_array<int64_t> objects(kMemSerialization);
    file.ListAllObjects(objects);
    file.ListProducibleObjects(objects);
    sink = sink + objects.size() + static_cast<size_t>(file.GetHighestPathID());
    sink = sink + file.GetEngineVersion().size() + file.GetTrailingString().size() + file.GetScriptTypes().size();
    (void)sink;
}

void CheckBounded(const test::LayoutRows& rows, size_t byteSize)
{
    if (rows.text.length() > byteSize || rows.ints.size() > byteSize || rows.bytes.size() > byteSize ||
        rows.blob.GetData().size() > byteSize || rows.names.size() > byteSize || rows.streaming.path.length() > byteSize)
        std::abort();
}

void CheckBounded(const test::AssetProbe& probe, size_t byteSize)
{
    if (probe.m_Text.length() > byteSize || probe.m_Values.size() > byteSize || probe.m_Inners.size() > byteSize ||
        probe.m_Names.size() > byteSize)
        std::abort();
}

void CheckBounded(const test::AssetProbeV2& probe, size_t byteSize)
{
    if (probe.m_Text.length() > byteSize || probe.m_Values.size() > byteSize || probe.m_Inners.size() > byteSize ||
        probe.m_Names.size() > byteSize)
        std::abort();
}

// Answers whether the stored tree guided the read.
template<class T>
bool ReadInto(AssetFile& file, const ObjectEntry& entry)
{
    T object;
    const TypeTree* storedTree = nullptr;
    bool guided = false;
    file.ReadObject(entry.pathID, AssetFile::kReadWithLockedLookup, true, &storedTree, &guided, object);
    if constexpr (std::is_same_v<T, test::AssetRowsObject>)
        CheckBounded(object.m_Rows, entry.byteSize);
    else
        CheckBounded(object, entry.byteSize);
    return guided;
}

bool ReadObjectAs(AssetFile& file, const ObjectEntry& entry)
{
    const int32_t classID = file.GetTypes()[static_cast<size_t>(entry.typeIndex)].GetClassID();
    if (classID == test::kAssetProbeV2ClassID)
        return ReadInto<test::AssetProbeV2>(file, entry);
    if (classID == test::kAssetProbeClassID || (classID != test::kAssetRowsClassID && (entry.pathID & 1) == 0))
        return ReadInto<test::AssetProbe>(file, entry);
    return ReadInto<test::AssetRowsObject>(file, entry);
}

void ReadEveryObject(AssetFile& file)
{
    dynamic_array<SerializedType>& types = file.GetTypesForWrite();
    // Reads neither add objects nor types, so the tables stay where they are.
    for (const ObjectEntry& entry : file.GetObjects())
    {
        SerializedType& type = types[static_cast<size_t>(entry.typeIndex)];
        const bool hasTree = type.GetTypeTree() != nullptr;
        // The read the file chooses (the first read of a type compares its layout) ...
        if (ReadObjectAs(file, entry) != (hasTree && type.GetLayoutState() != 0))
            std::abort();
        // ... then each read forced: state 0 takes the binary read (byte-swapping in a
        // big-endian file), state 1 the tolerant one.
        const int32_t chosen = type.GetLayoutState();
        type.SetLayoutState(0);
        if (ReadObjectAs(file, entry))
            std::abort();
        if (hasTree)
        {
            type.SetLayoutState(1);
            if (!ReadObjectAs(file, entry))
                std::abort();
        }
        type.SetLayoutState(chosen);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeSerializationLayer);
    morix::test::RegisterAssetTestClasses();
    g_Memory = morix::GetVirtualFileSystem()->AcquireMemoryFileSystem();
    return g_Memory != nullptr ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Borrowed, never written: the file only reads.
    g_Memory->CreateFileFromBuffer(kInputPath, const_cast<uint8_t*>(data), size, false);
    AssetFile* file = MORIX_NEW(AssetFile, kMemSerialization, kMemSerialization);
    if (file != nullptr)
    {
        ResourceImage* images[AssetFile::kResourceImageCount] = {};
        if (file->Open(String(kInputPath), images, kAssetFileCacheBlockSize, false, kTransferOptionNone, 0, AssetFile::kWholeFile) ==
            AssetFile::kOpenSuccess)
        {
            QueryTables(*file);
            ReadEveryObject(*file);
        }
        file->Release();
    }
    GetVirtualFileSystem()->Delete(kInputPath, false);
    return 0;
}

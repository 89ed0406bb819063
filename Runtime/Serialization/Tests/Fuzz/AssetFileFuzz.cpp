// A serialized asset file as a damaged or hostile download may hold it, served from a
// memory file: AssetFile::Open must open it or refuse it without reading outside its bytes,
// and the tables of a file it opens must answer every lookup from within themselves.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Files/VirtualFileSystem.h"
#include "Runtime/Foundation/Containers/DynamicArray.h"
#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/BaseObject/LocalReference.h"
#include "Runtime/Serialization/AssetFile/AssetFile.h"
#include "Runtime/Serialization/FileCacheReader.h"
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
        sink = sink + static_cast<size_t>(type.GetClassID() + type.GetScriptTypeIndex());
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
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true);
    morix::InitializeAsyncReadManager();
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
        if (file->Open(String(kInputPath), images, kAssetFileCacheBlockSize, false, 0, 0, AssetFile::kWholeFile) == AssetFile::kOpenSuccess)
            QueryTables(*file);
        file->Release();
    }
    GetVirtualFileSystem()->Delete(kInputPath, false);
    return 0;
}

#include "Tools/BundleWriter/AssetBundleWriter.h"

#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Runtime/Files/Archive/ArchiveWriter.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/Serialization/TransferPair.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Assets/Bundles/AssetBundleNames.h"

namespace morix
{
namespace
{
// The stand-in layouts of the bundle object's older versions, with references written as
// the file-local pairs the files store.
struct StoredReference
{
    // The pair (0, 0) is the null reference. File ID 0 with a non-zero path ID means an object in
    // the same file, which is also what AddObject tests for.
    int32_t m_FileID = 0;
    int64_t m_PathID = 0;

    static const char* GetTypeString() { return "PPtr<Object>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // One Transfer serves both the type tree and the bytes, so the order of calls here is the
        // stored field order. The same holds for the other layouts.
        transfer.Transfer(m_FileID, "m_FileID");
        transfer.Transfer(m_PathID, "m_PathID");
    }
};

struct StoredAssetInfo
{
    // Names the entries from preloadIndex up to preloadIndex + preloadSize in the bundle's preload
    // table.
    int32_t preloadIndex = 0;
    int32_t preloadSize = 0;
    StoredReference asset;

    static const char* GetTypeString() { return "AssetInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(preloadIndex, "preloadIndex");
        transfer.Transfer(preloadSize, "preloadSize");
        transfer.Transfer(asset, "asset");
    }
};

template<class Second>
using StoredPair = TransferPair<String, Second>;

// Version 1 has no preload table: each key maps straight to a reference, and so does the main
// asset.
struct StoredBundleVersion1
{
    String m_Name;
    dynamic_array<StoredPair<StoredReference>> m_Container;
    StoredReference m_MainAsset;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(m_Name, "m_Name");
        // The container is an array of pairs, passed with the type string "map" so that the type
        // tree describes it as a map.
        transfer.TransferWithTypeString(m_Container, "m_Container", "map");
        transfer.Transfer(m_MainAsset, "m_MainAsset");
    }
};

// Version 3 without "m_RuntimeCompatibility".
struct StoredBundleVersion2
{
    String m_Name;
    dynamic_array<StoredReference> m_PreloadTable;
    dynamic_array<StoredPair<StoredAssetInfo>> m_Container;
    StoredAssetInfo m_MainAsset;
    String m_AssetBundleName;
    dynamic_array<String> m_Dependencies;
    bool m_IsStreamedSceneAssetBundle = false;
    int32_t m_ExplicitDataLayout = 0;
    int32_t m_PathFlags = 0;
    dynamic_array<StoredPair<String>> m_SceneHashes;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_PreloadTable, "m_PreloadTable");
        transfer.TransferWithTypeString(m_Container, "m_Container", "map");
        transfer.Transfer(m_MainAsset, "m_MainAsset");
        transfer.Transfer(m_AssetBundleName, "m_AssetBundleName");
        transfer.Transfer(m_Dependencies, "m_Dependencies");
        transfer.Transfer(m_IsStreamedSceneAssetBundle, "m_IsStreamedSceneAssetBundle");
        // Pads after the one-byte bool so that the integers that follow start on an aligned
        // offset. The type tree pass makes the same call, which keeps the tree and the bytes in
        // step.
        transfer.Align();
        transfer.Transfer(m_ExplicitDataLayout, "m_ExplicitDataLayout");
        transfer.Transfer(m_PathFlags, "m_PathFlags");
        transfer.TransferWithTypeString(m_SceneHashes, "m_SceneHashes", "map");
    }
};

// Turns an instance ID into the pair valid inside `file`. ID 0 becomes the null pair without
// asking the file.
StoredReference StoreReference(const AssetFileWriter& file, InstanceID instanceID)
{
    const LocalReference reference = instanceID != 0 ? file.ResolveReference(instanceID) : LocalReference{};
    return StoredReference{reference.m_FileID, reference.m_PathID};
}

StoredAssetInfo StoreInfo(const AssetFileWriter& file, const AssetInfo& info)
{
    return StoredAssetInfo{info.preloadIndex, info.preloadSize, StoreReference(file, info.asset.GetInstanceID())};
}

// Runs the layout's Transfer twice, once to build the type tree and once to produce the bytes,
// then adds both to the file. Of the options only typeHash is used here; the path ID is its own
// argument. The callers treat a result of 0 as failure.
template<class Layout>
int64_t AddLayoutObject(AssetFileWriter& file, Layout& layout, const AssetFileObjectOptions& options, int64_t pathID)
{
    TypeTree tree;
    TypeTreeBuildTransfer build(tree);
    build.TransferWithTypeString(layout, "Base", "AssetBundle");
    dynamic_array<uint8_t> bytes;
    MemoryStreamCacheWriter cache(bytes);
    BinaryWriteTransfer write;
    write.GetCacheWriter().InitWrite(cache);
    layout.Transfer(write);
    // Writing goes through a cache, so it is completed before `bytes` is read below.
    write.GetCacheWriter().CompleteWriting();

    AssetFileTypeDesc type;
    type.classID = kAssetBundleClassID;
    type.typeHash = options.typeHash;
    // Points at a local, so the tree is valid only until this function returns.
    type.tree = &tree;
    const int32_t typeIndex = file.AddType(type);
    return file.AddObjectData(typeIndex, bytes.data(), bytes.size(), pathID);
}
} // namespace

// An extra archive file of one of two kinds: when `serialized` is set it is an asset file and
// `raw` is ignored, otherwise `raw` holds the content, which may be empty.
struct AssetBundleWriter::ExtraFile
{
    std::string name;
    std::unique_ptr<AssetFileWriter> serialized;
    dynamic_array<uint8_t> raw;
};

// A null name is stored as an empty string. The bundle object is produced here and belongs to the
// writer until the destructor deletes it.
AssetBundleWriter::AssetBundleWriter(const char* mainFileName)
    : m_MainFileName(mainFileName != nullptr ? mainFileName : "")
    , m_MainFile(std::make_unique<AssetFileWriter>())
    , m_Bundle(static_cast<AssetBundle*>(ProduceObject(AssetBundle::GetStaticTypeRecord(), AssetBundle::GetStaticTypeRecord(), 0,
                                                       kMemBaseObject, CreationMode::kRegister)))
{
    m_Bundle->SetName(m_MainFileName.c_str());
}

AssetBundleWriter::~AssetBundleWriter() { Object::Delete(m_Bundle); }

std::string AssetBundleWriter::GetMainFilePath() const
{
    const String path = GetAssetBundleArchivePath(String(m_MainFileName.c_str()));
    return std::string(path.c_str()) + m_MainFileName;
}

// The suffix must match the one BuildFiles appends to the streamed data's file name.
std::string AssetBundleWriter::GetMainStreamedDataPath() const { return GetMainFilePath() + ".resS"; }

// Adds the object to the main file once and returns its path ID. An object already there keeps its
// first ID, and the new options are ignored; a reference that resolves to another file does not
// count as present.
int64_t AssetBundleWriter::AddObject(Object& object, const AssetFileObjectOptions& options)
{
    const LocalReference existing = m_MainFile->ResolveReference(object.GetInstanceID());
    if (existing.m_FileID == 0 && existing.m_PathID != 0)
        return existing.m_PathID;
    AssetFileObjectOptions placed = options;
    if (placed.pathID == 0)
    {
        // Keeps the bundle object's path ID free: if both are 1, the first object gets 2.
        // m_BundleObjectPathID therefore has to be settled before objects are added. A path ID
        // given by the caller does not advance the counter.
        if (m_NextPathID == m_BundleObjectPathID)
            ++m_NextPathID;
        placed.pathID = m_NextPathID++;
    }
    return m_MainFile->AddObject(object, placed);
}

AssetInfo AssetBundleWriter::AppendPreload(Object* asset, const std::vector<Object*>& preload)
{
    AssetInfo info;
    info.asset = PPtr<Object>(asset);
    // Taken before anything is appended: with 3 entries in the table and 2 objects to preload, the
    // range is index 3, size 2.
    info.preloadIndex = static_cast<int32_t>(m_Bundle->GetPreloadTable().size());
    info.preloadSize = static_cast<int32_t>(preload.size());
    // A null object still takes a slot, as ID 0, so that preloadSize matches the entries appended.
    // Only IDs are recorded; the objects themselves must be added or mapped separately.
    for (Object* object : preload)
        m_Bundle->AddPreloadEntry(object != nullptr ? object->GetInstanceID() : 0);
    return info;
}

// The same asset may be added under several keys: it is stored once, but each call appends its own
// preload range.
void AssetBundleWriter::AddAsset(const char* key, Object& asset, const std::vector<Object*>& preload, const AssetFileObjectOptions& options)
{
    AddObject(asset, options);
    m_Bundle->AddContainerEntry(String(key), AppendPreload(&asset, preload));
}

// Records the values as given: no object is added, no preload entry is appended and the range is
// not checked against the table.
void AssetBundleWriter::AddRawEntry(const char* key, InstanceID asset, int32_t preloadIndex, int32_t preloadSize)
{
    m_Bundle->AddContainerEntry(String(key), AssetInfo{preloadIndex, preloadSize, PPtr<Object>::FromInstanceID(asset)});
}

// A null asset gives a null main reference, yet its preload range is still appended. Calling this
// again replaces the main asset but leaves the earlier range in the table.
void AssetBundleWriter::SetMainAsset(Object* asset, const std::vector<Object*>& preload)
{
    if (asset != nullptr)
        AddObject(*asset);
    m_Bundle->SetMainAsset(AppendPreload(asset, preload));
}

// Makes the objects in the other bundle's main file resolvable here under its archive path. The
// other bundle's extra files are not mapped.
void AssetBundleWriter::MapObjectsOfBundle(const AssetBundleWriter& other)
{
    m_MainFile->MapExternalObjects(*other.m_MainFile, other.GetMainFilePath().c_str());
}

AssetFileWriter& AssetBundleWriter::AddSerializedFile(const char* internalName)
{
    auto extra = std::make_unique<ExtraFile>();
    extra->name = internalName;
    extra->serialized = std::make_unique<AssetFileWriter>();
    m_Extras.push_back(std::move(extra));
    // The file is held through unique_ptr, so this reference survives later growth of m_Extras.
    return *m_Extras.back()->serialized;
}

void AssetBundleWriter::AddRawFile(const char* internalName, const void* data, size_t size)
{
    auto extra = std::make_unique<ExtraFile>();
    extra->name = internalName;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // The bytes are copied, so the caller's buffer is free to go after the call.
    extra->raw.assign(bytes, bytes + size);
    m_Extras.push_back(std::move(extra));
}

bool AssetBundleWriter::AddBundleObject()
{
    // Leaving the bundle object out counts as success. The flag keeps a second build from adding
    // it again at the same path ID.
    if (m_OmitBundleObject || m_BundleObjectAdded)
        return true;
    m_BundleObjectAdded = true;
    // From version 3 the live object is serialized itself. Below that, 1 has its own layout and
    // any other value takes the version 2 layout.
    if (m_Version >= 3)
    {
        AssetFileObjectOptions options = m_BundleObjectOptions;
        options.pathID = m_BundleObjectPathID;
        return m_MainFile->AddObject(*m_Bundle, options) != 0;
    }
    const AssetBundle& bundle = *m_Bundle;
    if (m_Version == 1)
    {
        StoredBundleVersion1 layout;
        layout.m_Name = bundle.GetName();
        for (const AssetBundle::Container::value_type& entry : bundle.GetContainer())
            layout.m_Container.push_back(
                StoredPair<StoredReference>{entry.first, StoreReference(*m_MainFile, entry.second.asset.GetInstanceID())});
        layout.m_MainAsset = StoreReference(*m_MainFile, bundle.GetMainAssetInfo().asset.GetInstanceID());
        return AddLayoutObject(*m_MainFile, layout, m_BundleObjectOptions, m_BundleObjectPathID) != 0;
    }
    StoredBundleVersion2 layout;
    layout.m_Name = bundle.GetName();
    // Null entries are kept as null pairs, so the preloadIndex values copied further down still
    // point at the right slots.
    for (const PPtr<Object>& entry : bundle.GetPreloadTable())
        layout.m_PreloadTable.push_back(StoreReference(*m_MainFile, entry.GetInstanceID()));
    for (const AssetBundle::Container::value_type& entry : bundle.GetContainer())
        layout.m_Container.push_back(StoredPair<StoredAssetInfo>{entry.first, StoreInfo(*m_MainFile, entry.second)});
    layout.m_MainAsset = StoreInfo(*m_MainFile, bundle.GetMainAssetInfo());
    // An interned string may return a null pointer, which is stored as an empty string.
    layout.m_AssetBundleName = bundle.GetAssetBundleName().c_str() != nullptr ? bundle.GetAssetBundleName().c_str() : "";
    for (const InternedString& dependency : bundle.GetDependencies())
        layout.m_Dependencies.push_back(String(dependency.c_str() != nullptr ? dependency.c_str() : ""));
    layout.m_IsStreamedSceneAssetBundle = bundle.IsStreamedSceneAssetBundle();
    layout.m_ExplicitDataLayout = bundle.HasExplicitDataLayout() ? 1 : 0;
    layout.m_PathFlags = bundle.GetPathFlags();
    for (const auto& entry : bundle.GetSceneHashes())
        layout.m_SceneHashes.push_back(StoredPair<String>{entry.key(), entry.value()});
    return AddLayoutObject(*m_MainFile, layout, m_BundleObjectOptions, m_BundleObjectPathID) != 0;
}

// `files` and `flags` are parallel: entry i of one describes entry i of the other, so each name
// added needs its flag. The main file comes first, then the extras in the order they were added.
// On failure the vectors may be partly filled and should not be used.
bool AssetBundleWriter::BuildFiles(std::vector<std::pair<std::string, dynamic_array<uint8_t>>>& files, std::vector<uint32_t>& flags)
{
    // Has to run before the main file is written below, or its image would lack the bundle object.
    if (!AddBundleObject())
    {
        MORIX_LOG_ERROR("AssetBundleWriter: the bundle object of '%s' could not be added", m_MainFileName.c_str());
        return false;
    }
    files.clear();
    flags.clear();
    // A serialized file's streamed data (its "resS" image) goes right after it as a raw file.
    auto addStreamedData = [&files, &flags](const std::string& name, const AssetFileWriter& file) {
        const dynamic_array<uint8_t>& streamed = file.GetResourceImage(kAssetFileResourceImageResS);
        // A file without streamed data gets no companion entry at all.
        if (streamed.empty())
            return;
        files.emplace_back(name + ".resS", dynamic_array<uint8_t>());
        flags.push_back(kArchiveNodeNone);
        files.back().second.assign(streamed.begin(), streamed.end());
    };
    files.emplace_back(m_MainFileName, dynamic_array<uint8_t>());
    flags.push_back(kArchiveNodeSerializedFile);
    if (!m_MainFile->Write(files.back().second))
        return false;
    addStreamedData(m_MainFileName, *m_MainFile);
    for (const std::unique_ptr<ExtraFile>& extra : m_Extras)
    {
        files.emplace_back(extra->name, dynamic_array<uint8_t>());
        if (extra->serialized != nullptr)
        {
            flags.push_back(kArchiveNodeSerializedFile);
            if (!extra->serialized->Write(files.back().second))
                return false;
            addStreamedData(extra->name, *extra->serialized);
        }
        else
        {
            flags.push_back(kArchiveNodeNone);
            files.back().second.assign(extra->raw.begin(), extra->raw.end());
        }
    }
    return true;
}

// Builds every image in memory before the archive is opened, so a failed build leaves the path
// untouched. The archive calls depend on their order: open, begin the block, add the nodes, end
// the block, finish. `crc` is handed only to Finish, so an earlier failure leaves it as it was.
bool AssetBundleWriter::Write(const char* path, CompressionType compression, uint32_t chunkSize, uint32_t* crc)
{
    std::vector<std::pair<std::string, dynamic_array<uint8_t>>> files;
    std::vector<uint32_t> flags;
    if (!BuildFiles(files, flags))
        return false;
    ArchiveWriter archive;
    if (!archive.Open(path, true) || !archive.BeginChunkedBlock(compression, 1, chunkSize))
        return false;
    for (size_t i = 0; i < files.size(); ++i)
    {
        if (!archive.AddNodeData(files[i].first.c_str(), static_cast<ArchiveNodeFlags>(flags[i]), files[i].second.data(),
                                 files[i].second.size()))
            return false;
    }
    return archive.EndBlock(true) && archive.Finish(crc);
}
} // namespace morix

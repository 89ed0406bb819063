#pragma once
// AssetBundleWriter: makes asset bundle archives as a build lays them out, for tests and
// benchmarks. The archive's first serialized file (the main file, under the internal name
// given) holds the AssetBundle object at path ID 1 and the assets from path ID 2 on; further
// serialized files (a streamed-scene bundle's scene files) and raw files follow in the order
// they were added; each serialized file's streamed data ("resS" image) follows it as the raw file
// "<name>.resS".
//
//     AssetBundleWriter writer("CAB-0a1b");
//     writer.GetBundle().SetAssetBundleName("props");
//     writer.AddAsset("assets/props/chair.prefab", chair, {&chair, &chairMesh});
//     writer.Write("/tmp/props.bundle", kCompressionLz4, 128 * 1024, &crc);
//
// The bundle object is the engine's own class, filled through its build setters; the
// writer appends each asset's preload list to the preload table and gives its container
// entry that range. Version 3 is written through the class's transfer routines; versions 1
// and 2 through stand-in layouts of those versions (type trees required). References to
// objects of another bundle's main file resolve through MapObjectsOfBundle.
//
// Threads: one thread, where the objects' transfer routines may run.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Files/Compression/Compression.h"
#include "Runtime/Assets/Bundles/AssetBundle.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"

namespace morix
{
class AssetBundleWriter
{
public:
    static constexpr int64_t kBundleObjectPathID = 1;
    static constexpr uint32_t kDefaultChunkSize = 128 * 1024;

    explicit AssetBundleWriter(const char* mainFileName);
    ~AssetBundleWriter();
    AssetBundleWriter(const AssetBundleWriter&) = delete;
    AssetBundleWriter& operator=(const AssetBundleWriter&) = delete;

    // The bundle object to fill (name, dependencies, flags, scene hashes); the container and
    // preload table are filled by AddAsset and SetMainAsset.
    AssetBundle& GetBundle() { return *m_Bundle; }
    AssetFileWriter& GetMainFile() { return *m_MainFile; }
    const std::string& GetMainFileName() const { return m_MainFileName; }
    // "archive:/<mount directory><main file name>", the path other files name it by.
    std::string GetMainFilePath() const;
    // Where the main file's streamed data lies once the bundle is loaded: the archive's raw file
    // "<main file name>.resS", which Write adds when objects were added with
    // AssetFileObjectOptions::streamedDataPath (give them this path).
    std::string GetMainStreamedDataPath() const;

    // Adds the object to the main file when it is not there yet; returns its path ID.
    int64_t AddObject(Object& object, const AssetFileObjectOptions& options = AssetFileObjectOptions());
    // Adds the asset and names it: its container entry gets the range of its preload list,
    // appended to the preload table (objects of this file or of mapped files).
    void AddAsset(const char* key, Object& asset, const std::vector<Object*>& preload,
                  const AssetFileObjectOptions& options = AssetFileObjectOptions());
    // An entry whose fields are given as they are (ranges outside the table, null assets).
    void AddRawEntry(const char* key, InstanceID asset, int32_t preloadIndex, int32_t preloadSize);
    void SetMainAsset(Object* asset, const std::vector<Object*>& preload);
    // References to the other bundle's main-file objects resolve to that file.
    void MapObjectsOfBundle(const AssetBundleWriter& other);

    // 1 to 3 (3 by default).
    void SetBundleVersion(int32_t version) { m_Version = version; }
    // No bundle object at all, or the bundle object at another path ID.
    void OmitBundleObject() { m_OmitBundleObject = true; }
    void SetBundleObjectPathID(int64_t pathID) { m_BundleObjectPathID = pathID; }
    void SetBundleObjectOptions(const AssetFileObjectOptions& options) { m_BundleObjectOptions = options; }

    AssetFileWriter& AddSerializedFile(const char* internalName);
    void AddRawFile(const char* internalName, const void* data, size_t size);

    // The archive with its block information first, the files' data in chunks of the
    // compression kind (stored or LZ4); the CRC-32 of the uncompressed data when asked.
    bool Write(const char* path, CompressionType compression = kCompressionNone, uint32_t chunkSize = kDefaultChunkSize,
               uint32_t* crc = nullptr);
    // The files' bytes in archive order (main file first), as Write lays them out.
    bool BuildFiles(std::vector<std::pair<std::string, dynamic_array<uint8_t>>>& files, std::vector<uint32_t>& flags);

private:
    struct ExtraFile;
    AssetInfo AppendPreload(Object* asset, const std::vector<Object*>& preload);
    bool AddBundleObject();

    std::string m_MainFileName;
    std::unique_ptr<AssetFileWriter> m_MainFile;
    AssetBundle* m_Bundle;
    std::vector<std::unique_ptr<ExtraFile>> m_Extras;
    int64_t m_NextPathID = 2;
    int32_t m_Version = 3;
    bool m_OmitBundleObject = false;
    bool m_BundleObjectAdded = false;
    int64_t m_BundleObjectPathID = kBundleObjectPathID;
    AssetFileObjectOptions m_BundleObjectOptions;
};
} // namespace morix

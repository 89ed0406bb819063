#pragma once
// AssetFileWriter: makes serialized asset files of format version 17 (the player only reads
// them) for tests, benchmarks and the sample-game builder.
//
// Use:
//     AssetFileWriter writer;
//     writer.MapExternalReference(otherObjectID, "library/other.assets", 7);
//     const int64_t pathID = writer.AddObject(object);   // path IDs 1, 2, 3... unless given
//     writer.WriteFile("/tmp/level.assets");             // and .resG / .res beside it
//
// AddObject serializes the object at once, through its binary-write and type-tree-build
// routines, so the object may change or go away afterwards. Its type tree is stored in the
// metadata (when the file has type trees) and guides the writer through the object's bytes:
// every object reference ("PPtr<...>" with "m_FileID" and "m_PathID") is written as the
// object's instance ID and replaced when the file is written by the LocalReference of that
// ID: an object added to this writer gives {0, its path ID}; an ID mapped with
// MapExternalReference gives {n, path ID} with n the external's position + 1 (an object of
// the file wins over a mapping, a later mapping over an earlier one); anything else gives
// {0, 0} with a warning. The object store is never asked, so the writer works with or
// without one and leaves its hooks alone. For the same reason the routines run without
// option 0x1: a routine whose layout depends on that option writes its other form.
//
// A big-endian file (SetBigEndian before the first AddObject) stores its metadata, type
// trees and object data big-endian (the header is big-endian in every file); object bytes
// are swapped field by field along the type tree, the "rgba" word of a 32-bit colour kept
// in stored order, and the raw blocks a class stores in the file's order (a mesh's index and
// vertex blocks) are turned as its reader expects them (RawBlockByteOrder.h). Resource
// images are stored as given.
//
// Layout choices beyond the format's own: the data offset is a multiple of 16, every
// object's bytes start at a multiple of 8 (so the routines' 4-byte alignment holds in the
// file), the gaps are zero; resource data starts at multiples of 16 in its image.
//
// Threads: a writer belongs to the thread that made it. AddObject runs the object's transfer
// routines and so is called where those may run (the main thread for engine objects).

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Hashing/Hash128.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Foundation/Utilities/GUID.h"
#include "Runtime/Objects/BaseObject/LocalReference.h"
#include "Runtime/Serialization/TransferFlags.h"

namespace morix
{
class TypeTree;

constexpr uint32_t kAssetFileWriterFormatVersion = 17;
constexpr uint32_t kAssetFileWriterDataAlignment = 16;
constexpr uint32_t kAssetFileWriterObjectAlignment = 8;
constexpr uint32_t kAssetFileWriterResourceAlignment = 16;
// A target platform the player accepts.
constexpr int32_t kAssetFileWriterDefaultPlatform = 24;
// AssetFileObjectOptions::classID: store the class ID of the object's own class.
constexpr int32_t kAssetFileClassOfObject = INT32_MIN;
constexpr int32_t kAssetFileMonoBehaviourClassID = 114;

// The companion resource images and their extensions.
enum AssetFileResourceImage : int32_t
{
    kAssetFileResourceImageResG = 0, // "resG"
    kAssetFileResourceImageRes = 1,  // "res"
    // Streamed data, never read whole: the texels textures keep outside the file.
    kAssetFileResourceImageResS = 2, // "resS"
    kAssetFileResourceImageCount = 3,
};

struct AssetFileObjectOptions
{
    // 0: one above the highest path ID added so far (1 for the first). Must be unique.
    int64_t pathID = 0;
    // The class ID stored in the object's type record; the object's own class by default.
    int32_t classID = kAssetFileClassOfObject;
    uint8_t typeFlag = 0;
    int16_t scriptTypeIndex = -1;
    // Stored for class 114 (MonoBehaviour) and for script types (class ID -1).
    Hash128 scriptID;
    // Zero: a hash of the type tree's stored form, so types of equal layout share a hash.
    Hash128 typeHash;
    // Option flags for the object's routines (type-tree build and binary write); 0x1 is
    // always cleared.
    TransferOptionFlags transferFlags = kTransferOptionNone;
    // When set, the object's bulk data (each typeless array with the "StreamingInfo" after it,
    // the texels of a texture) moves to the "resS" image: the array is stored empty and the
    // streaming info names {offset in the image, byte count, this path}.
    const char* streamedDataPath = nullptr;
};

// A type record given directly (AddType), for objects added as raw bytes.
struct AssetFileTypeDesc
{
    int32_t classID = -1;
    uint8_t typeFlag = 0;
    int16_t scriptTypeIndex = -1;
    Hash128 scriptID;
    Hash128 typeHash;
    // Copied; required when the file has type trees.
    const TypeTree* tree = nullptr;
};

// Where one object's bytes ended up; valid after a successful Write.
struct AssetFileWrittenObject
{
    int64_t pathID = 0;
    int32_t typeIndex = -1;
    // From the data offset, as in the object record.
    uint32_t byteStart = 0;
    uint32_t byteSize = 0;
};

class AssetFileWriter
{
public:
    explicit AssetFileWriter(MemoryLabel label = kMemSerialization);
    ~AssetFileWriter();
    AssetFileWriter(const AssetFileWriter&) = delete;
    AssetFileWriter& operator=(const AssetFileWriter&) = delete;

    // Defaults: the player's engine version (GetEngineVersionWithoutRevision), platform 24, type
    // trees on, little-endian, an empty trailing string.
    void SetEngineVersion(const char* version);
    void SetTargetPlatform(int32_t platform);
    void SetHasTypeTrees(bool hasTypeTrees);
    // Refused (logged, unchanged) once objects or types were added.
    void SetBigEndian(bool bigEndian);
    void SetTrailingString(const char* text);
    bool IsBigEndian() const { return m_BigEndian; }

    // The file ID (1-based) of the external with this path; a path already added keeps its
    // first GUID and type and returns its ID.
    int32_t AddExternal(const char* pathName, const GUID& guid = GUID(), int32_t type = 0);
    // References to the instance ID are written as {file ID of the path, path ID}.
    void MapExternalReference(InstanceID instanceID, const char* pathName, int64_t pathID);
    // Maps every object added to the other writer (by its instance ID) to {path, its path ID}.
    void MapExternalObjects(const AssetFileWriter& other, const char* pathName);
    // A script reference {file ID, path ID}; returns its index (the script type index), -1
    // (logged) once 32,767 references exist.
    int16_t AddScriptReference(int32_t fileID, int64_t pathID);

    // Serializes the object; returns its path ID, 0 when refused (duplicate path ID, no
    // class record, routines that leave no type tree).
    int64_t AddObject(Object& object, const AssetFileObjectOptions& options = AssetFileObjectOptions());
    // Appends a type record; returns its index.
    int32_t AddType(const AssetFileTypeDesc& desc);
    // An object given as its stored bytes (in the file's byte order, written as they are);
    // returns its path ID, 0 when refused (unknown type index, duplicate path ID). With an
    // instance ID, references to that ID from the file's other objects are written as this
    // object's {0, path ID}, as for an object added whole (the bytes' own references are not
    // rewritten).
    int64_t AddObjectData(int32_t typeIndex, const void* data, size_t size, int64_t pathID = 0, InstanceID instanceID = 0);

    // Appends bulk data to a resource image at a multiple of 16 (written beside the file by
    // WriteFile as path + ".resG" or ".res"); returns its offset in the image (0, logged, when
    // refused).
    uint32_t AddResourceData(AssetFileResourceImage image, const void* data, size_t size);
    // The image's bytes so far (an index outside the two gives the first).
    const dynamic_array<uint8_t>& GetResourceImage(AssetFileResourceImage image) const;

    // The asset file's bytes (without resource images). False, logged, when the file cannot
    // be laid out (a type without tree in a file with type trees, sizes beyond 32 bits).
    bool Write(dynamic_array<uint8_t>& output);
    // Write, then store the file and its non-empty resource images through the virtual file
    // system ("mem:/" paths work).
    bool WriteFile(const char* path);

    // The reference the writer stores for an instance ID.
    LocalReference ResolveReference(InstanceID instanceID) const;
    size_t GetObjectCount() const { return m_Objects.size(); }
    size_t GetTypeCount() const { return m_Types.size(); }
    size_t GetExternalCount() const { return m_Externals.size(); }
    // Sorted by path ID; byte ranges are filled by Write.
    const dynamic_array<AssetFileWrittenObject>& GetWrittenObjects() const { return m_Written; }

private:
    struct TypeEntry;
    struct ObjectEntry;
    struct ExternalEntry;
    struct ReferenceMapping
    {
        InstanceID instanceID;
        LocalReference reference;
    };

    int32_t FindOrAddType(int32_t classID, const AssetFileObjectOptions& options, const dynamic_array<uint8_t>& treeBlob,
                          const TypeTree& tree);
    bool TakePathID(int64_t& pathID);
    // The raw blocks of a big-endian object in the file's order (before its fields are swapped).
    bool TurnRawBlocks(ObjectEntry& object, const TypeTree& tree);
    // Moves the object's bulk data into the "resS" image (bytes still little-endian).
    bool StreamBulkData(ObjectEntry& object, const TypeTree& tree, const char* path);
    // Sorted by instance ID: what each referenced ID is written as.
    void BuildReferenceTable(dynamic_array<ReferenceMapping>& table) const;
    void WriteReference(ObjectEntry& object, size_t site, const dynamic_array<ReferenceMapping>& table) const;

    MemoryLabel m_Label;
    String m_EngineVersion;
    String m_TrailingString;
    int32_t m_TargetPlatform = kAssetFileWriterDefaultPlatform;
    bool m_HasTypeTrees = true;
    bool m_BigEndian = false;
    int64_t m_HighestPathID = 0;
    dynamic_array<TypeEntry*> m_Types;
    dynamic_array<ObjectEntry*> m_Objects;
    dynamic_array<ExternalEntry*> m_Externals;
    dynamic_array<ReferenceMapping> m_ReferenceMap;
    dynamic_array<LocalReference> m_ScriptReferences;
    dynamic_array<uint8_t> m_ResourceImages[kAssetFileResourceImageCount];
    dynamic_array<AssetFileWrittenObject> m_Written;
};
} // namespace morix

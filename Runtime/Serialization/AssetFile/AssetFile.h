#pragma once
// AssetFile: one opened serialized asset file. Open reads the big-endian header and the
// metadata (types with their optional type trees, the object table, script references,
// externals) of format versions 2 to 17; the objects' bytes are only read later, one object
// at a time, by ReadObject into an object the caller has produced.
//
//     AssetFile* file = MORIX_NEW(AssetFile, kMemSerialization, kMemSerialization);
//     ResourceImage* images[AssetFile::kResourceImageCount] = {};
//     if (file->Open(path, images, kAssetFileCacheBlockSize, false, 0, 0, AssetFile::kWholeFile) != AssetFile::kOpenSuccess)
//         ...  // the failure was logged; Release the file
//     file->ReadObject(pathID, AssetFile::kReadWithLockedLookup, true, &storedTree, &readWithTypeTree, *producedObject);
//     file->Release();
//
// Every count, position and byte range of the metadata is checked against the bytes that
// hold it and against the file size before anything is sized or read: a damaged file fails
// to open (-1) with a message naming it, it never reads outside its bytes.
//
// Threads: AddRef and Release are atomic and may run on any thread. Everything else takes
// no lock: the caller (the object store, under its store mutex) must not run two operations
// on one file from two threads at once. Open may run on any thread whose asynchronous read
// manager is up; the path may name any file of the virtual file system ("mem:/" included).

#include <atomic>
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
class FileCacheReader;
class ResourceImage;
class TypeTree;

// Another file the asset file refers to: file ID n in a stored reference names the n-th one.
struct ExternalReference
{
    String pathName;
    int32_t type = 0;
    GUID guid;
};

// One row of the object table. byteStart already includes the data offset: the object's
// bytes lie at the file's base offset + byteStart.
struct ObjectEntry
{
    int64_t pathID = 0;
    uint32_t byteStart = 0;
    uint32_t byteSize = 0;
    int32_t typeIndex = 0;
};

class SerializedType
{
public:
    explicit SerializedType(const TypeRecord* type = nullptr, uint8_t typeFlag = 0, int16_t scriptTypeIndex = -1);
    ~SerializedType();
    SerializedType(SerializedType&& other) noexcept;
    SerializedType& operator=(SerializedType&& other) noexcept;
    SerializedType(const SerializedType&) = delete;
    SerializedType& operator=(const SerializedType&) = delete;

    // Takes ownership of the tree (made under kMemTypeTree); a previous tree is destroyed.
    void SetTypeTree(TypeTree* tree);
    // Uses another type's tree without owning it; that type must outlive this one (types
    // of one file are destroyed together).
    void ShareTypeTree(const TypeTree* tree);
    void DestroyTypeTree();
    // layoutState becomes 0 when this type has a tree, the given tree is not null and the
    // two describe the same layout; otherwise 1.
    void CompareTypeTree(const TypeTree* tree);

    const TypeRecord* GetType() const { return m_Type; }
    const TypeTree* GetTypeTree() const { return m_Tree; }
    const Hash128& GetScriptID() const { return m_ScriptID; }
    const Hash128& GetTypeHash() const { return m_TypeHash; }
    uint8_t GetTypeFlag() const { return m_TypeFlag; }
    int16_t GetScriptTypeIndex() const { return m_ScriptTypeIndex; }
    // 0 never compares the layout: the stored tree is then always used.
    uint8_t GetCheckLayout() const { return m_CheckLayout; }
    // -1 not yet compared, 0 the stored tree equals the class's layout, 1 it differs.
    int32_t GetLayoutState() const { return m_LayoutState; }
    // The class ID of the class record, -1 without one.
    int32_t GetClassID() const;
    // Whether the fields the tolerant read could not fill from the stored tree were looked
    // for (once, at the first object read along it).
    bool GetGapsChecked() const { return m_GapsChecked; }
    void SetGapsChecked() { m_GapsChecked = true; }

    void SetType(const TypeRecord* type) { m_Type = type; }
    void SetScriptID(const Hash128& hash) { m_ScriptID = hash; }
    void SetTypeHash(const Hash128& hash) { m_TypeHash = hash; }
    void SetTypeFlag(uint8_t flag) { m_TypeFlag = flag; }
    void SetScriptTypeIndex(int16_t index) { m_ScriptTypeIndex = index; }
    void SetCheckLayout(uint8_t check) { m_CheckLayout = check; }
    void SetLayoutState(int32_t state) { m_LayoutState = state; }

private:
    const TypeRecord* m_Type = nullptr;
    Hash128 m_ScriptID;
    Hash128 m_TypeHash;
    uint8_t m_TypeFlag = 0;
    uint8_t m_CheckLayout = 1;
    int16_t m_ScriptTypeIndex = -1;
    bool m_OwnsTree = false;
    const TypeTree* m_Tree = nullptr;
    int32_t m_LayoutState = -1;
    bool m_GapsChecked = false;
};

// The first entry of [first, end) equal to the reference, or end.
const LocalReference* FindScriptReference(const LocalReference* first, const LocalReference* end, const LocalReference& reference);

class AssetFile
{
public:
    static constexpr int kResourceImageCount = 3;
    static constexpr int64_t kWholeFile = -1;
    static constexpr uint32_t kHeaderSize = 20;
    static constexpr uint64_t kMaxFileSize = 0xFFFFFFFFull;
    // Records of the external table never move: they are kept in blocks of this many.
    static constexpr size_t kExternalBlockSize = 1024;

    enum OpenResult : int32_t
    {
        kOpenSuccess = 0,
        kOpenVersionTooNew = 1,
        kOpenFileTooLarge = 2,
        kOpenInvalid = -1,
    };

    // How ReadObject resolves the object references it reads.
    enum ReadMode : int32_t
    {
        kReadWithPlainLookup = 0,
        // Through the object store's locked lookup: the mode of every read the store makes.
        kReadWithLockedLookup = 1,
    };

    explicit AssetFile(MemoryLabel label = kMemSerialization);
    ~AssetFile();
    AssetFile(const AssetFile&) = delete;
    AssetFile& operator=(const AssetFile&) = delete;

    // Opens the file at path and reads header and metadata. The file owns the resource
    // images from here on, whatever the result (null slots stay null). baseOffset and
    // endOffset bound the file inside its stream; kWholeFile ends it at the stream's end.
    int32_t Open(const String& path, ResourceImage* const resourceImages[kResourceImageCount], uint64_t cacheBlockSize, bool cacheReadAhead,
                 TransferOptionFlags options, uint32_t baseOffset, int64_t endOffset);
    // The header and metadata read of Open over the already made cache.
    int32_t ReadHeader();
    // Sets the options (0x100 added) and the byte order (option 0x200), then ReadHeader;
    // 0 without a cache.
    int32_t ReadHeaderWithOptions(TransferOptionFlags options);
    // Parses metadata bytes in the file's byte order. objectLimit: the file size (versions
    // 9 and above) or the metadata position (versions up to 8); no object may end past it.
    bool ReadMetadata(int32_t formatVersion, uint32_t dataOffset, const uint8_t* metadata, uint32_t metadataSize, uint32_t objectLimit);
    // Moves objects of classes that were replaced onto types of their successors.
    void RemapObsoleteClasses();

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The last release destroys the file and frees it under kMemSerialization.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    // The position of a matching or new type entry; basedOn -1 for none.
    int32_t AddType(const TypeRecord* type, uint8_t typeFlag, int16_t scriptTypeIndex, int32_t basedOn);

    // Lookups by path ID (binary search on the object table); absent objects answer false,
    // null or 0.
    bool HasObject(int64_t pathID) const;
    const TypeRecord* GetTypeRecord(int64_t pathID) const;
    const TypeRecord* GetTypeRecordOfExistingObject(int64_t pathID) const;
    uint32_t GetByteStart(int64_t pathID) const;
    uint32_t GetByteSize(int64_t pathID) const;
    const TypeTree* GetTypeTree(int64_t pathID) const;
    // The class, the script reference of the type ({-1, 0} without one) and the label its
    // object is produced under.
    bool GetObjectInfo(int64_t pathID, const TypeRecord*& type, LocalReference& scriptReference, MemoryLabel& label) const;
    int64_t GetHighestPathID() const;
    // The object's row, null when absent.
    const ObjectEntry* FindObject(int64_t pathID) const;

    // Appends, in table order, the path IDs of objects whose class has a factory.
    void ListProducibleObjects(dynamic_array<int64_t>& output) const;
    void ListAllObjects(dynamic_array<int64_t>& output) const;

    // Appends a copy; records already added keep their addresses.
    void AddExternal(const ExternalReference& reference);
    size_t GetExternalCount() const { return m_ExternalCount; }
    const ExternalReference& GetExternal(size_t index) const;

    // Fills the produced object from its stored bytes: the binary read when the stored tree
    // equals the class's layout (decided once per type) or the file carries no trees, the
    // tolerant read guided by the stored tree otherwise. A big-endian file takes the
    // byte-swapping binary read when its stored tree equals the class's layout. Hands out the type's stored tree and
    // whether it guided the read.
    // An absent object clears *readWithTypeTree and leaves the object untouched; an object
    // that cannot be read (a big-endian file without a stored tree) is left as produced with
    // an error naming the file and the path ID.
    void ReadObject(int64_t pathID, ReadMode mode, bool persistent, const TypeTree** storedTree, bool* readWithTypeTree, Object& object);

    MemoryLabel GetLabel() const { return m_Label; }
    // The label objects produced from the file are allocated under: the file's own label
    // unless a loader gives another (the file's own storage keeps the file's label).
    MemoryLabel GetObjectLabel() const { return m_ObjectLabel; }
    void SetObjectLabel(MemoryLabel label) { m_ObjectLabel = label; }
    const String& GetPath() const { return m_Path; }
    TransferOptionFlags GetOptions() const { return m_Options; }
    bool IsByteSwapped() const { return m_ByteSwapped; }
    bool HasTypeTrees() const { return m_HasTypeTrees; }
    int32_t GetTargetPlatform() const { return m_TargetPlatform; }
    // 0 until the header was read.
    int32_t GetFormatVersion() const { return m_FormatVersion; }
    uint32_t GetBaseOffset() const { return m_BaseOffset; }
    uint32_t GetEndOffset() const { return m_EndOffset; }
    // The stored engine version (versions 7 and above) and the trailing string (5 and above).
    const String& GetEngineVersion() const { return m_EngineVersion; }
    const String& GetTrailingString() const { return m_TrailingString; }

    const dynamic_array<SerializedType>& GetTypes() const { return m_Types; }
    dynamic_array<SerializedType>& GetTypesForWrite() { return m_Types; }
    const dynamic_array<ObjectEntry>& GetObjects() const { return m_Objects; }
    const dynamic_array<LocalReference>& GetScriptTypes() const { return m_ScriptTypes; }

    FileCacheReader* GetReader() const { return m_Reader; }
    ResourceImage* GetResourceImage(int slot) const { return slot >= 0 && slot < kResourceImageCount ? m_ResourceImages[slot] : nullptr; }

    // Read and set by the object store only.
    bool IsOpenedFromStream() const { return m_OpenedFromStream; }
    void SetOpenedFromStream(bool value) { m_OpenedFromStream = value; }
    bool GetKeepLoaded() const { return m_KeepLoaded; }
    void SetKeepLoaded(bool value) { m_KeepLoaded = value; }

private:
    friend class AssetFileMetadataReader;

    // Lower bound on the object table.
    size_t LowerBound(int64_t pathID) const;
    void ClearMetadata();
    void ClearExternals();

    MemoryLabel m_Label;
    MemoryLabel m_ObjectLabel;
    String m_Path;
    dynamic_array<SerializedType> m_Types;
    dynamic_array<ObjectEntry> m_Objects;
    uint32_t m_BaseOffset = 0;
    uint32_t m_EndOffset = 0;
    bool m_ByteSwapped = false;
    TransferOptionFlags m_Options = kTransferOptionNone;
    bool m_HasTypeTrees = false;
    int32_t m_TargetPlatform = -2;
    int32_t m_FormatVersion = 0;
    String m_EngineVersion;
    String m_TrailingString;
    dynamic_array<LocalReference> m_ScriptTypes;
    // Blocks of kExternalBlockSize records each.
    dynamic_array<ExternalReference*> m_ExternalBlocks;
    size_t m_ExternalCount = 0;
    FileCacheReader* m_Reader = nullptr;
    ResourceImage* m_ResourceImages[kResourceImageCount] = {};
    std::atomic<int32_t> m_RefCount{1};
    bool m_OpenedFromStream = false;
    bool m_KeepLoaded = false;
};
} // namespace morix

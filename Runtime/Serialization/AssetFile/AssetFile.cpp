/*
 * Opens a serialized asset file through a cached reader, turns its header and metadata into tables
 * of types, objects, script references and externals, and fills objects from their stored bytes on
 * request. Open, or ReadHeaderWithOptions on an already open file, leads to ReadHeader, which
 * checks the sizes, has ReadMetadata fill the tables and then retypes objects of replaced classes.
 * Lookups go from a path ID by binary search to an object entry, and from its typeIndex to a type
 * entry, so objects must stay sorted by path ID and every typeIndex must be in range. ReadObject
 * then chooses between the class's own binary read and one guided by the stored type tree, caching
 * the layout comparison in the type entry.
 */
#include "Runtime/Serialization/AssetFile/AssetFile.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/Formatting.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/AssetFile/AssetFileMetadata.h"
#include "Runtime/Serialization/AssetFile/ScriptReferenceReading.h"
#include "Runtime/Serialization/AssetFile/StoredLayoutReport.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/BlockCacheReader.h"
#include "Runtime/Serialization/FileCacheReader.h"
#include "Runtime/Serialization/ObjectStore/MismatchedSerialization.h"
#include "Runtime/Serialization/ObjectStore/ObjectStore.h"
#include "Runtime/Serialization/ResourceImage.h"
#include "Runtime/Serialization/TransferFlags.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

namespace morix
{
namespace
{
constexpr int32_t kMonoBehaviourClassID = 114;
constexpr int32_t kTerrainClassID = 218;
constexpr int64_t kTerrainScriptPathID = 12000;
// The bytes an object's data may carry after its last stored field: the alignment to 4.
constexpr uint64_t kStoredObjectPadding = 3;

// One replacement rule: an object stored with class ID from is retyped to class ID to, as 1011
// becomes 319. No to value in the table is itself a from value, so a single lookup reaches the
// final class.
struct ObsoleteClass
{
    int32_t from;
    int32_t to;
};
// Classes that were replaced by others.
constexpr ObsoleteClass kObsoleteClasses[] = {
    // clang-format off
    {243, 273}, {245, 272}, {241, 240}, {1011, 319}, {1012, 319}, {1046, 1055}, {1052, 1055}, {1053, 1055}, {1054, 1055},
    // clang-format on
};

// The result does not depend on the machine's byte order: the bytes 00 00 01 2C give 300. Each
// byte is widened to uint32_t before the shift, because a promoted signed int would overflow for a
// first byte of 0x80 or more.
uint32_t ReadBigEndianWord(const uint8_t* bytes)
{
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
}

// The sizes are stored as 32-bit words.
void ReportMismatch(const TypeRecord* type, uint64_t expectedBytes, uint64_t readBytes, Object& object)
{
    ReportMismatchedSerialization(type, static_cast<uint32_t>(expectedBytes), static_cast<uint32_t>(readBytes), object);
}

// The layout the object reads in now. A script behaviour's stored type is that of its
// script: its layout holds the script's fields, and is not decided while the script has no
// class (the object is then read along its stored tree).
bool GenerateCurrentLayout(Object& object, TypeTree& tree, TransferOptionFlags flags)
{
    // The script path needs the behaviour type, a matching object and a bound generator. Without
    // any one of these the generic layout is built, and that path reports success unconditionally.
    const TypeRecord* behaviour = FindTypeByClassID(kMonoBehaviourClassID);
    const ObjectStoreScriptBinding* binding = GetObjectStoreScriptBinding();
    if (behaviour != nullptr && object.IsDerivedFrom(behaviour) && binding != nullptr && binding->generateBehaviourTypeTree != nullptr)
        return binding->generateBehaviourTypeTree(object, tree, flags);
    GenerateTypeTree(object, tree, flags);
    return true;
}

// The class a stored layout belongs to, in words: a script behaviour's with its script class
// once the script is there.
String StoredTypeName(const Object& object)
{
    // The name is meant for messages, so each missing piece (type, binding, loaded script, class
    // name) falls back to a plainer text and is not treated as an error.
    const TypeRecord* type = object.GetTypeRecord();
    String name(type != nullptr ? type->className : "an unknown class");
    const TypeRecord* behaviour = FindTypeByClassID(kMonoBehaviourClassID);
    const ObjectStoreScriptBinding* binding = GetObjectStoreScriptBinding();
    if (behaviour == nullptr || !object.IsDerivedFrom(behaviour) || binding == nullptr ||
        binding->getBehaviourScriptInstanceID == nullptr || binding->getScriptFullClassName == nullptr)
        return name;
    const Object* script = FindLoadedObject(binding->getBehaviourScriptInstanceID(&object), true);
    String className;
    if (script != nullptr && binding->getScriptFullClassName(script, className) && !className.empty())
        name += FormatString(" (script %s)", className.c_str());
    return name;
}

// The binary read of one object's bytes with the file's resource images; answers the bytes
// consumed.
template<class Transfer>
uint64_t ReadObjectBinary(Object& object, CacheReaderBase& cache, uint64_t start, uint64_t size, TransferOptionFlags options,
                          ResourceImage* const* resourceImages)
{
    // Transfer decides whether values are swapped; the rest is the same for both forms. Slots 0 to
    // 2 of resourceImages are read unconditionally, so the array needs at least three entries,
    // though Open may have left null ones among them.
    Transfer transfer(options, object.GetMemoryLabel());
    BlockCacheReader& reader = transfer.GetCacheReader();
    reader.InitRead(cache, start, size);
    reader.SetResourceImages(resourceImages[0], resourceImages[1], resourceImages[2]);
    object.VirtualTransfer(transfer);
    const uint64_t end = reader.EndReading();
    // An end before the start counts as 0 bytes, since the unsigned subtraction would otherwise
    // wrap to a huge count.
    return end >= start ? end - start : 0;
}

// Reads size bytes at position of the cache into buffer; false (the reader logged the
// corrupted file) when they are not all there.
bool ReadCacheRange(CacheReaderBase& cache, uint64_t position, void* buffer, size_t size)
{
    BlockCacheReader reader;
    reader.InitRead(cache, position, size);
    reader.ReadLarge(buffer, size);
    // The result is taken before EndReading, so that the reader is closed the same way whether or
    // not the bytes were there.
    const bool failed = reader.IsOutOfBounds();
    reader.EndReading();
    return !failed;
}
} // namespace

// Returns the first entry whose file ID and path ID both match, or end when there is none, so
// callers must compare with end before dereferencing. Ten entries are searched as two steps of
// four and then two single ones.
const LocalReference* FindScriptReference(const LocalReference* first, const LocalReference* end, const LocalReference& reference)
{
    const auto equal = [&](const LocalReference& entry) {
        return entry.m_FileID == reference.m_FileID && entry.m_PathID == reference.m_PathID;
    };
    // Four entries per step, then the rest one by one.
    for (; end - first >= 4; first += 4)
    {
        if (equal(first[0]))
            return first;
        if (equal(first[1]))
            return first + 1;
        if (equal(first[2]))
            return first + 2;
        if (equal(first[3]))
            return first + 3;
    }
    for (; first != end; ++first)
        if (equal(*first))
            return first;
    return end;
}

// SerializedType

SerializedType::SerializedType(const TypeRecord* type, uint8_t typeFlag, int16_t scriptTypeIndex)
    : m_Type(type)
    , m_TypeFlag(typeFlag)
    , m_ScriptTypeIndex(scriptTypeIndex)
{
}

SerializedType::~SerializedType() { DestroyTypeTree(); }

// The tree pointer moves over and the source gives up ownership, so destroying the source
// afterwards leaves the tree alone. This matters whenever m_Types grows and relocates its entries:
// the trees keep their addresses, and entries that share one stay valid.
SerializedType::SerializedType(SerializedType&& other) noexcept
    : m_Type(other.m_Type)
    , m_ScriptID(other.m_ScriptID)
    , m_TypeHash(other.m_TypeHash)
    , m_TypeFlag(other.m_TypeFlag)
    , m_CheckLayout(other.m_CheckLayout)
    , m_ScriptTypeIndex(other.m_ScriptTypeIndex)
    , m_OwnsTree(other.m_OwnsTree)
    , m_Tree(other.m_Tree)
    , m_LayoutState(other.m_LayoutState)
    , m_GapsChecked(other.m_GapsChecked)
{
    other.m_Tree = nullptr;
    other.m_OwnsTree = false;
}

SerializedType& SerializedType::operator=(SerializedType&& other) noexcept
{
    // Moving an entry onto itself must do nothing, because the first step below would destroy the
    // very tree that is to be taken over.
    if (this != &other)
    {
        DestroyTypeTree();
        m_Type = other.m_Type;
        m_ScriptID = other.m_ScriptID;
        m_TypeHash = other.m_TypeHash;
        m_TypeFlag = other.m_TypeFlag;
        m_CheckLayout = other.m_CheckLayout;
        m_ScriptTypeIndex = other.m_ScriptTypeIndex;
        m_OwnsTree = other.m_OwnsTree;
        m_Tree = other.m_Tree;
        m_LayoutState = other.m_LayoutState;
        m_GapsChecked = other.m_GapsChecked;
        other.m_Tree = nullptr;
        other.m_OwnsTree = false;
    }
    return *this;
}

// Takes ownership of the tree, which must have been allocated under kMemTypeTree because
// DestroyTypeTree frees it there. The previous tree goes first, so the argument must not be the
// tree this entry already owns. Null simply leaves the entry without a tree.
void SerializedType::SetTypeTree(TypeTree* tree)
{
    DestroyTypeTree();
    m_Tree = tree;
    m_OwnsTree = tree != nullptr;
}

// Borrows the tree without owning it: whoever owns it must keep it alive for as long as this entry
// can be read through. Within a file, AddType uses this to point a derived entry at the tree of
// the entry it is based on.
void SerializedType::ShareTypeTree(const TypeTree* tree)
{
    DestroyTypeTree();
    m_Tree = tree;
    m_OwnsTree = false;
}

void SerializedType::DestroyTypeTree()
{
    // The pointer is const because shared trees are read-only; the cast is used just for a tree
    // this entry owns. Clearing both fields afterwards makes a second call do nothing.
    if (m_OwnsTree && m_Tree != nullptr)
        MORIX_DELETE(const_cast<TypeTree*>(m_Tree), kMemTypeTree);
    m_Tree = nullptr;
    m_OwnsTree = false;
}

void SerializedType::CompareTypeTree(const TypeTree* tree)
{
    // State 0 means that the stored and the current layout are equal, 1 that they differ. A
    // missing tree on either side counts as different. ReadObject takes -1 as not compared yet, so
    // a call here settles the question for later objects of this type.
    m_LayoutState = m_Tree != nullptr && tree != nullptr && TypeTreeEqual(m_Tree->Root(), tree->Root()) ? 0 : 1;
}

// An entry without a type record answers -1, which RemapObsoleteClasses skips and AddType compares
// like any other ID.
int32_t SerializedType::GetClassID() const { return m_Type != nullptr ? m_Type->classID : -1; }

// AssetFile

AssetFile::AssetFile(MemoryLabel label)
    : m_Label(label)
    , m_ObjectLabel(label)
    , m_Path(label)
    , m_Types(label)
    , m_Objects(label)
    , m_EngineVersion(label)
    , m_TrailingString(label)
    , m_ScriptTypes(label)
    , m_ExternalBlocks(label)
{
}

// The file owns its reader and the resource images handed to Open. Each is freed under a fixed
// label, the images under kMemFile, so images passed in must have been allocated there.
AssetFile::~AssetFile()
{
    if (m_Reader != nullptr)
        MORIX_DELETE(m_Reader, m_Label);
    for (ResourceImage*& image : m_ResourceImages)
    {
        if (image != nullptr)
            MORIX_DELETE(image, kMemFile);
        image = nullptr;
    }
    ClearExternals();
}

void AssetFile::ClearExternals()
{
    for (size_t block = 0; block < m_ExternalBlocks.size(); ++block)
    {
        ExternalReference* records = m_ExternalBlocks[block];
        // Only constructed records may be destroyed, and the last block can be partly filled. If a
        // block held 4 records, a count of 6 would give 4 for block 0 and 2 for block 1. The count
        // must therefore stay unchanged until the loop is done.
        const size_t used = std::min(kExternalBlockSize, m_ExternalCount - block * kExternalBlockSize);
        for (size_t i = 0; i < used; ++i)
            records[i].~ExternalReference();
        MORIX_FREE(m_Label, records);
    }
    m_ExternalBlocks.clear();
    m_ExternalCount = 0;
}

void AssetFile::Release()
{
    // fetch_sub answers the count before the decrement, so 1 means that this was the last
    // reference. The acquire-release order makes the writes of the other holders visible before
    // the destructor runs. A caller must not touch the file after giving up its reference.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        MORIX_DELETE(this, kMemSerialization);
}

// Drops what ReadMetadata fills, but keeps the reader, path, offsets, options and resource images,
// so the metadata can be read again from the same open file.
void AssetFile::ClearMetadata()
{
    m_Types.clear();
    m_Objects.clear();
    m_ScriptTypes.clear();
    m_EngineVersion.clear();
    m_TrailingString.clear();
    m_HasTypeTrees = false;
    m_TargetPlatform = -2;
    ClearExternals();
}

// The file takes over the resource images at once, even when opening fails later. The baseOffset
// is where the serialized data starts within the file, and endOffset is a position in that same
// file, not a length: base 100 and end 500 leave 400 readable bytes. A negative endOffset means
// the end of the file.
int32_t AssetFile::Open(const String& path, ResourceImage* const resourceImages[kResourceImageCount], uint64_t cacheBlockSize,
                        bool cacheReadAhead, TransferOptionFlags options, uint32_t baseOffset, int64_t endOffset)
{
    for (int slot = 0; slot < kResourceImageCount; ++slot)
    {
        // An image passed again in its own slot is kept; one being replaced or dropped is deleted.
        // A null array empties every slot.
        if (m_ResourceImages[slot] != nullptr && m_ResourceImages[slot] != (resourceImages != nullptr ? resourceImages[slot] : nullptr))
            MORIX_DELETE(m_ResourceImages[slot], kMemFile);
        m_ResourceImages[slot] = resourceImages != nullptr ? resourceImages[slot] : nullptr;
    }
    if (m_Reader != nullptr)
    {
        MORIX_DELETE(m_Reader, m_Label);
        m_Reader = nullptr;
    }

    m_Path = path;
    m_BaseOffset = baseOffset;
    // A zero block size could not address any byte.
    const uint64_t blockSize = cacheBlockSize != 0 ? cacheBlockSize : kAssetFileCacheBlockSize;
    m_Reader = MORIX_NEW(FileCacheReader, m_Label, m_Label, path, blockSize, cacheReadAhead);
    if (m_Reader == nullptr)
        return kOpenInvalid;
    const uint64_t fileSize = m_Reader->GetFileSize();
    if (fileSize > kMaxFileSize)
    {
        const String size = FormatByteSize(static_cast<int64_t>(fileSize));
        const String limit = FormatByteSize(static_cast<int64_t>(kMaxFileSize));
        MORIX_LOG_ERROR(
            "Serialized file size of %s (%llu bytes) exceeds maximum. File name: %s.  Serialized files over %s (%llu bytes) cannot be "
            "loaded by the player.  Some likely ways to reduce this are utilizing asset bundles, re-balancing asset locations, or "
            "limiting their serialized size e.g. limiting the maximum texture sizes.",
            size.c_str(), static_cast<unsigned long long>(fileSize), path.c_str(), limit.c_str(),
            static_cast<unsigned long long>(kMaxFileSize));
        return kOpenFileTooLarge;
    }
    // The readable end never lies past the bytes that exist.
    uint64_t end = endOffset < 0 ? fileSize : static_cast<uint64_t>(endOffset);
    end = std::min(end, fileSize);
    m_EndOffset = static_cast<uint32_t>(end);
    // This is only a starting value: ReadHeader replaces it with the byte order stored in the file
    // once it has read that byte.
    m_ByteSwapped = (options & kTransferOptionSwapEndianess) != 0;
    m_Options = options | kTransferOptionObjectStoreRead;
    return ReadHeader();
}

// Repeats the header and metadata read with other options on the reader that Open made; path,
// offsets and images stay as they were. Without a reader the options are merely stored and the
// call reports success.
int32_t AssetFile::ReadHeaderWithOptions(TransferOptionFlags options)
{
    m_Options = options | kTransferOptionObjectStoreRead;
    m_ByteSwapped = (options & kTransferOptionSwapEndianess) != 0;
    if (m_Reader == nullptr)
        return kOpenSuccess;
    return ReadHeader();
}

// Works in a fixed order: the header words are checked against the readable range, the metadata is
// loaded into a temporary buffer and parsed, and obsolete classes are remapped last because that
// needs the finished tables. The header words are big-endian whatever the endianness byte says;
// that byte concerns what follows them.
int32_t AssetFile::ReadHeader()
{
    if (m_Reader == nullptr)
        return kOpenInvalid;
    const char* path = m_Path.c_str();
    // The order of the two tests matters: with an end of 10 and a base of 20 the unsigned
    // difference would wrap to 4294967286 and look like plenty of bytes.
    if (m_EndOffset < m_BaseOffset || m_EndOffset - m_BaseOffset < kHeaderSize)
    {
        MORIX_LOG_ERROR("Invalid serialized file: %u bytes are too few for its header. File: \"%s\"",
                        m_EndOffset >= m_BaseOffset ? m_EndOffset - m_BaseOffset : 0u, path);
        return kOpenInvalid;
    }
    uint8_t header[kHeaderSize];
    if (!ReadCacheRange(*m_Reader, m_BaseOffset, header, sizeof(header)))
        return kOpenInvalid;
    const uint32_t metadataSize = ReadBigEndianWord(header);
    const uint32_t fileSize = ReadBigEndianWord(header + 4);
    const uint32_t formatVersion = ReadBigEndianWord(header + 8);
    const uint32_t headerDataOffset = ReadBigEndianWord(header + 12);

    if (metadataSize == 0xFFFFFFFFu || formatVersion < 2)
    {
        MORIX_LOG_ERROR("Invalid serialized file header (metadata size %u, format version %u). File: \"%s\"", metadataSize, formatVersion,
                        path);
        return kOpenInvalid;
    }
    // A newer format has its own result code and is not logged here, so the caller can tell it
    // from a damaged file.
    if (formatVersion > static_cast<uint32_t>(kNewestAssetFileFormatVersion))
        return kOpenVersionTooNew;
    m_FormatVersion = static_cast<int32_t>(formatVersion);

    // Added in 64 bits: a base of 0xFFFFFFF0 and a size of 0x20 would wrap to 0x10 in 32 bits and
    // pass the range checks below.
    const uint64_t stored = static_cast<uint64_t>(m_BaseOffset) + fileSize;
    uint8_t endianness = 0;
    uint64_t metadataPosition = 0;
    uint32_t metadataBytes = 0;
    uint32_t dataOffset = 0;
    uint32_t objectLimit = 0;
    if (formatVersion >= 9)
    {
        // The metadata follows the header and must lie inside the file before it is allocated.
        if (stored > m_EndOffset || fileSize < headerDataOffset || fileSize == 0 || fileSize == 0xFFFFFFFFu ||
            static_cast<uint64_t>(kHeaderSize) + metadataSize > fileSize)
        {
            MORIX_LOG_ERROR(
                "Invalid serialized file header (file size %u, metadata size %u, data offset %u, %u bytes readable). File: \"%s\"",
                fileSize, metadataSize, headerDataOffset, m_EndOffset - m_BaseOffset, path);
            return kOpenInvalid;
        }
        // The endianness byte follows the four header words, which take up bytes 0 to 15.
        endianness = header[16];
        metadataPosition = static_cast<uint64_t>(m_BaseOffset) + kHeaderSize;
        metadataBytes = metadataSize;
        dataOffset = headerDataOffset;
        objectLimit = fileSize;
    }
    else
    {
        // The metadata sits at the end of the file, its first byte the endianness.
        if (metadataSize == 0 || stored > m_EndOffset || metadataSize > fileSize || fileSize - metadataSize < 12)
        {
            MORIX_LOG_ERROR("Invalid serialized file header (file size %u, metadata size %u, %u bytes readable). File: \"%s\"", fileSize,
                            metadataSize, m_EndOffset - m_BaseOffset, path);
            return kOpenInvalid;
        }
        // For a file of 1000 bytes with 200 of metadata the position is 800: the endianness byte
        // lies at 800, the other 199 bytes start at 801, and objects are limited to the bytes
        // before 800. The check above rules out sizes of 0 or beyond the file, so neither
        // subtraction can wrap.
        const uint32_t position = fileSize - metadataSize;
        if (!ReadCacheRange(*m_Reader, static_cast<uint64_t>(m_BaseOffset) + position, &endianness, 1))
            return kOpenInvalid;
        metadataPosition = static_cast<uint64_t>(m_BaseOffset) + position + 1;
        metadataBytes = metadataSize - 1;
        dataOffset = 0;
        objectLimit = position;
    }
    // Only 0 and 1 are accepted. A 1 marks big-endian content, which has to be swapped when read.
    if (endianness > 1)
    {
        MORIX_LOG_ERROR("Invalid serialized file: endianness %u. File: \"%s\"", endianness, path);
        return kOpenInvalid;
    }
    m_ByteSwapped = endianness == 1;

    // The size comes from the file, so the allocation is allowed to fail and ends in an error
    // result. An empty metadata block allocates nothing but is still handed to ReadMetadata.
    uint8_t* metadata = metadataBytes != 0 ? static_cast<uint8_t*>(MORIX_MALLOC_MAY_FAIL(kMemSerialization, metadataBytes, 16)) : nullptr;
    if (metadataBytes != 0 && metadata == nullptr)
    {
        MORIX_LOG_ERROR("Invalid serialized file: %u bytes of metadata could not be allocated. File: \"%s\"", metadataBytes, path);
        return kOpenInvalid;
    }
    bool succeeded = metadataBytes == 0 || ReadCacheRange(*m_Reader, metadataPosition, metadata, metadataBytes);
    if (succeeded)
        succeeded = ReadMetadata(m_FormatVersion, dataOffset, metadata, metadataBytes, objectLimit);
    // The buffer is freed before the outcome is looked at, so success and failure both release it.
    // Nothing that ReadMetadata stores may point into it.
    if (metadata != nullptr)
        MORIX_FREE(kMemSerialization, metadata);
    if (!succeeded)
        return kOpenInvalid;
    RemapObsoleteClasses();
    return kOpenSuccess;
}

bool AssetFile::ReadMetadata(int32_t formatVersion, uint32_t dataOffset, const uint8_t* metadata, uint32_t metadataSize,
                             uint32_t objectLimit)
{
    // The tables are emptied first, because a repeated header read would otherwise append to the
    // entries of the previous one.
    ClearMetadata();
    m_FormatVersion = formatVersion;
    AssetFileMetadataReader reader(*this, formatVersion, dataOffset, metadata, metadataSize, objectLimit);
    return reader.Read();
}

// Only the object's typeIndex changes; the old type entry stays in m_Types, since other entries
// may share its tree. It must run after the metadata is complete, as it looks into the types,
// script references and externals.
void AssetFile::RemapObsoleteClasses()
{
    for (ObjectEntry& object : m_Objects)
    {
        const SerializedType& type = m_Types[static_cast<size_t>(object.typeIndex)];
        const int32_t classID = type.GetClassID();
        if (classID < 0)
            continue;
        int32_t replacement = -1;
        for (const ObsoleteClass& obsolete : kObsoleteClasses)
            if (obsolete.from == classID)
                replacement = obsolete.to;
        if (classID == kMonoBehaviourClassID)
        {
            // Terrain objects of old files were script behaviours of a built-in script.
            const int16_t scriptIndex = type.GetScriptTypeIndex();
            if (scriptIndex >= 0 && static_cast<size_t>(scriptIndex) < m_ScriptTypes.size())
            {
                const LocalReference& script = m_ScriptTypes[static_cast<size_t>(scriptIndex)];
                // File IDs count externals from 1, so ID 3 names GetExternal(2) and needs at least
                // three externals. An ID of 0 or less names no external and leaves the object a
                // script behaviour.
                if (script.m_FileID >= 1 && script.m_PathID == kTerrainScriptPathID &&
                    static_cast<size_t>(script.m_FileID) <= m_ExternalCount)
                {
                    const ExternalReference& external = GetExternal(static_cast<size_t>(script.m_FileID - 1));
                    if (external.guid == GUID(0, 0, 14, 0) || external.pathName == kDefaultResourcesPath)
                        replacement = kTerrainClassID;
                }
            }
        }
        if (replacement < 0)
            continue;
        // Copied out before AddType, which can grow m_Types and leave the type reference dangling.
        const uint8_t typeFlag = type.GetTypeFlag();
        object.typeIndex = AddType(FindOrCreateStoredClass(replacement), typeFlag, -1, object.typeIndex);
    }
}

// Returns the index of an entry with this class, flag and script index, adding one when needed. An
// entry based on another class is added without a search, because it carries that class's stored
// tree and must not be merged with a genuine entry of the new class. Each object remapped to a
// different class thus gets an entry of its own.
int32_t AssetFile::AddType(const TypeRecord* type, uint8_t typeFlag, int16_t scriptTypeIndex, int32_t basedOn)
{
    const int32_t classID = type != nullptr ? type->classID : -1;
    const bool hasBase = basedOn >= 0 && static_cast<size_t>(basedOn) < m_Types.size();
    if (!hasBase || m_Types[static_cast<size_t>(basedOn)].GetClassID() == classID)
    {
        for (size_t i = 0; i < m_Types.size(); ++i)
        {
            const SerializedType& entry = m_Types[i];
            if (entry.GetClassID() == classID && entry.GetTypeFlag() == typeFlag && entry.GetScriptTypeIndex() == scriptTypeIndex)
                return static_cast<int32_t>(i);
        }
    }
    m_Types.emplace_back(type, typeFlag, scriptTypeIndex);
    const int32_t position = static_cast<int32_t>(m_Types.size() - 1);
    if (hasBase)
    {
        // The base is looked up by index only now, because adding the entry may have moved the
        // whole array. A base without a valid hash passes on neither tree nor hash.
        const SerializedType& base = m_Types[static_cast<size_t>(basedOn)];
        if (base.GetTypeHash().IsValid())
        {
            SerializedType& added = m_Types[static_cast<size_t>(position)];
            // The trees of a file's types are read-only once opened, so derived types use the
            // based-on type's tree instead of a copy per object.
            added.ShareTypeTree(base.GetTypeTree());
            added.SetTypeHash(base.GetTypeHash());
        }
    }
    return position;
}

// Gives the index of the first object whose path ID is not below the one asked for, or the object
// count when there is none. It depends on m_Objects being sorted by ascending path ID.
size_t AssetFile::LowerBound(int64_t pathID) const
{
    const ObjectEntry* found = std::lower_bound(m_Objects.begin(), m_Objects.end(), pathID,
                                                [](const ObjectEntry& entry, int64_t id) { return entry.pathID < id; });
    return static_cast<size_t>(found - m_Objects.begin());
}

const ObjectEntry* AssetFile::FindObject(int64_t pathID) const
{
    const size_t index = LowerBound(pathID);
    // The lower bound can land on a neighbour: with path IDs 2, 5 and 9, asking for 6 finds the
    // entry of 9, which is not a match.
    if (index >= m_Objects.size() || m_Objects[index].pathID != pathID)
        return nullptr;
    return &m_Objects[index];
}

bool AssetFile::HasObject(int64_t pathID) const { return FindObject(pathID) != nullptr; }

const TypeRecord* AssetFile::GetTypeRecord(int64_t pathID) const
{
    const ObjectEntry* object = FindObject(pathID);
    return object != nullptr ? m_Types[static_cast<size_t>(object->typeIndex)].GetType() : nullptr;
}

const TypeRecord* AssetFile::GetTypeRecordOfExistingObject(int64_t pathID) const { return GetTypeRecord(pathID); }

// The start is relative to the file's base offset, which ReadObject adds. An unknown path ID also
// answers 0, so HasObject is the way to tell the two cases apart.
uint32_t AssetFile::GetByteStart(int64_t pathID) const
{
    const ObjectEntry* object = FindObject(pathID);
    return object != nullptr ? object->byteStart : 0;
}

uint32_t AssetFile::GetByteSize(int64_t pathID) const
{
    const ObjectEntry* object = FindObject(pathID);
    return object != nullptr ? object->byteSize : 0;
}

// The tree remains the property of the file's type entries, so the pointer must not be used after
// the metadata is cleared or the file is gone.
const TypeTree* AssetFile::GetTypeTree(int64_t pathID) const
{
    const ObjectEntry* object = FindObject(pathID);
    return object != nullptr ? m_Types[static_cast<size_t>(object->typeIndex)].GetTypeTree() : nullptr;
}

// For an unknown path ID the result is false and the output arguments are left untouched. An
// object without a script gets the reference with file ID -1 and path ID 0.
bool AssetFile::GetObjectInfo(int64_t pathID, const TypeRecord*& type, LocalReference& scriptReference, MemoryLabel& label) const
{
    const ObjectEntry* object = FindObject(pathID);
    if (object == nullptr)
        return false;
    const SerializedType& entry = m_Types[static_cast<size_t>(object->typeIndex)];
    type = entry.GetType();
    const int16_t scriptIndex = entry.GetScriptTypeIndex();
    // An index past the stored script references names none.
    if (scriptIndex >= 0 && static_cast<size_t>(scriptIndex) < m_ScriptTypes.size())
        scriptReference = m_ScriptTypes[static_cast<size_t>(scriptIndex)];
    else
    {
        scriptReference.m_FileID = -1;
        scriptReference.m_PathID = 0;
    }
    label = m_ObjectLabel;
    return true;
}

// Takes the last entry, which relies on the same ascending order as LowerBound.
int64_t AssetFile::GetHighestPathID() const { return m_Objects.empty() ? 0 : m_Objects.back().pathID; }

// Appends to the output without clearing it. Objects whose type is unknown or has no factory are
// left out, as they cannot be created.
void AssetFile::ListProducibleObjects(dynamic_array<int64_t>& output) const
{
    output.reserve(output.size() + m_Objects.size());
    for (const ObjectEntry& object : m_Objects)
    {
        const TypeRecord* type = m_Types[static_cast<size_t>(object.typeIndex)].GetType();
        if (type != nullptr && type->factory != nullptr)
            output.push_back(object.pathID);
    }
}

void AssetFile::ListAllObjects(dynamic_array<int64_t>& output) const
{
    output.reserve(output.size() + m_Objects.size());
    for (const ObjectEntry& object : m_Objects)
        output.push_back(object.pathID);
}

void AssetFile::AddExternal(const ExternalReference& reference)
{
    // The quotient picks the block and the remainder the slot in it, so a new block is needed just
    // when the count reaches a multiple of the block size. Existing blocks do not move, and
    // references from GetExternal stay valid until ClearExternals.
    const size_t block = m_ExternalCount / kExternalBlockSize;
    if (block == m_ExternalBlocks.size())
    {
        void* records = MORIX_MALLOC_ALIGNED(m_Label, sizeof(ExternalReference) * kExternalBlockSize, alignof(ExternalReference));
        if (records == nullptr)
            return;
        m_ExternalBlocks.push_back(static_cast<ExternalReference*>(records));
    }
    // The block is raw memory, so the record has to be constructed in place before its fields can
    // be assigned. ClearExternals calls the matching destructor.
    ExternalReference* record = new (m_ExternalBlocks[block] + m_ExternalCount % kExternalBlockSize) ExternalReference();
    record->pathName.SetLabel(reference.pathName.GetLabel());
    record->pathName = reference.pathName;
    record->type = reference.type;
    record->guid = reference.guid;
    ++m_ExternalCount;
}

// The index is not checked: callers must keep it below m_ExternalCount.
const ExternalReference& AssetFile::GetExternal(size_t index) const
{
    return m_ExternalBlocks[index / kExternalBlockSize][index % kExternalBlockSize];
}

// Fills an already created object from its stored bytes. Both optional outputs are also set when
// the path ID is unknown or no reader exists, in which case the object is left unchanged.
void AssetFile::ReadObject(int64_t pathID, ReadMode mode, bool persistent, const TypeTree** storedTree, bool* readWithTypeTree,
                           Object& object)
{
    const ObjectEntry* entry = FindObject(pathID);
    if (entry == nullptr || m_Reader == nullptr)
    {
        if (readWithTypeTree != nullptr)
            *readWithTypeTree = false;
        if (storedTree != nullptr)
            *storedTree = nullptr;
        return;
    }
    SerializedType& type = m_Types[static_cast<size_t>(entry->typeIndex)];

    // The comparison runs with the first object of a type and its result serves the later ones. If
    // the current layout cannot be decided yet, the state stays -1: this object is read along the
    // stored tree, and the next one tries again.
    if (m_HasTypeTrees && type.GetLayoutState() == -1 && type.GetCheckLayout() == 1)
    {
        TypeTree current(kMemTypeTree);
        if (GenerateCurrentLayout(object, current, m_Options | kTransferOptionAssetFileRead))
            type.CompareTypeTree(&current);
    }

    TransferOptionFlags options = m_Options | kTransferOptionFileLocalReferences;
    if (m_ByteSwapped)
        options |= kTransferOptionSwapEndianess;
    if (mode == kReadWithLockedLookup)
        options |= kTransferOptionLockedReferenceLookup;

    object.SetPersistent(persistent);

    const uint64_t start = static_cast<uint64_t>(m_BaseOffset) + entry->byteStart;
    const uint64_t size = entry->byteSize;
    const TypeTree* tree = type.GetTypeTree();
    bool guided = false;
    // Only a state of 0, a layout proven equal, allows the faster read in the class's own order.
    // Both 1 and -1 follow the stored tree, which matches fields to the class without relying on
    // equal layouts.
    if (tree != nullptr && type.GetLayoutState() != 0)
    {
        bool outOfBounds = false;
        uint64_t described = 0;
        // The numbers are judged afterwards. For an object of 100 bytes, consuming 101 is a
        // mismatch; a layout describing 97 passes, as up to 3 bytes may be padding, while one
        // describing 96 is reported. A described size of 0 is not judged.
        const uint64_t consumed =
            ReadObjectWithTypeTree(object, *m_Reader, start, size, tree->Root(), options, &outOfBounds, m_ResourceImages, &described);
        // The read may consume less than the object (fields the class no longer reads), but the
        // stored layout describes all of it but the padding: a layout that ends sooner does not
        // describe the bytes (a damaged count reads the rest from the wrong place).
        if (consumed > size)
            ReportMismatch(type.GetType(), size, consumed, object);
        else if (!outOfBounds && described != 0 && described < size && size - described > kStoredObjectPadding)
            ReportMismatch(type.GetType(), size, described, object);
        guided = true;
        // A type that is never compared holds another class's layout (an obsolete class's, or
        // a script type's): its gaps are that class's business.
        if (!type.GetGapsChecked() && type.GetCheckLayout() == 1)
        {
            // Once per stored type, with the first object read: the layout that object writes
            // now (its data decides some of it) against the stored one tells which fields the
            // read left at their defaults.
            type.SetGapsChecked();
            TypeTree written(kMemTypeTree);
            if (GenerateCurrentLayout(object, written, m_Options | kTransferOptionAssetFileRead))
            {
                dynamic_array<String> gaps(kMemTempAlloc);
                FindStoredLayoutGaps(written.Root(), tree->Root(), gaps);
                ReportStoredLayoutGaps(StoredTypeName(object).c_str(), m_Path, gaps);
            }
        }
    }
    else if (!m_ByteSwapped || tree != nullptr)
    {
        // A big-endian file is read in the class's own order only once its stored tree
        // showed that the layout is the class's; the byte-swapping form swaps every value.
        const uint64_t consumed =
            m_ByteSwapped ? ReadObjectBinary<SwappedBinaryReadTransfer>(object, *m_Reader, start, size, options, m_ResourceImages)
                          : ReadObjectBinary<BinaryReadTransfer>(object, *m_Reader, start, size, options, m_ResourceImages);
        // The class reads its whole layout here and skips nothing, so the count must match the
        // stored size exactly, with no allowance for padding.
        if (consumed != size)
            ReportMismatch(type.GetType(), size, consumed, object);
    }
    else
    {
        MORIX_LOG_ERROR("The object with path ID %lld of the big-endian file \"%s\" has no stored type tree to read it with; it keeps its "
                        "defaults.",
                        static_cast<long long>(pathID), m_Path.c_str());
    }

    // True only for a read along the stored tree. The tree itself is handed out below in either
    // case and can be non-null after a plain binary read.
    if (readWithTypeTree != nullptr)
        *readWithTypeTree = guided;
    if (storedTree != nullptr)
        *storedTree = tree;
    if (HasAnyFlag(m_Options, kTransferOptionAssetFileObjectRead))
        object.SetHideFlags(kHideFlagsBuiltinResource);
}
} // namespace morix

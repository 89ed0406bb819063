/*
 * Serializes objects into memory as they are added, then lays them out as one asset file with a
 * header, metadata and object data. AddObject turns an object into bytes plus a list of reference
 * slots, and files it under a shared type record. References stay unresolved until Write, so
 * objects and mappings may be added in any order. Write resolves them against all objects and
 * mappings known by then, fixes the object positions, builds the metadata and puts everything
 * together. WriteFile stores that result and the filled resource images. The byte order must be
 * chosen first, because stored bytes already depend on it.
 */
#include "Tools/AssetFileWriter/AssetFileWriter.h"

#include <algorithm>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/PathUtilities.h"
#include "Foundation/Utilities/BuildInformation.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/Serialization/ObjectReferenceTransfer.h"
#include "Runtime/Serialization/TransferFlags.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Tools/AssetFileWriter/RawBlockByteOrder.h"
#include "Tools/AssetFileWriter/TypeTreeByteWalker.h"

namespace morix
{
// One type record of the metadata. Objects refer to it by its position in m_Types, which stays
// valid because records are only appended.
struct AssetFileWriter::TypeEntry
{
    explicit TypeEntry(MemoryLabel label) : treeBlob(label) {}

    int32_t classID = -1;
    uint8_t typeFlag = 0;
    int16_t scriptTypeIndex = -1;
    Hash128 scriptID;
    Hash128 typeHash;
    // False only for a record from AddType without a tree. FindOrAddType passes over such a
    // record, and Write refuses it when the file carries type trees.
    bool hasTree = false;
    // The tree's flat form in the file's byte order.
    dynamic_array<uint8_t> treeBlob;
};

// One object held as bytes until Write. AddObject and AddObjectData both make these, and the
// writer owns them once they are in m_Objects.
struct AssetFileWriter::ObjectEntry
{
    explicit ObjectEntry(MemoryLabel label) : bytes(label), sites(label) {}

    int64_t pathID = 0;
    int32_t typeIndex = -1;
    // 0 means that no reference can resolve to this object; AddObjectData leaves it so unless the
    // caller gives an ID.
    InstanceID instanceID = 0;
    // In the file's byte order; reference slots are filled by Write.
    dynamic_array<uint8_t> bytes;
    // Filled by the tree walk in AddObject. It stays empty for AddObjectData, which is why raw
    // bytes are written without any reference being replaced.
    dynamic_array<ObjectReferenceSite> sites;
};

// A file that references can point into. Its position in m_Externals plus one is the file ID, so
// entries must keep their order.
struct AssetFileWriter::ExternalEntry
{
    explicit ExternalEntry(MemoryLabel label) : pathName(label) {}

    String pathName;
    GUID guid;
    int32_t type = 0;
};

namespace
{
// Indexed by AssetFileResourceImage, so the order must follow that enum.
constexpr const char* kExtensionNames[kAssetFileResourceImageCount] = {"resG", "res", "resS"};
// Four 32-bit words and four single bytes, as Write emits them. The data offset is computed from
// this before the header exists, so the two must agree.
constexpr uint64_t kHeaderSize = 20;

// Rounds up by division, so the alignment need not be a power of two: 13 with alignment 8 gives 20
// / 8 * 8 = 16, and 16 stays 16. The result must fit 32 bits.
uint32_t AlignUp(uint64_t value, uint32_t alignment) { return static_cast<uint32_t>((value + alignment - 1) / alignment * alignment); }

// Appends integers in one byte order; alignment counts from the first byte appended.
class ByteSink
{
public:
    // Keeps a reference to the array, not a copy. Write relies on this when it appends tree blobs
    // to the metadata directly between sink calls: the next Align4 sees the new size.
    ByteSink(dynamic_array<uint8_t>& bytes, bool bigEndian) : m_Bytes(bytes), m_Start(bytes.size()), m_BigEndian(bigEndian) {}

    void UInt8(uint8_t value) { m_Bytes.push_back(value); }
    void UInt16(uint16_t value) { Word(value, 2); }
    void UInt32(uint32_t value) { Word(value, 4); }
    void UInt64(uint64_t value) { Word(value, 8); }
    // The terminating zero is stored too, so an empty string takes one byte.
    void CString(const char* text) { m_Bytes.append(reinterpret_cast<const uint8_t*>(text), std::strlen(text) + 1); }
    // Four 32-bit words in the sink's byte order.
    void Words128(const void* value)
    {
        // Copied into words first, so that a big-endian sink reverses the bytes inside each word
        // while the order of the four words stays the same.
        uint32_t words[4];
        std::memcpy(words, value, sizeof(words));
        for (uint32_t word : words)
            UInt32(word);
    }
    void Align4()
    {
        while ((m_Bytes.size() - m_Start) % 4 != 0)
            m_Bytes.push_back(0);
    }
    size_t Size() const { return m_Bytes.size() - m_Start; }

private:
    void Word(uint64_t value, int width)
    {
        // Takes the bytes out by shifting, so the host's byte order plays no part. The value 17 in
        // four bytes becomes 0, 0, 0, 17 big-endian and 17, 0, 0, 0 little-endian.
        for (int i = 0; i < width; ++i)
        {
            const int shift = m_BigEndian ? (width - 1 - i) * 8 : i * 8;
            m_Bytes.push_back(static_cast<uint8_t>(value >> shift));
        }
    }

    dynamic_array<uint8_t>& m_Bytes;
    size_t m_Start;
    bool m_BigEndian;
};

// The in-place counterpart of ByteSink::Word, for slots that already exist in an object's bytes.
// The destination must have room for width bytes.
void StoreWord(uint8_t* destination, uint64_t value, int width, bool bigEndian)
{
    for (int i = 0; i < width; ++i)
    {
        const int shift = bigEndian ? (width - 1 - i) * 8 : i * 8;
        destination[i] = static_cast<uint8_t>(value >> shift);
    }
}

// Decides whether a type record carries a script ID. FindOrAddType and Write must use the same
// test, or records could differ in an ID that is never written.
bool IsScriptRecord(int32_t classID) { return classID == kAssetFileMonoBehaviourClassID || classID == -1; }
} // namespace

AssetFileWriter::AssetFileWriter(MemoryLabel label)
    : m_Label(label)
    , m_EngineVersion(GetEngineVersionWithoutRevision(), kMemString)
    , m_TrailingString(kMemString)
    , m_Types(label)
    , m_Objects(label)
    , m_Externals(label)
    , m_ReferenceMap(label)
    , m_ScriptReferences(label)
    , m_ResourceImages{dynamic_array<uint8_t>(label), dynamic_array<uint8_t>(label), dynamic_array<uint8_t>(label)}
    , m_Written(label)
{
}

// Entries are released with the label they were made with, so m_Label must not change during the
// writer's life.
AssetFileWriter::~AssetFileWriter()
{
    for (TypeEntry* type : m_Types)
        MORIX_DELETE(type, m_Label);
    for (ObjectEntry* object : m_Objects)
        MORIX_DELETE(object, m_Label);
    for (ExternalEntry* external : m_Externals)
        MORIX_DELETE(external, m_Label);
}

// Null stores an empty version; it does not bring back the default set by the constructor.
void AssetFileWriter::SetEngineVersion(const char* version) { m_EngineVersion = version != nullptr ? version : ""; }
void AssetFileWriter::SetTargetPlatform(int32_t platform) { m_TargetPlatform = platform; }
// May change at any time before Write. AddObject keeps the tree in either case, and only Write
// looks at the flag.
void AssetFileWriter::SetHasTypeTrees(bool hasTypeTrees) { m_HasTypeTrees = hasTypeTrees; }
void AssetFileWriter::SetTrailingString(const char* text) { m_TrailingString = text != nullptr ? text : ""; }

void AssetFileWriter::SetBigEndian(bool bigEndian)
{
    // Asking for the order already in use is accepted without an error, even after objects were
    // added.
    if (bigEndian == m_BigEndian)
        return;
    // Stored objects and trees are already in the old byte order.
    if (!m_Objects.empty() || !m_Types.empty())
    {
        MORIX_LOG_ERROR("AssetFileWriter: the byte order is chosen before the first object or type is added");
        return;
    }
    m_BigEndian = bigEndian;
}

// Compares paths exactly as text, with null taken as the empty path. File IDs start at 1 because 0
// means the file itself: the second distinct path gets 2. A path first seen through
// MapExternalReference is stored with a default GUID, so a caller with a real GUID must add the
// external before mapping into it.
int32_t AssetFileWriter::AddExternal(const char* pathName, const GUID& guid, int32_t type)
{
    const char* name = pathName != nullptr ? pathName : "";
    for (size_t i = 0; i < m_Externals.size(); ++i)
    {
        if (std::strcmp(m_Externals[i]->pathName.c_str(), name) == 0)
            return static_cast<int32_t>(i + 1);
    }
    ExternalEntry* external = MORIX_NEW(ExternalEntry, m_Label, m_Label);
    external->pathName = name;
    external->guid = guid;
    external->type = type;
    m_Externals.push_back(external);
    return static_cast<int32_t>(m_Externals.size());
}

void AssetFileWriter::MapExternalReference(InstanceID instanceID, const char* pathName, int64_t pathID)
{
    if (instanceID == 0)
    {
        MORIX_LOG_ERROR("AssetFileWriter: instance ID 0 is the null reference and cannot be mapped");
        return;
    }
    LocalReference reference;
    reference.m_FileID = AddExternal(pathName);
    reference.m_PathID = pathID;
    // A later mapping of the same ID replaces the earlier one when references are resolved.
    m_ReferenceMap.push_back(ReferenceMapping{instanceID, reference});
}

void AssetFileWriter::MapExternalObjects(const AssetFileWriter& other, const char* pathName)
{
    // Takes only the objects the other writer holds at this moment; later ones need another call.
    // Objects without an instance ID are skipped, since nothing could refer to them.
    for (const ObjectEntry* object : other.m_Objects)
    {
        if (object->instanceID != 0)
            MapExternalReference(object->instanceID, pathName, object->pathID);
    }
}

int16_t AssetFileWriter::AddScriptReference(int32_t fileID, int64_t pathID)
{
    // The index is stored in 16 signed bits with -1 kept for none. The last accepted reference is
    // number 32,767, at index 32,766. Equal references are not merged, so each call gives a new
    // index.
    if (m_ScriptReferences.size() >= static_cast<size_t>(INT16_MAX))
    {
        MORIX_LOG_ERROR("AssetFileWriter: a file holds at most %d script references", static_cast<int>(INT16_MAX));
        return -1;
    }
    LocalReference reference;
    reference.m_FileID = fileID;
    reference.m_PathID = pathID;
    m_ScriptReferences.push_back(reference);
    return static_cast<int16_t>(m_ScriptReferences.size() - 1);
}

// Chooses or checks a path ID but does not reserve it. The caller raises m_HighestPathID only once
// the object is stored, so a refused object uses up no number. After objects 5 and 2, an automatic
// ID is 6.
bool AssetFileWriter::TakePathID(int64_t& pathID)
{
    if (pathID == 0)
    {
        // Adding one to the highest possible value would overflow, so automatic numbering ends
        // here. Explicit lower IDs that are still free are accepted.
        if (m_HighestPathID == INT64_MAX)
        {
            MORIX_LOG_ERROR("AssetFileWriter: no path ID is left above %lld", static_cast<long long>(m_HighestPathID));
            return false;
        }
        pathID = m_HighestPathID + 1;
    }
    // Objects usually come in ascending order: only an ID at or below the highest one can
    // be taken already.
    if (m_Objects.empty() || pathID > m_HighestPathID)
        return true;
    for (const ObjectEntry* object : m_Objects)
    {
        if (object->pathID == pathID)
        {
            MORIX_LOG_ERROR("AssetFileWriter: path ID %lld is already used in this file", static_cast<long long>(pathID));
            return false;
        }
    }
    return true;
}

// Returns the index of a record that would be written identically, or appends a new one. The
// stored tree is compared as well as the hash, because a caller may supply its own hash and give
// the same one to different layouts.
int32_t AssetFileWriter::FindOrAddType(int32_t classID, const AssetFileObjectOptions& options, const dynamic_array<uint8_t>& treeBlob,
                                       const TypeTree& tree)
{
    Hash128 typeHash = options.typeHash;
    if (!typeHash.IsValid())
    {
        // The little-endian form, so the hash does not depend on the file's byte order.
        dynamic_array<uint8_t> plain(kMemTempAlloc);
        tree.WriteFlat(plain, false);
        SpookyHash128(plain.data(), plain.size(), typeHash);
    }
    // The ID is dropped for classes whose record does not store one; otherwise objects that differ
    // only in an unwritten ID would get separate records.
    const Hash128 scriptID = IsScriptRecord(classID) ? options.scriptID : Hash128();
    for (size_t i = 0; i < m_Types.size(); ++i)
    {
        const TypeEntry& type = *m_Types[i];
        if (type.hasTree && type.classID == classID && type.typeFlag == options.typeFlag &&
            type.scriptTypeIndex == options.scriptTypeIndex && type.scriptID == scriptID && type.typeHash == typeHash &&
            type.treeBlob.size() == treeBlob.size() && std::memcmp(type.treeBlob.data(), treeBlob.data(), treeBlob.size()) == 0)
            return static_cast<int32_t>(i);
    }
    TypeEntry* type = MORIX_NEW(TypeEntry, m_Label, m_Label);
    type->classID = classID;
    type->typeFlag = options.typeFlag;
    type->scriptTypeIndex = options.scriptTypeIndex;
    type->scriptID = scriptID;
    type->typeHash = typeHash;
    type->hasTree = true;
    type->treeBlob.assign(treeBlob.begin(), treeBlob.end());
    m_Types.push_back(type);
    return static_cast<int32_t>(m_Types.size() - 1);
}

// Runs the object's routines twice, once for the tree and once for the bytes, then adjusts the
// bytes in a fixed order: bulk data moves out, raw blocks are turned, fields are swapped and
// reference slots recorded. The type and the object are registered only after every check has
// passed, so a refusal adds neither. Since 0 is never a stored path ID, it can stand for failure.
int64_t AssetFileWriter::AddObject(Object& object, const AssetFileObjectOptions& options)
{
    const TypeRecord* record = object.GetTypeRecord();
    if (record == nullptr)
    {
        MORIX_LOG_ERROR("AssetFileWriter: object %d has no class record and cannot be written", object.GetInstanceID());
        return 0;
    }
    int64_t pathID = options.pathID;
    if (!TakePathID(pathID))
        return 0;

    // The writer converts references itself; the routines write instance IDs.
    const TransferOptionFlags flags = options.transferFlags & ~kTransferOptionFileLocalReferences;
    TypeTree tree(kMemTypeTree);
    // The tree and the bytes must come from the same flags, as the walks below read the bytes by
    // this tree.
    GenerateTypeTree(object, tree, flags);
    if (tree.Root().TypeName()[0] == '\0')
    {
        MORIX_LOG_ERROR("AssetFileWriter: class '%s' describes no type tree and cannot be written", record->className);
        return 0;
    }

    // Until it is pushed to m_Objects, the entry belongs to this function, so each refusal below
    // has to delete it.
    ObjectEntry* entry = MORIX_NEW(ObjectEntry, m_Label, m_Label);
    {
        // The scope ends the transfer and its cache before anything below reads or replaces
        // entry->bytes.
        MemoryStreamCacheWriter cache(entry->bytes);
        BinaryWriteTransfer transfer(flags);
        transfer.GetCacheWriter().InitWrite(cache);
        object.VirtualTransfer(transfer);
        transfer.GetCacheWriter().CompleteWriting();
    }
    // Has to come before the other steps: it reads counts in little-endian form and shortens the
    // object, which would make any recorded slot offsets wrong.
    if (options.streamedDataPath != nullptr && !StreamBulkData(*entry, tree, options.streamedDataPath))
    {
        MORIX_LOG_ERROR("AssetFileWriter: the bulk data of class '%s' could not be moved to the streamed image", record->className);
        MORIX_DELETE(entry, m_Label);
        return 0;
    }
    // Must run while the fields are still little-endian, because finding the blocks means reading
    // lengths from the bytes.
    if (m_BigEndian && !TurnRawBlocks(*entry, tree))
    {
        MORIX_LOG_ERROR("AssetFileWriter: the raw blocks of class '%s' do not follow their stored form", record->className);
        MORIX_DELETE(entry, m_Label);
        return 0;
    }
    // This walk does three jobs: it checks the bytes against the tree, swaps the fields for a
    // big-endian file and records where the references lie. It runs last so that those offsets are
    // final.
    TypeTreeByteWalker walker(entry->bytes.data(), entry->bytes.size(), m_BigEndian, &entry->sites);
    if (entry->bytes.size() > UINT32_MAX || !walker.Walk(tree))
    {
        MORIX_LOG_ERROR("AssetFileWriter: the %zu bytes written for class '%s' do not follow its type tree (stopped at byte %zu)",
                        entry->bytes.size(), record->className, walker.GetPosition());
        MORIX_DELETE(entry, m_Label);
        return 0;
    }

    dynamic_array<uint8_t> treeBlob(kMemTempAlloc);
    tree.WriteFlat(treeBlob, m_BigEndian);
    // The marker is INT32_MIN rather than -1, because -1 is itself a class ID that can be stored
    // for script types.
    const int32_t classID = options.classID == kAssetFileClassOfObject ? record->classID : options.classID;
    entry->typeIndex = FindOrAddType(classID, options, treeBlob, tree);
    entry->pathID = pathID;
    entry->instanceID = object.GetInstanceID();
    m_Objects.push_back(entry);
    // An explicit ID moves automatic numbering along: after 10, the next one is 11. A lower ID
    // leaves it where it was.
    m_HighestPathID = std::max(m_HighestPathID, pathID);
    return pathID;
}

// Works in two passes: a walk without swapping finds the span of each root field, then the blocks
// are turned inside those spans according to the root type's name.
bool AssetFileWriter::TurnRawBlocks(ObjectEntry& object, const TypeTree& tree)
{
    dynamic_array<RootFieldSpan> fields(kMemTempAlloc);
    TypeTreeByteWalker finder(object.bytes.data(), object.bytes.size(), false, nullptr);
    finder.RecordRootFieldSpans(&fields);
    // Bytes that do not follow the tree are reported by the swapping walk that comes next.
    if (!finder.Walk(tree))
        return true;
    return TurnRawBlocksToBigEndian(tree.Root().TypeName(), object.bytes.data(), object.bytes.size(), fields);
}

// Rebuilds the object's bytes in a second array, leaving out each bulk array that has a streaming
// info after it. The original is replaced only at the end. An object without such a pair comes out
// unchanged and still counts as success.
bool AssetFileWriter::StreamBulkData(ObjectEntry& object, const TypeTree& tree, const char* path)
{
    dynamic_array<BulkDataSpan> spans(kMemTempAlloc);
    TypeTreeByteWalker finder(object.bytes.data(), object.bytes.size(), false, nullptr);
    finder.RecordBulkDataSpans(&spans);
    if (!finder.Walk(tree))
        return false;
    const uint8_t* bytes = object.bytes.data();
    dynamic_array<uint8_t> moved(m_Label);
    moved.reserve(object.bytes.size());
    auto appendWord = [&moved](uint32_t value) { moved.append(reinterpret_cast<const uint8_t*>(&value), 4); };
    const uint32_t pathLength = static_cast<uint32_t>(std::strlen(path));
    // The position in the old bytes up to which everything has been copied or deliberately left
    // out.
    size_t copied = 0;
    for (size_t i = 0; i + 1 < spans.size(); ++i)
    {
        const BulkDataSpan& data = spans[i];
        const BulkDataSpan& info = spans[i + 1];
        // Only a typeless array directly followed in the list by a streaming info is moved.
        // Otherwise the search goes on one span later, so an array left without a partner stays
        // inside the object.
        if (data.kind != BulkDataSpan::kTypelessData || info.kind != BulkDataSpan::kStreamingInfo)
            continue;
        uint32_t count = 0;
        // The span begins with the array's 32-bit byte count, and the data itself follows after
        // those 4 bytes.
        std::memcpy(&count, bytes + data.start, 4);
        const uint32_t offset = AddResourceData(kAssetFileResourceImageResS, bytes + data.start + 4, count);
        moved.append(bytes + copied, data.start - copied);
        // Zero replaces the count and the data. For example, an array of 64 bytes at 100 to 168,
        // with its info at 168 to 180 and a path of 10 characters, gives 100 + 4 + 12 + 10 = 126
        // bytes, padded to 128; copying then goes on from old byte 180.
        appendWord(0);
        moved.append(bytes + data.end, info.start - data.end);
        appendWord(offset);
        appendWord(count);
        appendWord(pathLength);
        moved.append(reinterpret_cast<const uint8_t*>(path), pathLength);
        // Alignment counts from the object's first byte, which is where moved starts.
        while (moved.size() % 4 != 0)
            moved.push_back(0);
        copied = info.end;
        // The streaming info was used as the second half of this pair, so the loop must step over
        // it too.
        ++i;
    }
    moved.append(bytes + copied, object.bytes.size() - copied);
    object.bytes.swap(moved);
    return true;
}

// Appends without looking for an equal record, so each call gives a new index. The hash is stored
// as given; a zero hash is not replaced by one computed from the tree, as it is for AddObject. The
// tree is flattened at once in the current byte order.
int32_t AssetFileWriter::AddType(const AssetFileTypeDesc& desc)
{
    TypeEntry* type = MORIX_NEW(TypeEntry, m_Label, m_Label);
    type->classID = desc.classID;
    type->typeFlag = desc.typeFlag;
    type->scriptTypeIndex = desc.scriptTypeIndex;
    type->scriptID = desc.scriptID;
    type->typeHash = desc.typeHash;
    if (desc.tree != nullptr)
    {
        type->hasTree = true;
        desc.tree->WriteFlat(type->treeBlob, m_BigEndian);
    }
    m_Types.push_back(type);
    return static_cast<int32_t>(m_Types.size() - 1);
}

int64_t AssetFileWriter::AddObjectData(int32_t typeIndex, const void* data, size_t size, int64_t pathID, InstanceID instanceID)
{
    if (typeIndex < 0 || static_cast<size_t>(typeIndex) >= m_Types.size())
    {
        MORIX_LOG_ERROR("AssetFileWriter: type index %d is not one of the %zu types of this file", typeIndex, m_Types.size());
        return 0;
    }
    // Sizes are stored in 32 bits. Null data is accepted only together with size 0, which makes an
    // empty object.
    if (size > UINT32_MAX || (data == nullptr && size != 0))
    {
        MORIX_LOG_ERROR("AssetFileWriter: object data of %zu bytes cannot be stored", size);
        return 0;
    }
    if (!TakePathID(pathID))
        return 0;
    ObjectEntry* entry = MORIX_NEW(ObjectEntry, m_Label, m_Label);
    entry->pathID = pathID;
    entry->typeIndex = typeIndex;
    entry->instanceID = instanceID;
    if (size != 0)
        entry->bytes.append(static_cast<const uint8_t*>(data), size);
    m_Objects.push_back(entry);
    m_HighestPathID = std::max(m_HighestPathID, pathID);
    return pathID;
}

uint32_t AssetFileWriter::AddResourceData(AssetFileResourceImage image, const void* data, size_t size)
{
    if (image < 0 || image >= kAssetFileResourceImageCount)
    {
        MORIX_LOG_ERROR("AssetFileWriter: resource image %d does not exist", static_cast<int>(image));
        return 0;
    }
    dynamic_array<uint8_t>& bytes = m_ResourceImages[image];
    // The new block starts at the next multiple of 16: in an image of 20 bytes it goes to offset
    // 32, after 12 zero bytes.
    const uint64_t offset = AlignUp(bytes.size(), kAssetFileWriterResourceAlignment);
    // Checked before the padding is added, so a refused block leaves the image as it was.
    if (offset + size > UINT32_MAX || (data == nullptr && size != 0))
    {
        MORIX_LOG_ERROR("AssetFileWriter: %zu bytes do not fit the resource image", size);
        return 0;
    }
    bytes.resize_initialized(static_cast<size_t>(offset), 0);
    if (size != 0)
        bytes.append(static_cast<const uint8_t*>(data), size);
    return static_cast<uint32_t>(offset);
}

// Returns the live image, so data added later shows through the same reference.
const dynamic_array<uint8_t>& AssetFileWriter::GetResourceImage(AssetFileResourceImage image) const
{
    return m_ResourceImages[image >= 0 && image < kAssetFileResourceImageCount ? image : 0];
}

// Answers for a single ID by scanning. Its precedence (first object, then latest mapping, then
// null) has to match BuildReferenceTable, which Write uses for the file itself.
LocalReference AssetFileWriter::ResolveReference(InstanceID instanceID) const
{
    LocalReference reference;
    if (instanceID == 0)
        return reference;
    for (const ObjectEntry* object : m_Objects)
    {
        if (object->instanceID == instanceID)
        {
            reference.m_PathID = object->pathID;
            return reference;
        }
    }
    // Searched from the back, so the latest mapping of an ID is met first.
    for (size_t i = m_ReferenceMap.size(); i > 0; --i)
    {
        if (m_ReferenceMap[i - 1].instanceID == instanceID)
            return m_ReferenceMap[i - 1].reference;
    }
    return reference;
}

// Merges two sorted lists into one with a single entry per instance ID, so WriteReference can use
// a binary search. With an own object 5 and mappings 5, 5 and 9, the table gets the object for 5,
// skips both mappings of 5, then takes 9.
void AssetFileWriter::BuildReferenceTable(dynamic_array<ReferenceMapping>& table) const
{
    // Mapped IDs, the latest mapping of each; then the objects of this file, which win.
    dynamic_array<ReferenceMapping> mapped(m_ReferenceMap, kMemTempAlloc);
    // The sort must be stable: within a run of equal IDs the order of adding is kept, so the last
    // entry is the latest mapping. For own objects, the first entry of a run is the first object
    // added.
    std::stable_sort(mapped.begin(), mapped.end(),
                     [](const ReferenceMapping& a, const ReferenceMapping& b) { return a.instanceID < b.instanceID; });
    dynamic_array<ReferenceMapping> own(kMemTempAlloc);
    own.reserve(m_Objects.size());
    for (const ObjectEntry* object : m_Objects)
    {
        if (object->instanceID != 0)
            own.push_back(ReferenceMapping{object->instanceID, LocalReference{0, object->pathID}});
    }
    std::stable_sort(own.begin(), own.end(),
                     [](const ReferenceMapping& a, const ReferenceMapping& b) { return a.instanceID < b.instanceID; });

    table.clear();
    table.reserve(mapped.size() + own.size());
    size_t m = 0;
    size_t o = 0;
    while (m < mapped.size() || o < own.size())
    {
        // On equal IDs the own list goes first, which is what lets an object of this file win over
        // a mapping.
        const bool takeOwn = m == mapped.size() || (o < own.size() && own[o].instanceID <= mapped[m].instanceID);
        if (takeOwn)
        {
            const InstanceID id = own[o].instanceID;
            // The first object added under an ID names it.
            table.push_back(own[o]);
            while (o < own.size() && own[o].instanceID == id)
                ++o;
            // Mappings of an ID already named by an own object are dropped here, or the table
            // would hold that ID twice.
            while (m < mapped.size() && mapped[m].instanceID == id)
                ++m;
        }
        else
        {
            const InstanceID id = mapped[m].instanceID;
            while (m + 1 < mapped.size() && mapped[m + 1].instanceID == id)
                ++m;
            table.push_back(mapped[m]);
            ++m;
        }
    }
}

// Looks up the instance ID kept in the site, not the slot's bytes, which an earlier Write has
// already replaced. Each Write can therefore resolve again with objects and mappings added since.
void AssetFileWriter::WriteReference(ObjectEntry& object, size_t site, const dynamic_array<ReferenceMapping>& table) const
{
    const ObjectReferenceSite& where = object.sites[site];
    LocalReference reference;
    const ReferenceMapping* found =
        std::lower_bound(table.begin(), table.end(), where.storedFileID,
                         [](const ReferenceMapping& mapping, InstanceID id) { return mapping.instanceID < id; });
    if (where.storedFileID != 0 && found != table.end() && found->instanceID == where.storedFileID)
        reference = found->reference;
    // Reached for an unknown ID and also for a mapping whose path ID is 0. A reference that was
    // null from the start gives no warning.
    if (where.storedFileID != 0 && reference.m_PathID == 0)
        MORIX_LOG_WARNING("AssetFileWriter: object %lld refers to instance ID %d, which is neither in the file nor mapped; written as null",
                          static_cast<long long>(object.pathID), where.storedFileID);
    // A slot is 12 bytes: the 32-bit file ID, then the 64-bit path ID. Its size is fixed, so
    // resolving never moves the bytes behind it.
    uint8_t* slot = object.bytes.data() + where.offset;
    StoreWord(slot, static_cast<uint32_t>(reference.m_FileID), 4, m_BigEndian);
    StoreWord(slot + 4, static_cast<uint64_t>(reference.m_PathID), 8, m_BigEndian);
}

// Lays out the object data first, then the metadata, then the header, since each needs sizes from
// the one before. The output is touched only after the last check, so a failure leaves its old
// contents alone.
bool AssetFileWriter::Write(dynamic_array<uint8_t>& output)
{
    // A sorted copy of the pointers. m_Objects keeps the order of adding, on which the
    // first-object rule for references depends. Path IDs are unique, so the sort needs no tie
    // rule.
    dynamic_array<ObjectEntry*> sorted(m_Objects);
    std::sort(sorted.begin(), sorted.end(), [](const ObjectEntry* a, const ObjectEntry* b) { return a->pathID < b->pathID; });

    if (m_HasTypeTrees)
    {
        for (size_t i = 0; i < m_Types.size(); ++i)
        {
            if (!m_Types[i]->hasTree)
            {
                MORIX_LOG_ERROR("AssetFileWriter: type %zu has no type tree but the file carries type trees", i);
                return false;
            }
        }
    }

    // Object positions first: the metadata holds them.
    m_Written.clear();
    dynamic_array<ReferenceMapping> references(kMemTempAlloc);
    BuildReferenceTable(references);
    uint64_t dataEnd = 0;
    for (ObjectEntry* object : sorted)
    {
        for (size_t site = 0; site < object->sites.size(); ++site)
            WriteReference(*object, site, references);
        AssetFileWrittenObject written;
        written.pathID = object->pathID;
        written.typeIndex = object->typeIndex;
        // Objects of 13 and 20 bytes start at 0 and 16, and dataEnd becomes 36. The padding lies
        // before an object and is not part of its byteSize.
        const uint64_t start = AlignUp(dataEnd, kAssetFileWriterObjectAlignment);
        written.byteStart = static_cast<uint32_t>(start);
        written.byteSize = static_cast<uint32_t>(object->bytes.size());
        dataEnd = start + object->bytes.size();
        if (dataEnd > UINT32_MAX)
        {
            MORIX_LOG_ERROR("AssetFileWriter: the object data exceeds 4 GiB");
            return false;
        }
        // Entry i describes sorted[i]; the final copy loop depends on the two lists staying in
        // step.
        m_Written.push_back(written);
    }

    dynamic_array<uint8_t> metadata(m_Label);
    ByteSink sink(metadata, m_BigEndian);
    sink.CString(m_EngineVersion.c_str());
    sink.UInt32(static_cast<uint32_t>(m_TargetPlatform));
    sink.UInt8(m_HasTypeTrees ? 1 : 0);
    sink.UInt32(static_cast<uint32_t>(m_Types.size()));
    // Written in the order of m_Types, because the object records below name a type by its
    // position.
    for (const TypeEntry* type : m_Types)
    {
        sink.UInt32(static_cast<uint32_t>(type->classID));
        sink.UInt8(type->typeFlag);
        sink.UInt16(static_cast<uint16_t>(type->scriptTypeIndex));
        // The record has no marker for the script ID, so its presence must follow from the class
        // ID alone.
        if (IsScriptRecord(type->classID))
            sink.Words128(&type->scriptID);
        sink.Words128(&type->typeHash);
        // Appended as it is: the blob was flattened in the file's byte order when the type was
        // added.
        if (m_HasTypeTrees)
            metadata.append(type->treeBlob.data(), type->treeBlob.size());
    }
    sink.UInt32(static_cast<uint32_t>(m_Written.size()));
    for (const AssetFileWrittenObject& written : m_Written)
    {
        // The strings and single bytes before this can end anywhere. Each record is 20 bytes, so
        // once the first is aligned the rest follow without padding.
        sink.Align4();
        sink.UInt64(static_cast<uint64_t>(written.pathID));
        sink.UInt32(written.byteStart);
        sink.UInt32(written.byteSize);
        sink.UInt32(static_cast<uint32_t>(written.typeIndex));
    }
    sink.UInt32(static_cast<uint32_t>(m_ScriptReferences.size()));
    for (const LocalReference& reference : m_ScriptReferences)
    {
        sink.UInt32(static_cast<uint32_t>(reference.m_FileID));
        sink.Align4();
        sink.UInt64(static_cast<uint64_t>(reference.m_PathID));
    }
    sink.UInt32(static_cast<uint32_t>(m_Externals.size()));
    // The order gives the file IDs already stored in references, so the list must not be sorted or
    // thinned out.
    for (const ExternalEntry* external : m_Externals)
    {
        sink.CString("");
        sink.Words128(external->guid.data);
        sink.UInt32(static_cast<uint32_t>(external->type));
        sink.CString(external->pathName.c_str());
    }
    sink.CString(m_TrailingString.c_str());

    // With 45 bytes of metadata, 20 + 45 = 65 is rounded up to 80; object data ending at 36 then
    // makes a file of 116 bytes.
    const uint64_t dataOffset = AlignUp(kHeaderSize + metadata.size(), kAssetFileWriterDataAlignment);
    const uint64_t fileSize = dataOffset + dataEnd;
    if (fileSize > UINT32_MAX)
    {
        MORIX_LOG_ERROR("AssetFileWriter: the file would exceed 4 GiB");
        return false;
    }

    output.clear();
    output.reserve(static_cast<size_t>(fileSize));
    // The header has its own sink because it is big-endian in every file; the byte after its four
    // words tells the order of the rest.
    ByteSink header(output, true);
    header.UInt32(static_cast<uint32_t>(metadata.size()));
    header.UInt32(static_cast<uint32_t>(fileSize));
    header.UInt32(kAssetFileWriterFormatVersion);
    header.UInt32(static_cast<uint32_t>(dataOffset));
    header.UInt8(m_BigEndian ? 1 : 0);
    header.UInt8(0);
    header.UInt8(0);
    header.UInt8(0);
    output.append(metadata.data(), metadata.size());
    output.resize_initialized(static_cast<size_t>(dataOffset), 0);
    for (size_t i = 0; i < sorted.size(); ++i)
    {
        // Fills the gap before the object with zeros. Starts only grow from one object to the
        // next, so this never cuts off bytes already written.
        output.resize_initialized(static_cast<size_t>(dataOffset + m_Written[i].byteStart), 0);
        output.append(sorted[i]->bytes.data(), sorted[i]->bytes.size());
    }
    return true;
}

// Builds the whole file in memory first, so a layout that Write refuses creates no file. The main
// file is stored before the images, and a failure in between leaves those already stored in place.
bool AssetFileWriter::WriteFile(const char* path)
{
    dynamic_array<uint8_t> bytes(m_Label);
    if (!Write(bytes))
        return false;
    const String filePath(path != nullptr ? path : "");
    if (!WriteBytesToFile(bytes.data(), bytes.size(), filePath))
    {
        MORIX_LOG_ERROR("AssetFileWriter: could not write '%s'", filePath.c_str());
        return false;
    }
    for (int image = 0; image < kAssetFileResourceImageCount; ++image)
    {
        const dynamic_array<uint8_t>& imageBytes = m_ResourceImages[image];
        if (imageBytes.empty())
            continue;
        // The extension is added to the full name, so level.assets gives level.assets.resG beside
        // it.
        const String imagePath = AppendPathExtension(filePath, String(kExtensionNames[image]));
        if (!WriteBytesToFile(imageBytes.data(), imageBytes.size(), imagePath))
        {
            MORIX_LOG_ERROR("AssetFileWriter: could not write '%s'", imagePath.c_str());
            return false;
        }
    }
    return true;
}
} // namespace morix

/*
 * Parses the metadata block of an asset file from memory into the tables of the AssetFile it was
 * built for, following the layout differences between format versions. Read walks the block once
 * from front to back; each stage needs what earlier ones left behind, since the type-tree flag
 * sets the size of type records and objects are resolved against the finished type table. Position
 * and failure flag are shared by all stages: a primitive read past the end sets the flag, and the
 * stage then turns it into one logged error. Counts are checked against the bytes left before a
 * table is sized by them. A failed read leaves whatever was parsed up to then in the AssetFile.
 */
#include "Runtime/Serialization/AssetFile/AssetFileMetadata.h"

#include <algorithm>
#include <cstring>

#include "Foundation/Hashing/Hash128.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/Formatting.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Utilities/BuildInformation.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/AssetFile/AssetFile.h"
#include "Runtime/Serialization/AssetFile/ScriptReferenceReading.h"
#include "Runtime/Serialization/FileCacheReader.h"
#include "Runtime/Serialization/TransferFlags.h"
#include "Runtime/Serialization/TypeTree.h"

namespace morix
{
namespace
{
// Type records of this class carry a script hash from version 13 on, and its objects in versions
// up to 10 hold their script reference in their own bytes.
constexpr int32_t kMetadataMonoBehaviourClassID = 114;
constexpr int32_t kAcceptedTargetPlatforms[] = {2, 3, 4, 5, 17, 19, 21, 24, 25, 27};

// Sizes of the smallest stored records, for bounding counts by the bytes left.
size_t MinimumTypeTreeBytes(int32_t version)
{
    // Version 11 uses the older recursive form although 10 and 12 do not, so this test cannot be
    // shortened to a single lower bound.
    if (version == 10 || version >= 12)
        return 8 + sizeof(TypeTreeNode);
    // Two empty names, byte size, is-array, node version and child count, with the fields
    // the version adds.
    size_t bytes = 2 + 4 + 4 + 4 + 4;
    if (version == 2)
        bytes += 4;
    // Version 3 is the one without these eight bytes. The sums are 30 for version 2, 18 for
    // version 3 and 26 for versions 4 to 9 and 11.
    if (version != 3)
        bytes += 8;
    return bytes;
}

// Must never exceed the smallest record ReadType accepts, or CountFits would refuse good files.
// The script hash is left out because some records lack it. Version 17 without trees gives 4 + 1 +
// 2 + 16 = 23 bytes.
size_t MinimumTypeRecordBytes(int32_t version, bool hasTypeTrees)
{
    size_t bytes = 4;
    if (version >= 16)
        bytes += 1;
    if (version >= 17)
        bytes += 2;
    if (version >= 13)
        bytes += 16;
    if (hasTypeTrees)
        bytes += MinimumTypeTreeBytes(version);
    return bytes;
}

// Mirrors the fields ReadObject reads, so a change there has to be made here too. Alignment
// padding is not counted because it can be zero. Version 15 gives 8 + 12 + 2 + 2 + 1 = 25 bytes,
// version 17 gives 20.
size_t MinimumObjectRecordBytes(int32_t version)
{
    size_t bytes = (version >= 14 ? 8 : 4) + 12;
    if (version < 16)
        bytes += 2;
    if (version < 11)
        bytes += 2;
    if (version >= 11 && version <= 16)
        bytes += 2;
    if (version == 15 || version == 16)
        bytes += 1;
    return bytes;
}

// Both strings count as empty, one byte each, and the 20 bytes are the GUID with the type. Version
// 17 gives 1 + 1 + 20 = 22.
size_t MinimumExternalRecordBytes(int32_t version)
{
    size_t bytes = 1;
    if (version >= 6)
        bytes += 1;
    if (version >= 5)
        bytes += 20;
    return bytes;
}
} // namespace

const TypeRecord* FindOrCreateStoredClass(int32_t classID)
{
    if (const TypeRecord* type = FindTypeByClassID(classID))
        return type;
    return FindOrCreateTypeByClassID(classID);
}

bool IsAcceptedAssetFileTargetPlatform(int32_t platform)
{
    for (int32_t accepted : kAcceptedTargetPlatforms)
        if (accepted == platform)
            return true;
    return false;
}

// Copies the byte order from the file, so that must be settled before the reader is made. The
// metadata is not copied: it and the file have to outlive the reader.
AssetFileMetadataReader::AssetFileMetadataReader(AssetFile& file, int32_t formatVersion, uint32_t dataOffset, const uint8_t* metadata,
                                                 uint32_t metadataSize, uint32_t objectLimit)
    : m_File(file)
    , m_Version(formatVersion)
    , m_DataOffset(dataOffset)
    , m_Begin(metadata)
    , m_Position(metadata)
    , m_End(metadata + metadataSize)
    , m_ObjectLimit(objectLimit)
    , m_Swap(file.m_ByteSwapped)
    , m_FirstUse(kMemTempAlloc)
    , m_ClassPositions(kMemTempAlloc)
{
    // Null metadata becomes an empty range whatever size came with it.
    if (metadata == nullptr)
        m_End = m_Position;
}

// Returns false so that a stage can fail and log in one return statement. Only the first failure
// is logged, with the position at which it was noticed, which may lie before the field that did
// not fit.
bool AssetFileMetadataReader::Fail(const char* reason)
{
    m_Failed = true;
    if (!m_Reported)
    {
        m_Reported = true;
        MORIX_LOG_ERROR("Invalid serialized file metadata (%s, format version %d, at byte %lld of %lld). File: \"%s\"", reason, m_Version,
                        static_cast<long long>(m_Position - m_Begin), static_cast<long long>(m_End - m_Begin), m_File.m_Path.c_str());
    }
    return false;
}

// For failures whose own message was already logged: marking them as reported keeps a later Fail
// from adding a second one.
bool AssetFileMetadataReader::FailQuietly()
{
    m_Failed = true;
    m_Reported = true;
    return false;
}

// A read that does not fit leaves the position alone, returns 0 and sets m_Failed, which nothing
// here clears again. A caller can therefore read a run of fields and test the flag once, but must
// do so before using any of them. The wider reads follow the same rule.
uint8_t AssetFileMetadataReader::ReadUInt8()
{
    if (!Has(1))
    {
        m_Failed = true;
        return 0;
    }
    return *m_Position++;
}

uint16_t AssetFileMetadataReader::ReadUInt16()
{
    if (!Has(2))
    {
        m_Failed = true;
        return 0;
    }
    uint16_t value;
    // Fields may lie at any address, since strings and single bytes precede them; copying avoids
    // an unaligned load.
    std::memcpy(&value, m_Position, 2);
    m_Position += 2;
    return m_Swap ? __builtin_bswap16(value) : value;
}

int16_t AssetFileMetadataReader::ReadInt16() { return static_cast<int16_t>(ReadUInt16()); }

uint32_t AssetFileMetadataReader::ReadUInt32()
{
    if (!Has(4))
    {
        m_Failed = true;
        return 0;
    }
    uint32_t value;
    std::memcpy(&value, m_Position, 4);
    m_Position += 4;
    return m_Swap ? __builtin_bswap32(value) : value;
}

int32_t AssetFileMetadataReader::ReadInt32() { return static_cast<int32_t>(ReadUInt32()); }

int64_t AssetFileMetadataReader::ReadInt64()
{
    if (!Has(8))
    {
        m_Failed = true;
        return 0;
    }
    uint64_t value;
    std::memcpy(&value, m_Position, 8);
    m_Position += 8;
    return static_cast<int64_t>(m_Swap ? __builtin_bswap64(value) : value);
}

void AssetFileMetadataReader::ReadHash(Hash128& hash)
{
    // Four 32-bit words, each in the file's byte order, laid out in memory order.
    uint32_t words[4];
    for (uint32_t& word : words)
        word = ReadUInt32();
    std::memcpy(&hash, words, sizeof(words));
}

void AssetFileMetadataReader::ReadString(String& text)
{
    if (m_Failed)
    {
        // After an earlier failure the text is emptied, so no previous content passes for a value
        // read from the file.
        text.clear();
        return;
    }
    if (!ReadMetadataString(text, m_Position, m_End))
        m_Failed = true;
}

void AssetFileMetadataReader::Skip(size_t bytes)
{
    if (!Has(bytes))
    {
        m_Failed = true;
        return;
    }
    m_Position += bytes;
}

// Moves to the next multiple of four, counted from the start of the metadata and not from the
// memory address. Offset 5 gives 8 - 5 = 3 bytes of padding, offset 8 gives none.
void AssetFileMetadataReader::Align()
{
    const size_t offset = static_cast<size_t>(m_Position - m_Begin);
    const size_t padding = ((offset + 3) & ~size_t(3)) - offset;
    if (padding != 0)
        Skip(padding);
}

// Dividing the bytes left avoids the overflow that count times size could have. With 100 bytes
// left and records of at least 23, a count of 4 passes and 5 fails. The minimum must not be zero.
bool AssetFileMetadataReader::CountFits(int64_t count, size_t minimumBytes) const
{
    return count >= 0 && static_cast<uint64_t>(count) <= Remaining() / minimumBytes;
}

bool AssetFileMetadataReader::Read()
{
    if (m_Version >= 7)
        ReadString(m_File.m_EngineVersion);
    if (m_Failed)
        return Fail("the engine version runs past the end");
    if (!ReadPlatformAndTypeTreeFlag())
        return false;
    if (!ReadTypes())
        return false;
    if (!ReadObjects())
        return false;
    // Has to follow the objects, because a file without objects is accepted whatever engine
    // version it names.
    if (!CheckEngineVersion())
        return false;
    if (!ReadScriptTypes())
        return false;
    if (!ReadExternals())
        return false;
    if (m_Version >= 5)
    {
        ReadString(m_File.m_TrailingString);
        if (m_Failed)
            return Fail("the trailing string runs past the end");
    }
    // Leftover bytes mean that the fields were not laid out as this version expects, so the tables
    // cannot be relied on even though each read succeeded.
    if (m_Position != m_End)
        return Fail("bytes are left after the last field");
    return true;
}

// Files before version 8 store neither field and those of versions 8 to 12 only the platform; both
// count as having type trees, so the flag can be false only from version 13 on.
bool AssetFileMetadataReader::ReadPlatformAndTypeTreeFlag()
{
    m_File.m_HasTypeTrees = true;
    if (m_Version < 8)
        return true;
    const int32_t platform = ReadInt32();
    if (m_Failed)
        return Fail("the target platform runs past the end");
    m_File.m_TargetPlatform = platform;
    if (!IsAcceptedAssetFileTargetPlatform(platform))
    {
        MORIX_LOG_ERROR(
            "The file can not be loaded because it was created for another build target that is not compatible with this platform.\n"
            "Please make sure to build AssetBundles using the build target platform that it is used by.\n"
            "File's Build target is: %d\n",
            platform);
        return Fail("the build target is not accepted");
    }
    if (m_Version >= 13)
    {
        m_File.m_HasTypeTrees = ReadUInt8() != 0;
        if (m_Failed)
            return Fail("the type-tree flag runs past the end");
    }
    return true;
}

bool AssetFileMetadataReader::ReadTypes()
{
    const int32_t count = ReadInt32();
    if (m_Failed)
        return Fail("the type count runs past the end");
    // Before version 16 an object whose class ID has no record falls back to type 0, so that entry
    // must exist. Later versions may have an empty table.
    if (m_Version < 16 && count < 1)
    {
        MORIX_LOG_ERROR("Unable to load type information from this file.");
        return Fail("no type records before format version 16");
    }
    if (!CountFits(count, MinimumTypeRecordBytes(m_Version, m_File.m_HasTypeTrees)))
        return Fail("the type count does not fit in the metadata");

    m_StoredTypeCount = count;
    m_File.m_Types.resize(static_cast<size_t>(count));
    // The size is compared after resizing because a failed allocation would leave the table
    // shorter than the loop below assumes.
    if (m_File.m_Types.size() != static_cast<size_t>(count))
        return Fail("the type table could not be allocated");
    // Up to version 16 the script index and flag of a type are taken from the first object that
    // uses it, and 0 marks a type still waiting for that object. Version 17 stores both in the
    // type record.
    m_FirstUse.resize_initialized(static_cast<size_t>(count), m_Version >= 17 ? 1 : 0);
    if (m_Version < 16)
        m_ClassPositions.reserve(static_cast<size_t>(count));

    for (int32_t position = 0; position < count; ++position)
        if (!ReadType(position))
            return false;

    // Sorted by ID and then position, so that the last record of an ID is found last.
    std::sort(m_ClassPositions.begin(), m_ClassPositions.end(), [](const ClassPosition& a, const ClassPosition& b) {
        return a.classID != b.classID ? a.classID < b.classID : a.position < b.position;
    });
    return true;
}

// Fills one entry of the already sized type table. All fixed fields are read and checked for
// failure before the entry is touched; the optional tree follows them directly.
bool AssetFileMetadataReader::ReadType(int32_t position)
{
    const int32_t classID = ReadInt32();
    uint8_t typeFlag = 0;
    int16_t scriptTypeIndex = -1;
    if (m_Version >= 16)
        typeFlag = ReadUInt8();
    if (m_Version >= 17)
        scriptTypeIndex = ReadInt16();
    // Before version 16 any negative ID marks a script type, from 16 on only -1 does. This decides
    // whether a script hash precedes the type hash, and a wrong answer would shift everything
    // after it by 16 bytes.
    const bool isScriptType = m_Version < 16 ? classID < 0 : classID == -1;
    Hash128 scriptID;
    Hash128 typeHash;
    if (m_Version >= 13)
    {
        if (classID == kMetadataMonoBehaviourClassID || isScriptType)
            ReadHash(scriptID);
        ReadHash(typeHash);
    }
    if (m_Failed)
        return Fail("a type record runs past the end");

    SerializedType& type = m_File.m_Types[static_cast<size_t>(position)];
    // A negative ID in an old file leaves the class null for now; ReadObject fills it in from the
    // first object that uses the type.
    type.SetType(m_Version < 16 && classID < 0 ? nullptr : FindOrCreateStoredClass(classID));
    type.SetTypeFlag(typeFlag);
    type.SetScriptTypeIndex(scriptTypeIndex);
    type.SetScriptID(scriptID);
    type.SetTypeHash(typeHash);

    if (m_File.m_HasTypeTrees)
    {
        TypeTree* tree = MORIX_NEW(TypeTree, kMemTypeTree, kMemTypeTree);
        if (tree == nullptr)
            return Fail("a type tree could not be allocated");
        // The tree is read through a copy of the position, so a failure is reported at the tree's
        // start and m_Position advances only past a complete tree.
        const uint8_t* cursor = m_Position;
        if (!ReadTypeTree(*tree, cursor, m_End, m_Version, m_Swap) || cursor > m_End)
        {
            MORIX_DELETE(tree, kMemTypeTree);
            return Fail("a type tree does not read");
        }
        m_Position = cursor;
        // From here the type owns the tree; until then this method has to delete it on failure.
        type.SetTypeTree(tree);
    }

    // The stored ID is kept, negative ones included, because objects of these versions name their
    // type by it and not by position.
    if (m_Version < 16)
        m_ClassPositions.push_back(ClassPosition{classID, position});
    return true;
}

// Needs m_ClassPositions sorted by ReadTypes. The entry before the upper bound is the last record
// of the ID: with (1,0), (4,1), (4,3), ID 4 gives position 3. ID 2 lands after (1,0), whose ID
// differs, and gives 0.
int32_t AssetFileMetadataReader::FindTypePositionOfClassID(int32_t classID) const
{
    const ClassPosition* end = m_ClassPositions.end();
    const ClassPosition* after =
        std::upper_bound(m_ClassPositions.begin(), end, classID, [](int32_t id, const ClassPosition& entry) { return id < entry.classID; });
    if (after == m_ClassPositions.begin() || (after - 1)->classID != classID)
        return 0;
    return (after - 1)->position;
}

bool AssetFileMetadataReader::ReadObjects()
{
    // Versions 7 to 13 have four bytes ahead of the count; without passing them the count would be
    // taken from the wrong place.
    if (m_Version >= 7 && m_Version <= 13)
        Skip(4);
    const int32_t count = ReadInt32();
    if (m_Failed)
        return Fail("the object count runs past the end");
    if (!CountFits(count, MinimumObjectRecordBytes(m_Version)))
        return Fail("the object count does not fit in the metadata");
    if (!m_File.m_Objects.reserve(static_cast<size_t>(count)))
        return Fail("the object table could not be allocated");

    for (int32_t i = 0; i < count; ++i)
        if (!ReadObject())
            return false;
    if (!SortObjects())
        return false;
    ReportOverlappingObjects();
    return true;
}

// Only warns and never fails the open; if the temporary list cannot be reserved, just the warning
// is lost. Empty objects are left out because they occupy no bytes.
void AssetFileMetadataReader::ReportOverlappingObjects()
{
    const dynamic_array<ObjectEntry>& objects = m_File.m_Objects;
    dynamic_array<const ObjectEntry*> byStart(kMemTempAlloc);
    if (!byStart.reserve(objects.size()))
        return;
    for (const ObjectEntry& entry : objects)
        if (entry.byteSize != 0)
            byStart.push_back(&entry);
    std::sort(byStart.begin(), byStart.end(), [](const ObjectEntry* a, const ObjectEntry* b) { return a->byteStart < b->byteStart; });
    const ObjectEntry* first = nullptr;
    const ObjectEntry* second = nullptr;
    size_t pairs = 0;
    // The object reaching furthest so far: any later one that starts before its end shares bytes.
    const ObjectEntry* furthest = nullptr;
    for (const ObjectEntry* entry : byStart)
    {
        // Two objects with exactly the same start and size are not counted as overlapping.
        const bool sameBytes = furthest != nullptr && entry->byteStart == furthest->byteStart && entry->byteSize == furthest->byteSize;
        if (furthest != nullptr && !sameBytes && entry->byteStart < uint64_t(furthest->byteStart) + furthest->byteSize)
        {
            if (pairs++ == 0)
            {
                first = furthest;
                second = entry;
            }
        }
        // Comparing with the direct predecessor would miss overlaps. With ranges 0-100, 10-20 and
        // 50-60, the third is clear of the second but lies inside the first, which therefore stays
        // the furthest.
        if (furthest == nullptr || uint64_t(entry->byteStart) + entry->byteSize > uint64_t(furthest->byteStart) + furthest->byteSize)
            furthest = entry;
    }
    if (pairs == 0)
        return;
    MORIX_LOG_WARNING("The objects with path IDs %lld and %lld of \"%s\" share stored bytes%s: one of them is read from bytes that are not "
                      "its own.",
                      static_cast<long long>(first->pathID), static_cast<long long>(second->pathID), m_File.m_Path.c_str(),
                      pairs > 1 ? FormatString(" (and %zu more objects do)", pairs - 1).c_str() : "");
}

// Establishes the strictly ascending path IDs that binary search relies on. A table already in
// that order, without repeats, returns at once and needs no temporary memory.
bool AssetFileMetadataReader::SortObjects()
{
    dynamic_array<ObjectEntry>& objects = m_File.m_Objects;
    const auto ascending = [](const ObjectEntry& a, const ObjectEntry& b) { return a.pathID < b.pathID; };
    if (std::adjacent_find(objects.begin(), objects.end(),
                           [](const ObjectEntry& a, const ObjectEntry& b) { return a.pathID >= b.pathID; }) == objects.end())
        return true;

    // Lookups binary-search the table. Sorted by path ID and then by file position, so that
    // of two rows with one path ID the first in the file is the one kept.
    struct Row
    {
        ObjectEntry entry;
        size_t position;
    };
    dynamic_array<Row> rows(kMemTempAlloc);
    if (!rows.reserve(objects.size()))
        return Fail("the object table could not be sorted");
    for (size_t i = 0; i < objects.size(); ++i)
        rows.push_back(Row{objects[i], i});
    // std::sort does not keep equal elements in order, so the file position breaks ties. IDs 5, 3,
    // 5 become 3, 5 (first row), 5 (third row), and the loop below keeps two of the three.
    std::sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
        return ascending(a.entry, b.entry) || (a.entry.pathID == b.entry.pathID && a.position < b.position);
    });
    const size_t stored = objects.size();
    objects.clear();
    for (const Row& row : rows)
        if (objects.empty() || objects.back().pathID != row.entry.pathID)
            objects.push_back(row.entry);
    MORIX_LOG_WARNING("The object table of \"%s\" is not in ascending order of path ID; it was sorted%s (%lld of %lld objects kept).",
                      m_File.m_Path.c_str(), objects.size() != stored ? " and repeated path IDs keep their first object" : "",
                      static_cast<long long>(objects.size()), static_cast<long long>(stored));
    return true;
}

// Reads one row, checks its byte range, settles its type and appends it. The type may be changed
// or a new one added on the way, so the result depends on the order of the rows.
bool AssetFileMetadataReader::ReadObject()
{
    if (m_Version >= 14)
        Align();
    const int64_t pathID = m_Version >= 14 ? ReadInt64() : static_cast<int64_t>(ReadInt32());
    const uint32_t byteStart = ReadUInt32();
    const uint32_t byteSize = ReadUInt32();
    // Before version 16 this is a class ID to look up among the type records; from 16 on it is the
    // position in the type table itself.
    const int32_t typeValue = ReadInt32();
    int32_t objectClassID = -1;
    if (m_Version < 16)
        objectClassID = static_cast<int32_t>(ReadInt16());
    if (m_Version < 11)
        Skip(2);
    int16_t scriptTypeIndex = -1;
    if (m_Version >= 11 && m_Version <= 16)
        scriptTypeIndex = ReadInt16();
    uint8_t typeFlag = 0;
    if (m_Version == 15 || m_Version == 16)
        typeFlag = ReadUInt8();
    if (m_Failed)
        return Fail("an object record runs past the end");

    // Summed in 64 bits so that it cannot wrap: data offset 0x1000 with byteStart 0xFFFFF000 gives
    // 0x100000000 and is refused, where 32 bits would give 0. The check also makes the later
    // narrowing of start lossless.
    const uint64_t start = static_cast<uint64_t>(m_DataOffset) + byteStart;
    const uint64_t end = start + byteSize;
    if (start > 0xFFFFFFFFull || end > 0xFFFFFFFFull || end > m_ObjectLimit)
        return Fail("an object's bytes lie outside the file");

    dynamic_array<SerializedType>& types = m_File.m_Types;
    int32_t position = 0;
    if (m_Version < 16)
    {
        position = FindTypePositionOfClassID(typeValue);
        const TypeRecord* storedClass = types[static_cast<size_t>(position)].GetType();
        // The record's class and the object's own class disagree: the object gets an entry of its
        // own class based on that record. With the layout check off, the stored tree is always
        // used to read it.
        if (storedClass != nullptr && storedClass->classID != -1 && storedClass->classID != objectClassID)
        {
            const TypeRecord* objectClass = objectClassID == -1 ? nullptr : FindOrCreateStoredClass(objectClassID);
            position = m_File.AddType(objectClass, typeFlag, scriptTypeIndex, position);
            // AddType can add an entry to the table, so the type is reached again by position and
            // not through a reference taken earlier.
            types[static_cast<size_t>(position)].SetCheckLayout(0);
        }
        else if (storedClass == nullptr || storedClass->classID == -1)
        {
            // A record without a class takes the class of the object. Later objects with the same
            // type value and class then match it and pass by both branches.
            SerializedType& type = types[static_cast<size_t>(position)];
            type.SetCheckLayout(0);
            type.SetType(objectClassID == -1 ? nullptr : FindOrCreateStoredClass(objectClassID));
        }

        // These versions store no script index in the row, so it is derived from the object's data
        // and replaces the -1 set above.
        if (m_Version <= 10 && types[static_cast<size_t>(position)].GetClassID() == kMetadataMonoBehaviourClassID)
        {
            if (!ExtractScriptReference(byteStart, byteSize, position, scriptTypeIndex))
                return false;
        }
    }
    else
        position = typeValue;

    // From version 16 on the position comes unchecked from the file, and this is the test that
    // guards the indexing below.
    if (position < 0 || static_cast<size_t>(position) >= types.size())
        return Fail("an object names a type that does not exist");

    if (m_Version <= 16)
    {
        // Entries added by AddType lie at or beyond m_StoredTypeCount and have no slot in
        // m_FirstUse; they received their flag and script index when they were made.
        if (position < m_StoredTypeCount && m_FirstUse[static_cast<size_t>(position)] == 0)
        {
            SerializedType& type = types[static_cast<size_t>(position)];
            type.SetScriptTypeIndex(scriptTypeIndex);
            type.SetTypeFlag(typeFlag);
            m_FirstUse[static_cast<size_t>(position)] = 1;
        }
        const SerializedType& type = types[static_cast<size_t>(position)];
        if (type.GetTypeFlag() != typeFlag)
        {
            MORIX_LOG_ERROR("Invalid serialized file. File: \"%s\"", m_File.m_Path.c_str());
            return FailQuietly();
        }
        // One type entry holds one script index. If the first object gave the entry index 0 and
        // this one has index 1, it is moved to a matching or new entry with index 1, and the
        // earlier object keeps the old one.
        if (type.GetScriptTypeIndex() != scriptTypeIndex)
            position = m_File.AddType(type.GetType(), typeFlag, scriptTypeIndex, position);
    }

    // The stored start already includes the data offset; adding it again when reading would miss
    // the object.
    m_File.m_Objects.push_back(ObjectEntry{pathID, static_cast<uint32_t>(start), byteSize, position});
    return true;
}

// Finds the script reference inside the object's bytes, guided by the type's tree, and returns its
// index in the file's script table. This reads object data while the metadata is still being
// parsed, so the file's reader must already exist. byteStart is the raw value of the row, since
// the data offset is added here.
bool AssetFileMetadataReader::ExtractScriptReference(uint32_t byteStart, uint32_t byteSize, int32_t typePosition, int16_t& scriptTypeIndex)
{
    const TypeTree* tree = m_File.m_Types[static_cast<size_t>(typePosition)].GetTypeTree();
    LocalReference reference;
    const uint64_t position = static_cast<uint64_t>(m_File.m_BaseOffset) + m_DataOffset + byteStart;
    if (tree == nullptr || m_File.m_Reader == nullptr ||
        !FindScriptReferenceInObjectData(*tree, position, byteSize, *m_File.m_Reader, m_File.m_ByteSwapped, reference))
    {
        MORIX_LOG_ERROR("Script extraction failure");
        return Fail("the script reference of an old script behaviour cannot be read");
    }
    dynamic_array<LocalReference>& scripts = m_File.m_ScriptTypes;
    // Equal references share one index, so objects of one script do not end up with separate type
    // entries for it.
    const LocalReference* found = FindScriptReference(scripts.begin(), scripts.end(), reference);
    size_t index = static_cast<size_t>(found - scripts.begin());
    if (found == scripts.end())
    {
        // Keeps the highest index at 0x7FFE, well inside the signed 16-bit range in which -1
        // stands for no script.
        if (scripts.size() >= 0x7FFF)
            return Fail("too many script references for a 16-bit index");
        scripts.push_back(reference);
        index = scripts.size() - 1;
    }
    scriptTypeIndex = static_cast<int16_t>(index);
    return true;
}

// Without type trees the objects can only be read along this build's own class layouts, so the
// stored engine version has to match. Files with trees, files without objects and files opened
// with the object-read option are exempt. Trees are missing only from version 13 on, so the
// version string was read in every file that gets compared.
bool AssetFileMetadataReader::CheckEngineVersion()
{
    if (m_File.m_Objects.empty() || m_File.m_HasTypeTrees || (m_File.m_Options & kTransferOptionAssetFileObjectRead) != 0)
        return true;
    const String& stored = m_File.m_EngineVersion;
    const char* lineFeed = static_cast<const char*>(std::memchr(stored.c_str(), '\n', stored.length()));
    // Files store the version alone; files written before that stored it with the revision
    // the start-up log shows, and are still the same player's.
    const bool matches = lineFeed != nullptr ? std::strcmp(lineFeed + 1, "2") == 0
                                             : stored == GetEngineVersionWithoutRevision() || stored == GetEngineVersionString();
    if (matches)
        return true;
    MORIX_LOG_ERROR("Invalid serialized file version. File: \"%s\". Expected version: %s. Actual version: %s.", m_File.m_Path.c_str(),
                    GetEngineVersionWithoutRevision(), stored.c_str());
    return FailQuietly();
}

bool AssetFileMetadataReader::ReadScriptTypes()
{
    // Leaves the table as it is, because for versions up to 10 ReadObjects has already collected
    // the script references there.
    if (m_Version < 11)
        return true;
    const int32_t count = ReadInt32();
    if (m_Failed)
        return Fail("the script reference count runs past the end");
    if (!CountFits(count, m_Version >= 14 ? 12 : 8))
        return Fail("the script reference count does not fit in the metadata");
    dynamic_array<LocalReference>& scripts = m_File.m_ScriptTypes;
    scripts.clear();
    if (!scripts.reserve(static_cast<size_t>(count)))
        return Fail("the script references could not be allocated");
    for (int32_t i = 0; i < count; ++i)
    {
        LocalReference reference;
        reference.m_FileID = ReadInt32();
        if (m_Version >= 14)
        {
            // The file ID is four bytes long, so only the first entry can need padding: starting
            // at offset 101 it ends at 105, three bytes are skipped, and the path ID runs from 108
            // to 116.
            Align();
            reference.m_PathID = ReadInt64();
        }
        else
            reference.m_PathID = static_cast<int64_t>(ReadInt32());
        if (m_Failed)
            return Fail("a script reference runs past the end");
        scripts.push_back(reference);
    }
    return true;
}

// The order of the records must be kept, since file IDs in stored references name externals by
// their place in this table.
bool AssetFileMetadataReader::ReadExternals()
{
    const int32_t count = ReadInt32();
    if (m_Failed)
        return Fail("the external count runs past the end");
    if (!CountFits(count, MinimumExternalRecordBytes(m_Version)))
        return Fail("the external count does not fit in the metadata");
    String skipped(kMemTempAlloc);
    for (int32_t i = 0; i < count; ++i)
    {
        ExternalReference external;
        external.pathName.SetLabel(m_File.m_Label);
        // This string is read only to get past it; its value is dropped.
        if (m_Version >= 6)
            ReadString(skipped);
        if (m_Version >= 5)
        {
            for (uint32_t& word : external.guid.data)
                word = ReadUInt32();
            external.type = ReadInt32();
        }
        ReadString(external.pathName);
        if (m_Failed)
            return Fail("an external record runs past the end");
        // The table takes a copy, so the local record may go. Records added before a later one
        // fails stay in the file's table.
        m_File.AddExternal(external);
    }
    return true;
}
} // namespace morix

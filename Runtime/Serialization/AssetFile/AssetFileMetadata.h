#pragma once
// The metadata parse of an asset file: types, objects, script references, externals and
// the trailing string, read from one in-memory block in the file's byte order with every
// version gate of formats 2 to 17. Every read is checked against the end of the block, and
// every count against the bytes left for records of its kind before anything is sized. A
// failure logs the format's own message where it has one, and one error that names the file
// and the reason unless that message already names the file.
//
// Used by AssetFile::ReadMetadata only, on the thread that opens the file.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Utilities/CommonHandles.h"

namespace morix
{
class AssetFile;
class String;
struct Hash128;

class AssetFileMetadataReader
{
public:
    AssetFileMetadataReader(AssetFile& file, int32_t formatVersion, uint32_t dataOffset, const uint8_t* metadata, uint32_t metadataSize,
                            uint32_t objectLimit);

    bool Read();

private:
    struct ClassPosition
    {
        int32_t classID;
        int32_t position;
    };

    bool ReadPlatformAndTypeTreeFlag();
    bool ReadTypes();
    bool ReadType(int32_t position);
    bool ReadObjects();
    bool ReadObject();
    // Puts a table stored out of order into ascending path-ID order (a warning names the
    // file); of rows that repeat a path ID the first in the file stays.
    bool SortObjects();
    // Warns once when objects' byte ranges cross: a stored object has bytes of its own (or the
    // very bytes of another equal one), so of two whose ranges cross one reads the other's (a
    // damaged byte start or size).
    void ReportOverlappingObjects();
    bool ReadScriptTypes();
    bool ReadExternals();
    bool CheckEngineVersion();
    bool ExtractScriptReference(uint32_t byteStart, uint32_t byteSize, int32_t typePosition, int16_t& scriptTypeIndex);
    // The stored class ID -> type position of the last type record with that ID; 0 when none.
    int32_t FindTypePositionOfClassID(int32_t classID) const;

    // The bounded reads; each failure is remembered and later reads give zeros.
    bool Has(size_t bytes) const { return !m_Failed && static_cast<size_t>(m_End - m_Position) >= bytes; }
    uint8_t ReadUInt8();
    int16_t ReadInt16();
    uint16_t ReadUInt16();
    int32_t ReadInt32();
    uint32_t ReadUInt32();
    int64_t ReadInt64();
    void ReadHash(Hash128& hash);
    void ReadString(String& text);
    void Skip(size_t bytes);
    // To the next multiple of 4 counted from the first byte of the metadata.
    void Align();
    size_t Remaining() const { return static_cast<size_t>(m_End - m_Position); }
    // Whether count records of at least minimumBytes each can still be stored.
    bool CountFits(int64_t count, size_t minimumBytes) const;

    // Logs the reason with the file's path once; always false.
    bool Fail(const char* reason);
    // For failures that logged their own message already.
    bool FailQuietly();

    AssetFile& m_File;
    int32_t m_Version;
    uint32_t m_DataOffset;
    const uint8_t* m_Begin;
    const uint8_t* m_Position;
    const uint8_t* m_End;
    uint32_t m_ObjectLimit;
    bool m_Swap;
    bool m_Failed = false;
    bool m_Reported = false;
    int32_t m_StoredTypeCount = 0;
    dynamic_array<uint8_t> m_FirstUse;
    dynamic_array<ClassPosition> m_ClassPositions;
};

// The class record for a stored persistent class ID: the registered class, or the
// registry's "[UNREGISTERED]" placeholder for that ID.
const TypeRecord* FindOrCreateStoredClass(int32_t classID);
// Whether the player reads files made for this build target.
bool IsAcceptedAssetFileTargetPlatform(int32_t platform);
} // namespace morix

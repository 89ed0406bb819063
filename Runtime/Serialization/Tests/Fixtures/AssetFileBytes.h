/*
 * A test fills in a FixtureFile, BuildAssetFile turns it into bytes, and BuiltFile returns them
 * with the positions really used. BuildAssetFile picks one of two layouts by version and gets the
 * metadata from BuildMetadata, which writes type trees through WriteTypeTree. The header is
 * big-endian in either case; the file's own byte order applies to the metadata. Object data is
 * copied as given, so the caller has to encode it in the matching order.
 */
#pragma once
// Builds serialized asset files of any format version from 2 to 17 byte by byte, in
// either byte order, following the format's field table directly (independent of the
// reader): header, metadata with every version gate, object data. Fields the tests tamper
// with (header words, leftover metadata bytes) can be overridden.
//
// Object byte starts are given relative to the object data block; the builder places the
// block (after the metadata for versions 9 and above, at byte 20 before the metadata for
// versions up to 8) and reports where it went, so that the reader's byte starts, which
// include the data offset, can be checked.

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Hashing/Hash128.h"
#include "Foundation/Utilities/GUID.h"
#include "Runtime/Objects/BaseObject/LocalReference.h"
#include "Runtime/Serialization/TypeTree.h"

namespace morix::test
{
// An append-only byte buffer whose byte order is fixed at construction. Numbers go through Word
// and follow that order; Raw and Str copy their bytes unchanged.
class ByteSink
{
public:
    explicit ByteSink(bool bigEndian) : m_BigEndian(bigEndian) {}

    std::vector<uint8_t>& Bytes() { return m_Bytes; }
    size_t Size() const { return m_Bytes.size(); }

    void U8(uint8_t value) { m_Bytes.push_back(value); }
    void U16(uint16_t value) { Word(value, 2); }
    void U32(uint32_t value) { Word(value, 4); }
    void U64(uint64_t value) { Word(value, 8); }
    // The signed forms keep the two's complement bits, so I16(-1) writes FF FF in either order.
    void I16(int16_t value) { U16(static_cast<uint16_t>(value)); }
    void I32(int32_t value) { U32(static_cast<uint32_t>(value)); }
    void I64(int64_t value) { U64(static_cast<uint64_t>(value)); }
    void Raw(const void* data, size_t size)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        m_Bytes.insert(m_Bytes.end(), bytes, bytes + size);
    }
    // No length is stored: the zero byte ends the text, and an empty string takes one byte.
    void Str(const std::string& text)
    {
        Raw(text.data(), text.size());
        U8(0);
    }
    // Zero bytes up to the next multiple of 4 counted from base.
    void AlignFrom(size_t base)
    {
        // With base 0, a size of 10 gets two zeros and a size of 12 gets none.
        while ((m_Bytes.size() - base) % 4 != 0)
            U8(0);
    }
    // Writes the hash as four 32-bit words, each in the sink's byte order, which is not the same
    // as copying its 16 bytes with Raw.
    void Hash(const Hash128& hash)
    {
        uint32_t words[4];
        std::memcpy(words, &hash, sizeof(words));
        for (uint32_t word : words)
            U32(word);
    }

private:
    void Word(uint64_t value, int width)
    {
        for (int i = 0; i < width; ++i)
        {
            // For U16(0xB2C3) the shifts are 8 then 0 in big-endian order, giving B2 C3, and 0
            // then 8 in little-endian order, giving C3 B2. The cast keeps the low eight bits.
            const int shift = m_BigEndian ? (width - 1 - i) * 8 : i * 8;
            m_Bytes.push_back(static_cast<uint8_t>(value >> shift));
        }
    }

    bool m_BigEndian;
    std::vector<uint8_t> m_Bytes;
};

// One entry of the type list. The class ID is written in every version, the flag from 16, the
// script type index from 17 and the hashes from 13.
struct FixtureType
{
    int32_t classID = 0;
    uint8_t typeFlag = 0;
    int16_t scriptTypeIndex = -1;
    // Written only for class 114 and for script types, as BuildMetadata decides.
    Hash128 scriptID;
    Hash128 typeHash;
    // Not owned, so the tree must live until the file is built. Null writes no tree bytes.
    const TypeTree* tree = nullptr;
};

struct FixtureObject
{
    // Cut to 32 bits in versions below 14.
    int64_t pathID = 0;
    uint32_t byteStart = 0; // in the data block
    uint32_t byteSize = 0;
    // A type index from version 16, the type's class ID before.
    int32_t type = 0;
    // Written only below version 16.
    int16_t classID = -1;
    // Written in versions 11 to 16 only.
    int16_t scriptTypeIndex = -1;
    // Written in versions 15 and 16 only.
    uint8_t typeFlag = 0;
};

// A reference to another file. The path is in every version, the GUID and type from 5 and the
// skipped string from 6.
struct FixtureExternal
{
    std::string skipped;
    GUID guid;
    int32_t type = 0;
    std::string path;
};

struct FixtureFile
{
    // Selects the layout and every version gate; formatVersion below changes only the number in
    // the header.
    int32_t version = 17;
    bool bigEndian = false;
    std::string engineVersion = "fixture";
    int32_t platform = 24;
    // Has an effect from version 13 on; earlier versions have no such flag and write their trees
    // regardless.
    bool hasTypeTrees = true;
    std::vector<FixtureType> types;
    std::vector<FixtureObject> objects;
    std::vector<LocalReference> scripts;
    std::vector<FixtureExternal> externals;
    std::string trailing;
    std::vector<uint8_t> data;

    // Tampering.
    std::optional<uint32_t> metadataSize;
    // These overrides replace the header field alone. Padding, data and metadata stay where the
    // real sizes put them, so header and contents can be made to disagree.
    std::optional<uint32_t> fileSize;
    std::optional<uint32_t> dataOffset;
    std::optional<uint32_t> formatVersion;
    // Changes only the stored byte; the metadata is still written in the order bigEndian gives.
    std::optional<uint8_t> endianness;
    // Unlike the overrides, these zeros are really written at the end of the metadata and count in
    // its size.
    size_t extraMetadataBytes = 0;
};

struct BuiltFile
{
    std::vector<uint8_t> bytes;
    // Where the object data block starts in the file (the reader's byte starts include it).
    uint32_t dataPosition = 0;
    // The real size, whatever the header override says. Up to version 8 it includes the byte-order
    // byte in front of the metadata.
    uint32_t metadataSize = 0;
};

// Writes a node, then its children depth first. The child count comes before the children and is 0
// for a leaf, so the nesting can be rebuilt without end marks.
inline void WriteRecursiveTypeNode(ByteSink& sink, const TypeTreeCursor& node, int32_t version)
{
    const TypeTreeNode& record = node.Node();
    sink.Str(node.TypeName());
    sink.Str(node.FieldName());
    sink.I32(record.byteSize);
    if (version == 2)
        sink.I32(0);
    // Besides the two names, a node has seven 32-bit words in version 2, four in version 3, which
    // lacks the index and the meta flags, and six in the other versions.
    if (version != 3)
        sink.I32(record.index);
    sink.I32(record.isArray);
    sink.I32(record.version);
    if (version != 3)
        sink.U32(record.metaFlags);
    sink.I32(node.ChildCount());
    for (TypeTreeCursor child = node.FirstChild(); child.IsValid(); child = child.NextSibling())
        WriteRecursiveTypeNode(sink, child, version);
}

inline void WriteTypeTree(ByteSink& sink, const TypeTree& tree, int32_t version, bool bigEndian)
{
    // Version 11 falls between the two conditions and uses the recursive form, although version 10
    // is already flat.
    if (version == 10 || version >= 12)
    {
        dynamic_array<uint8_t> flat;
        // The flat bytes are appended unswapped, so bigEndian has to match the order of the sink.
        tree.WriteFlat(flat, bigEndian);
        sink.Raw(flat.data(), flat.size());
    }
    else
        WriteRecursiveTypeNode(sink, tree.Root(), version);
}

inline std::vector<uint8_t> BuildMetadata(const FixtureFile& file, uint32_t dataPosition)
{
    const int32_t v = file.version;
    ByteSink sink(file.bigEndian);
    if (v >= 7)
        sink.Str(file.engineVersion);
    if (v >= 8)
        sink.I32(file.platform);
    if (v >= 13)
        sink.U8(file.hasTypeTrees ? 1 : 0);
    const bool trees = v < 13 || file.hasTypeTrees;
    sink.I32(static_cast<int32_t>(file.types.size()));
    for (const FixtureType& type : file.types)
    {
        sink.I32(type.classID);
        if (v >= 16)
            sink.U8(type.typeFlag);
        if (v >= 17)
            sink.I16(type.scriptTypeIndex);
        if (v >= 13)
        {
            // Below version 16 any negative class ID marks a script type, from 16 on only -1.
            // Class ID -5 therefore gets a script hash in version 15 but not in version 16.
            const bool scriptType = v < 16 ? type.classID < 0 : type.classID == -1;
            if (type.classID == 114 || scriptType)
                sink.Hash(type.scriptID);
            sink.Hash(type.typeHash);
        }
        if (trees && type.tree != nullptr)
            WriteTypeTree(sink, *type.tree, v, file.bigEndian);
    }
    if (v >= 7 && v <= 13)
        sink.U32(0);
    sink.I32(static_cast<int32_t>(file.objects.size()));
    for (const FixtureObject& object : file.objects)
    {
        // Alignment counts from the start of the metadata. From version 9 that is file offset 20,
        // itself a multiple of 4, so file offsets are aligned as well.
        if (v >= 14)
            sink.AlignFrom(0);
        if (v >= 14)
            sink.I64(object.pathID);
        else
            sink.I32(static_cast<int32_t>(object.pathID));
        // Versions up to 8 count byte starts from the file's start.
        sink.U32(v <= 8 ? dataPosition + object.byteStart : object.byteStart);
        sink.U32(object.byteSize);
        sink.I32(object.type);
        if (v < 16)
            sink.I16(object.classID);
        if (v < 11)
            sink.U16(0);
        if (v >= 11 && v <= 16)
            sink.I16(object.scriptTypeIndex);
        if (v == 15 || v == 16)
            sink.U8(object.typeFlag);
    }
    if (v >= 11)
    {
        sink.I32(static_cast<int32_t>(file.scripts.size()));
        for (const LocalReference& script : file.scripts)
        {
            sink.I32(script.m_FileID);
            if (v >= 14)
            {
                // The padding sits between the file ID and the 64-bit path ID; the file ID itself
                // is not aligned.
                sink.AlignFrom(0);
                sink.I64(script.m_PathID);
            }
            else
                sink.I32(static_cast<int32_t>(script.m_PathID));
        }
    }
    sink.I32(static_cast<int32_t>(file.externals.size()));
    for (const FixtureExternal& external : file.externals)
    {
        if (v >= 6)
            sink.Str(external.skipped);
        if (v >= 5)
        {
            for (uint32_t word : external.guid.data)
                sink.U32(word);
            sink.I32(external.type);
        }
        sink.Str(external.path);
    }
    if (v >= 5)
        sink.Str(file.trailing);
    for (size_t i = 0; i < file.extraMetadataBytes; ++i)
        sink.U8(0);
    return sink.Bytes();
}

inline BuiltFile BuildAssetFile(const FixtureFile& file)
{
    BuiltFile built;
    // Big-endian whatever the file asks for. The metadata was already encoded by its own sink and
    // is appended as raw bytes.
    ByteSink header(true);
    const uint32_t version = file.formatVersion.value_or(static_cast<uint32_t>(file.version));
    if (file.version >= 9)
    {
        // The data offset and position are only known once the metadata size is: the
        // metadata does not depend on them for these versions.
        const std::vector<uint8_t> metadata = BuildMetadata(file, 0);
        // Rounds up to a multiple of 16: 100 bytes of metadata end at 120 and the data starts at
        // 128, while 108 bytes end at 128 and need no padding.
        const uint32_t dataOffset = (20 + static_cast<uint32_t>(metadata.size()) + 15) & ~15u;
        const uint32_t total = dataOffset + static_cast<uint32_t>(file.data.size());
        header.U32(file.metadataSize.value_or(static_cast<uint32_t>(metadata.size())));
        header.U32(file.fileSize.value_or(total));
        header.U32(version);
        header.U32(file.dataOffset.value_or(dataOffset));
        header.U8(file.endianness.value_or(file.bigEndian ? 1 : 0));
        header.U8(0);
        header.U8(0);
        header.U8(0);
        header.Raw(metadata.data(), metadata.size());
        // Pads to the computed offset, not to the overridden one.
        while (header.Size() < dataOffset)
            header.U8(0);
        header.Raw(file.data.data(), file.data.size());
        built.dataPosition = dataOffset;
        built.metadataSize = static_cast<uint32_t>(metadata.size());
    }
    else
    {
        const uint32_t dataPosition = 20;
        const std::vector<uint8_t> metadata = BuildMetadata(file, dataPosition);
        // One more for the byte-order byte, which stands directly before the metadata and is
        // counted with it.
        const uint32_t metadataSize = static_cast<uint32_t>(metadata.size()) + 1;
        const uint32_t total = dataPosition + static_cast<uint32_t>(file.data.size()) + metadataSize;
        header.U32(file.metadataSize.value_or(metadataSize));
        header.U32(file.fileSize.value_or(total));
        header.U32(version);
        // Three header words take 12 bytes, and zeros fill the rest up to 20. With 10 bytes of
        // data, the byte-order byte is then at 30 and the metadata starts at 31.
        while (header.Size() < dataPosition)
            header.U8(0);
        header.Raw(file.data.data(), file.data.size());
        header.U8(file.endianness.value_or(file.bigEndian ? 1 : 0));
        header.Raw(metadata.data(), metadata.size());
        built.dataPosition = dataPosition;
        built.metadataSize = metadataSize;
    }
    built.bytes = header.Bytes();
    return built;
}
} // namespace morix::test

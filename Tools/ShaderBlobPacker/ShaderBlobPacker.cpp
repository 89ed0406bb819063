/*
 * Turns shader program descriptions into the bytes a Shader asset stores, in stages that feed one
 * another. Entries are encoded as little-endian words with padded strings, joined behind an offset
 * table, and each platform's container is compressed into a slice of one shared array. For the
 * asset object, a temporary view over the caller's description goes through one Transfer routine
 * twice, once to build the type tree and once to write the bytes, which keeps the two in step. The
 * only state kept between shaders is the index of the Shader type, set by the first Add.
 */
#include "Tools/ShaderBlobPacker/ShaderBlobPacker.h"

#include <lz4.h>

#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/AssetFileWriter/TypeTreeByteWalker.h"

namespace morix
{
namespace
{
constexpr int32_t kShaderClassID = 48;

// Each append leaves the length a multiple of four, so the next field starts on a word boundary
// counted from the entry's start.
class EntryBytes
{
public:
    void Word(uint32_t value)
    {
        // Shifting puts the low byte first whatever the host's byte order: 25 becomes 19 00 00 00
        // in hex.
        for (int shift = 0; shift < 32; shift += 8)
            m_Bytes.push_back(static_cast<uint8_t>(value >> shift));
    }
    void Bytes(const void* data, size_t size)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        m_Bytes.insert(m_Bytes.end(), bytes, bytes + size);
        while (m_Bytes.size() % 4 != 0)
            m_Bytes.push_back(0);
    }
    // The length word holds the unpadded size, so a reader must round it up to find the next
    // field. A five-character name writes 5, then eight bytes, twelve in all.
    void Text(const std::string& text)
    {
        Word(static_cast<uint32_t>(text.size()));
        Bytes(text.data(), text.size());
    }
    // Buffer parameters and structure members share this record: the name, then six words. A
    // six-character name makes it 4 + 8 + 24 = 36 bytes.
    void Parameter(const ShaderBlobParameterDesc& parameter)
    {
        Text(parameter.name);
        Word(parameter.type);
        Word(parameter.rowCount);
        Word(parameter.columnCount);
        Word(parameter.isMatrix);
        Word(parameter.arraySize);
        Word(parameter.index);
    }
    std::vector<uint8_t>& Get() { return m_Bytes; }

private:
    std::vector<uint8_t> m_Bytes;
};

// Overwrites bytes that already exist, where EntryBytes appends: at + 4 must not exceed the
// vector's size.
void PutWord(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

// {"m_FileID", "m_PathID"} as the Shader's dependency list stores them.
struct StoredReference
{
    static const char* GetTypeString() { return "PPtr<Shader>"; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_FileID, "m_FileID", kMetaFlagHiddenPart);
        transfer.Transfer(m_PathID, "m_PathID", kMetaFlagHiddenPart);
    }

    int32_t m_FileID = 0;
    int64_t m_PathID = 0;
};

// The stored layout of a Shader with its blob arrays filled.
struct StoredShader
{
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The order of these calls is both the byte order and the order of the tree's nodes, so
        // moving one changes the stored layout.
        transfer.Transfer(name, "m_Name", kMetaFlagHiddenPart);
        transfer.Transfer(*parsedForm, "m_ParsedForm");
        transfer.Transfer(blobs->platforms, "platforms");
        transfer.Transfer(blobs->offsets, "offsets");
        transfer.Transfer(blobs->compressedLengths, "compressedLengths");
        transfer.Transfer(blobs->decompressedLengths, "decompressedLengths");
        transfer.Transfer(blobs->compressedBlob, "compressedBlob");
        transfer.Transfer(dependencies, "m_Dependencies");
        transfer.Transfer(baked, "m_ShaderIsBaked");
        transfer.Align();
    }

    String name{kMemTempAlloc};
    // Borrowed from the caller's ShaderAssetDesc, as blobs is. Both must be set before Transfer,
    // which dereferences them unchecked.
    SerializedShader* parsedForm = nullptr;
    PackedShaderBlobs* blobs = nullptr;
    dynamic_array<StoredReference> dependencies{kMemTempAlloc};
    bool baked = false;
};
} // namespace

// Lists are preceded by their counts, and an empty list still writes its zero. A default entry is
// therefore twelve words, 48 bytes.
std::vector<uint8_t> EncodeShaderBlobEntry(const ShaderBlobEntryDesc& entry)
{
    EntryBytes bytes;
    bytes.Word(entry.version);
    bytes.Word(entry.gpuProgramType);
    for (uint32_t word : entry.skippedWords)
        bytes.Word(word);
    bytes.Word(static_cast<uint32_t>(entry.keywords.size()));
    for (const std::string& keyword : entry.keywords)
        bytes.Text(keyword);
    bytes.Word(static_cast<uint32_t>(entry.code.size()));
    bytes.Bytes(entry.code.data(), entry.code.size());
    bytes.Word(entry.sourceMap);
    bytes.Word(static_cast<uint32_t>(entry.bindings.size()));
    for (const std::pair<uint32_t, uint32_t>& binding : entry.bindings)
    {
        bytes.Word(binding.first);
        bytes.Word(binding.second);
    }
    bytes.Word(static_cast<uint32_t>(entry.constantBuffers.size()));
    for (const ShaderBlobConstantBufferDesc& buffer : entry.constantBuffers)
    {
        bytes.Text(buffer.name);
        bytes.Word(buffer.size);
        bytes.Word(static_cast<uint32_t>(buffer.parameters.size()));
        for (const ShaderBlobParameterDesc& parameter : buffer.parameters)
            bytes.Parameter(parameter);
        // The test is strict: an entry of exactly the named version has no structure count at all,
        // not even a zero.
        if (entry.version > kShaderBlobEntryStructsAfter)
        {
            bytes.Word(static_cast<uint32_t>(buffer.structs.size()));
            for (const ShaderBlobStructDesc& structure : buffer.structs)
            {
                bytes.Text(structure.name);
                bytes.Word(structure.index);
                bytes.Word(structure.arraySize);
                bytes.Word(structure.structSize);
                bytes.Word(static_cast<uint32_t>(structure.members.size()));
                for (const ShaderBlobParameterDesc& member : structure.members)
                    bytes.Parameter(member);
            }
        }
    }
    bytes.Word(static_cast<uint32_t>(entry.resources.size()));
    for (const ShaderBlobResourceDesc& resource : entry.resources)
    {
        bytes.Text(resource.name);
        bytes.Word(resource.kind);
        bytes.Word(resource.index);
        bytes.Word(resource.extra);
        // This word makes the record's length depend on kind and version: a texture with an
        // eight-character name takes 28 bytes with it and 24 without.
        if (resource.kind == 0 && entry.version >= kShaderBlobEntryMultisampledFrom)
            bytes.Word(resource.multisampled);
    }
    // Get returns a reference, so without the move the whole entry would be copied.
    return std::move(bytes.Get());
}

std::vector<uint8_t> BuildShaderBlob(const std::vector<std::vector<uint8_t>>& entries)
{
    // Offsets count from the container's start, table included. Entries of 48 and 60 bytes give a
    // 20-byte table, offsets 20 and 68, and 128 bytes in total.
    const size_t tableSize = 4 + 8 * entries.size();
    std::vector<uint8_t> blob(tableSize, 0);
    PutWord(blob, 0, static_cast<uint32_t>(entries.size()));
    for (size_t k = 0; k < entries.size(); ++k)
    {
        // The current size is this entry's offset only until its bytes are appended, so it is
        // recorded first.
        PutWord(blob, 4 + 8 * k, static_cast<uint32_t>(blob.size()));
        PutWord(blob, 8 + 8 * k, static_cast<uint32_t>(entries[k].size()));
        blob.insert(blob.end(), entries[k].begin(), entries[k].end());
    }
    return blob;
}

std::vector<uint8_t> CompressShaderBlob(const std::vector<uint8_t>& bytes)
{
    if (bytes.empty())
        return {};
    // The bound is LZ4's worst case, as data that does not compress can grow slightly.
    std::vector<uint8_t> compressed(static_cast<size_t>(LZ4_compressBound(static_cast<int>(bytes.size()))));
    const int size = LZ4_compress_default(reinterpret_cast<const char*>(bytes.data()), reinterpret_cast<char*>(compressed.data()),
                                          static_cast<int>(bytes.size()), static_cast<int>(compressed.size()));
    compressed.resize(size > 0 ? static_cast<size_t>(size) : 0);
    return compressed;
}

PackedShaderBlobs PackShaderBlobs(const std::vector<ShaderBlobPlatform>& platforms)
{
    PackedShaderBlobs packed;
    for (const ShaderBlobPlatform& platform : platforms)
    {
        const std::vector<uint8_t> compressed = CompressShaderBlob(platform.unpacked);
        packed.platforms.push_back(platform.platform);
        // Taken before the slice is appended. Slices of 100 and 40 bytes get offsets 0 and 100;
        // the same index in the four word arrays describes one platform.
        packed.offsets.push_back(static_cast<uint32_t>(packed.compressedBlob.size()));
        packed.compressedLengths.push_back(static_cast<uint32_t>(compressed.size()));
        packed.decompressedLengths.push_back(static_cast<uint32_t>(platform.unpacked.size()));
        packed.compressedBlob.insert(packed.compressedBlob.end(), compressed.data(), compressed.data() + compressed.size());
    }
    return packed;
}

void ShaderAssetWriter::WriteShaderObject(ShaderAssetDesc& shader, dynamic_array<uint8_t>& bytes, TypeTree& tree)
{
    StoredShader stored;
    stored.name = shader.name.c_str();
    stored.parsedForm = &shader.parsedForm;
    stored.blobs = &shader.blobs;
    for (const ShaderAssetReference& reference : shader.dependencies)
        stored.dependencies.push_back(StoredReference{reference.fileID, reference.pathID});
    stored.baked = shader.baked;

    // Tree and bytes come from the same stored object, so a change to its Transfer reaches both.
    TypeTreeBuildTransfer build(tree);
    build.TransferWithTypeString(stored, "Base", "Shader");
    bytes.clear();
    MemoryStreamCacheWriter cache(bytes);
    BinaryWriteTransfer write;
    write.GetCacheWriter().InitWrite(cache);
    stored.Transfer(write);
    // Must come before the caller uses bytes, since the writer works through a cache.
    write.GetCacheWriter().CompleteWriting();
}

int64_t ShaderAssetWriter::Add(ShaderAssetDesc& shader, int64_t pathID, InstanceID instanceID)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    TypeTree tree(kMemTypeTree);
    WriteShaderObject(shader, bytes, tree);
    // Later shaders reuse this type, and their own trees serve only the byte-order walk below.
    if (m_TypeIndex < 0)
    {
        AssetFileTypeDesc type;
        type.classID = kShaderClassID;
        type.tree = &tree;
        m_TypeIndex = m_Writer.AddType(type);
    }
    if (m_Writer.IsBigEndian())
    {
        // The bytes were written little-endian, and the tree tells the walker where each value
        // lies and how wide it is. This has to happen before AddObjectData receives them.
        TypeTreeByteWalker walker(bytes.data(), bytes.size(), true, nullptr);
        if (!walker.Walk(tree))
        {
            MORIX_LOG_ERROR("ShaderAssetWriter: the bytes of shader '%s' do not follow its type tree (at %zu)", shader.name.c_str(),
                            walker.GetPosition());
            return 0;
        }
    }
    return m_Writer.AddObjectData(m_TypeIndex, bytes.data(), bytes.size(), pathID, instanceID);
}
} // namespace morix

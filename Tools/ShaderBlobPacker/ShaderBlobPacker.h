#pragma once
// ShaderBlobPacker: the program blobs of shader assets and the Shader objects that carry them,
// for tests, fuzz seeds and the sample-game builder.
//
// - EncodeShaderBlobEntry writes one sub-program entry as the shader binary data lays it out
//   (version, program type, four skipped words, keywords, code, channel bindings, constant
//   buffers with their parameters and, above version 201703279, structures; resource bindings,
//   textures with their multisampled word from version 201708220).
// - BuildShaderBlob puts entries into the container (count, {offset, length} per entry, the
//   entries' bytes); PackShaderBlobs compresses one container per platform with liblz4's
//   LZ4_compress_default and lays out the five blob arrays of a Shader.
// - ShaderAssetWriter adds a Shader object (its parsed form, the five arrays, its dependencies
//   as file-local references, the baked flag) to an asset file through AddObjectData, with the
//   type tree of the Shader class's stored layout, in the file's byte order.
//
//     ShaderAssetWriter shaders(writer);
//     ShaderAssetDesc shader;
//     shader.name = "Custom/Unlit";
//     shader.blobs = PackShaderBlobs({{15, BuildShaderBlob({EncodeShaderBlobEntry(vertex)})}});
//     const int64_t pathID = shaders.Add(shader);
//
// Threads: the thread that owns the asset-file writer.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShader.h"

namespace morix
{
class AssetFileWriter;
class TypeTree;

// The entry versions that mark the layout's changes.
constexpr uint32_t kShaderBlobEntryFirstVersion = 201609011;
constexpr uint32_t kShaderBlobEntryStructsAfter = 201703279;
constexpr uint32_t kShaderBlobEntryMultisampledFrom = 201708220;

struct ShaderBlobParameterDesc
{
    std::string name;
    uint32_t type = 0;
    uint32_t rowCount = 1;
    uint32_t columnCount = 4;
    uint32_t isMatrix = 0;
    uint32_t arraySize = 0;
    uint32_t index = 0;
};

struct ShaderBlobStructDesc
{
    std::string name;
    uint32_t index = 0;
    uint32_t arraySize = 0;
    uint32_t structSize = 0;
    std::vector<ShaderBlobParameterDesc> members;
};

struct ShaderBlobConstantBufferDesc
{
    std::string name;
    uint32_t size = 0;
    std::vector<ShaderBlobParameterDesc> parameters;
    // Written only above version 201703279.
    std::vector<ShaderBlobStructDesc> structs;
};

// Kinds: 0 texture (extra: sampler index << 8 | dimension), 1 constant-buffer binding, 2
// buffer, 3 random-write target (extra: original index), 4 sampler (extra: the sampler).
struct ShaderBlobResourceDesc
{
    std::string name;
    uint32_t kind = 0;
    uint32_t index = 0;
    uint32_t extra = 0;
    // Written for textures from version 201708220.
    uint32_t multisampled = 0;
};

struct ShaderBlobEntryDesc
{
    uint32_t version = kShaderBlobEntryMultisampledFrom;
    uint32_t gpuProgramType = 0;
    uint32_t skippedWords[4] = {};
    std::vector<std::string> keywords;
    std::vector<uint8_t> code;
    uint32_t sourceMap = 0;
    std::vector<std::pair<uint32_t, uint32_t>> bindings;
    // The first buffer holds the loose parameters.
    std::vector<ShaderBlobConstantBufferDesc> constantBuffers;
    std::vector<ShaderBlobResourceDesc> resources;
};

std::vector<uint8_t> EncodeShaderBlobEntry(const ShaderBlobEntryDesc& entry);
std::vector<uint8_t> BuildShaderBlob(const std::vector<std::vector<uint8_t>>& entries);
// One LZ4 block of the bytes; empty for empty bytes.
std::vector<uint8_t> CompressShaderBlob(const std::vector<uint8_t>& bytes);

struct ShaderBlobPlatform
{
    uint32_t platform = 0;
    // The container (BuildShaderBlob) of the platform.
    std::vector<uint8_t> unpacked;
};

// The five blob arrays of a Shader, in the order the asset stores them.
struct PackedShaderBlobs
{
    dynamic_array<uint32_t> platforms{kMemTempAlloc};
    dynamic_array<uint32_t> offsets{kMemTempAlloc};
    dynamic_array<uint32_t> compressedLengths{kMemTempAlloc};
    dynamic_array<uint32_t> decompressedLengths{kMemTempAlloc};
    dynamic_array<uint8_t> compressedBlob{kMemTempAlloc};
};

// Each platform's container compressed, the slices one after another in compressedBlob.
PackedShaderBlobs PackShaderBlobs(const std::vector<ShaderBlobPlatform>& platforms);

// A reference as the file stores it.
struct ShaderAssetReference
{
    int32_t fileID = 0;
    int64_t pathID = 0;
};

struct ShaderAssetDesc
{
    std::string name;
    SerializedShader parsedForm;
    PackedShaderBlobs blobs;
    std::vector<ShaderAssetReference> dependencies;
    bool baked = false;
};

class ShaderAssetWriter
{
public:
    explicit ShaderAssetWriter(AssetFileWriter& writer) : m_Writer(writer) {}

    // The shader's stored bytes (little-endian) and the type tree of its layout.
    static void WriteShaderObject(ShaderAssetDesc& shader, dynamic_array<uint8_t>& bytes, TypeTree& tree);
    // Adds the shader to the file (class 48); returns its path ID, 0 when the writer refused it.
    // References to `instanceID` (a placeholder Shader's) from the file's other objects then
    // name this shader.
    int64_t Add(ShaderAssetDesc& shader, int64_t pathID = 0, InstanceID instanceID = 0);

private:
    AssetFileWriter& m_Writer;
    int32_t m_TypeIndex = -1;
};
} // namespace morix

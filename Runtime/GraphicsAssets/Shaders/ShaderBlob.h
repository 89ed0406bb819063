#pragma once
// The program blobs of a shader asset. A stored shader carries one LZ4 block per shader
// compiler platform it was compiled for, all in one compressed byte array; while the shader is
// read, only the block of the running device's platform is unpacked and kept. The unpacked blob
// is a container of entries, all fields little-endian UInt32:
//
//   offset 0        entry count N
//   4 + 8k, 8 + 8k  offset (from the blob's start) and length of entry k
//
// and a sub-program that names blob index k takes its code and parameters from entry k.
//
// Everything here reads outside bytes: ranges are computed in 64 bits and checked against the
// bytes there are; a decompressed length is refused before anything is allocated when it is
// above 0x7FFFFFFE or above what LZ4 can make of the compressed bytes (255 x + 16).
//
// Threads: any thread (the device kind is the back-end device's, read from the device layer's
// slots).

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/Base/GfxDeviceRenderer.h"

namespace morix
{
class Decompressor;

// The shader compiler platform codes this build's devices run.
constexpr uint32_t kShaderPlatformOpenGLES20 = 5;
constexpr uint32_t kShaderPlatformOpenGLES3x = 9;
constexpr uint32_t kShaderPlatformOpenGLCore = 15;
constexpr uint32_t kShaderPlatformVulkan = 18;
constexpr uint32_t kShaderPlatformNone = 21;

// The largest decompressed blob accepted.
constexpr uint32_t kMaxUnpackedShaderBlobLength = 0x7FFFFFFEu;

// The platform whose programs the device kind runs; kShaderPlatformNone for kinds without one.
uint32_t GetShaderBlobPlatformForDevice(GfxDeviceRenderer renderer);

// The index of the entry of a shader's platforms list to unpack on the running device: 0 at
// once on the null device (and while no device exists); else the first entry equal to the
// device's platform, or, when none is, 0 after the error "Desired shader compiler platform %u
// is not available in shader blob".
int FindShaderCompilerPlatformIndex(const dynamic_array<uint32_t>& platforms);
inline int ChooseShaderBlobPlatform(const dynamic_array<uint32_t>& platforms) { return FindShaderCompilerPlatformIndex(platforms); }

enum class ShaderBlobUnpackResult
{
    // Nothing to unpack (empty lengths, a range outside the compressed bytes): the destination
    // is unchanged.
    kSkipped,
    kUnpacked,
    // Lengths no LZ4 block can have, or a block that does not decode to exactly its length:
    // the destination is emptied and an error naming the shader logged.
    kFailed,
};

// Unpacks compressedBlob[offset, offset + compressedLength) into the destination, resized to
// decompressedLength. shaderName is for the error message.
ShaderBlobUnpackResult UnpackShaderBlob(const Decompressor& decompressor, const dynamic_array<uint8_t>& compressedBlob,
                                        dynamic_array<uint8_t>& destination, uint32_t decompressedLength, uint32_t compressedLength,
                                        uint32_t offset, const char* shaderName);

// Entry index of an unpacked blob: true with a pointer to its bytes and its length when the blob
// holds its count and table and the entry's range lies inside it; else false, null and 0.
bool GetShaderBlobEntry(const dynamic_array<uint8_t>& blob, uint32_t index, const uint8_t** data, uint32_t* length);
} // namespace morix

#pragma once
// The Crunch kit: what unpacks a crunched texture file into plain blocks, reached by
// UnpackCrunchTexture (CrunchDecoding.h) through one record of functions. The record in force is
// the one installed with SetCrunchKit, else the player's default kit, which reads only the
// project's own test container and refuses every real Crunch file at the information step.
//
// The test container: the 4 bytes "MXCK", the 40-byte information record (CrunchTextureInfo, its
// size field 40), then for each level from the largest, for each face, the level's blocks row by
// row: ((w + 3) / 4) x ((h + 3) / 4) blocks of bytesPerBlock bytes, w and h halved per level
// (never below 1). Every part must lie inside the file.
//
// Threads: a kit's functions are called from any thread, each unpacking with its own context.
// SetCrunchKit at start-up or clean-up, while nothing unpacks.

#include <cstdint>

namespace morix
{
// The kit's texture-information record, 40 bytes; the caller sets structSize before asking.
struct CrunchTextureInfo
{
    uint32_t structSize;
    uint32_t width;
    uint32_t height;
    uint32_t levels;
    uint32_t faces;
    uint32_t bytesPerBlock;
    // 1 for data this decoder reads; older encoders wrote other values.
    uint32_t userData0;
    uint32_t userData1;
    // The kit's block format code: 0 DXT1, 1 DXT3, 2 DXT5, 10 ETC1, 12 ETC2 RGBA, ...
    uint32_t format;
    uint32_t reserved;
};
static_assert(sizeof(CrunchTextureInfo) == 40, "the information record is 40 bytes");

constexpr uint32_t kCrunchMaxLevels = 16;
constexpr uint32_t kCrunchMaxFaces = 6;

struct CrunchKit
{
    // A context for unpacking the file, or null.
    void* (*beginUnpack)(const void* data, uint32_t size);
    // True when the record (its structSize set by the caller) was filled.
    bool (*getTextureInfo)(const void* data, uint32_t size, CrunchTextureInfo* info);
    // Whether the context is one this kit made and has not ended.
    bool (*isValidContext)(const void* context);
    // Writes level levelIndex of every face, faceCount of them, as blocks into faces[k], rows of
    // blocks rowPitch bytes apart, each face writing at most destinationBytes; true when all
    // were written.
    bool (*unpackLevel)(void* context, void* const* faces, uint32_t faceCount, uint64_t destinationBytes, uint32_t rowPitch,
                        uint32_t levelIndex);
    // Releases a context it made (it checks the context first); false for any other.
    bool (*endUnpack)(void* context);
};

// Null restores the default kit.
void SetCrunchKit(const CrunchKit* kit);
// The installed kit, else the default one; never null.
const CrunchKit* GetCrunchKit();
const CrunchKit* GetDefaultCrunchKit();

// Bytes per block of a kit format code: 8 for 0 and 9 to 11, 16 for 1 to 8 and 12, else 0.
uint32_t GetCrunchBytesPerBlock(uint32_t kitFormat);
} // namespace morix

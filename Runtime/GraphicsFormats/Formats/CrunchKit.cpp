/*
 * Keeps the Crunch kit in force and supplies a default one that reads a simple container: a magic,
 * a CrunchTextureInfo, then uncompressed blocks level by level. Beginning a context checks the
 * whole container once and stores the resulting offsets, so unpacking a level is a bounded
 * row-by-row copy. A context carries a signature from begin to end, which the other calls test
 * before using it.
 */
#include "Runtime/GraphicsFormats/Formats/CrunchKit.h"

#include <cstring>

#include "Foundation/Callbacks/UpCallSlot.h"
#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
namespace
{
UpCallSlot<const CrunchKit*> gCrunchKitSlot;

constexpr char kContainerMagic[4] = {'M', 'X', 'C', 'K'};
constexpr uint32_t kContextSignature = 0x4B435843; // "CXCK"
constexpr uint64_t kContainerHeaderBytes = sizeof(kContainerMagic) + sizeof(CrunchTextureInfo);

// Only the first info.levels entries of the arrays are filled, so a level index must be checked
// against that count before use.
struct ContainerLayout
{
    CrunchTextureInfo info;
    // Where each level's faces start; faces of a level follow each other.
    uint64_t levelOffsets[kCrunchMaxLevels];
    // Bytes of one face at each level, not of all faces together.
    uint64_t faceBytes[kCrunchMaxLevels];
};

// Borrows the file bytes through data and owns only its layout, so the file must stay in memory
// until the context is ended.
struct DefaultCrunchContext
{
    uint32_t signature;
    const uint8_t* data;
    ContainerLayout layout;
};

// An extent of 20 gives 10 at level 1, and at level 5 the shift gives 0, which becomes 1.
uint32_t LevelExtent(uint32_t extent, uint32_t level)
{
    const uint32_t shifted = extent >> level;
    return shifted > 0 ? shifted : 1;
}

// Reads and checks the container: its header, counts within bounds and every level inside the file.
bool ReadCrunchContainer(const void* data, uint32_t size, ContainerLayout& layout)
{
    // The size is tested before the magic is compared, so neither that comparison nor the header
    // copy below reads past the data.
    if (data == nullptr || size < kContainerHeaderBytes || std::memcmp(data, kContainerMagic, sizeof(kContainerMagic)) != 0)
        return false;
    // Copied rather than cast, because the info sits 4 bytes into data of unknown alignment.
    std::memcpy(&layout.info, static_cast<const uint8_t*>(data) + sizeof(kContainerMagic), sizeof(CrunchTextureInfo));
    const CrunchTextureInfo& info = layout.info;
    // The separate test for 0 bytes per block matters: an unknown format code also yields 0, and
    // the two would otherwise match.
    if (info.structSize != sizeof(CrunchTextureInfo) || info.width == 0 || info.height == 0 || info.width > 0x8000 ||
        info.height > 0x8000 || info.levels == 0 || info.levels > kCrunchMaxLevels || info.faces == 0 || info.faces > kCrunchMaxFaces ||
        info.bytesPerBlock == 0 || info.bytesPerBlock != GetCrunchBytesPerBlock(info.format))
        return false;
    uint64_t offset = kContainerHeaderBytes;
    for (uint32_t level = 0; level < info.levels; ++level)
    {
        const uint64_t blocksAcross = (LevelExtent(info.width, level) + 3) / 4;
        const uint64_t blocksDown = (LevelExtent(info.height, level) + 3) / 4;
        layout.levelOffsets[level] = offset;
        layout.faceBytes[level] = blocksAcross * blocksDown * info.bytesPerBlock;
        // At the largest extent a face has 8192 x 8192 blocks of at most 16 bytes, 2^30 bytes, so
        // the 64-bit sum cannot wrap before it is compared with size.
        offset += layout.faceBytes[level] * info.faces;
        if (offset > size)
            return false;
    }
    return true;
}

void* BeginDefaultUnpack(const void* data, uint32_t size)
{
    ContainerLayout layout;
    if (!ReadCrunchContainer(data, size, layout))
        return nullptr;
    // Allocated only once the container has passed, so a refused file leaves nothing to free.
    // EndDefaultUnpack releases it under the same label.
    DefaultCrunchContext* context = static_cast<DefaultCrunchContext*>(MORIX_MALLOC(kMemTexture, sizeof(DefaultCrunchContext)));
    context->signature = kContextSignature;
    context->data = static_cast<const uint8_t*>(data);
    context->layout = layout;
    return context;
}

bool GetDefaultTextureInfo(const void* data, uint32_t size, CrunchTextureInfo* info)
{
    ContainerLayout layout;
    // The caller fills in structSize beforehand; on failure the rest of its info stays unchanged.
    if (info == nullptr || info->structSize != sizeof(CrunchTextureInfo) || !ReadCrunchContainer(data, size, layout))
        return false;
    *info = layout.info;
    return true;
}

// Reads through the pointer, so apart from null it expects a context from BeginDefaultUnpack that
// has not been ended.
bool IsValidDefaultContext(const void* context)
{
    return context != nullptr && static_cast<const DefaultCrunchContext*>(context)->signature == kContextSignature;
}

bool UnpackDefaultLevel(void* opaque, void* const* faces, uint32_t faceCount, uint64_t destinationBytes, uint32_t rowPitch,
                        uint32_t levelIndex)
{
    if (!IsValidDefaultContext(opaque) || faces == nullptr)
        return false;
    const DefaultCrunchContext& context = *static_cast<const DefaultCrunchContext*>(opaque);
    const CrunchTextureInfo& info = context.layout.info;
    // The face count must equal the file's: a cube map cannot be unpacked one face at a time.
    if (levelIndex >= info.levels || faceCount != info.faces)
        return false;
    const uint32_t blocksAcross = (LevelExtent(info.width, levelIndex) + 3) / 4;
    const uint32_t blocksDown = (LevelExtent(info.height, levelIndex) + 3) / 4;
    // The final row needs no padding: 3 rows of 24 bytes at a pitch of 32 need 2 x 32 + 24 = 88
    // bytes. The subtraction below cannot wrap, as there is at least one row of blocks.
    const uint64_t rowBytes = static_cast<uint64_t>(blocksAcross) * info.bytesPerBlock;
    // The last row ends inside the destination: rows are rowPitch apart and rowBytes long.
    if (rowPitch < rowBytes || static_cast<uint64_t>(rowPitch) * (blocksDown - 1) + rowBytes > destinationBytes)
        return false;
    for (uint32_t face = 0; face < faceCount; ++face)
    {
        // Tested face by face, so faces ahead of a null one have already been written when this
        // fails.
        if (faces[face] == nullptr)
            return false;
        // For an 8 x 8 cube map of format 0, level 0 takes 6 x 32 = 192 bytes, so face 2 of level
        // 1 starts 192 + 2 x 8 = 208 bytes after the header.
        const uint8_t* source = context.data + context.layout.levelOffsets[levelIndex] + context.layout.faceBytes[levelIndex] * face;
        uint8_t* destination = static_cast<uint8_t*>(faces[face]);
        for (uint32_t row = 0; row < blocksDown; ++row)
            std::memcpy(destination + static_cast<uint64_t>(row) * rowPitch, source + row * rowBytes, rowBytes);
    }
    return true;
}

bool EndDefaultUnpack(void* context)
{
    if (!IsValidDefaultContext(context))
        return false;
    static_cast<DefaultCrunchContext*>(context)->signature = 0;
    MORIX_FREE(kMemTexture, context);
    return true;
}

// The entries are positional and must follow the member order of CrunchKit.
constexpr CrunchKit kDefaultCrunchKit = {&BeginDefaultUnpack, &GetDefaultTextureInfo, &IsValidDefaultContext, &UnpackDefaultLevel,
                                         &EndDefaultUnpack};
} // namespace

void SetCrunchKit(const CrunchKit* kit) { gCrunchKitSlot.Set(kit); }

const CrunchKit* GetCrunchKit()
{
    const CrunchKit* kit = gCrunchKitSlot.Get();
    // An empty slot falls back to the default kit, so callers can dereference the result without a
    // test.
    return kit != nullptr ? kit : &kDefaultCrunchKit;
}

const CrunchKit* GetDefaultCrunchKit() { return &kDefaultCrunchKit; }

// Codes 0 and 9 to 11 give 8, codes 1 to 8 and 12 give 16. From 13 on the answer is 0, which the
// container check treats as a refusal.
uint32_t GetCrunchBytesPerBlock(uint32_t kitFormat)
{
    if (kitFormat == 0 || (kitFormat >= 9 && kitFormat <= 11))
        return 8;
    if (kitFormat <= 12)
        return 16;
    return 0;
}
} // namespace morix

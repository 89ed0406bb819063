/*
 * Sends pixels from CPU memory to GL textures, converting them first when the device samples
 * another format in place of the source's. UploadTextureImageWithFallback checks the byte count,
 * settles format and storage, and leaves the walk over faces and levels to UploadTextureLevels;
 * UploadTextureRegion2D makes the same format choice for one rectangle. Sparse textures take a
 * separate path: CreateSparseTextureStorage enters the tile geometry in a map keyed by texture id,
 * and UploadSparseTile refuses ids that have no entry. That map has no lock, so calls that touch
 * it must not overlap.
 */
#include "Runtime/GfxBackends/opengles/Images/TextureUploads.h"

#include <algorithm>
#include <map>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxBackends/opengles/Api/GLApi.h"
#include "Runtime/GfxBackends/opengles/Api/GLDefinitions.h"
#include "Runtime/GfxBackends/opengles/Api/GLEnums.h"
#include "Runtime/GfxBackends/opengles/Api/GLFormats.h"
#include "Runtime/GfxBackends/opengles/Api/TextureGLES.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormatSizes.h"
#include "Runtime/GraphicsFormats/Image/ImageCopies.h"

namespace morix
{
namespace
{
// Holds what a tile upload needs to turn tile indices into texels. Width and height are those of
// level 0; smaller levels are derived by shifting.
struct SparseTextureRecordGLES
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t tileWidth = 0;
    int32_t tileHeight = 0;
    // Levels from here on belong to the mip tail, committed whole at creation.
    int32_t mipTailLevel = 0;
    GraphicsFormat format = kFormatNone;
};
std::map<TextureID, SparseTextureRecordGLES>& SparseTexturesGLES()
{
    // Built on the first call, so it does not depend on the order in which static objects are
    // initialised.
    static std::map<TextureID, SparseTextureRecordGLES> records;
    return records;
}

// Returns true on overflow, when sum holds the wrapped value and must be dropped. The operands are
// passed by value, so sum may be the same variable as one of them.
bool AddOverflows(uint64_t a, uint64_t b, uint64_t& sum) { return __builtin_add_overflow(a, b, &sum); }

} // namespace

// Each extent halves, rounding down, and stops at 1: a 10 x 4 image is 2 x 1 at level 2 and 1 x 1
// at level 3. Array layers must be passed as faces, not as depth, or they would shrink as well.
uint64_t ComputeTextureUploadLevelSize(const TextureUploadLayout& layout, int level)
{
    const int32_t width = std::max(layout.width >> level, 1);
    const int32_t height = std::max(layout.height >> level, 1);
    const int32_t depth = std::max(layout.depth >> level, 1);
    return ComputeVolumeSize(width, height, depth, layout.format);
}

// Returns the bytes from the start of the first face to the end of the last, or 0 for a bad layout
// or an overflow. For a 4 x 4 cube at 4 bytes a texel with 3 mips, a face takes 64 + 16 + 4 = 84
// bytes; with faces 128 apart the total is 5 x 128 + 84 = 724, so padding after the last face is
// not required.
uint64_t ComputeTextureUploadSize(const TextureUploadLayout& layout)
{
    // The format is checked before anything is sized with it. Capping mipCount at the full chain
    // also keeps the shifts in ComputeTextureUploadLevelSize within range.
    if (layout.format <= kFormatNone || layout.format >= kGraphicsFormatCount || layout.width < 1 || layout.height < 1 ||
        layout.depth < 1 || layout.faceCount < 1 || layout.mipCount < 1 ||
        layout.mipCount > CalculateMipCount(layout.width, layout.height, layout.depth))
        return 0;
    uint64_t faceBytes = 0;
    for (int level = 0; level < layout.mipCount; ++level)
    {
        const uint64_t levelBytes = ComputeTextureUploadLevelSize(layout, level);
        if (levelBytes == 0 || AddOverflows(faceBytes, levelBytes, faceBytes))
            return 0;
    }
    // The last face starts faceDistance x (faceCount - 1) in and reads its whole chain.
    uint64_t lastFaceStart = 0;
    // faceCount is at least 1 here, so the subtraction cannot wrap. A single face gives 0 whatever
    // the distance.
    if (__builtin_mul_overflow(layout.faceDistance, uint64_t(layout.faceCount - 1), &lastFaceStart))
        return 0;
    uint64_t total = 0;
    if (AddOverflows(lastFaceStart, faceBytes, total))
        return 0;
    return total;
}

// Passes kFormatNone on to the caller, whereas the upload functions below take it to mean that the
// source format is sent unchanged.
GraphicsFormat GetSupportedTextureFormat(GraphicsFormat format) { return GraphicsCapabilitiesInstance().FindSupportedSampleFormat(format); }

// Does no bounds checks of its own: the caller must have compared the data with
// ComputeTextureUploadSize. A null conversionBuffer means the source bytes are sent as they are;
// otherwise it must hold the top level in the upload format. The result counts bytes as sent, so
// after a conversion it differs from the bytes read if the formats differ in size.
uint64_t UploadTextureLevels(GLApi& api, GLuint name, GLenum target, int faceCount, GraphicsFormat sourceFormat, const uint8_t* data,
                             uint64_t faceDistance, GraphicsFormat uploadFormat, int width, int height, int depth, int mipCount,
                             int levelsToUpload, uint8_t* conversionBuffer)
{
    const TextureUploadLayout source{sourceFormat, width, height, depth, mipCount, faceCount, faceDistance};
    const TextureUploadLayout upload{uploadFormat, width, height, depth, mipCount, faceCount, faceDistance};
    uint64_t uploaded = 0;
    for (int face = 0; face < faceCount; ++face)
    {
        // Measured from the start of the data rather than from the end of the previous face, so
        // faces may have padding between them.
        const uint8_t* level = data + faceDistance * uint64_t(face);
        for (int mip = 0; mip < mipCount; ++mip)
        {
            const uint64_t sourceSize = ComputeTextureUploadLevelSize(source, mip);
            if (mip < levelsToUpload)
            {
                const int w = std::max(width >> mip, 1), h = std::max(height >> mip, 1), d = std::max(depth >> mip, 1);
                if (conversionBuffer == nullptr)
                {
                    api.UploadTextureImage(name, target, face, sourceFormat, mip, w, h, d, size_t(sourceSize), level);
                    uploaded += sourceSize;
                }
                else
                {
                    const uint64_t uploadSize = ComputeTextureUploadLevelSize(upload, mip);
                    // Every level overwrites the one before it in the buffer, so each conversion
                    // has to be followed by its own upload.
                    ConvertImages(sourceFormat, level, uploadFormat, conversionBuffer, w, h, d);
                    api.UploadTextureImage(name, target, face, uploadFormat, mip, w, h, d, size_t(uploadSize), conversionBuffer);
                    uploaded += uploadSize;
                }
            }
            // Moves by the source size even after a conversion. Going from 3 to 4 bytes a texel, a
            // 4 x 4 level sends 64 bytes but the next one starts 48 further on.
            level += sourceSize;
        }
    }
    return uploaded;
}

// Returns the bytes sent, or 0 when the upload is refused. The record is updated along the way,
// and the next upload reads it to decide whether the existing storage still fits.
uint64_t UploadTextureImageWithFallback(GLApi& api, TextureID id, TextureGLES& record, GraphicsFormat sourceFormat, const uint8_t* data,
                                        uint64_t dataSize, uint64_t faceDistance, int width, int height, int depth, int mipCount)
{
    const int dimension = record.target == GL_TEXTURE_2D_MULTISAMPLE ? 2 : GetDimensionOfGLTextureTarget(record.target);
    int faceCount = 1;
    // Depth has two meanings here. With dimension 3 and depth 8 there is one face whose levels are
    // 8, 4, 2 and 1 deep; with dimension 5 or 6 the same 8 means eight faces, each 1 deep at every
    // level.
    int levelDepth = dimension == 3 ? depth : 1;
    if (dimension == 4)
        faceCount = 6;
    else if (dimension == 5 || dimension == 6)
        faceCount = depth;
    // Every face and level must lie inside the data before GL reads any of it.
    const TextureUploadLayout layout{sourceFormat, width, height, levelDepth, mipCount, faceCount,
                                     faceCount > 1 ? faceDistance : 0};
    const uint64_t needed = ComputeTextureUploadSize(layout);
    // Nothing has been changed up to this point, so a refusal here leaves the texture and its
    // record as they were.
    if (data == nullptr || needed == 0 || needed > dataSize)
    {
        MORIX_LOG_ERROR("Texture upload refused for texture id %u: %dx%dx%d format %d with %d mips and %d faces needs more than the %llu "
                        "bytes given\n",
                        unsigned(id), width, height, depth, int(sourceFormat), mipCount, faceCount, static_cast<unsigned long long>(dataSize));
        return 0;
    }

    GraphicsFormat uploadFormat = api.GetCapabilities().FindSupportedSampleFormat(sourceFormat);
    if (uploadFormat == kFormatNone)
        uploadFormat = sourceFormat;
    // The index is in range even when the source format was the fallback, because
    // ComputeTextureUploadSize has already turned away formats outside the table.
    const GLFormatEntry& entry = api.GetTables().formats[uploadFormat];
    const bool fixedStorage = (entry.flags & kGLFormatImmutableStorage) != 0 || dimension == 5 || dimension == 6;
    // Fixed storage cannot change its size, format or levels: a texture uploaded again with
    // others gets a new GL name under the same id.
    if (fixedStorage && record.internalFormat != 0 &&
        (record.format != uploadFormat || record.width != width || record.height != height ||
         record.depth != (dimension == 4 ? 6 : depth) || record.mipCount != GLApi::StorageLevelCount(uploadFormat, mipCount)))
    {
        api.DeleteTexture(record.name);
        record.name = api.GenTexture();
        // Zero marks the new name as having no storage. It makes formatKept false below, so
        // swizzle and storage are set up again.
        record.internalFormat = 0;
        if (record.name == 0)
        {
            MORIX_LOG_ERROR("Texture upload refused for texture id %u: the driver gave no texture name\n", unsigned(id));
            return 0;
        }
    }

    api.BindTextureOnUnit(0, record.name, record.target);
    // A sampler object left on the unit would override the texture's own parameters; binding 0
    // puts those back in force.
    api.BindSampler(0, 0);
    // The GL texture already has this format (and, for fixed storage, this layout): its
    // swizzle is set and its storage made.
    const bool formatKept = record.internalFormat != 0 && record.format == uploadFormat;
    // formatKept has to be worked out before this line, since afterwards the record's format
    // always equals uploadFormat.
    record.format = uploadFormat;
    record.width = width;
    record.height = height;
    record.depth = depth;
    record.mipCount = mipCount;
    // Swizzle is stored in the GL texture itself, so it needs setting only when the name or format
    // is new.
    if (!formatKept && uploadFormat == sourceFormat && api.GetGLCapabilities().hasTextureSwizzle)
    {
        const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(uploadFormat);
        const int channels[4] = {int(desc.swizzle[0]), int(desc.swizzle[1]), int(desc.swizzle[2]), int(desc.swizzle[3])};
        api.SetTextureSwizzle(record.target, channels);
    }
    if (uploadFormat != sourceFormat && IsCompressedFormat(sourceFormat))
        WarnFormatDecompressed(sourceFormat);

    int levelsToUpload = mipCount;
    if (fixedStorage)
    {
        // Storage may drop the mips below a block; those levels are not sent. Storage of this
        // layout made by an earlier upload is kept as it is.
        levelsToUpload = formatKept ? GLApi::StorageLevelCount(uploadFormat, mipCount)
                                    : api.AllocateTexture(record.name, record.target, uploadFormat, mipCount, 1, width, height, depth);
        // Keeps the reduced count, because the check for outdated storage compares it with
        // StorageLevelCount. If 9 levels were asked for and 7 kept, storing 9 would replace the GL
        // name on every upload.
        record.mipCount = levelsToUpload;
    }
    // A nonzero value here is what tells the next upload that this name already has storage.
    record.internalFormat = entry.internalFormat;
    if (dimension == 4)
        record.depth = 6;

    if (uploadFormat == sourceFormat)
        return UploadTextureLevels(api, record.name, record.target, faceCount, sourceFormat, data, faceDistance, uploadFormat, width, height,
                                   levelDepth, mipCount, levelsToUpload, nullptr);
    // One buffer of the top level's size in the upload format serves every level and face.
    const uint64_t bufferSize = ComputeVolumeSize(width, height, levelDepth, uploadFormat);
    // A size of 0 skips the allocator and ends in the same refusal as a failed allocation.
    uint8_t* buffer = bufferSize != 0 ? static_cast<uint8_t*>(MORIX_MALLOC_MAY_FAIL(kMemTempAlloc, bufferSize, 16)) : nullptr;
    if (buffer == nullptr)
    {
        MORIX_LOG_ERROR("Texture upload refused for texture id %u: no memory to convert %llu bytes\n", unsigned(id),
                        static_cast<unsigned long long>(bufferSize));
        return 0;
    }
    const uint64_t uploaded = UploadTextureLevels(api, record.name, record.target, faceCount, sourceFormat, data, faceDistance, uploadFormat,
                                                  width, height, levelDepth, mipCount, levelsToUpload, buffer);
    MORIX_FREE(kMemTempAlloc, buffer);
    return uploaded;
}

// The data holds the rectangle's rows packed together, not rows of the full texture. No record is
// passed in, so the caller must see to it that the rectangle lies inside the level and that the
// name belongs to a GL_TEXTURE_2D.
bool UploadTextureRegion2D(GLApi& api, TextureID id, GLuint name, GraphicsFormat sourceFormat, const uint8_t* data, uint64_t dataSize,
                           int level, int x, int y, int width, int height)
{
    const uint64_t needed = width > 0 && height > 0 ? ComputeImageSize(width, height, sourceFormat) : 0;
    if (data == nullptr || needed == 0 || needed > dataSize || x < 0 || y < 0 || level < 0)
    {
        MORIX_LOG_ERROR("Texture region upload refused for texture id %u: %dx%d at (%d, %d) of format %d needs more than the %llu bytes "
                        "given\n",
                        unsigned(id), width, height, x, y, int(sourceFormat), static_cast<unsigned long long>(dataSize));
        return false;
    }
    api.BindTextureOnUnit(0, name, GL_TEXTURE_2D);
    // The same query as in UploadTextureImageWithFallback, so a region arrives in the format that
    // the full upload chose for the same source format.
    GraphicsFormat uploadFormat = api.GetCapabilities().FindSupportedSampleFormat(sourceFormat);
    if (uploadFormat == kFormatNone || uploadFormat == sourceFormat)
    {
        api.UploadTextureSubImage(name, GL_TEXTURE_2D, sourceFormat, level, x, y, 0, width, height, 1, size_t(needed), data);
        return true;
    }
    const uint64_t bufferSize = ComputeImageSize(width, height, uploadFormat);
    uint8_t* buffer = static_cast<uint8_t*>(MORIX_MALLOC_MAY_FAIL(kMemTempAlloc, bufferSize, 16));
    if (buffer == nullptr)
        return false;
    ConvertImages(sourceFormat, data, uploadFormat, buffer, width, height, 1);
    api.UploadTextureSubImage(name, GL_TEXTURE_2D, uploadFormat, level, x, y, 0, width, height, 1, size_t(bufferSize), buffer);
    MORIX_FREE(kMemTempAlloc, buffer);
    return true;
}

SparseTextureInfo CreateSparseTextureStorage(GLApi& api, TextureID id, int width, int height, GraphicsFormat format, int mipCount)
{
    // Dropped first so that a failed attempt leaves no old tile geometry behind; UploadSparseTile
    // then refuses the id.
    ForgetSparseTexture(id);
    // A refusal answers a tile of no extent: the neutral 1 x 1 would pass for storage made, and
    // every upload would then go nowhere.
    SparseTextureInfo result{0, 0};
    TextureGLES* record = GetOrCreateTexture(api, GL_TEXTURE_2D, id);
    if (record == nullptr)
        return result;
    record->format = format;
    record->width = width;
    record->height = height;
    record->depth = 1;
    record->mipCount = mipCount;
    // CreateSparseTexture takes a target and no name, so it works on the texture bound here.
    api.BindTextureOnUnit(0, record->name, record->target);
    int tileWidth = 0, tileHeight = 0, mipTail = 0;
    if (!api.CreateSparseTexture(GL_TEXTURE_2D, format, mipCount, width, height, tileWidth, tileHeight, mipTail))
        return result;
    SparseTexturesGLES()[id] = SparseTextureRecordGLES{width, height, tileWidth, tileHeight, mipTail, format};
    result.tileWidth = tileWidth;
    result.tileHeight = tileHeight;
    return result;
}

// Returns 1 when the tile was handled and 0 when it was refused. Null data releases the tile's
// memory instead of filling it; in the mip tail it changes nothing and still returns 1.
int UploadSparseTile(GLApi& api, TextureID id, int tileX, int tileY, int mip, const uint8_t* data, uint64_t dataSize)
{
    const auto found = SparseTexturesGLES().find(id);
    if (found == SparseTexturesGLES().end())
        return 0;
    const SparseTextureRecordGLES& sparse = found->second;
    TextureGLES* record = GetOrCreateTexture(api, GL_TEXTURE_2D, id);
    if (record == nullptr)
        return 0;
    api.BindTextureOnUnit(0, record->name, record->target);
    // Tile indices become texel offsets within the level: with 128 x 128 tiles, tile (2, 1) starts
    // at (256, 128).
    const int x = tileX * sparse.tileWidth, y = tileY * sparse.tileHeight;
    // Memory has to be committed before the upload, as writes to uncommitted pages are lost. With
    // a tail starting at level 5, level 4 is committed here and level 5 is not.
    if (mip < sparse.mipTailLevel)
        api.TexPageCommitment(GL_TEXTURE_2D, mip, x, y, 0, sparse.tileWidth, sparse.tileHeight, 1, data != nullptr);
    if (data != nullptr)
    {
        // A level can be smaller than a tile: with a width of 512 and tiles of 128, level 3 is 64
        // wide, so 64 texels are sent.
        const int width = std::min(std::max(sparse.width >> mip, 1), sparse.tileWidth);
        const int height = std::min(std::max(sparse.height >> mip, 1), sparse.tileHeight);
        const uint64_t needed = ComputeImageSize(width, height, GraphicsFormat(record->format));
        if (needed == 0 || needed > dataSize)
        {
            MORIX_LOG_ERROR("Sparse tile upload refused for texture id %u: a %dx%d tile needs %llu bytes, %llu given\n", unsigned(id), width,
                            height, static_cast<unsigned long long>(needed), static_cast<unsigned long long>(dataSize));
            return 0;
        }
        api.UploadTextureSubImage(record->name, GL_TEXTURE_2D, record->format, mip, x, y, 0, width, height, 1, size_t(needed), data);
    }
    return 1;
}

// Removes only the tile geometry; the GL texture and its record stay. An id without an entry is
// ignored.
void ForgetSparseTexture(TextureID id) { SparseTexturesGLES().erase(id); }
bool IsSparseTexture(TextureID id) { return SparseTexturesGLES().count(id) != 0; }
} // namespace morix

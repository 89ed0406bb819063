#pragma once
// Texture uploads of the OpenGL device: the data of every face or layer and mip level reaches
// GL in the closest format the device samples (converted on the CPU when that differs from the
// data's own, with the decompression warning for compressed data), into immutable storage where
// the format's GL entry asks for it. Also the bookkeeping of sparse textures (tile size and mip
// tail per texture id) and their tile uploads.
//
// Data sizes come from outside (asset files, scripts): an upload whose faces and levels do not
// fit the bytes given is refused with an error naming the texture, nothing uploaded.
//
// Threads: the thread that owns the GL context; the sparse bookkeeping is not locked.

#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"
#include "Runtime/GfxBackends/opengles/Api/GLTypes.h"
#include "Runtime/GraphicsFormats/Formats/GraphicsFormat.h"

namespace morix
{
class GLApi;
struct TextureGLES;

// The layout of an upload: faceCount faces (or layers) faceDistance bytes apart, each holding
// mipCount levels back to back, a level of depth max(depth >> m, 1) slices.
struct TextureUploadLayout
{
    GraphicsFormat format = kFormatNone;
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 1;
    int32_t mipCount = 1;
    int32_t faceCount = 1;
    uint64_t faceDistance = 0;
};
// The bytes the layout reads; 0 when the layout is not valid (no format, a side below 1, mip
// count outside 1 .. the full chain, face count below 1, a size beyond 64 bits).
uint64_t ComputeTextureUploadSize(const TextureUploadLayout& layout);
// Bytes of level m of the layout (one face).
uint64_t ComputeTextureUploadLevelSize(const TextureUploadLayout& layout, int level);

// The format the device samples in place of a format: the format itself, else the first one
// along its fallback chain the device samples, else 0.
GraphicsFormat GetSupportedTextureFormat(GraphicsFormat format);

// Uploads into the record's texture (bound on unit 0 here); the bytes uploaded, 0 when the
// data is refused. Depth is the 3D depth or the layer count of arrays (times 6 for cube arrays).
uint64_t UploadTextureImageWithFallback(GLApi& api, TextureID id, TextureGLES& record, GraphicsFormat sourceFormat, const uint8_t* data,
                                        uint64_t dataSize, uint64_t faceDistance, int width, int height, int depth, int mipCount);
// Levels mip-inner, faces outer; with a conversion buffer each level is converted into the
// upload format first. levelsToUpload of every face's mipCount reach GL.
uint64_t UploadTextureLevels(GLApi& api, GLuint name, GLenum target, int faceCount, GraphicsFormat sourceFormat, const uint8_t* data,
                             uint64_t faceDistance, GraphicsFormat uploadFormat, int width, int height, int depth, int mipCount,
                             int levelsToUpload, uint8_t* conversionBuffer);
// One rectangle of a 2D texture's level; false when refused (data too small for it).
bool UploadTextureRegion2D(GLApi& api, TextureID id, GLuint name, GraphicsFormat sourceFormat, const uint8_t* data, uint64_t dataSize,
                           int level, int x, int y, int width, int height);

// Sparse textures. The tile size in the result; 0 x 0 when no storage was made (the reason logged).
SparseTextureInfo CreateSparseTextureStorage(GLApi& api, TextureID id, int width, int height, GraphicsFormat format, int mipCount);
// 0 when the id is no sparse texture; without data the tile's pages are decommitted.
int UploadSparseTile(GLApi& api, TextureID id, int tileX, int tileY, int mip, const uint8_t* data, uint64_t dataSize);
void ForgetSparseTexture(TextureID id);
bool IsSparseTexture(TextureID id);
} // namespace morix

/*
 * Extends Texture2D to a cube map whose six square faces lie one after another in a single image
 * block. Pixel data reaches the device either directly from the object or through an asynchronous
 * command, and both routes end in the same upload helper, with crunched data unpacked first. The
 * object's own upload also registers the texture, forces clamped wrapping and drops the pixel data
 * when the texture is not readable. Mip rebuilding and edge smoothing work on the pixel data in
 * memory, so they need it to be present still.
 */
#include "Runtime/GraphicsAssets/Textures/Cubemap.h"

#include <algorithm>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Math/ColorSpace.h"
#include "Foundation/Math/PowerOfTwo.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Files/VirtualFileSystem.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Textures/GfxTextureUpload.h"
#include "Runtime/GraphicsAssets/Textures/AsyncUploadCommand.h"
#include "Runtime/GraphicsAssets/Textures/CubeGeometry.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"
#include "Runtime/GraphicsFormats/Formats/CrunchDecoding.h"
#include "Runtime/GraphicsFormats/Formats/GraphicsFormat.h"
#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"
#include "Runtime/GraphicsFormats/Image/MipMaps.h"
#include "Runtime/GraphicsFormats/Image/PixelAccess.h"

namespace morix
{
namespace
{
// dataSize covers all the faces and faceSize is the share of one face. A single width is enough
// because cube faces are square.
void UploadCube(GfxDevice& device, TextureID texture, const uint8_t* data, uint64_t dataSize, uint64_t faceSize, int32_t width,
                GraphicsFormat format, int32_t mipCount, TextureUploadFlags uploadFlags)
{
    GfxTextureUpload upload;
    upload.dimension = kTexDimCube;
    upload.data = data;
    upload.dataSize = dataSize;
    upload.width = width;
    upload.height = width;
    upload.format = format;
    upload.mipCount = mipCount;
    upload.uploadFlags = uploadFlags;
    upload.imageSize = faceSize;
    device.UploadTextureCube(texture, upload);
}
} // namespace

MORIX_IMPLEMENT_TYPE_RECORD(Cubemap);

// The list starts with one empty reference per face, so it has six entries before anything is
// assigned.
Cubemap::Cubemap(MemoryLabel label) : Texture2D(label) { m_SourceTextures.resize_initialized(kCubeFaceCount, PPtr<Texture2D>()); }

Cubemap::~Cubemap() = default;

// The caller's imageCount is ignored and the base class is given six images. Nothing is
// initialised until the size checks have passed, and the cube dimension is set only after the base
// class succeeds.
bool Cubemap::InitTexture(int32_t width, int32_t height, TextureFormat format, Texture2DCreationFlags creationFlags, int32_t imageCount,
                          int32_t mipCount, intptr_t nativeTexture)
{
    (void)imageCount;
    if (!IsPowerOfTwo(static_cast<uint32_t>(std::max(width, 0))) || !IsPowerOfTwo(static_cast<uint32_t>(std::max(height, 0))))
    {
        const int32_t support = GraphicsCapabilitiesInstance().npotSupport;
        // With mips, a size that is not a power of two needs support level 2; without mips, any
        // level above 0 will do. A 100 x 100 cube with one level therefore passes at level 1 but
        // fails there once it has a mip chain.
        if (!(mipCount > 1 ? support == 2 : support > 0))
        {
            MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "NPOT Cubemaps are not supported");
            return false;
        }
    }
    if (width != height)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Cubemap faces must be square");
        return false;
    }
    if (!Texture2D::InitTexture(width, width, format, creationFlags, kCubeFaceCount, mipCount, nativeTexture))
        return false;
    m_TextureDimension = kTexDimCube;
    return true;
}

void Cubemap::RebuildMipMap()
{
    if (GetMipmapCount() <= 1)
        return;
    // The loaded data decides the format when there is any; otherwise the stored format is used,
    // with ARGB32 as the fallback for an unset one.
    const TextureFormat format =
        m_ImageData != nullptr ? m_ImageData->GetFormat() : (m_TextureFormat > 0 ? m_TextureFormat : kTexFormatARGB32);
    if (IsCompressedTextureFormat(format))
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Rebuilding mipmaps of compressed textures is not supported");
        return;
    }
    if (m_ImageData == nullptr || m_ImageData->GetImageCount() != kCubeFaceCount)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Cubemap must have 6 faces");
        return;
    }
    // The mips are written in place, so this has to succeed before the first write.
    if (!UnshareData())
        return;
    // Each face carries its own mip chain, and GetImageSize() is the stride between faces: face 2
    // starts two image sizes into the block.
    for (int32_t face = 0; face < kCubeFaceCount; ++face)
        CreateMipMaps(m_ImageData->GetData() + static_cast<uint64_t>(face) * m_ImageData->GetImageSize(), m_ImageData->GetWidth(),
                      m_ImageData->GetWidth(), 1, m_ImageData->GetFormat());
}

void Cubemap::Apply(bool updateMips, bool makeNoLongerReadable)
{
    // The flags change before the update because UploadTexture reads m_IsReadable at its end to
    // decide whether the pixel data is dropped.
    if (makeNoLongerReadable)
    {
        m_IsReadable = false;
        m_MadeUnreadable = true;
    }
    if (updateMips)
        UpdateImageData();
    else
        UpdateImageDataKeepMips();
}

void Cubemap::UploadTexture(bool ignored)
{
    (void)ignored;
    if (GetGLWidth() != GetGLHeight() || m_ImageData == nullptr || m_ImageData->GetImageCount() != kCubeFaceCount)
    {
        MORIX_LOG_ERROR("GetGPUWidth() != GetGPUHeight() || GetImageCount() != 6");
        if (m_ImageData == nullptr)
            return;
    }
    if (!UnshareData())
        return;
    GfxDevice* device = CurrentOrMainGfxDevice();
    if (device == nullptr)
        return;
    TextureImageData& source = *m_ImageData;
    // Holds the data for the length of the upload. The failure path below gives this reference
    // back with Release, while the normal path hands the source to the device's
    // ReleaseTextureUploadData.
    source.AddReference();

    TextureFormat format = source.GetFormat();
    uint64_t faceSize = source.GetImageSize();
    uint64_t totalSize = faceSize * kCubeFaceCount;
    const uint8_t* data = source.GetData();
    // The source block may be announced as staying valid because it is referenced. The unpacked
    // copy further down is released right after the upload call, so it goes up without that flag.
    TextureUploadFlags uploadFlags = kUploadTextureDataStaysValid;
    TextureImageData* decrunched = nullptr;
    if (IsCrunchedTextureFormat(format))
    {
        decrunched = TextureImageData::Create(kMemTempAlloc);
        if (decrunched == nullptr || !decrunched->Decrunch(source))
        {
            MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Decrunching failed.");
            if (decrunched != nullptr)
                decrunched->Release();
            source.Release();
            return;
        }
        // The unpacked data has its own format and size, so all the upload values are taken from
        // it again; the face size is a sixth of the total.
        format = decrunched->GetFormat();
        totalSize = decrunched->GetDataSize();
        faceSize = totalSize / kCubeFaceCount;
        data = decrunched->GetData();
        uploadFlags = kUploadTextureNone;
    }
    const int32_t colorSpace = GetActiveTextureColorSpace();
    UploadCube(*device, m_TexID, data, totalSize, faceSize, GetGLWidth(), GetGraphicsFormatForColorSpace(format, colorSpace), m_MipCount, uploadFlags);
    if (decrunched != nullptr)
        decrunched->Release();
    device->ReleaseTextureUploadData(&source);

    if (TextureObjectIdMap* map = GetTextureObjectIdMap())
        map->Insert(m_TexID, this);
    // Cube faces are clamped on all three axes whatever the settings held before. This has to
    // precede ApplySettings, which would otherwise work from the old modes.
    m_TextureSettings.wrapU = m_TextureSettings.wrapV = m_TextureSettings.wrapW = kTexWrapClamp;
    ApplySettings();
    m_Uploaded = true;
    device->SetTextureName(m_TexID, GetName());
    // Comes last, since everything above reads from the image data. Afterwards, operations that
    // need the pixels, such as RebuildMipMap, find none.
    if (!m_IsReadable)
        DropImageData();
}

// Describes the streamed data for a later upload and issues no device call itself. The count
// argument is not used.
void Cubemap::FillAsyncUploadCommand(AsyncUploadCommand& command, int32_t count)
{
    (void)count;
    const TextureFormat format = m_TextureFormat > 0 ? m_TextureFormat : kTexFormatARGB32;
    command.format = format;
    command.path = ResolveStreamingPath(m_StreamData.path);
    command.fileOffset = m_StreamData.offset;
    // Crunched faces have no stored per-face size: the stream is one block of all six.
    if (IsCrunchedTextureFormat(format))
    {
        // The division is an even split of the packed stream, not the unpacked size of a face.
        command.imageSize = m_StreamData.size;
        command.faceSize = command.imageSize / 6;
    }
    else
    {
        // Negative sizes become 0 before the cast, which would otherwise turn them into huge
        // unsigned values, and at least one image is counted. A complete image size of 1000 with
        // six images gives 6000 bytes.
        command.faceSize = static_cast<uint64_t>(std::max(m_CompleteImageSize, 0));
        command.imageSize = command.faceSize * static_cast<uint64_t>(std::max(m_ImageCount, 1));
    }
    command.imageCount = 1;
    command.uploadWidth = command.dataWidth = m_Width;
    command.uploadHeight = command.dataHeight = m_Height;
    command.SetSamplerField(kAsyncUploadWrapU, kTexWrapClamp);
    command.SetSamplerField(kAsyncUploadWrapV, kTexWrapClamp);
    command.SetSamplerField(kAsyncUploadWrapW, kTexWrapClamp);
    command.SetFlag(kAsyncUploadHasMips, m_MipCount > 1);
    command.SetSamplerField(kAsyncUploadMipCount, static_cast<uint32_t>(m_MipCount));
    // The object's settings get the same clamped modes as the command, so the two agree.
    m_TextureSettings.wrapU = m_TextureSettings.wrapV = m_TextureSettings.wrapW = kTexWrapClamp;
    // Set as soon as the command has been filled in, not when the data arrives on the device.
    m_Uploaded = true;
}

// Works from plain arguments instead of a Cubemap object, so registering the texture, its settings
// and its name are left to the caller. It returns false only when unpacking fails, and nothing has
// been sent to the device by then.
bool UploadCubemapFromCommand(TextureID texture, const uint8_t* data, uint64_t dataSize, uint64_t faceSize, int32_t width, int32_t height,
                              TextureFormat format, int32_t mipCount, int32_t colorSpace, TextureUploadFlags uploadFlags, GfxDevice& device)
{
    void* decrunched = nullptr;
    if (IsCrunchedTextureFormat(format))
    {
        decrunched = DecrunchTextureData(data, dataSize, format, mipCount, width, height, kCubeFaceCount, kMemTempAlloc);
        if (decrunched == nullptr)
            return false;
        data = static_cast<const uint8_t*>(decrunched);
        // The unpacked buffer is freed before this function returns, so the device must not be
        // told that it stays valid.
        uploadFlags = static_cast<TextureUploadFlags>(uploadFlags & ~kUploadTextureDataStaysValid);
        faceSize = dataSize / kCubeFaceCount;
    }
    UploadCube(device, texture, data, dataSize, faceSize, width, GetGraphicsFormatForColorSpace(format, colorSpace), mipCount, uploadFlags);
    if (decrunched != nullptr)
        MORIX_FREE(kMemTempAlloc, decrunched);
    return true;
}

// Averages the shared borders of the six faces at every mip level, reading pixels into float faces
// and writing them back. Textures with a single level are left alone. The width is in texels at
// each level, so a width of 4 on a size 8 cube reaches a radius of 4, then 2, then 1, and the
// final one-texel level takes the mean of the six faces.
void Cubemap::SmoothEdges(int32_t width)
{
    UnshareData();
    if (GetMipmapCount() <= 1 || width == 0 || m_ImageData == nullptr)
        return;
    const int32_t size = m_ImageData->GetWidth();
    // One set of float faces serves all levels. It is sized here for level 0 and resized at the
    // start of each later level.
    CubeFaceImage faces[kCubeFaceCount];
    for (CubeFaceImage& face : faces)
        if (!face.Resize(size, size, 4))
        {
            MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Unable to allocate enough memory to process 'Fixup Edge Seemless' operation");
            return;
        }
    // Averages are taken on linear values, so sRGB colours are converted on the way in and back on
    // the way out. Alpha is not converted in either direction.
    const bool sRGB = GetStoredColorSpace() == kTexColorSpaceSRGB;
    for (int32_t mip = 0; mip < GetMipmapCount(); ++mip)
    {
        // Halves per level but never reaches zero: a size of 8 gives 8, 4, 2 and 1.
        const int32_t levelSize = std::max(1, size >> mip);
        if (mip > 0)
            for (CubeFaceImage& face : faces)
                if (!face.Resize(levelSize, levelSize, 4))
                {
                    MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Unable to allocate enough memory to process 'Fixup Edge Seemless' operation");
                    // Stopping here keeps the smoothing already written to the earlier levels.
                    return;
                }
        ImageBuffer views[kCubeFaceCount];
        int32_t viewCount = 0;
        // Reading stops at the first face that fails, so the usable faces are always 0 to
        // viewCount - 1. All faces are read before any is written, because the fix-up changes both
        // sides of each edge together.
        for (; viewCount < kCubeFaceCount; ++viewCount)
        {
            ImageBuffer& view = views[viewCount];
            if (!GetWritableImage(view, viewCount, mip))
            {
                MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Can't draw into cubemap");
                break;
            }
            CubeFaceImage& face = faces[viewCount];
            for (int32_t y = 0; y < levelSize; ++y)
                for (int32_t x = 0; x < levelSize; ++x)
                {
                    ColorRGBA color = GetImagePixel(view.GetData(), view.GetWidth(), view.GetHeight(), view.GetFormat(), true, true, x, y);
                    if (sRGB)
                        color = ColorRGBA(GammaToLinearSpace(color.r), GammaToLinearSpace(color.g), GammaToLinearSpace(color.b), color.a);
                    float* texel = face.TexelAt(x, y);
                    texel[0] = color.r, texel[1] = color.g, texel[2] = color.b, texel[3] = color.a;
                }
        }
        // With no face to write back, the level is skipped and the next one is still tried.
        if (viewCount == 0)
            continue;
        // Faces that could not be read take part in the fix-up as black; they are not written.
        for (int32_t f = viewCount; f < kCubeFaceCount; ++f)
            std::fill(faces[f].GetData(), faces[f].GetData() + static_cast<size_t>(levelSize) * levelSize * 4, 0.0f);
        FixupCubeEdges(faces, kCubeFixupShiftSmoothstep, width);
        for (int32_t f = 0; f < viewCount; ++f)
            for (int32_t y = 0; y < levelSize; ++y)
                for (int32_t x = 0; x < levelSize; ++x)
                {
                    const float* texel = faces[f].TexelAt(x, y);
                    ColorRGBA color(texel[0], texel[1], texel[2], texel[3]);
                    if (sRGB)
                        color = ColorRGBA(LinearToGammaSpace(color.r), LinearToGammaSpace(color.g), LinearToGammaSpace(color.b), color.a);
                    views[f].SetPixel(x, y, true, true, color);
                }
    }
}

// The base class's fields go first, followed by the source references and then the alignment. This
// order is the layout of the serialized data, so a new field has to respect it.
template<class TransferFunction>
void Cubemap::Transfer(TransferFunction& transfer)
{
    Texture2D::Transfer(transfer);
    // The reference parts inherit the flag: hidden and not animatable (0x800001).
    transfer.Transfer(m_SourceTextures, "m_SourceTextures", kMetaFlagNotAnimatable);
    transfer.Align();
}
MORIX_IMPLEMENT_OBJECT_TRANSFER(Cubemap);

// Naming Texture2D's type record as the base is what places Cubemap under Texture2D in the type
// system.
void RegisterClass_Cubemap() { RegisterClass<Cubemap>({.className = "Cubemap", .classID = 89, .base = &Texture2D::s_TypeRecord}); }
MORIX_REGISTER_CORE_CLASS(Cubemap);
} // namespace morix

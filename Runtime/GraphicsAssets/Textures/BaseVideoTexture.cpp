/*
 * Keeps the pixels of video textures in main memory, copies them to the device, and drives all
 * awake video textures through one shared list. AwakeFromLoad adds a texture to the list and
 * MainThreadCleanup takes it out; the static functions walk it to update, pause or stop each one.
 * InitVideoMemory allocates the buffer and creates the device texture, after which
 * UploadTextureData sends the current pixels into that texture. The tables for converting YCbCr to
 * RGB are shared as well and built once on first need.
 */
#include "Runtime/GraphicsAssets/Textures/BaseVideoTexture.h"

#include <cstring>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Math/PowerOfTwo.h"
#include "Foundation/Math/Rect.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Textures/GfxTextureUpload.h"
#include "Runtime/GraphicsFormats/Formats/GraphicsFormat.h"
#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"

namespace morix
{
namespace
{
// Every awake video texture, in the order it joined; made by the class's initialisation.
dynamic_array<BaseVideoTexture*>* s_VideoTextures = nullptr;

void InitializeVideoTextureList()
{
    // Called by the class registration and again by each AwakeFromLoad, so an existing list has to
    // be kept.
    if (s_VideoTextures == nullptr)
        s_VideoTextures = MORIX_NEW(dynamic_array<BaseVideoTexture*>, kMemTexture, kMemTexture);
}

void CleanupVideoTextureList()
{
    MORIX_DELETE(s_VideoTextures, kMemTexture);
    // The null pointer is what the walks, the count and the cleanup of a texture test for once the
    // list is gone.
    s_VideoTextures = nullptr;
}

VideoYCbCrTables s_YCbCrTables;
bool s_YCbCrTablesBuilt = false;

void BuildYCbCrTables()
{
    if (s_YCbCrTablesBuilt)
        return;
    // Arithmetic shifts of signed values: the negative entries round toward minus infinity.
    for (int32_t i = 0; i < 256; ++i)
    {
        // Coefficients are scaled by 256. Luma 16 gives 298 * 16 - 4768 = 0, and 235 gives 65262
        // >> 8 = 254.
        s_YCbCrTables.luma[i] = (298 * i - 4768) >> 8;
        // The chroma offsets are 128 times the coefficient less 128, half the divisor, so results
        // round to nearest: Cr 128 gives 128 >> 8 = 0, and Cr 0 gives -204.
        s_YCbCrTables.redFromCr[i] = (409 * i - 52224) >> 8;
        s_YCbCrTables.greenFromCr[i] = (208 * i - 26496) >> 8;
        s_YCbCrTables.greenFromCb[i] = (100 * i - 12672) >> 8;
        s_YCbCrTables.blueFromCb[i] = (516 * i - 65920) >> 8;
    }
    // Shifted by 384 so that negative sums can index the table: -20 is found at 364 and gives 0,
    // 300 at 684 and gives 255. Luma plus blue, the widest sum, runs from -19 - 258 = -277 to 278
    // + 256 = 534 and stays inside.
    for (int32_t i = -384; i < 640; ++i)
        s_YCbCrTables.clampStorage[i + 384] = static_cast<uint8_t>(i < 0 ? 0 : (i > 255 ? 255 : i));
    s_YCbCrTablesBuilt = true;
}

// Walks the list calling step on each texture; the list is read again after every call, and an
// entry that left during its own call does not make the walk skip its successor.
template<class Step>
void WalkVideoTextures(Step step)
{
    if (s_VideoTextures == nullptr)
        return;
    // The index is signed because it can drop to -1 when the first texture leaves during its own
    // step.
    for (int64_t i = 0; s_VideoTextures != nullptr && i < static_cast<int64_t>(s_VideoTextures->size()); ++i)
    {
        BaseVideoTexture* texture = (*s_VideoTextures)[static_cast<size_t>(i)];
        step(*texture);
        if (s_VideoTextures == nullptr)
            return;
        // Go on after wherever the texture is now; one that left hands its place to the next.
        int64_t now = -1;
        // Compares addresses only, so a texture that was destroyed during its step is not touched.
        for (size_t j = 0; j < s_VideoTextures->size() && now < 0; ++j)
            if ((*s_VideoTextures)[j] == texture)
                now = static_cast<int64_t>(j);
        // In a list A, B, C where A leaves at index 0, i becomes -1 and the loop's increment
        // brings it to 0, where B now stands.
        i = now >= 0 ? now : i - 1;
    }
}
} // namespace

const VideoYCbCrTables& GetVideoYCbCrTables()
{
    // Built here too, so the tables can be had before any video texture has awoken.
    BuildYCbCrTables();
    return s_YCbCrTables;
}

MORIX_IMPLEMENT_TYPE_RECORD(BaseVideoTexture);

// A texel size for a 16 x 16 image, which stands until InitVideoMemory sets the real one.
BaseVideoTexture::BaseVideoTexture(MemoryLabel label) : Texture(label) { SetTexelSize(1.0f / 16.0f, 1.0f / 16.0f); }

// Frees the pixel buffer alone; the device texture and the list entry are given up in
// MainThreadCleanup.
BaseVideoTexture::~BaseVideoTexture() { FreeImageBuffer(); }

void BaseVideoTexture::FreeImageBuffer()
{
    if (m_ImageBuffer == nullptr)
        return;
    // The block starts one row (the spare row) before the image. Its own start is kept: the
    // width may already be the next size's when the buffer is released.
    MORIX_FREE(GetMemoryLabel(), m_ImageBlock);
    m_ImageBlock = nullptr;
    m_ImageBuffer = nullptr;
}

void BaseVideoTexture::MainThreadCleanup()
{
    if (GfxDevice* device = CurrentOrMainGfxDevice(); device != nullptr && m_TexID != 0)
        device->DeleteTexture(m_TexID);
    if (s_VideoTextures != nullptr)
    {
        for (size_t i = 0; i < s_VideoTextures->size(); ++i)
            if ((*s_VideoTextures)[i] == this)
            {
                // One removal is enough because AwakeFromLoad lists a texture only once. It may
                // happen during a walk, which looks for its place again after each step.
                s_VideoTextures->erase(s_VideoTextures->begin() + i);
                break;
            }
    }
    Texture::MainThreadCleanup();
}

void BaseVideoTexture::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    Texture::AwakeFromLoad(awakeMode);
    InitializeVideoTextureList();
    // A texture can awake more than once; a second entry would be updated twice in a walk and
    // leave a dangling pointer after cleanup.
    bool listed = false;
    for (BaseVideoTexture* texture : *s_VideoTextures)
        listed = listed || texture == this;
    if (!listed)
        s_VideoTextures->push_back(this);
    BuildYCbCrTables();
}

GraphicsFormat BaseVideoTexture::GetDeviceFormat() const
{
    return GetGraphicsFormatForColorSpace(GetBufferTextureFormat(), GetActiveTextureColorSpace());
}

void BaseVideoTexture::InitVideoMemory(int32_t width, int32_t height)
{
    const bool powerOfTwo = IsPowerOfTwo(static_cast<uint32_t>(width)) && IsPowerOfTwo(static_cast<uint32_t>(height));
    if (!powerOfTwo && GraphicsCapabilitiesInstance().npotSupport <= 0)
        MORIX_LOG_WARNING("Warning! Video texture requires non-power-of-two-textures support in hardware.");
    m_Width = width;
    m_Height = height;
    SetTexelSize(width != 0 ? 1.0f / static_cast<float>(width) : 1.0f, height != 0 ? 1.0f / static_cast<float>(height) : 1.0f);
    if (m_IsReadable)
    {
        // The spare row makes the height one larger, and INT32_MAX + 1 would overflow in the next
        // statement.
        if (m_Height == INT32_MAX)
        {
            MORIX_LOG_ERROR("integer overflow in addition");
            return;
        }
        // Counts the spare row too: 640 x 480 takes 640 * 481 = 307840 pixels, or 1231360 bytes,
        // and the image starts 2560 bytes into the block.
        const uint64_t pixels = static_cast<uint64_t>(static_cast<uint32_t>(m_Width)) * static_cast<uint32_t>(m_Height + 1);
        if (m_Width < 0 || m_Height < 0 || pixels > static_cast<uint64_t>(INT32_MAX))
        {
            MORIX_LOG_ERROR("integer overflow in multiplication");
            return;
        }
        ReleaseVideoMemory();
        // The 16-byte alignment is that of the block; the image one row further on shares it when
        // the width is a multiple of 4.
        uint32_t* block = static_cast<uint32_t*>(MORIX_MALLOC_ALIGNED(GetMemoryLabel(), static_cast<size_t>(pixels) * 4u, 16));
        m_ImageBlock = block;
        m_ImageBuffer = block + m_Width;
        // Opaque black in the buffer's byte order; the spare row stays as it is.
        const uint8_t black[4] = {0, 0, 0, 0xFF};
        const uint8_t blackARGB[4] = {0xFF, 0, 0, 0};
        uint32_t pixel = 0;
        // Copying the four bytes keeps their order in memory the same whatever the byte order of
        // the processor.
        std::memcpy(&pixel, GetBufferTextureFormat() == kTexFormatRGBA32 ? black : blackARGB, 4);
        const size_t imagePixels = static_cast<size_t>(m_Width) * static_cast<size_t>(m_Height);
        for (size_t i = 0; i < imagePixels; ++i)
            m_ImageBuffer[i] = pixel;
        CreateDeviceTextureFromBuffer();
        m_DidUpdateThisFrame = true;
    }
    ApplyVideoSamplerState();
}

void BaseVideoTexture::ReleaseVideoMemory() { FreeImageBuffer(); }

// Replaces the device texture under the same id with one of the present size and format. Without a
// buffer it passes a null pointer and a size of 0.
void BaseVideoTexture::CreateDeviceTextureFromBuffer()
{
    GfxDevice* device = CurrentOrMainGfxDevice();
    if (device == nullptr || m_TexID == 0)
        return;
    device->DeleteTexture(m_TexID);
    GfxTextureUpload upload;
    upload.dimension = kTexDim2D;
    upload.data = reinterpret_cast<const uint8_t*>(m_ImageBuffer);
    upload.dataSize = m_ImageBuffer != nullptr ? static_cast<uint64_t>(m_Width) * static_cast<uint64_t>(m_Height) * 4u : 0u;
    upload.width = m_Width;
    upload.height = m_Height;
    upload.format = GetDeviceFormat();
    upload.mipCount = 1;
    device->UploadTexture2D(m_TexID, upload);
    if (TextureObjectIdMap* map = GetTextureObjectIdMap())
        map->Insert(m_TexID, this);
}

// The settings are fixed here and not taken from the texture. Both callers run it after the device
// texture has been made anew.
void BaseVideoTexture::ApplyVideoSamplerState()
{
    GfxDevice* device = CurrentOrMainGfxDevice();
    if (device == nullptr || m_TexID == 0)
        return;
    GfxTextureParams params;
    params.dimension = kTexDim2D;
    params.filterMode = 1;
    params.wrapU = 1;
    params.wrapV = 1;
    params.wrapW = 1;
    params.anisoLevel = 1;
    params.mipBias = 0.0f;
    params.hasMipMaps = false;
    params.value1 = GetActiveTextureColorSpace();
    params.value2 = 2;
    device->SetTextureParams(m_TexID, params);
}

// Restores the device side from the pixels still in memory, without clearing the buffer as
// InitVideoMemory does.
void BaseVideoTexture::RecreateDeviceTexture()
{
    if (m_IsReadable)
    {
        CreateDeviceTextureFromBuffer();
        m_DidUpdateThisFrame = true;
    }
    ApplyVideoSamplerState();
}

void BaseVideoTexture::UploadTextureData()
{
    if (m_ImageBuffer == nullptr)
    {
        // Without a buffer there is nothing to send: a readable texture counts as not updated, one
        // that is not readable counts as updated.
        m_DidUpdateThisFrame = !m_IsReadable;
        return;
    }
    if (GfxDevice* device = CurrentOrMainGfxDevice(); device != nullptr && m_TexID != 0)
    {
        GfxTextureUpload upload;
        upload.dimension = kTexDim2D;
        upload.data = reinterpret_cast<const uint8_t*>(m_ImageBuffer);
        upload.dataSize = static_cast<uint64_t>(m_Width) * static_cast<uint64_t>(m_Height) * 4u;
        upload.width = m_Width;
        upload.height = m_Height;
        upload.format = GetDeviceFormat();
        // Writes the full image into the existing texture, so CreateDeviceTextureFromBuffer must
        // have made it at this size.
        device->UploadTextureSubData2D(m_TexID, upload, RectInt(0, 0, m_Width, m_Height));
    }
    m_DidUpdateThisFrame = true;
}

bool BaseVideoTexture::ExtractImage(ImageBuffer& destination, BlitMode blitMode, bool pickMipBySize, int32_t imageIndex) const
{
    (void)pickMipBySize;
    (void)imageIndex;
    if (m_ImageBuffer == nullptr)
        return false;
    ImageBuffer source;
    // A view over the buffer, not a copy. The spare row lies before m_ImageBuffer and so stays out
    // of the image.
    source.InitView(m_Width, m_Height, m_Width * 4, GetBufferTextureFormat(), m_ImageBuffer);
    ImageBuffer::Blit(source, destination, blitMode);
    return true;
}

void BaseVideoTexture::UpdateVideoTextures()
{
    WalkVideoTextures([](BaseVideoTexture& texture) {
        // Cleared before Update so that an upload made during it can set the flag again; textures
        // that are not playing are cleared as well.
        texture.m_DidUpdateThisFrame = false;
        if (texture.m_IsPlaying)
            texture.Update();
    });
}

void BaseVideoTexture::PauseVideoTextures()
{
    WalkVideoTextures([](BaseVideoTexture& texture) { texture.Pause(); });
}

void BaseVideoTexture::StopVideoTextures()
{
    WalkVideoTextures([](BaseVideoTexture& texture) {
        // Playback stops before the texture is taken off the device and put back, and each texture
        // goes through all three calls before the next one's turn.
        texture.Stop();
        texture.UnloadFromGfxDevice(false);
        texture.UploadToGfxDevice();
    });
}

void BaseVideoTexture::RunVideoTextureHookA()
{
    WalkVideoTextures([](BaseVideoTexture& texture) { texture.VideoHookA(); });
}

void BaseVideoTexture::RunVideoTextureHookB()
{
    WalkVideoTextures([](BaseVideoTexture& texture) { texture.VideoHookB(); });
}

size_t BaseVideoTexture::GetVideoTextureCount() { return s_VideoTextures != nullptr ? s_VideoTextures->size() : 0; }

BaseVideoTexture* BaseVideoTexture::GetVideoTexture(size_t index)
{
    // Null for an index past the end or when there is no list, so callers need not check the count
    // first.
    return s_VideoTextures != nullptr && index < s_VideoTextures->size() ? (*s_VideoTextures)[index] : nullptr;
}

void RegisterClass_BaseVideoTexture()
{
    // The registration ties the list to the class: the initialize function creates it and the
    // cleanup function deletes it.
    RegisterClass<BaseVideoTexture>({.className = "BaseVideoTexture",
                                     .classID = 237,
                                     .base = &Texture::s_TypeRecord,
                                     .flags = kClassAbstract,
                                     .initializeClass = &InitializeVideoTextureList,
                                     .cleanupClass = &CleanupVideoTextureList});
}
} // namespace morix

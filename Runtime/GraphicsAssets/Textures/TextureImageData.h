#pragma once
// TextureImageData: the CPU texels of a 2D texture or cube map, shared by reference count and
// copied before a write (Texture2D::UnshareData). Images follow each other at multiples of the
// per-image size; inside an image mip m starts at CalculateImageSizeWithMips(..., m).
// Uncompressed buffers carry one pixel of slack past the last image, so a reader of one whole
// pixel at the end stays inside. A buffer the record did not allocate (InitExternal) is never
// freed or grown in place: the top bit of the capacity marks it.
//
// TextureDataView (TextureDataView.h) describes texels owned elsewhere, with the same layout.
//
// Threads: the reference count changes atomically on any thread (the device thread releases
// the references uploads hold); everything else is written by the one owner that holds the
// only reference.

#include <atomic>
#include <cstdint>

#include "Foundation/Memory/MemoryLabel.h"
#include "Runtime/GfxDevice/Textures/GfxTextureUpload.h"
#include "Runtime/GraphicsAssets/Textures/TextureDataView.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"
#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"

namespace morix
{
// 0 for block-compressed formats, else the bytes of one pixel.
int GetUncompressedBytesPerPixel(TextureFormat format);
// How many levels below a width x height image one of at most the target size lies.
int MipLevelForSize(int32_t width, int32_t height, int32_t targetWidth, int32_t targetHeight);

class TextureImageData final : public TextureUploadData
{
public:
    static constexpr uint64_t kBorrowedCapacityBit = 1ull << 63;

    // A record with one reference and no texels (InitEmpty), allocated under recordLabel.
    static TextureImageData* Create(MemoryLabel recordLabel);

    void AddReference() { m_ReferenceCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the last frees the texels (when owned) and the record.
    void Release();
    void ReleaseUploadReference() override { Release(); }
    int32_t GetReferenceCount() const { return m_ReferenceCount.load(std::memory_order_acquire); }

    void InitEmpty(MemoryLabel label);
    // Sets the layout; with allocate, sizes the buffer for imageCount images plus the slack
    // (keeping a large enough owned buffer, copying a borrowed one into an owned one), filled
    // with 0xCD when asked. False, with no texels, when the memory could not be had.
    bool Allocate(MemoryLabel label, int32_t width, int32_t height, TextureFormat format, uint64_t imageSize, int32_t imageCount,
                  int32_t mipCount, bool fill, bool allocate);
    // The caller's texels, borrowed for the record's life.
    void InitExternal(MemoryLabel label, int32_t width, int32_t height, TextureFormat format, uint64_t imageSize, int32_t imageCount,
                      int32_t mipCount, uint8_t* data);
    // A private copy of source (its layout, labels and data size of texels); null when the
    // memory could not be had.
    static TextureImageData* CreateCopy(const TextureImageData& source, MemoryLabel recordLabel);
    // Decrunches a crunched source into this record ("TempAlloc" texels, owned): its layout
    // with the decoded format and sizes. False, with "Decrunching failed.", when it cannot.
    bool Decrunch(const TextureImageData& source);

    bool SameLayout(const TextureImageData& other) const;
    // A view of one mip of one image; false without texels or for a compressed format.
    bool GetImage(ImageBuffer& view, int32_t imageIndex, int32_t mip) const;
    ImageBuffer GetImageView(int32_t imageIndex, int32_t mip) const;
    // Offset of mip in one image.
    uint64_t GetMipOffset(int32_t mip) const;
    // Copies the blocks of a sourceWidth x sourceHeight compressed mip into the top-left of mip
    // `mip` of image `imageIndex`, zero-filling the rest of it.
    void CopyBlocksIntoMip(int32_t imageIndex, int32_t mip, const uint8_t* source, int32_t sourceWidth, int32_t sourceHeight);

    uint8_t* GetData() const { return m_Data; }
    uint64_t GetDataSize() const { return m_DataSize; }
    bool OwnsData() const { return (m_Capacity & kBorrowedCapacityBit) == 0; }
    uint64_t GetCapacity() const { return m_Capacity & ~kBorrowedCapacityBit; }
    MemoryLabel GetLabel() const { return m_Label; }
    MemoryLabel GetDataLabel() const { return m_DataLabel; }
    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    TextureFormat GetFormat() const { return m_Format; }
    uint64_t GetImageSize() const { return m_ImageSize; }
    int32_t GetImageCount() const { return m_ImageCount; }
    int32_t GetMipCount() const { return m_MipCount; }

private:
    explicit TextureImageData(MemoryLabel label) { InitEmpty(label); }
    ~TextureImageData() = default;
    void FreeData();

    MemoryLabel m_Label = kMemTexture;
    std::atomic<int32_t> m_ReferenceCount{1};
    uint8_t* m_Data = nullptr;
    MemoryLabel m_DataLabel = kMemTexture;
    uint64_t m_DataSize = 0;
    uint64_t m_Capacity = 0;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    TextureFormat m_Format = kTexFormatNone;
    uint64_t m_ImageSize = 0;
    int32_t m_ImageCount = 0;
    int32_t m_MipCount = 0;
};

} // namespace morix

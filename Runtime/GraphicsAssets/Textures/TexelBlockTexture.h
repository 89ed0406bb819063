#pragma once
// The part that volumes, 2D arrays and cube arrays share: their texels are one CPU block of a
// single format, uploaded whole, kept after the upload only while the texture is readable.
// Loading, unloading, the device upload, streamed uploads, image extraction and the device
// texture's life are the same for all and live here; a kind says how its block is laid out and
// checked, and answers two questions about it: what a device upload of it looks like
// (DescribeUpload) and which fields of a streamed upload are its own (DescribeStreamedUpload).
//
// Threads: main thread, except AwakeOnLoadingThread and FillAsyncUploadCommand (loading
// thread, before the object is visible).

#include <cstdint>

#include "Foundation/Utilities/TransferMetaFlags.h"
#include "Runtime/GraphicsAssets/Textures/Texture.h"

namespace morix
{
class GfxDevice;
struct ColorRGBA;
struct ColorRGBA32;
struct GfxTextureUpload;

class TexelBlockTexture : public Texture
{
public:
    explicit TexelBlockTexture(MemoryLabel label) : Texture(label) {}
    // Frees the texels and deletes the device texture.
    ~TexelBlockTexture() override;

    void MainThreadCleanup() override;
    // Uploads unless the awake only integrates a texture without texels (mode 4 alone); texels
    // still in a resource file go through the streamed upload when one is queued.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeOnLoadingThread() override;
    void Reset() override;
    size_t GetRuntimeMemorySize() const override { return static_cast<size_t>(m_DataSize); }
    bool IsImageDataAvailable() const override;
    bool IsReadable() const override { return m_IsReadable; }
    // A texture made unreadable by a script keeps its device texture unless forced.
    void UnloadFromGfxDevice(bool force) override;

    void UploadToGfxDevice() override;
    void FillAsyncUploadCommand(AsyncUploadCommand& command, int32_t count) override;
    // Mip 0 of the first image of the block (slice, element or face); the last two arguments
    // are ignored.
    bool ExtractImage(ImageBuffer& destination, BlitMode blitMode, bool pickMipBySize, int32_t imageIndex) const override;

    // Uploads the block to the device as the kind's texture; a texture that is not readable
    // gives its texels up afterwards.
    void UploadTexture();

    TextureFormat GetTextureFormat() const { return m_Format; }
    const uint8_t* GetImageData() const { return m_Data; }
    uint8_t* GetWritableImageData() { return m_Data; }
    uint64_t GetImageDataSize() const { return m_DataSize; }
    bool IsUploaded() const { return m_Uploaded; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    // Set with readability lost by a script's Apply: the device texture becomes the only copy.
    void SetMadeUnreadable(bool unreadable) { m_MadeUnreadable = unreadable; }

protected:
    // The kind's extents, sizes and device format of an upload of the block (the shared fields
    // are filled by UploadTexture); false when the device cannot hold the kind or the block
    // has nothing to upload.
    virtual bool DescribeUpload(GfxTextureUpload& upload) const = 0;
    // Fills the kind's own fields of a streamed upload (its element size, cube count and
    // depth) and answers the byte size of the texels the command reads when they are not
    // crunched.
    virtual uint64_t DescribeStreamedUpload(AsyncUploadCommand& command) const = 0;

    // Layered blocks (2D arrays, cube arrays): layers of the data width × height, each a full
    // mip chain of m_LayerByteSize bytes, one after the other. kindName names the kind in the
    // messages these log.
    //
    // Sizes and allocates a new 0xFF-filled block of layerCount layers once the kind has
    // checked its extents; false (logged when it is 2 GB or more, silent for a failed
    // allocation) keeps the block. The kind sets its extents after a true answer.
    bool InitLayers(int32_t width, int32_t height, uint64_t layerCount, TextureFormat format, bool mipmaps, const char* kindName);
    // The byte offset of one mip of one layer.
    uint64_t GetLayerImageOffset(uint64_t layer, int32_t mip) const;
    // One mip of one layer, located after the data, the face (faceCount 0: the kind has none),
    // the element and the mip are checked in that order, each refusal logged.
    bool LocateLayerMip(const char* kindName, int32_t face, int32_t faceCount, int32_t element, int32_t elementCount, int32_t mip,
                        uint8_t*& pixels, int32_t& width, int32_t& height) const;
    // Rebuilds every layer's mips from its mip 0; compressed formats are refused and logged.
    void RebuildLayerMipMaps(int32_t layerCount, const char* kindName);
    // The device upload of the whole block; false without texels or layer size.
    bool DescribeLayerUpload(GfxTextureUpload& upload, int32_t layerCount, int32_t depth) const;
    // The layer fields of a streamed upload; answers the streamed bytes of command.depth layers,
    // each a full chain of the upload size's mips.
    uint64_t DescribeLayerStreamedUpload(AsyncUploadCommand& command, int32_t layerCount) const;

    // What a layered kind stored before its texels, as read.
    struct StoredLayers
    {
        const char* kindName = "";
        // The extents as the kind's messages give them.
        char extents[64] = {};
        // What follows the extents in the message on a failed allocation.
        const char* allocationSuffix = "";
        int32_t width = 0;
        int32_t height = 0;
        uint64_t layerCount = 0;
        // The kind's own bounds on its extents and counts.
        bool validExtents = false;
        int32_t format = 0;
        int32_t mipCount = 1;
        uint32_t dataSize = 0;
    };
    // Reads the texels of a layered block after its stored fields. They are kept only when
    // their byte count and "m_DataSize" are the size the stored layers describe (the count 0
    // when the texels lie in a resource file, the data size 0 for a block without layer size;
    // crunched layers share the data size evenly, as the layer size is what is written back).
    // The format, mip count, layer size and texel size follow the stored fields; on a mismatch
    // they are neutral, an error names the instance and the answer is false (the kind then
    // clears its extents). Defined in TexelBlockTextureTransfer.h.
    template<class TransferFunction>
    bool ReadLayers(TransferFunction& transfer, const StoredLayers& stored);
    // What follows a layered kind's extents, format and mip count in its stored form:
    // "m_DataSize" (stored.dataSize, with dataSizeFlags), "m_TextureSettings", "m_ColorSpace",
    // "m_IsReadable" (align), then the texels of the transfers that carry them (ReadLayers on
    // reads). False only for a read whose texels did not match. Defined in
    // TexelBlockTextureTransfer.h.
    template<class TransferFunction>
    bool TransferLayers(TransferFunction& transfer, StoredLayers& stored, TransferMetaFlags dataSizeFlags);

    void DeleteDeviceTexture();
    // Frees the texels; the layout fields stay as they are.
    void FreeTexels();
    // The texels and the device texture both gone, as before a new block is made or read.
    void DropBlock()
    {
        FreeTexels();
        DeleteDeviceTexture();
    }

    // The stored texels after the kind's fields, as every kind stores them: "image data" (a
    // hidden part) and "m_StreamData". Defined in TexelBlockTextureTransfer.h.
    template<class TransferFunction>
    void WriteTexels(TransferFunction& transfer);
    // The stored byte count, read before the kind checks it against its layout.
    template<class TransferFunction>
    int32_t ReadTexelByteCount(TransferFunction& transfer);
    // The stored bytes into buffer (skipped when it is null), which becomes the block.
    template<class TransferFunction>
    void ReadTexels(TransferFunction& transfer, int32_t byteCount, uint8_t* buffer);

    // Pixel access to one located image of the block (a slice, layer or face mip), width texels
    // by rows. count is what the caller's buffer holds: writing 32-bit colours takes exactly
    // width x rows of them, reading needs at least that many; either refusal is logged.
    void WriteImagePixels32(uint8_t* pixels, int32_t width, int32_t rows, int32_t count, const ColorRGBA32* colors) const;
    bool ReadImagePixels(const uint8_t* pixels, int32_t width, int32_t rows, int32_t count, ColorRGBA* out) const;
    bool ReadImagePixels32(const uint8_t* pixels, int32_t width, int32_t rows, int32_t count, ColorRGBA32* out) const;

    TextureFormat m_Format = kTexFormatARGB32;
    uint8_t* m_Data = nullptr;
    uint64_t m_DataSize = 0;
    bool m_Uploaded = false;
    bool m_IsReadable = true;
    bool m_MadeUnreadable = false;
    uint64_t m_LayerByteSize = 0;

private:
    // Checks stored against the stored byte count and sets the block's fields from it; answers
    // whether it matched and the buffer the texels go to (null: they are skipped).
    bool AcceptStoredLayers(const StoredLayers& stored, int32_t byteCount, uint8_t*& buffer);
};
} // namespace morix

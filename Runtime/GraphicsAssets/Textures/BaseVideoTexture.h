#pragma once
// BaseVideoTexture (class 237, abstract): a texture whose pixels a decoder produces on the CPU,
// frame after frame (the movie texture's Ogg Theora decoder, a camera). It owns the CPU frame
// buffer of 32-bit pixels, the device texture that shows it, the play state the kinds drive and
// the process-wide list of awake video textures that the per-frame pass walks.
//
// The frame buffer holds m_Width x m_Height pixels in GetBufferTextureFormat, rows bottom-up (a
// picture's top row is the buffer's last row, as uploads expect). One spare row lies before the
// first row, for converters that write a picture of odd height in pairs of rows; the spare row
// is never uploaded. A new buffer reads opaque black.
//
// The Y'CbCr tables are the integer BT.601 studio-range conversion both decoders use; they are
// built on the first awake and only read afterwards.
//
// The list walks re-read the list after each call: a texture may leave (or another join) during
// its own operation.
//
// Threads: main thread only.

#include <cstdint>

#include "Runtime/GraphicsAssets/Textures/Texture.h"

namespace morix
{
// The integer Y'CbCr-to-RGB tables: luma, the chroma terms (rounding folded in) and a clamp
// table indexed from -384 to 639.
struct VideoYCbCrTables
{
    int32_t luma[256];
    int32_t redFromCr[256];
    int32_t greenFromCr[256];
    int32_t greenFromCb[256];
    int32_t blueFromCb[256];
    uint8_t clampStorage[1024];
    // clamp[i] for i in -384 .. 639.
    const uint8_t* Clamp() const { return clampStorage + 384; }
};

// The tables, built on first use.
const VideoYCbCrTables& GetVideoYCbCrTables();

struct VideoRGB
{
    uint8_t r, g, b;
};
inline VideoRGB ConvertYCbCrToRGB(const VideoYCbCrTables& tables, uint8_t y, uint8_t cb, uint8_t cr)
{
    const int32_t luma = tables.luma[y];
    const uint8_t* clamp = tables.Clamp();
    return {clamp[luma + tables.redFromCr[cr]], clamp[luma - tables.greenFromCr[cr] - tables.greenFromCb[cb]], clamp[luma + tables.blueFromCb[cb]]};
}

class BaseVideoTexture : public Texture
{
public:
    explicit BaseVideoTexture(MemoryLabel label);
    ~BaseVideoTexture() override;

    MORIX_DECLARE_TYPE_RECORD();

    // Deletes the device texture and leaves the list, then the Texture clean-up.
    void MainThreadCleanup() override;
    // Joins the list (once) and builds the conversion tables on first use.
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;

    int32_t GetDataWidth() const override { return m_Width; }
    int32_t GetDataHeight() const override { return m_Height; }
    TextureDimension GetDimension() const override { return kTexDim2D; }
    void UnloadFromGfxDevice(bool force) override { (void)force; }
    void UploadToGfxDevice() override {}
    // Blits the frame buffer into the destination; false without a buffer.
    bool ExtractImage(ImageBuffer& destination, BlitMode blitMode, bool pickMipBySize, int32_t imageIndex) const override;

    // ---- The video textures' own operations.
    // Sizes the texture; with a CPU copy (readable) a new black buffer and device texture.
    virtual void InitVideoMemory(int32_t width, int32_t height);
    virtual void ReleaseVideoMemory();
    virtual uint32_t* GetImageBuffer() const { return m_ImageBuffer; }
    // The whole buffer to the device texture; raises the updated-this-frame flag.
    virtual void UploadTextureData();
    // Produces the next frame (the per-frame pass calls it while playing).
    virtual void Update() = 0;
    virtual void Play() { m_IsPlaying = true; }
    virtual void Pause() { m_IsPlaying = false; }
    virtual void Stop() { m_IsPlaying = false; }
    virtual bool IsPlaying() const { return m_IsPlaying; }
    // Two spare hooks, empty in every video texture.
    virtual void VideoHookA() {}
    virtual void VideoHookB() {}
    virtual int32_t GetVideoRotationAngle() const { return 0; }
    virtual bool IsVideoVerticallyMirrored() const { return false; }
    virtual TextureFormat GetBufferTextureFormat() const { return kTexFormatARGB32; }
    // The kind of video texture (4 a movie texture; 0 here).
    virtual int32_t GetVideoTextureKind() const { return 0; }

    // After the graphics device was recreated: the device texture made again from the buffer
    // (when readable), then the sampler state.
    void RecreateDeviceTexture();

    bool DidUpdateThisFrame() const { return m_DidUpdateThisFrame; }
    void SetDidUpdateThisFrame(bool updated) { m_DidUpdateThisFrame = updated; }
    bool IsVideoReadable() const { return m_IsReadable; }
    size_t GetRuntimeMemorySize() const override { return static_cast<size_t>(m_Width) * static_cast<size_t>(m_Height) * 4u; }

    // ---- The walks over every awake video texture, in the order they joined.
    // Each one's updated flag cleared, then Update when it plays.
    static void UpdateVideoTextures();
    static void PauseVideoTextures();
    // Stop, device texture released and made again.
    static void StopVideoTextures();
    static void RunVideoTextureHookA();
    static void RunVideoTextureHookB();
    // The listed textures (tests and diagnostics).
    static size_t GetVideoTextureCount();
    static BaseVideoTexture* GetVideoTexture(size_t index);

protected:
    // The graphics format the buffer uploads as, in the texture's colour space.
    GraphicsFormat GetDeviceFormat() const;

    uint32_t* m_ImageBuffer = nullptr;
    int32_t m_Width = 16;
    int32_t m_Height = 16;
    bool m_IsPlaying = false;
    bool m_DidUpdateThisFrame = false;
    bool m_IsReadable = true;

private:
    void CreateDeviceTextureFromBuffer();
    void ApplyVideoSamplerState();
    void FreeImageBuffer();

    // The allocated block: the spare row, then the image m_ImageBuffer points at.
    uint32_t* m_ImageBlock = nullptr;
};

// Class 237, abstract, of the Core module. The audio module's class list registers it (programs
// without that module have no video textures). Main thread, before type indices are assigned.
void RegisterClass_BaseVideoTexture();
} // namespace morix

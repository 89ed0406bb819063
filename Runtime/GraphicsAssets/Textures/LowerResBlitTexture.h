#pragma once
// LowerResBlitTexture (class 1480428607): a texture that only carries a device texture id and
// a size. Its texels live in a device texture made elsewhere (the lower-resolution back
// buffer) and bound to its id as a native texture; its creator sets the size.
//
// Threads: main thread.

#include <cstdint>

#include "Runtime/GraphicsAssets/Textures/Texture.h"

namespace morix
{
class LowerResBlitTexture : public Texture
{
public:
    explicit LowerResBlitTexture(MemoryLabel label) : Texture(label) {}

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void MainThreadCleanup() override;
    void ApplySettings() override;
    int32_t GetDataWidth() const override { return m_Width; }
    int32_t GetDataHeight() const override { return m_Height; }
    TextureDimension GetDimension() const override { return kTexDim2D; }
    void UnloadFromGfxDevice(bool) override {}
    void UploadToGfxDevice() override {}
    bool ExtractImage(ImageBuffer&, BlitMode, bool, int32_t) const override { return false; }
    virtual int32_t GetReservedValue() const { return 0; }

    void SetSize(int32_t width, int32_t height)
    {
        m_Width = width;
        m_Height = height;
    }

private:
    int32_t m_Width = 0;
    int32_t m_Height = 0;
};

void RegisterClass_LowerResBlitTexture();
} // namespace morix

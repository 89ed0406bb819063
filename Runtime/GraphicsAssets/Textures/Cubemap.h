#pragma once
// Cubemap (class 89, a Texture2D): six square faces of one size, format and mip chain, kept as
// the six images of the Texture2D image data in face order (+X, -X, +Y, -Y, +Z, -Z, oriented as
// CubeGeometry.h says) and uploaded as one device cube texture. Per-face pixel access is
// Texture2D's with the face as the image index. A cube always samples with clamp addressing:
// the upload forces it.
//
// Stored form: the Texture2D fields, then "m_SourceTextures" (PPtr<Texture2D> per face, the 2D
// textures the cube was made from; stored and remapped only), then alignment to 4.
//
// Threads: main thread, except UploadCubemapFromCommand (the device thread).

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"

namespace morix
{
class GfxDevice;

class Cubemap : public Texture2D
{
public:
    explicit Cubemap(MemoryLabel label);
    ~Cubemap() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    int32_t GetImageCount() const override { return 6; }
    TextureDimension GetDimension() const override { return kTexDimCube; }
    void FillAsyncUploadCommand(AsyncUploadCommand& command, int32_t count) override;
    void UploadTexture(bool ignored) override;
    // Square only; a size that is not a power of two needs the device's full non-power-of-two
    // support when more than one mip is asked for, some support otherwise. Always six images.
    bool InitTexture(int32_t width, int32_t height, TextureFormat format, Texture2DCreationFlags creationFlags, int32_t imageCount,
                     int32_t mipCount, intptr_t nativeTexture) override;
    void RebuildMipMap() override;
    // With updateMips the faces' mips are rebuilt first (a compressed cube says it cannot and
    // uploads what it has).
    void Apply(bool updateMips, bool makeNoLongerReadable) override;

    // Blends the seams between the faces on every mip level over `width` texels (sRGB cubes in
    // linear space); the device copy changes with the next Apply.
    void SmoothEdges(int32_t width);

    // The face is not checked (0 to 5 are the faces).
    InstanceID GetSourceTexture(int32_t face) const { return m_SourceTextures[face].GetInstanceID(); }
    void SetSourceTexture(int32_t face, InstanceID texture) { m_SourceTextures[face] = PPtr<Texture2D>::FromInstanceID(texture); }
    const dynamic_array<PPtr<Texture2D>>& GetSourceTextures() const { return m_SourceTextures; }

protected:
    int32_t GetStoredImageCount() const override { return 6; }

private:
    dynamic_array<PPtr<Texture2D>> m_SourceTextures;
};

// The cube branch of the asynchronous upload (device thread): decrunches crunched data, then
// uploads six faces of faceSize bytes; false when the data does not decrunch.
bool UploadCubemapFromCommand(TextureID texture, const uint8_t* data, uint64_t dataSize, uint64_t faceSize, int32_t width, int32_t height,
                              TextureFormat format, int32_t mipCount, int32_t colorSpace, TextureUploadFlags uploadFlags,
                              GfxDevice& device);

// Class 89 of the Core module. Main thread, before type indices are assigned.
void RegisterClass_Cubemap();
} // namespace morix

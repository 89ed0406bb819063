// A sprite read from hostile bytes, then prepared and uploaded as drawing does: the render data's
// sub-meshes, index bytes and vertex data come from the input, so the texture-coordinate update
// and the upload meet any channel table, vertex count and index range. The device reads the first
// and last byte of every buffer it is handed, so a size past the data shows to the sanitizer;
// data that is not consistent must never be ready. The sprite is written and read back at the end.
//
// Input: the flag byte of ObjectReadFuzzInput.h (bit 0 byte order, bit 1 the tolerant read behind
// its tree; bit 2 a texture of 24 x 40, else none), then the stored sprite.

#include <cstddef>
#include <cstdint>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Serialization/TypeConversions.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GraphicsAssets/GraphicsAssetsLayer.h"
#include "Runtime/GraphicsAssets/Sprites/Sprite.h"
#include "Runtime/GraphicsAssets/Tests/Fuzz/ObjectReadFuzzInput.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"

namespace
{
using namespace morix;
using fuzz::CheckOrAbort;

constexpr size_t kMaxInputSize = 1 << 16;

class TouchingGfxDevice final : public NullGfxDevice
{
public:
    TouchingGfxDevice() : NullGfxDevice(GfxDeviceRenderer::Null) {}
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* initialData) override
    {
        if (initialData != nullptr && desc.size != 0)
        {
            const uint8_t* bytes = static_cast<const uint8_t*>(initialData);
            volatile uint8_t sum = bytes[0];
            sum = sum + bytes[desc.size - 1];
            (void)sum;
        }
        return NullGfxDevice::CreateBuffer(desc, initialData);
    }
};

Texture2D* FuzzTexture()
{
    static Texture2D* texture = [] {
        Texture2D* made = fuzz::ProduceFuzzObject<Texture2D>();
        made->InitTexture(24, 40, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0);
        return made;
    }();
    return texture;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeGraphicsAssetsLayer);
    morix::RegisterTypeConversions();
    static TouchingGfxDevice s_Device;
    SetMainGfxDevice(&s_Device);
    SetBackendGfxDevice(&s_Device);
    GraphicsCapabilitiesInstance().maxTextureSize = 16384;
    GraphicsCapabilitiesInstance().npotSupport = 2;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > kMaxInputSize)
        return 0;
    fuzz::ObjectReadInput input;
    if (!input.Split(data, size))
        return 0;
    Sprite* sprite = fuzz::ProduceFuzzObject<Sprite>();
    input.ReadInto(*sprite);
    sprite->AwakeFromLoad(kAwakeModeLoadedFromFile);
    SpriteRenderData& renderData = sprite->GetRenderData();
    renderData.texture = PPtr<Texture2D>((data[0] & 4) != 0 ? FuzzTexture() : nullptr);
    const bool prepared = sprite->PrepareRenderData(true);
    CheckOrAbort(prepared == ((data[0] & 4) != 0));
    if (sprite->IsRenderDataReady())
        CheckOrAbort(renderData.HasConsistentMesh());
    (void)sprite->GetBounds(Vector2f(0.0f, 0.0f), true, true);
    (void)sprite->GetOuterUV();
    (void)sprite->GetInnerUV();
    Object::Delete(fuzz::CheckWrittenFormReadsBack(*sprite, false));
    Object::Delete(sprite);
    return 0;
}

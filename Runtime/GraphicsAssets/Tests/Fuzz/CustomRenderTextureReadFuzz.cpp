// CustomRenderTexture's read over hostile objects, then a frame of the manager on what was read.
// The first byte: bit 0 the byte order, bit 1 the tolerant read (the stored tree in its flat form
// comes first). Then the object's data. What must hold: any zones, modes, spaces and periods a
// file holds are awoken, checked and drawn (zone arrays, slice range, batches of at most 16)
// without overrunning anything, and what the texture writes reads back into a fresh texture that
// writes the same bytes.

#include <cstddef>
#include <cstdint>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Serialization/TypeConversions.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GraphicsAssets/GraphicsAssetsLayer.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Tests/Fuzz/ObjectReadFuzzInput.h"
#include "Runtime/GraphicsAssets/Textures/CustomRenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/CustomRenderTextureManager.h"

namespace
{
using namespace morix;
using fuzz::CheckOrAbort;

constexpr size_t kMaxInputSize = 1 << 16;

void CheckDerivedArrays(const CustomRenderTexture& texture)
{
    const size_t copies = texture.GetZoneCenters().size();
    CheckOrAbort(texture.GetZoneSizesAndRotations().size() == copies && texture.GetZonePrimitiveIds().size() == copies);
    size_t batched = 0;
    for (const ZoneBatch& batch : texture.GetZoneBatches())
    {
        CheckOrAbort(batch.zoneCount >= 1 && batch.zoneCount <= CustomRenderTexture::kMaxZonesPerBatch);
        batched += batch.zoneCount;
    }
    CheckOrAbort(batched == copies);
    int32_t begin = 0;
    int32_t end = 0;
    texture.GetSliceRange(begin, end);
    CheckOrAbort(begin >= 0 && begin <= end && end <= std::max(texture.GetVolumeDepth(), 0));
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeGraphicsAssetsLayer);
    morix::RegisterTypeConversions();
    static NullGfxDevice s_Device;
    SetMainGfxDevice(&s_Device);
    SetBackendGfxDevice(&s_Device);
    GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    caps.npotRenderTextureSupport = 2;
    caps.maxRenderTextureSize = 256;
    caps.has3DTexture = true;
    caps.hasRenderTo3D = true;
    caps.hasRenderToCubemap = true;
    if (GetGlobalShaderPassContext() == nullptr)
        CreateGlobalShaderPassContext();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > kMaxInputSize)
        return 0;
    fuzz::ObjectReadInput input;
    if (!input.Split(data, size))
        return 0;
    CustomRenderTexture* texture = fuzz::ProduceFuzzObject<CustomRenderTexture>();
    input.ReadInto(*texture);
    texture->CheckConsistency();
    texture->AwakeFromLoad(kAwakeModeLoadedFromFile);
    texture->RebuildZoneArrays();
    CheckDerivedArrays(*texture);
    if (CustomRenderTextureManager* manager = CustomRenderTextureManager::Get())
        manager->FrameUpdateAt(static_cast<int32_t>(size), 1.0f, true);
    Object::Delete(fuzz::CheckWrittenFormReadsBack(*texture, true));
    RenderTexture* second = texture->GetSecondBuffer();
    Object::Delete(texture);
    Object::Delete(second);
    return 0;
}

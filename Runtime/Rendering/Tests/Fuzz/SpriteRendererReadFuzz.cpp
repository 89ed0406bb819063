// A SpriteRenderer read from hostile bytes (StoredObjectReadFuzz.h), then the load check, every
// material slot and its local bounds worked out from whatever size and draw mode were read.

#include "Runtime/GraphicsAssets/Sprites/SpriteTilingProperty.h"
#include "Runtime/Rendering/RenderingLayer.h"
#include "Runtime/Rendering/Sprites/SpriteRenderer.h"
#include "Tools/TestSupport/StoredObjectReadFuzz.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartStoredObjectFuzz<morix::SpriteRenderer>(argc, argv, &morix::InitializeRenderingLayer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace morix;
    return fuzz::FuzzStoredObjectRead<SpriteRenderer>(data, size, kTransferOptionNone, [](SpriteRenderer& renderer) {
        renderer.CheckConsistency();
        (void)renderer.GetMaterialCount();
        for (int32_t i = 0; i < renderer.GetMaterialCount(); ++i)
            (void)renderer.GetMaterialID(i);
        const AABB bounds = renderer.CalculateLocalBounds();
        (void)bounds;
        SpriteTilingProperty tiling;
        renderer.GetSpriteTilingProperty(tiling);
        (void)renderer.UsesGeneratedGeometry();
    });
}

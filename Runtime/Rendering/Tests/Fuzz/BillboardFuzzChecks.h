#pragma once
// What must hold after a billboard asset read hostile bytes: once awake, its drawable state
// agrees with its arrays (every index names a vertex, whole triangles), and its written form
// reads back to the same bytes; a billboard renderer keeps its type and its scales and turn
// (which only the transform update writes). A failure aborts, so libFuzzer records the input.

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Rendering/Billboards/BillboardAsset.h"
#include "Runtime/Rendering/Billboards/BillboardRenderer.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix::fuzz
{
inline void CheckBillboard(bool condition, const char* what)
{
    if (!condition)
    {
        std::fprintf(stderr, "Billboard fuzz check failed: %s\n", what);
        std::abort();
    }
}

inline BillboardAsset* ProduceBillboardAsset()
{
    auto* asset = static_cast<BillboardAsset*>(
        ProduceObject(&BillboardAsset::s_TypeRecord, &BillboardAsset::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    asset->Reset();
    return asset;
}

inline void CheckReadBillboardAsset(BillboardAsset& asset)
{
    asset.AwakeFromLoad(kAwakeModeDefault);
    const BillboardData& data = asset.GetData();
    if (data.geometryState == BillboardGeometryState::kDrawable)
    {
        CheckBillboard(data.indices.size() % 3 == 0 && !data.vertices.empty() && data.vertices.size() <= 65535, "drawable counts");
        for (uint16_t index : data.indices)
            CheckBillboard(index < data.vertices.size(), "a drawable index names a vertex");
    }
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(asset);
    BillboardAsset* copy = ProduceBillboardAsset();
    CheckBillboard(test::ReadObjectBytes(written, *copy) == written.size(), "written form reads back whole");
    const dynamic_array<uint8_t> again = test::WriteObjectBytes(*copy);
    CheckBillboard(again.size() == written.size() && std::equal(again.begin(), again.end(), written.begin()), "written form is stable");
    Object::Delete(copy);
}
inline BillboardRenderer* ProduceBillboardRenderer()
{
    return static_cast<BillboardRenderer*>(
        ProduceObject(&BillboardRenderer::s_TypeRecord, &BillboardRenderer::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
}

inline void CheckReadBillboardRenderer(BillboardRenderer& renderer)
{
    CheckBillboard(renderer.GetRenderData().GetRendererType() == kRendererBillboard, "the renderer type survives the read");
    CheckBillboard(renderer.GetWidthScale() == 1.0f && renderer.GetHeightScale() == 1.0f && renderer.GetRotation() == 0.0f,
                   "a read leaves the transform's values alone");
    CheckBillboard(renderer.GetCachedAsset() == nullptr, "a read resolves no asset");
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(renderer, kTransferOptionNoComponentLinks);
    BillboardRenderer* copy = ProduceBillboardRenderer();
    CheckBillboard(test::ReadObjectBytes(written, *copy, kTransferOptionNoComponentLinks) == written.size(), "renderer reads back whole");
    const dynamic_array<uint8_t> again = test::WriteObjectBytes(*copy, kTransferOptionNoComponentLinks);
    CheckBillboard(again.size() == written.size() && std::equal(again.begin(), again.end(), written.begin()), "renderer form is stable");
    Object::Delete(copy);
}
} // namespace morix::fuzz

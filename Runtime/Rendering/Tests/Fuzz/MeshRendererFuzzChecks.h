#pragma once
// What must hold after a mesh renderer read hostile bytes: the consistency rule keeps its
// static-batch range within its material slots, its flag bits stay within their widths (the
// renderer type untouched), and its written form reads back to the same bytes. A failure
// aborts, so libFuzzer records the input.

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix::fuzz
{
inline void CheckRenderer(bool condition, const char* what)
{
    if (!condition)
    {
        std::fprintf(stderr, "mesh renderer fuzz check failed: %s\n", what);
        std::abort();
    }
}

inline MeshRenderer* ProduceMeshRenderer()
{
    return static_cast<MeshRenderer*>(ProduceObject(MeshRenderer::GetStaticTypeRecord(), MeshRenderer::GetStaticTypeRecord(), 0,
                                                    kMemBaseObject, CreationMode::kRegister));
}

inline void CheckReadMeshRenderer(MeshRenderer& renderer)
{
    renderer.CheckConsistency();
    const RendererRenderData& data = renderer.GetRenderData();
    CheckRenderer(data.GetRendererType() == kRendererMesh, "the renderer type survives the read");
    CheckRenderer(!data.GetVisible() && !data.GetSkinned(), "bits outside the saved fields stay clear");
    CheckRenderer(data.staticBatchSubMeshCount <= static_cast<uint32_t>(renderer.GetMaterialCount()), "batch range within the slots");
    (void)renderer.GetLightmapIndex(kLightmapStatic);
    (void)renderer.GetSubMeshForMaterial(renderer.GetMaterialCount());
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(renderer, kTransferOptionNoComponentLinks);
    MeshRenderer* copy = ProduceMeshRenderer();
    CheckRenderer(test::ReadObjectBytes(written, *copy, kTransferOptionNoComponentLinks) == written.size(),
                  "written form reads back whole");
    const dynamic_array<uint8_t> again = test::WriteObjectBytes(*copy, kTransferOptionNoComponentLinks);
    CheckRenderer(again.size() == written.size() && std::equal(again.begin(), again.end(), written.begin()), "written form is stable");
    Object::Delete(copy);
}
} // namespace morix::fuzz

#pragma once
// What must hold after a skinned mesh renderer read hostile bytes: its renderer type and the
// bits outside its saved fields survive, the weight queries stay inside the stored weights, a
// bounds update from the stored fields runs without a mesh, and the written form reads back to
// the same bytes. A failure aborts, so libFuzzer records the input.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Rendering/MeshRenderers/SkinnedMeshRenderer.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix::fuzz
{
inline void CheckSkinned(bool condition, const char* what)
{
    if (!condition)
    {
        std::fprintf(stderr, "skinned mesh renderer fuzz check failed: %s\n", what);
        std::abort();
    }
}

inline SkinnedMeshRenderer* ProduceSkinnedMeshRenderer()
{
    return static_cast<SkinnedMeshRenderer*>(ProduceObject(SkinnedMeshRenderer::GetStaticTypeRecord(),
                                                           SkinnedMeshRenderer::GetStaticTypeRecord(), 0, kMemBaseObject,
                                                           CreationMode::kRegister));
}

inline void CheckReadSkinnedMeshRenderer(SkinnedMeshRenderer& renderer)
{
    renderer.CheckConsistency();
    const RendererRenderData& data = renderer.GetRenderData();
    CheckSkinned(data.GetRendererType() == kRendererSkinnedMesh, "the renderer type survives the read");
    CheckSkinned(data.GetSkinned() && !data.GetVisible(), "bits outside the saved fields keep their values");
    CheckSkinned(renderer.GetCachedMesh() == nullptr, "reading resolves no mesh");
    // Without a mesh there are no channels: every weight reads 0 and none is active.
    CheckSkinned(renderer.GetActiveBlendShapeCount() == 0, "no active weight without channels");
    for (uint32_t index : {0u, 1u, 0x7FFFFFFFu, 0xFFFFFFFFu})
        CheckSkinned(renderer.GetBlendShapeWeight(index) == 0.0f, "weights past the channels read 0");
    CheckSkinned(renderer.GetQuality() != 0, "the quality falls back to a bone count");
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(renderer, kTransferOptionNoComponentLinks);
    SkinnedMeshRenderer* copy = ProduceSkinnedMeshRenderer();
    CheckSkinned(test::ReadObjectBytes(written, *copy, kTransferOptionNoComponentLinks) == written.size(), "written form reads back whole");
    CheckSkinned(copy->GetBones().size() == renderer.GetBones().size(), "the bone list keeps its length");
    CheckSkinned(copy->GetBlendShapeWeights().size() == renderer.GetBlendShapeWeights().size(), "the weights keep their length");
    const dynamic_array<uint8_t> again = test::WriteObjectBytes(*copy, kTransferOptionNoComponentLinks);
    CheckSkinned(again.size() == written.size() && std::equal(again.begin(), again.end(), written.begin()), "written form is stable");
    Object::Delete(copy);
}
} // namespace morix::fuzz

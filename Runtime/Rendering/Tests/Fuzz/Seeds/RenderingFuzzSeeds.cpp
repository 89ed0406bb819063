// Writes the seed corpora of the cameras' and mesh renderers' fuzz targets with the engine's
// own write: a new object and one with its fields changed, in both byte orders; for the
// tolerant-read targets behind their type trees in the flat form.
// Usage: morix_rendering_fuzz_seeds <corpus root>.

#include <cstdint>
#include <string>

#include "Runtime/Foundation/Containers/DynamicArray.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Rendering/RenderingLayer.h"
#include "Runtime/Rendering/Tests/Fuzz/CameraFuzzChecks.h"
#include "Runtime/Rendering/Tests/Fuzz/MeshRendererFuzzChecks.h"
#include "Tools/AssetFileWriter/TypeTreeByteWalker.h"

namespace morix
{
namespace
{
bool Save(const String& root, const char* target, const std::string& name, uint8_t selector, const dynamic_array<uint8_t>& body)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.push_back(selector);
    bytes.insert(bytes.end(), body.begin(), body.end());
    const std::string seed = name + "-" + std::to_string(selector);
    return fuzz::SaveSeed(root, target, seed.c_str(), bytes.data(), bytes.size());
}

// Both targets of one object: the plain read and, behind the object's type tree, the tolerant one.
bool WriteObjectSeeds(const String& root, Object& object, const char* readTarget, const char* tolerantTarget, const std::string& name)
{
    const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(object, kTransferOptionNoComponentLinks);
    TypeTree tree;
    GenerateTypeTree(object, tree, kTransferOptionNoComponentLinks);
    bool ok = true;
    for (bool swapped : {false, true})
    {
        dynamic_array<uint8_t> body(bytes, kMemTempAlloc);
        if (swapped)
        {
            TypeTreeByteWalker walker(body.data(), body.size(), true, nullptr);
            ok = walker.Walk(tree) && ok;
        }
        dynamic_array<uint8_t> withTree(kMemTempAlloc);
        tree.WriteFlat(withTree, swapped);
        withTree.insert(withTree.end(), body.begin(), body.end());
        const uint8_t selector = swapped ? 1 : 0;
        ok = Save(root, readTarget, name, selector, body) && ok;
        ok = Save(root, tolerantTarget, name, selector, withTree) && ok;
    }
    return ok;
}

bool WriteCameraSeeds(const String& root, Camera& camera, const std::string& name)
{
    return WriteObjectSeeds(root, camera, "CameraReadFuzz", "CameraTolerantReadFuzz", name);
}

bool WriteMeshRendererSeeds(const String& root)
{
    MeshRenderer* renderer = fuzz::ProduceMeshRenderer();
    bool ok = WriteObjectSeeds(root, *renderer, "MeshRendererReadFuzz", "MeshRendererTolerantReadFuzz", "new");
    renderer->SetMaterialCount(3);
    renderer->SetMaterialID(2, 17);
    renderer->SetStaticBatchInfo(1, 2);
    renderer->SetShadowCastingMode(kShadowCastingShadowsOnly);
    renderer->SetLightProbeUsage(2);
    renderer->SetLightmapIndex(4, kLightmapDynamic);
    renderer->SetSortingOrder(-12);
    ok = WriteObjectSeeds(root, *renderer, "MeshRendererReadFuzz", "MeshRendererTolerantReadFuzz", "changed") && ok;
    Object::Delete(renderer);
    return ok;
}

bool WriteSeeds(const String& root)
{
    Camera* fresh = fuzz::ProduceCamera();
    fresh->Reset();
    bool ok = WriteCameraSeeds(root, *fresh, "new");
    fresh->SetOrthographic(true);
    fresh->SetNormalizedViewportRect(Rectf(0.25f, 0.0f, 0.5f, 1.0f));
    fresh->SetCullingMask(0x0000FFFFu);
    fresh->SetRenderingPath(2);
    fresh->SetTargetDisplay(1);
    fresh->SetStereoTargetEye(0);
    fresh->SetUseOcclusionCulling(false);
    fresh->SetAllowDynamicResolution(true);
    ok = WriteCameraSeeds(root, *fresh, "changed") && ok;
    Object::Delete(fresh);
    return WriteMeshRendererSeeds(root) && ok;
}
} // namespace
} // namespace morix

int main(int argc, char** argv)
{
    return morix::fuzz::RunSeedWriter(argc, argv, &morix::InitializeRenderingLayer, &morix::CleanupRenderingLayer, &morix::WriteSeeds);
}

/*
 * Turns a material ID into a counted reference to shared data plus a render queue number. The
 * strict path only looks up objects and tries for existing shared data, while the other path may
 * load and falls back to the default material. ReleaseRenderNodeMaterial is the matching drop for
 * both.
 */
#include "Runtime/Rendering/Renderers/RenderNodeMaterials.h"

#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Materials/SharedMaterialData.h"

namespace morix
{
namespace
{
// Named apart from the like helper of the texture playables: unity batches may join the two files.
Material* AsNodeMaterial(Object* object)
{
    return object != nullptr && object->IsDerivedFrom(&Material::s_TypeRecord) ? static_cast<Material*>(object) : nullptr;
}
} // namespace

bool ResolveRenderNodeMaterial(int32_t materialID, bool strict, RenderNodeMaterial& out)
{
    out.sharedData = nullptr;
    out.customRenderQueue = -1;
    if (strict)
    {
        // Job threads: no loading and no building of runtime records.
        if (materialID != 0)
        {
            Material* material = AsNodeMaterial(FindInInstanceIDMap(materialID, true));
            // An unknown ID and an object that is not a material fail alike; neither takes the
            // default material in strict mode.
            if (material == nullptr)
                return false;
            out.sharedData = material->TryAcquireSharedData();
            if (out.sharedData == nullptr)
                return false;
            out.customRenderQueue = material->GetCustomRenderQueue();
            return true;
        }
        Material* fallback = DefaultInternalMaterial();
        // Success with null shared data: readers of an entry must allow for it.
        if (fallback == nullptr)
            return true;
        out.sharedData = fallback->TryAcquireSharedData();
        return out.sharedData != nullptr;
    }
    // ID 0, a failed load and a wrong type all become null here and share the fallback below.
    Material* material = materialID != 0 ? AsNodeMaterial(DereferenceInstanceID(materialID)) : nullptr;
    if (material != nullptr)
    {
        out.sharedData = material->AcquireSharedData();
        out.customRenderQueue = material->GetCustomRenderQueue();
        return true;
    }
    if (Material* fallback = DefaultInternalMaterial())
        out.sharedData = fallback->AcquireSharedData();
    return true;
}

void ReleaseRenderNodeMaterial(RenderNodeMaterial& entry)
{
    if (entry.sharedData != nullptr)
        entry.sharedData->Release();
    // Cleared so that releasing the same entry twice drops one reference only.
    entry.sharedData = nullptr;
}
} // namespace morix

#include "Runtime/Rendering/Renderers/RenderNodeMaterials.h"

namespace morix
{
bool ResolveRenderNodeMaterial(int32_t materialID, bool strict, RenderNodeMaterial& out)
{
    (void)materialID;
    (void)strict;
    out.sharedData = nullptr;
    out.customRenderQueue = -1;
    return true;
}

void ReleaseRenderNodeMaterial(RenderNodeMaterial& entry) { entry.sharedData = nullptr; }
} // namespace morix

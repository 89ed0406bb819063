#include "Modules/IMGUI/Drawing/GUIMaterials.h"

#include "Runtime/Rendering/GUI/GUITextureDrawing.h"

namespace morix
{
Material* GetGUITextureClipMaterial()
{
    EnsureGUIMaterials();
    return GetGUITextureMaterial();
}
} // namespace morix

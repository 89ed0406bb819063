#include "Modules/IMGUI/Drawing/GUIMaterials.h"

#include "Runtime/Rendering/GUI/GUITextureDrawing.h"
#include "Modules/IMGUI/Drawing/GUIClipTexture.h"

namespace morix
{
Material* GetGUITextureClipMaterial()
{
    EnsureGUIClipTexture();
    EnsureGUIMaterials();
    return GetGUITextureMaterial();
}
} // namespace morix

/*
 * The getters all go through GetMaterial, which keeps one material per kind and makes it on
 * demand. The cache holds instance IDs, so a material destroyed elsewhere is noticed and replaced
 * at the next request. A cleanup entry empties the cache at shutdown.
 */
#include "Modules/IMGUI/Drawing/GUIMaterials.h"

#include "Foundation/Logging/Log.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Foundation/Startup/RuntimeInitializeOrder.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/BuiltinShaders.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Modules/IMGUI/Drawing/GUIClipTexture.h"

namespace morix
{
namespace
{
enum GUIMaterialKind
{
    kGUIMaterialBlit = 0,
    kGUIMaterialTextureClip = 1,
    kGUIMaterialTextClip = 2,
    kGUIMaterialRoundedRect = 3,
    kGUIMaterialCount = 4,
};

// Indexed by GUIMaterialKind, so the names must stay in the order of the enumerators.
constexpr const char* kShaderNames[kGUIMaterialCount] = {"Hidden/Internal-GUITextureBlit", "Hidden/Internal-GUITextureClip",
                                                         "Hidden/Internal-GUITextureClipText", "Hidden/Internal-GUIRoundedRect"};

struct GUIMaterialSlots
{
    InstanceID materials[kGUIMaterialCount] = {};
    // Kept apart from the material, so that a missing shader is not logged again when its material
    // has to be remade.
    bool reported[kGUIMaterialCount] = {};
};
GUIMaterialSlots s_Slots;

Material* GetMaterial(GUIMaterialKind kind)
{
    if (Material* cached = PPtr<Material>::FromInstanceID(s_Slots.materials[kind]).Get())
        return cached;
    // Clears an ID that no longer resolves, so that the early returns below leave the slot empty
    // and a later call starts over.
    s_Slots.materials[kind] = 0;
    ScriptMapper* mapper = ScriptMapperInstance();
    if (mapper == nullptr)
        return nullptr;
    Shader* shader = mapper->LookUpShaderByName(String(kShaderNames[kind]));
    if (shader == nullptr)
    {
        if (!s_Slots.reported[kind])
            MORIX_LOG_ERROR("The GUI shader \"%s\" is missing: the GUI draws with the error shader", kShaderNames[kind]);
        s_Slots.reported[kind] = true;
        shader = LoadErrorShader();
        if (shader == nullptr)
            return nullptr;
    }
    Material* material = Material::CreateWithShader(shader, kHideFlagsHiddenAndNotSaved);
    if (material == nullptr)
        return nullptr;
    // An error-shader material is cached like any other: the named shader is not looked up again
    // until this material is destroyed or the slots are forgotten.
    s_Slots.materials[kind] = material->GetInstanceID();
    EnsureGUIClipTexture();
    return material;
}

// Only a cleanup is registered; there is nothing to initialise, as materials are made on first
// use.
RegisterRuntimeInitializeAndCleanup s_GUIMaterialsEntry(nullptr, [](void*) { ForgetGUIMaterials(); }, kRuntimeInitializeOrderDefault);
} // namespace

Material* GetGUITextureBlitMaterial() { return GetMaterial(kGUIMaterialBlit); }
Material* GetGUITextureClipMaterial() { return GetMaterial(kGUIMaterialTextureClip); }
Material* GetGUITextureClipTextMaterial() { return GetMaterial(kGUIMaterialTextClip); }
Material* GetGUIRoundedRectMaterial() { return GetMaterial(kGUIMaterialRoundedRect); }

void ForgetGUIMaterials()
{
    // Also resets the reported flags, so a shader that is still missing is logged once more.
    s_Slots = GUIMaterialSlots();
    ForgetGUIClipTexture();
}
} // namespace morix

#include "Runtime/SceneContent/GameObjects/CoreClasses.h"

#include <algorithm>
#include <cstring>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

namespace morix
{
namespace
{
// The Core module's fixed registration order. Classes of this build register through their
// ClassRegistrationEntry; the rest of the list is not built yet, or lives in a layer the
// program does not link.
// clang-format off
constexpr const char* kCoreClassOrder[] = {
    "AssetBundle", "AssetBundleManifest", "Behaviour", "BillboardAsset", "BillboardRenderer", "BuildSettings",
    "Camera", "ComputeShader", "Cubemap", "CustomRenderTexture", "CubemapArray", "CGProgram",
    "DelayedCallManager", "EditorExtension", "Flare", "FlareLayer", "GameObject", "GameManager",
    "GlobalGameManager", "GraphicsSettings", "GUIElement", "GUILayer", "GUITexture", "Halo",
    "HaloLayer", "InputManager", "LensFlare", "LevelGameManager", "Light", "LightProbeGroup",
    "LightProbeProxyVolume", "LightProbes", "LightmapSettings", "LineRenderer", "LODGroup", "Material",
    "Mesh", "MeshFilter", "MeshRenderer", "NamedObject", "OcclusionArea", "OcclusionCullingData",
    "OcclusionPortal", "PlayerSettings", "PreloadData", "ProceduralMaterial", "ProceduralTexture", "Projector",
    "ReflectionProbe", "Renderer", "RenderSettings", "RenderTexture", "ResourceManager", "RuntimeInitializeOnLoadManager",
    "ScriptMapper", "Shader", "ShaderVariantCollection", "SkinnedMeshRenderer", "Skybox", "SparseTexture",
    "SortingGroup", "SpriteRenderer", "Sprite", "SubstanceArchive", "TagManager", "TimeManager",
    "TextAsset", "Texture", "Texture2D", "Texture2DArray", "Texture3D", "TrailRenderer",
    "Transform", "QualitySettings", "Component", "RectTransform", "MonoBehaviour", "MonoManager",
    "MonoScript", "LowerResBlitTexture", "SpriteAtlas", "RenderPassAttachment", "MasterServerInterface", "NetworkManager",
    "NetworkView",
};
// clang-format on

bool IsCoreClassName(const char* className)
{
    for (const char* name : kCoreClassOrder)
    {
        if (std::strcmp(name, className) == 0)
            return true;
    }
    return false;
}
} // namespace

void RegisterCoreClasses()
{
    RegisterPseudoTypes();
    for (const char* name : kCoreClassOrder)
    {
        if (const ClassRegistrationEntry* entry = ClassRegistrationEntry::Find(name))
            entry->GetRegisterFunction()();
    }
    // A Core entry for a name the order does not list would never register: a misspelt name
    // or a class that belongs to another module's registration.
    dynamic_array<const ClassRegistrationEntry*> moduleEntries(kMemTempAlloc);
    for (const ClassRegistrationEntry* entry = ClassRegistrationEntry::GetFirst(); entry != nullptr; entry = entry->GetNext())
    {
        if (!entry->IsCoreModuleClass())
            moduleEntries.push_back(entry);
        else if (!IsCoreClassName(entry->GetClassName()))
            MORIX_LOG_ERROR("Class registration of \"%s\" names no class of the Core module", entry->GetClassName());
    }
    // The other modules' classes by module and class name, whatever order the link put them in.
    std::sort(moduleEntries.begin(), moduleEntries.end(), [](const ClassRegistrationEntry* a, const ClassRegistrationEntry* b) {
        const int byModule = std::strcmp(a->GetModuleName(), b->GetModuleName());
        return byModule != 0 ? byModule < 0 : std::strcmp(a->GetClassName(), b->GetClassName()) < 0;
    });
    for (const ClassRegistrationEntry* entry : moduleEntries)
        entry->GetRegisterFunction()();
}
} // namespace morix

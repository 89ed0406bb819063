#pragma once
// SplatMaterialSet: the materials one terrain draws its surface with. Up to eight pass
// materials, one per alphamap (four layers blended by "_Control" each), the first with the
// first-pass shader and the rest with its add-pass shader, and one base-map material over the
// pre-blended base maps for the distance. The shaders come from a template material's shader or
// by name, their "AddPassShader" and "BaseMapShader" dependencies first, "Diffuse" as the last
// resort. Only the properties the shaders or the template declare are written.
//
// Main thread.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Color.h"

namespace morix
{
class Material;
class Shader;
class ShaderPropertyStore;
class TerrainData;

// The shader names of one terrain material type: first pass, add pass, base map.
struct SplatShaderNames
{
    const char* firstPass;
    const char* addPass;
    const char* baseMap;
};

// The triple of a material type (0 standard, 1 diffuse, 2 specular, 3 custom with a template);
// null for other values, which leave the materials alone.
const SplatShaderNames* GetSplatShaderNames(int32_t materialType);

// One bit per declaration the shaders or the template make.
enum SplatPropertyFlag : uint32_t
{
    kSplatFlagSplat0 = 1u << 0,       // _Splat0.._Splat3: bits 0-3
    kSplatFlagNormal0 = 1u << 4,      // _Normal0.._Normal3: bits 4-7
    kSplatFlagSpecular0 = 1u << 8,    // _Specular0.._Specular3: bits 8-11
    kSplatFlagMetallic0 = 1u << 12,   // _Metallic0.._Metallic3: bits 12-15
    kSplatFlagSmoothness0 = 1u << 16, // _Smoothness0.._Smoothness3: bits 16-19
    kSplatFlagMainTex = 1u << 20,
    kSplatFlagControl = 1u << 21,
    kSplatFlagPassSpecColor = 1u << 22,
    kSplatFlagPassShininess = 1u << 23,
    kSplatFlagBaseSpecColor = 1u << 24,
    kSplatFlagBaseShininess = 1u << 25,
};

// The per-layer, "_MainTex" and "_Control" flags of the names a store holds.
uint32_t ComputeLayerPropertyFlags(const ShaderPropertyStore& store);
// Layer slot l of a material back to nothing: no textures, colour 0, metallic 0, smoothness 1.
void ResetLayerProperties(Material& material, SplatPropertyFlag flags, int32_t slot);

class SplatMaterialSet
{
public:
    static constexpr int32_t kMaxPasses = 8;
    static constexpr int32_t kMaterialHideFlags = 61;

    SplatMaterialSet() = default;
    ~SplatMaterialSet() = default;
    SplatMaterialSet(const SplatMaterialSet&) = delete;
    SplatMaterialSet& operator=(const SplatMaterialSet&) = delete;

    // The seven steps: shaders searched again when the names or the template's shader changed,
    // flags again when the template's content changed too, then the pass and base-map
    // materials, then the legacy specular values without a template.
    void UpdateMaterials(TerrainData* data, Material* templateMaterial, const SplatShaderNames* names, ColorRGBA32 legacySpecular,
                         float legacyShininess);
    // Pass materials from slot 0 up to the first empty one.
    void CollectSplatMaterials(dynamic_array<Material*>& out) const;
    void DestroyMaterials();

    bool RequiresMetallic() const { return (m_PropertyFlags & (0xFu * kSplatFlagMetallic0)) != 0; }
    bool RequiresSmoothness() const { return (m_PropertyFlags & (0xFu * kSplatFlagSmoothness0)) != 0; }
    uint32_t GetPropertyFlags() const { return m_PropertyFlags; }
    Shader* GetFirstPassShader() const { return m_FirstPassShader; }
    Shader* GetAddPassShader() const { return m_AddPassShader; }
    Shader* GetBaseMapShader() const { return m_BaseMapShader; }
    Material* GetPassMaterial(int32_t slot) const { return slot >= 0 && slot < kMaxPasses ? m_PassMaterials[slot] : nullptr; }
    Material* GetBaseMapMaterial() const { return m_BaseMapMaterial; }

    void FindShaders(Shader* templateShader, const SplatShaderNames* names);
    void UpdatePropertyFlags(Material* templateMaterial);
    void UpdatePassMaterials(TerrainData* data, Material* templateMaterial, bool force);
    void UpdateBaseMapMaterial(TerrainData* data, Material* templateMaterial, bool force);
    void ApplyLegacySpecular(ColorRGBA32 color, float shininess);

private:
    int32_t m_TemplateCrc = -1;
    int32_t m_TemplateShaderID = 0;
    const SplatShaderNames* m_ShaderNames = nullptr;
    Shader* m_BaseMapShader = nullptr;
    Shader* m_FirstPassShader = nullptr;
    Shader* m_AddPassShader = nullptr;
    Material* m_PassMaterials[kMaxPasses] = {};
    Material* m_BaseMapMaterial = nullptr;
    uint32_t m_PropertyFlags = 0;
};
} // namespace morix

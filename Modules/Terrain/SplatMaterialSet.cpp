/*
 * Builds and refreshes the generated materials of a terrain's surface from the terrain data's
 * splat database and an optional template material. UpdateMaterials drives the work in a fixed
 * order: shaders, property flags, pass materials, base map, then legacy specular values. Each step
 * uses what the earlier ones left behind, as materials are created from the shaders found and pass
 * properties are written only where m_PropertyFlags has the bit. A checksum and the template's
 * shader ID, kept between calls, decide what is redone. The set holds raw material pointers and
 * its destructor frees nothing, so DestroyMaterials has to run before the set is deleted.
 */
#include "Modules/Terrain/SplatMaterialSet.h"

#include "Foundation/Utilities/TestFaults.h"

#include <algorithm>

#include "Foundation/Logging/Log.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywordSet.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"
#include "Modules/Terrain/TerrainData.h"

namespace morix
{
namespace
{
// Property names resolved once and shared by all sets. The arrays are indexed by layer slot 0 to 3
// within one pass, not by the terrain-wide layer index.
struct SplatNames
{
    FastPropertyName splat[4], normal[4], specular[4], metallic[4], smoothness[4];
    FastPropertyName control{"_Control"}, specColor{"_SpecColor"}, shininess{"_Shininess"}, specularTex{"_SpecularTex"},
        metallicTex{"_MetallicTex"}, mainTex{"_MainTex"};

    SplatNames()
    {
        static const char* const kSplat[4] = {"_Splat0", "_Splat1", "_Splat2", "_Splat3"};
        static const char* const kNormal[4] = {"_Normal0", "_Normal1", "_Normal2", "_Normal3"};
        static const char* const kSpecular[4] = {"_Specular0", "_Specular1", "_Specular2", "_Specular3"};
        static const char* const kMetallic[4] = {"_Metallic0", "_Metallic1", "_Metallic2", "_Metallic3"};
        static const char* const kSmoothness[4] = {"_Smoothness0", "_Smoothness1", "_Smoothness2", "_Smoothness3"};
        for (int l = 0; l < 4; ++l)
        {
            splat[l].SetName(kSplat[l]);
            normal[l].SetName(kNormal[l]);
            specular[l].SetName(kSpecular[l]);
            metallic[l].SetName(kMetallic[l]);
            smoothness[l].SetName(kSmoothness[l]);
        }
    }
};

// A function-local static, so the names are built on the first call and not during static
// initialization.
const SplatNames& Names()
{
    static const SplatNames names;
    return names;
}

// Indexed by material type. Rows 1 and 3 hold the same strings but have different addresses, and
// UpdateMaterials compares addresses, so switching between types 1 and 3 still searches the
// shaders again.
const SplatShaderNames kShaderNames[4] = {
    {"Nature/Terrain/Standard", "Hidden/TerrainEngine/Splatmap/Standard-AddPass", "Diffuse"},
    {"Nature/Terrain/Diffuse", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass", "Diffuse"},
    {"Nature/Terrain/Specular", "Hidden/TerrainEngine/Splatmap/Specular-AddPass", "Hidden/TerrainEngine/Splatmap/Specular-Base"},
    {"Nature/Terrain/Diffuse", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass", "Diffuse"},
};

// Gives null when there is no script mapper or no name, which lets FindShaders pass a missing name
// straight through and fall back later.
Shader* LookUpShader(const char* name)
{
    ScriptMapper* mapper = ScriptMapperInstance();
    return mapper != nullptr && name != nullptr ? mapper->LookUpShaderByName(String(name)) : nullptr;
}

// Null when the shader or its runtime is absent; callers then treat the shader as declaring
// nothing.
const ShaderPropertyStore* DefaultsOf(const Shader* shader)
{
    return shader != nullptr && shader->GetRuntime() != nullptr ? shader->GetRuntime()->GetDefaultProperties() : nullptr;
}

// Takes the pointer by reference so that the owner's slot is cleared too. An emptied slot is what
// makes the next update create a new material.
void DestroyMaterial(Material*& material)
{
    if (material != nullptr)
        DestroyObjectImmediate(material);
    material = nullptr;
}

// The template's saved properties into a generated material, whose own queue stays.
void CopyTemplate(Material& material, Material& templateMaterial)
{
    // The pass's queue already carries its pass offset. Without saving it around the copy, the
    // passes could lose the order that UpdatePassMaterials gave them.
    const int32_t queue = material.GetCustomRenderQueue();
    material.CopyPropertiesFromMaterial(templateMaterial);
    material.SetCustomRenderQueue(queue);
}
} // namespace

const SplatShaderNames* GetSplatShaderNames(int32_t materialType)
{
    return materialType >= 0 && materialType < 4 ? &kShaderNames[materialType] : nullptr;
}

// Shifts each group's first bit by the layer slot. For "_Normal2" that is kSplatFlagNormal0 << 2,
// which is bit 4 + 2 = 6.
uint32_t ComputeLayerPropertyFlags(const ShaderPropertyStore& store)
{
    const SplatNames& n = Names();
    uint32_t flags = 0;
    for (int l = 0; l < 4; ++l)
    {
        flags |= store.HasProperty(n.splat[l].GetId()) ? kSplatFlagSplat0 << l : 0u;
        flags |= store.HasProperty(n.normal[l].GetId()) ? kSplatFlagNormal0 << l : 0u;
        flags |= store.HasProperty(n.specular[l].GetId()) ? kSplatFlagSpecular0 << l : 0u;
        flags |= store.HasProperty(n.metallic[l].GetId()) ? kSplatFlagMetallic0 << l : 0u;
        flags |= store.HasProperty(n.smoothness[l].GetId()) ? kSplatFlagSmoothness0 << l : 0u;
    }
    flags |= store.HasProperty(n.mainTex.GetId()) ? uint32_t(kSplatFlagMainTex) : 0u;
    flags |= store.HasProperty(n.control.GetId()) ? uint32_t(kSplatFlagControl) : 0u;
    return flags;
}

// The slot must be 0 to 3, since a larger one would index past the name arrays and shift into the
// next group's bits. Undeclared properties are left untouched.
void ResetLayerProperties(Material& material, SplatPropertyFlag declared, int32_t slot)
{
    const uint32_t flags = uint32_t(declared);
    const SplatNames& n = Names();
    if (flags & (kSplatFlagSplat0 << slot))
        material.SetTexture(n.splat[slot], nullptr);
    if (flags & (kSplatFlagNormal0 << slot))
        material.SetTexture(n.normal[slot], nullptr);
    if (flags & (kSplatFlagSpecular0 << slot))
        material.SetColor(n.specular[slot], ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f));
    if (flags & (kSplatFlagMetallic0 << slot))
        material.SetFloat(n.metallic[slot], 0.0f);
    if (flags & (kSplatFlagSmoothness0 << slot))
        material.SetFloat(n.smoothness[slot], 1.0f);
}

void SplatMaterialSet::UpdateMaterials(TerrainData* data, Material* templateMaterial, const SplatShaderNames* names,
                                       ColorRGBA32 legacySpecular, float legacyShininess)
{
    // ID 0 stands for no template. It resolves to no template shader below, so the shaders are
    // then searched by name.
    const InstanceID shaderID = templateMaterial != nullptr ? templateMaterial->GetShaderID() : 0;
    bool shadersChanged = false;
    // The names are compared by pointer, which works because GetSplatShaderNames hands out
    // addresses in one static table.
    if (names != m_ShaderNames || shaderID != m_TemplateShaderID)
    {
        // Existing materials were created from the old shaders, so they go before new ones are
        // looked up. This call also resets the stored shader ID and checksum, which is why both
        // are assigned after it.
        DestroyMaterials();
        Object* object = DereferenceInstanceID(shaderID);
        Shader* templateShader =
            object != nullptr && object->IsDerivedFrom(Shader::GetStaticTypeRecord()) ? static_cast<Shader*>(object) : nullptr;
        FindShaders(templateShader, names);
        m_ShaderNames = names;
        m_TemplateShaderID = shaderID;
        shadersChanged = true;
    }
    // The checksum is 0 without a template while the reset value is -1, so the first update after
    // DestroyMaterials counts as changed even when no template is set.
    const int32_t crc = templateMaterial != nullptr ? int32_t(templateMaterial->ComputeContentCrc()) : 0;
    const bool templateChanged = crc != m_TemplateCrc;
    if (templateChanged || shadersChanged)
    {
        // Has to precede the material updates, which read m_PropertyFlags to decide what to write
        // and, through RequiresMetallic, which base-map texture name to use.
        UpdatePropertyFlags(templateMaterial);
        m_TemplateCrc = crc;
    }
    UpdatePassMaterials(data, templateMaterial, templateChanged);
    UpdateBaseMapMaterial(data, templateMaterial, templateChanged);
    // Runs last because it writes into materials that the two calls above may just have created.
    // With a template, these properties keep the values copied from it.
    if (templateMaterial == nullptr)
        ApplyLegacySpecular(legacySpecular, legacyShininess);
}

void SplatMaterialSet::CollectSplatMaterials(dynamic_array<Material*>& out) const
{
    // Appends to what the caller already has; kMaxPasses is the most this loop can add.
    out.reserve(out.size() + kMaxPasses);
    for (Material* material : m_PassMaterials)
    {
        if (material == nullptr)
            break;
        out.push_back(material);
    }
}

void SplatMaterialSet::DestroyMaterials()
{
    for (Material*& material : m_PassMaterials)
        DestroyMaterial(material);
    DestroyMaterial(m_BaseMapMaterial);
    // Forgetting the template makes the next UpdateMaterials see a change and rebuild, even if it
    // is called with the same template.
    m_TemplateCrc = -1;
    m_TemplateShaderID = 0;
}

// The result never depends on a previous search, as all three members are assigned again. They may
// still be null at the end if "Diffuse" cannot be found either.
void SplatMaterialSet::FindShaders(Shader* templateShader, const SplatShaderNames* names)
{
    static const String kAddPass("AddPassShader"), kBaseMap("BaseMapShader");
    m_FirstPassShader = templateShader != nullptr ? templateShader : LookUpShader(names != nullptr ? names->firstPass : nullptr);
    // Dependencies are asked of the first-pass shader before the "Diffuse" fallback is applied, so
    // the fallback's own dependencies are not consulted.
    m_AddPassShader = m_FirstPassShader != nullptr ? m_FirstPassShader->GetDependency(kAddPass) : nullptr;
    m_BaseMapShader = m_FirstPassShader != nullptr ? m_FirstPassShader->GetDependency(kBaseMap) : nullptr;
    // The names also fill gaps for a template shader that declares no such dependency. A template
    // with only "AddPassShader" keeps that one and takes its base map by name.
    if (m_AddPassShader == nullptr && names != nullptr)
        m_AddPassShader = LookUpShader(names->addPass);
    if (m_BaseMapShader == nullptr && names != nullptr)
        m_BaseMapShader = LookUpShader(names->baseMap);
    bool fellBack = false;
    // Iterates over the addresses of the members so that the fallback is stored in the set itself.
    // One message covers however many shaders were missing.
    for (Shader** shader : {&m_BaseMapShader, &m_FirstPassShader, &m_AddPassShader})
        if (*shader == nullptr)
        {
            *shader = LookUpShader("Diffuse");
            fellBack = true;
        }
    if (fellBack)
        MORIX_LOG_ERROR(
            "Unable to find shaders used for the terrain engine. Please include Nature/Terrain/Diffuse shader in Graphics settings.");
}

// Collects the flags from scratch. First-pass and add-pass shaders share one mask, so a property
// declared by either is written to all pass materials.
void SplatMaterialSet::UpdatePropertyFlags(Material* templateMaterial)
{
    const SplatNames& n = Names();
    m_PropertyFlags = 0;
    for (Shader* shader : {m_FirstPassShader, m_AddPassShader})
        if (const ShaderPropertyStore* store = DefaultsOf(shader))
        {
            m_PropertyFlags |= ComputeLayerPropertyFlags(*store);
            m_PropertyFlags |= store->HasProperty(n.specColor.GetId()) ? uint32_t(kSplatFlagPassSpecColor) : 0u;
            m_PropertyFlags |= store->HasProperty(n.shininess.GetId()) ? uint32_t(kSplatFlagPassShininess) : 0u;
        }
    // The base map has its own two bits, since its shader may declare the specular colour or
    // shininess when the pass shaders do not, or the reverse.
    if (const ShaderPropertyStore* store = DefaultsOf(m_BaseMapShader))
    {
        m_PropertyFlags |= store->HasProperty(n.specColor.GetId()) ? uint32_t(kSplatFlagBaseSpecColor) : 0u;
        m_PropertyFlags |= store->HasProperty(n.shininess.GetId()) ? uint32_t(kSplatFlagBaseShininess) : 0u;
    }
    // The template adds layer, main texture and control bits only; the specular colour and
    // shininess bits come from the shaders alone.
    if (templateMaterial != nullptr)
        m_PropertyFlags |= ComputeLayerPropertyFlags(templateMaterial->GetBuiltProperties());
}

// Brings every slot in line with the data: surplus passes are destroyed, missing ones created, and
// the rest rewritten in place. With force set, existing materials take the template's properties
// again before the terrain's own values are written over them.
void SplatMaterialSet::UpdatePassMaterials(TerrainData* data, Material* templateMaterial, bool force)
{
    const SplatNames& n = Names();
    static const String kNormalMapKeyword("_TERRAIN_NORMAL_MAP");
    // At least one pass exists even without alphamaps or data. Five to eight layers in two
    // alphamaps give two passes; alphamaps beyond kMaxPasses get no material.
    const int32_t passes = data != nullptr ? std::max<int32_t>(int32_t(data->GetSplatDatabase().GetAlphaTextures().size()), 1) : 1;
    const uint32_t flags = m_PropertyFlags;
    for (int32_t i = 0; i < kMaxPasses; ++i)
    {
        Material*& material = m_PassMaterials[i];
        if (i >= passes)
        {
            DestroyMaterial(material);
            continue;
        }
        if (material == nullptr)
        {
            material = Material::CreateWithShader(i == 0 ? m_FirstPassShader : m_AddPassShader, static_cast<HideFlags>(kMaterialHideFlags));
            if (material == nullptr)
                continue;
            // Add passes blend over the first one and must draw after it. If the shader's queue is
            // 2000, pass 3 gets 2003.
            material->SetCustomRenderQueue(material->GetRenderQueue() + i);
            if (templateMaterial != nullptr)
                CopyTemplate(*material, *templateMaterial);
        }
        else if (force && templateMaterial != nullptr)
            CopyTemplate(*material, *templateMaterial);

        // Without data the material stays alive, but its terrain textures and layer values are
        // cleared so that it holds nothing from data used before.
        if (data == nullptr)
        {
            if (flags & kSplatFlagMainTex)
                material->SetTexture(n.mainTex, nullptr);
            if (flags & kSplatFlagControl)
                material->SetTexture(n.control, nullptr);
            for (int32_t l = 0; l < 4; ++l)
                ResetLayerProperties(*material, SplatPropertyFlag(flags), l);
            continue;
        }
        SplatDatabase& splats = data->GetSplatDatabase();
        if (flags & kSplatFlagMainTex)
            material->SetTexture(n.mainTex, splats.GetBasemap());
        if (flags & kSplatFlagControl)
            material->SetTexture(n.control, splats.GetAlphamapTexture(i));
        ShaderKeywordSet keywords = material->GetShaderKeywordSet();
        const int normalKeyword = GetOrCreateShaderKeyword(kNormalMapKeyword);
        // Switched off first and on again only if some layer of this pass has a normal map.
        // Removing the last normal map therefore turns the keyword off, whatever the template copy
        // brought.
        keywords.Disable(normalKeyword);
        const Vector3f size = data->GetHeightmap().GetSize();
        for (int32_t l = 0; l < 4; ++l)
        {
            // Terrain-wide layer index: slot 2 of pass 1 is layer 4 * 1 + 2 = 6. Slots past the
            // last prototype are reset, so a removed layer leaves no texture behind.
            const size_t j = size_t(4 * i + l);
            if (j >= splats.GetSplatPrototypes().size())
            {
                ResetLayerProperties(*material, SplatPropertyFlag(flags), l);
                continue;
            }
            const SplatPrototype& p = splats.GetSplatPrototypes()[j];
            Texture2D* texture = p.texture.Get();
            // Under this test fault, layers 0 and 1 trade textures only; tiling, normal map and
            // the other values still come from each layer's own prototype.
            if (j < 2 && splats.GetSplatPrototypes().size() >= 2 && TestFaultTakesEffect(kTestFaultTerrainLayersSwapped))
                texture = splats.GetSplatPrototypes()[1 - j].texture.Get();
            if (flags & (kSplatFlagSplat0 << l))
            {
                // Turns a tile size in world units into repeats over the whole terrain. With
                // size.x 500, tileSize.x 10 and tileOffset.x 5, the scale is 50 and the offset 5 /
                // 500 * 50 = 0.5 of a tile. The terrain's z axis maps to the texture's y.
                const Vector2f scale(size.x / p.tileSize.x, size.z / p.tileSize.y);
                const Vector2f offset(p.tileOffset.x / size.x * scale.x, p.tileOffset.y / size.z * scale.y);
                material->SetTexture(n.splat[l], texture);
                material->SetTextureScaleOffset(n.splat[l], scale, offset);
            }
            if (flags & (kSplatFlagNormal0 << l))
            {
                Texture2D* normal = p.normalMap.Get();
                material->SetTexture(n.normal[l], normal);
                if (normal != nullptr)
                    keywords.Enable(normalKeyword);
            }
            if (flags & (kSplatFlagSpecular0 << l))
                material->SetColor(n.specular[l], ColorRGBA(p.specularMetallic.x, p.specularMetallic.y, p.specularMetallic.z, 0.0f));
            if (flags & (kSplatFlagMetallic0 << l))
                material->SetFloat(n.metallic[l], p.specularMetallic.w);
            if (flags & (kSplatFlagSmoothness0 << l))
            {
                // A texture whose format has alpha gets the factor 1, so the prototype's
                // smoothness value applies only to textures without alpha or to a missing texture.
                const bool alpha = texture != nullptr && HasAlphaTextureFormat(texture->GetTextureFormat());
                material->SetFloat(n.smoothness[l], alpha ? 1.0f : p.smoothness);
            }
        }
        // Keywords are set only when they differ from the material's current set, which skips the
        // write on updates that change no normal map.
        if (!(keywords == material->GetShaderKeywordSet()))
            material->SetKeywords(keywords);
    }
}

// The base-map material exists only while there is both a shader and terrain data, unlike the
// first pass material, which stays without data.
void SplatMaterialSet::UpdateBaseMapMaterial(TerrainData* data, Material* templateMaterial, bool force)
{
    const SplatNames& n = Names();
    if (m_BaseMapShader == nullptr || data == nullptr)
    {
        DestroyMaterial(m_BaseMapMaterial);
        return;
    }
    if (m_BaseMapMaterial == nullptr)
    {
        m_BaseMapMaterial = Material::CreateWithShader(m_BaseMapShader, static_cast<HideFlags>(kMaterialHideFlags));
        if (m_BaseMapMaterial == nullptr)
            return;
        // A new material has none of the template's properties yet, so the copy has to happen even
        // if the template itself did not change.
        force = true;
    }
    // One map from the database serves both workflows; the metallic bits decide under which
    // property name it is bound.
    const FastPropertyName& mapProperty = RequiresMetallic() ? n.metallicTex : n.specularTex;
    if (force && templateMaterial != nullptr)
    {
        m_BaseMapMaterial->CopyPropertiesFromMaterial(*templateMaterial);
        MorixPropertySheet::TexEnvMap& textures = m_BaseMapMaterial->GetSavedProperties().m_TexEnvs;
        // Gives both maps an entry in the saved texture table after the copy, before the
        // SetTexture calls below fill them.
        textures.emplace(n.mainTex.GetId(), MorixTexEnv());
        textures.emplace(mapProperty.GetId(), MorixTexEnv());
    }
    SplatDatabase& splats = data->GetSplatDatabase();
    m_BaseMapMaterial->SetTexture(n.mainTex, splats.GetBasemap());
    m_BaseMapMaterial->SetTexture(mapProperty, splats.GetSpecularMetallicMap());
}

void SplatMaterialSet::ApplyLegacySpecular(ColorRGBA32 color, float shininess)
{
    const SplatNames& n = Names();
    // Bytes become fractions of one: 127 gives about 0.498 and 255 gives exactly 1.
    const ColorRGBA value(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f);
    for (Material* material : m_PassMaterials)
    {
        if (material == nullptr)
            break;
        if (m_PropertyFlags & kSplatFlagPassSpecColor)
            material->SetColor(n.specColor, value);
        if (m_PropertyFlags & kSplatFlagPassShininess)
            material->SetFloat(n.shininess, shininess);
    }
    if (m_BaseMapMaterial != nullptr)
    {
        if (m_PropertyFlags & kSplatFlagBaseSpecColor)
            m_BaseMapMaterial->SetColor(n.specColor, value);
        if (m_PropertyFlags & kSplatFlagBaseShininess)
            m_BaseMapMaterial->SetFloat(n.shininess, shininess);
    }
}
} // namespace morix

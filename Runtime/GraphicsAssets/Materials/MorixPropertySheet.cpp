/*
 * Merges saved material values with a shader's property store and produces name-ordered lists for
 * writing. Defaults flow from a store into the three maps through AddMissingFromStore, and saved
 * values flow back through ApplyToStore, which resolves texture references on the way. Merging
 * into the sheet only fills gaps, so an entry already present keeps its value. Saved names the
 * store does not hold under the same kind are skipped but stay in the sheet.
 */
#include "Runtime/GraphicsAssets/Materials/MorixPropertySheet.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Textures/Texture.h"

namespace morix
{
namespace
{
// Replaces the list's contents. The map iterates by id, so a second sort by name text is needed
// for an order that does not depend on id values.
template<class Value>
void CollectSorted(const MorixPropertySheet::Map<Value>& map, MorixPropertySheet::SortedList<Value>& list)
{
    list.clear();
    list.reserve(map.size());
    for (const auto& entry : map)
        list.emplace_back(entry.first, entry.second);
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        return std::strcmp(FastPropertyName::FromId(a.first).GetName(), FastPropertyName::FromId(b.first).GetName()) < 0;
    });
}

// Relies on emplace doing nothing for a key already present, so values in the target map survive.
template<class Value>
void AddMissingEntries(MorixPropertySheet::Map<Value>& to, const MorixPropertySheet::Map<Value>& from)
{
    for (const auto& entry : from)
        to.emplace(entry.first, entry.second);
}

// The texture of a saved reference: the loaded object, else whatever the store loads for it.
const Texture* ResolveTexture(InstanceID instanceID)
{
    // Id 0 stands for no reference. An object that cannot be loaded, or that is not a texture,
    // also gives null.
    if (instanceID == 0)
        return nullptr;
    Object* object = FindInInstanceIDMap(instanceID, false);
    if (object == nullptr)
        object = LoadObjectByInstanceID(instanceID);
    if (object == nullptr || !object->IsDerivedFrom(Texture::GetStaticTypeRecord()))
        return nullptr;
    return static_cast<const Texture*>(object);
}
} // namespace

bool MorixPropertySheet::AddMissingFromStore(const ShaderPropertyStore& store)
{
    bool added = false;
    // The emplace stands left of the "or" on purpose: with added first, the short circuit would
    // stop inserting after the first new float.
    for (int32_t i = store.GetKindBegin(kShaderPropertyFloat); i < store.GetKindEnd(kShaderPropertyFloat); ++i)
        added = m_Floats.emplace(store.GetNameAt(i), store.GetFloatAt(i)).second || added;

    const int32_t vectorBegin = store.GetKindBegin(kShaderPropertyVector);
    const int32_t vectorEnd = store.GetKindEnd(kShaderPropertyVector);
    for (int32_t i = vectorBegin; i < vectorEnd; ++i)
    {
        // Texture companions ("_ST", "_TexelSize", "_HDR") are the texture's, not saved colours.
        if ((store.GetDescriptorAt(i) & ShaderPropertyStore::kCompanionBit) != 0 || m_Colors.count(store.GetNameAt(i)) != 0)
            continue;
        const Vector4f value = store.GetVectorAt(i);
        m_Colors.emplace(store.GetNameAt(i), ColorRGBA(value.x, value.y, value.z, value.w));
        added = true;
    }

    for (int32_t i = store.GetKindBegin(kShaderPropertyTexture); i < store.GetKindEnd(kShaderPropertyTexture); ++i)
    {
        const int32_t name = store.GetNameAt(i);
        if (m_TexEnvs.count(name) != 0)
            continue;
        MorixTexEnv env;
        const TexturePropertyValue& value = store.GetTextureValueAtOffset(store.GetValueOffsetAt(i));
        // The companion index counts from the start of the vector kind, not from the start of the
        // store. With vectorBegin 5 and companion 2, the scale and offset are in entry 7. A
        // negative or too large index leaves scale 1, 1 and offset 0, 0.
        const int32_t companion = value.companionIndices[kTextureCompanionScaleOffset];
        if (companion >= 0 && vectorBegin + companion < vectorEnd)
        {
            // The vector packs scale first, then offset: 2, 2, 0.5, 0 becomes scale (2, 2) and
            // offset (0.5, 0).
            const float* scaleOffset = static_cast<const float*>(store.GetValuePointerAt(vectorBegin + companion));
            env.m_Scale = Vector2f(scaleOffset[0], scaleOffset[1]);
            env.m_Offset = Vector2f(scaleOffset[2], scaleOffset[3]);
        }
        m_TexEnvs.emplace(name, env);
        added = true;
    }
    return added;
}

void MorixPropertySheet::ApplyToStore(ShaderPropertyStore& store) const
{
    if (store.GetEntryCount() == 0)
        return;
    for (const auto& [name, value] : m_Floats)
    {
        // The look-up includes the kind, so a float saved under a name the store holds as a
        // texture is not written.
        if (store.FindEntry(name, kShaderPropertyFloat) >= 0)
            store.SetFloat(name, kShaderPropertyFlagsNone, value);
    }
    for (const auto& [name, color] : m_Colors)
    {
        if (store.FindEntry(name, kShaderPropertyVector) >= 0)
            store.SetVector(name, Vector4f(color.r, color.g, color.b, color.a), kShaderPropertyFlagsNone);
    }
    for (const auto& [name, env] : m_TexEnvs)
    {
        if (store.FindEntry(name, kShaderPropertyTexture) < 0)
            continue;
        const float scale[2] = {env.m_Scale.x, env.m_Scale.y};
        const float offset[2] = {env.m_Offset.x, env.m_Offset.y};
        // This step may load the texture, so applying a sheet can cost more than copying values.
        // An unresolved reference is passed on as null, still with its saved scale and offset.
        store.SetTextureWithScaleOffset(TexturePropertyIds(name), ResolveTexture(env.m_Texture.GetInstanceID()), scale, offset);
    }
}

void MorixPropertySheet::AddMissingFrom(const MorixPropertySheet& other)
{
    AddMissingEntries(m_Floats, other.m_Floats);
    AddMissingEntries(m_Colors, other.m_Colors);
    AddMissingEntries(m_TexEnvs, other.m_TexEnvs);
}

void MorixPropertySheet::Clear()
{
    m_TexEnvs.clear();
    m_Floats.clear();
    m_Colors.clear();
}

void MorixPropertySheet::CollectSortedTexEnvs(SortedList<MorixTexEnv>& list) const { CollectSorted(m_TexEnvs, list); }

void MorixPropertySheet::CollectSortedFloats(SortedList<float>& list) const { CollectSorted(m_Floats, list); }

void MorixPropertySheet::CollectSortedColors(SortedList<ColorRGBA>& list) const { CollectSorted(m_Colors, list); }
} // namespace morix

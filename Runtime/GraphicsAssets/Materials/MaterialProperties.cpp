// Setting and reading a material's properties by name. A setter writes the saved entry only
// when one exists, always the runtime store (building it first, on a private record, with
// the pass cache dropped), and then tells the material that the property changed.
#include "Runtime/GraphicsAssets/Materials/Material.h"

#include <algorithm>
#include <cstring>

#include "Foundation/Hashing/CRC32.h"
#include "Foundation/Logging/Log.h"
#include "Runtime/GraphicsAssets/Materials/MaterialShaderAccess.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/Texture.h"

namespace morix
{
namespace
{
// Looks up one saved entry by the name's ID and returns a pointer to its value, or null when the
// map does not hold it. It never inserts, which is how the setters keep unknown names out of the
// saved maps. The pointer leads into the map itself, so use it before anything edits that map.
template<class Map>
auto* FindSaved(Map& map, FastPropertyName name)
{
    auto found = map.find(name.GetId());
    return found != map.end() ? &found->second : nullptr;
}
} // namespace

// The format must hold exactly one %s, which receives the property name. Nothing is logged while
// the shader is missing or unsupported: lookups are then expected to fail, and a message for each
// would bury the real cause.
void Material::LogMissingProperty(const char* format, FastPropertyName name) const
{
    if (!IsShaderMissingOrUnsupported())
        PostLogMessageFormat(kLogModeError, GetInstanceID(), MORIX_SOURCE_FILE, __LINE__, format, name.GetName());
}

// The order matters. The record must exist before it can be built, and it is made private only
// after the build, so that the private record carries the built values. UnshareData may replace
// m_SharedData, so the cache is dropped and the store taken afterwards; a reference taken earlier
// could lead into a record that render nodes still hold. Use the returned reference at once,
// because a later unshare can leave it pointing at the old record.
ShaderPropertyStore& Material::PrepareStoreForWrite()
{
    EnsureSharedData();
    EnsurePropertiesBuilt();
    UnshareData();
    m_SharedData->InvalidatePassCache();
    return m_SharedData->properties;
}

// Decides whether a changed property makes the state keys stale. Setters call it after their
// write, and SetTexture can reach it without having touched the store, so a missing shader, a
// missing record and an unbuilt store are all tested here.
void Material::OnPropertyChanged(FastPropertyName name)
{
    Shader* shader = m_Shader.Get();
    if (shader == nullptr || m_SharedData == nullptr || !m_SharedData->HasFlag(kPropertiesValid))
        return;
    // Must come before the two writes to the record below, since it can swap m_SharedData for a
    // private one.
    UnshareData();
    m_SharedData->shader = shader;
    if (ShaderPass* caster = MaterialShaderShadowCasterPass(shader))
    {
        // MaterialShaderPassReadsProperty answers true for every name, so with a shadow caster
        // pass any property change marks the keys dirty. Only shaders without such a pass reach
        // the narrower test against the render-state properties.
        if (MaterialShaderPassReadsProperty(*caster, name.GetId()))
        {
            m_SharedData->SetFlag(kStateKeysDirty, true);
            return;
        }
    }
    if (MaterialShaderStateReadsProperty(shader, name.GetId()))
        m_SharedData->SetFlag(kStateKeysDirty, true);
}

// Asks the runtime store and not the saved maps, so a name known only from the shader's defaults,
// or set at run time without a saved entry, counts too. The call may build the store, which is why
// it is not const.
bool Material::HasProperty(FastPropertyName name)
{
    EnsureSharedData();
    EnsurePropertiesBuilt();
    return m_SharedData->properties.HasProperty(name.GetId());
}

void Material::SetFloat(FastPropertyName name, float value)
{
    // EditSavedProperties counts an edit even when the name is not found, so the next
    // ComputeContentCrc hashes again although no saved value changed.
    if (float* saved = FindSaved(EditSavedProperties().m_Floats, name))
        *saved = value;
    PrepareStoreForWrite().SetFloat(name.GetId(), kShaderPropertyFlagsNone, value);
    OnPropertyChanged(name);
}

void Material::SetColor(FastPropertyName name, const ColorRGBA& color)
{
    if (ColorRGBA* saved = FindSaved(EditSavedProperties().m_Colors, name))
        *saved = color;
    // Colors are kept in the store as vectors, marked by the color flag. GetColor and GetVector
    // therefore both look under the vector kind and can find the same entry.
    PrepareStoreForWrite().SetVector(name.GetId(), Vector4f(color.r, color.g, color.b, color.a), kShaderPropertyFlagColor);
    OnPropertyChanged(name);
}

void Material::SetColorComponent(FastPropertyName name, int component, float value)
{
    // Checked before anything else, so an index outside 0 to 3 counts no edit, builds nothing and
    // leaves the record shared.
    if (component < 0 || component > 3)
        return;
    if (ColorRGBA* saved = FindSaved(EditSavedProperties().m_Colors, name))
        (*saved)[component] = value;
    PrepareStoreForWrite().SetVectorComponent(name.GetId(), component, Vector4f(0.0f, 0.0f, 0.0f, 0.0f), kShaderPropertyFlagColor, value);
    OnPropertyChanged(name);
}

void Material::SetVector(FastPropertyName name, const Vector4f& value)
{
    // Vectors have no saved entry to update here, and m_Colors is not touched even if it holds the
    // name. The edit count stays as it was, so the content checksum does not see this value. The
    // same goes for matrices, arrays and buffers below.
    PrepareStoreForWrite().SetVector(name.GetId(), value, kShaderPropertyFlagsNone);
    OnPropertyChanged(name);
}

void Material::SetMatrix(FastPropertyName name, const Matrix4x4f& value)
{
    PrepareStoreForWrite().SetMatrix(name.GetId(), value, kShaderPropertyFlagsNone);
    OnPropertyChanged(name);
}

void Material::SetFloatArray(FastPropertyName name, const float* values, int32_t count)
{
    // All three array setters end in this one store call; the kind argument tells it whether the
    // pointer leads to floats, vectors or matrices.
    PrepareStoreForWrite().SetFloatArray(name.GetId(), kShaderPropertyFloat, values, count);
    OnPropertyChanged(name);
}

void Material::SetVectorArray(FastPropertyName name, const Vector4f* values, int32_t count)
{
    PrepareStoreForWrite().SetFloatArray(name.GetId(), kShaderPropertyVector, values, count);
    OnPropertyChanged(name);
}

void Material::SetMatrixArray(FastPropertyName name, const Matrix4x4f* values, int32_t count)
{
    PrepareStoreForWrite().SetFloatArray(name.GetId(), kShaderPropertyMatrix, values, count);
    OnPropertyChanged(name);
}

void Material::SetBuffer(FastPropertyName name, int32_t bufferHandle)
{
    PrepareStoreForWrite().SetBuffer(name.GetId(), bufferHandle, kShaderPropertyFlagsNone);
    OnPropertyChanged(name);
}

void Material::SetTexture(FastPropertyName name, Texture* texture)
{
    if (MorixTexEnv* saved = FindSaved(EditSavedProperties().m_TexEnvs, name))
        saved->m_Texture = texture;
    // Without a shader runtime only the saved entry changes, and the store is neither built nor
    // written. A null texture is passed on to both places like any other value.
    if (MaterialShaderHasRuntime(m_Shader.Get()))
        PrepareStoreForWrite().SetTexture(TexturePropertyIds(name.GetId()), texture);
    OnPropertyChanged(name);
}

void Material::SetTextureFromDepth(FastPropertyName name, RenderTexture* renderTexture)
{
    // Unlike SetTexture, null is ignored here and cannot be used to clear the property.
    if (renderTexture == nullptr)
        return;
    if (MorixTexEnv* saved = FindSaved(EditSavedProperties().m_TexEnvs, name))
        saved->m_Texture = renderTexture;
    // A render texture whose depth texture ID is 0 is still written to the saved entry, but the
    // store keeps its previous value.
    if (MaterialShaderHasRuntime(m_Shader.Get()) && renderTexture->GetDepthTextureID() != 0)
        PrepareStoreForWrite().SetTextureFromDepth(TexturePropertyIds(name.GetId()), renderTexture);
    OnPropertyChanged(name);
}

void Material::SetTextureScaleOffset(FastPropertyName name, const Vector2f& scale, const Vector2f& offset)
{
    if (MorixTexEnv* saved = FindSaved(EditSavedProperties().m_TexEnvs, name))
    {
        saved->m_Scale = scale;
        saved->m_Offset = offset;
    }
    const float scaleValues[2] = {scale.x, scale.y};
    const float offsetValues[2] = {offset.x, offset.y};
    PrepareStoreForWrite().SetTextureScaleOffset(TexturePropertyIds(name.GetId()), scaleValues, offsetValues);
    OnPropertyChanged(name);
}

void Material::SetTextureScaleOffsetComponent(FastPropertyName name, int component, float value)
{
    if (component < 0 || component > 3)
        return;
    // Components 0 and 1 are scale x and y, 2 and 3 are offset x and y. Component 2 with value 0.5
    // thus sets m_Offset.x to 0.5 and leaves the other three numbers alone.
    if (MorixTexEnv* saved = FindSaved(EditSavedProperties().m_TexEnvs, name))
    {
        if (component < 2)
            (component == 0 ? saved->m_Scale.x : saved->m_Scale.y) = value;
        else
            (component == 2 ? saved->m_Offset.x : saved->m_Offset.y) = value;
    }
    PrepareStoreForWrite().SetTextureScaleOffsetComponent(TexturePropertyIds(name.GetId()), component, value);
    OnPropertyChanged(name);
}

// ---- Getters: built first (never unshared for it), then each looks at its own kind only.

float Material::GetFloat(FastPropertyName name)
{
    EnsureSharedData();
    EnsurePropertiesBuilt();
    const ShaderPropertyStore& store = m_SharedData->properties;
    const int32_t index = store.FindEntry(name.GetId(), kShaderPropertyFloat);
    if (index >= 0)
        return store.GetFloatAt(index);
    // Reached also when the name exists under another kind: asking for a vector property as a
    // float logs the error and gives 0.
    LogMissingProperty("Material doesn't have a float or range property '%s'", name);
    return 0.0f;
}

ColorRGBA Material::GetColor(FastPropertyName name)
{
    EnsureSharedData();
    EnsurePropertiesBuilt();
    const ShaderPropertyStore& store = m_SharedData->properties;
    const int32_t index = store.FindEntry(name.GetId(), kShaderPropertyVector);
    if (index >= 0)
    {
        const Vector4f value = store.GetVectorAt(index);
        return ColorRGBA(value.x, value.y, value.z, value.w);
    }
    LogMissingProperty("Material doesn't have a color property '%s'", name);
    return ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f);
}

Vector4f Material::GetVector(FastPropertyName name)
{
    EnsureSharedData();
    EnsurePropertiesBuilt();
    const ShaderPropertyStore& store = m_SharedData->properties;
    const int32_t index = store.FindEntry(name.GetId(), kShaderPropertyVector);
    if (index >= 0)
        return Vector4f(static_cast<const float*>(store.GetValuePointerAt(index)));
    LogMissingProperty("Material doesn't have a vector property '%s'", name);
    return Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
}

Matrix4x4f Material::GetMatrix(FastPropertyName name)
{
    EnsureSharedData();
    EnsurePropertiesBuilt();
    const ShaderPropertyStore& store = m_SharedData->properties;
    const int32_t index = store.FindEntry(name.GetId(), kShaderPropertyMatrix);
    if (index >= 0)
    {
        Matrix4x4f value;
        // The store hands out a pointer to raw values; copying the bytes into a local needs no
        // matrix object at that address, and the result stays good when the store later moves its
        // data.
        std::memcpy(&value, store.GetValuePointerAt(index), sizeof(Matrix4x4f));
        return value;
    }
    LogMissingProperty("Material doesn't have a matrix property '%s'", name);
    return Matrix4x4f::identity;
}

Texture* Material::GetTexture(FastPropertyName name)
{
    EnsureSharedData();
    EnsurePropertiesBuilt();
    // The answer comes from the saved map, not from the store that was just built. A texture that
    // SetTexture could put only in the store, because no saved entry had the name, is therefore
    // not found here.
    if (const MorixTexEnv* saved = FindSaved(m_SavedProperties.m_TexEnvs, name))
        return saved->m_Texture.Get();
    LogMissingProperty("Material doesn't have a texture property '%s'", name);
    return nullptr;
}

Vector4f Material::GetTextureScaleOffset(FastPropertyName name)
{
    EnsureSharedData();
    EnsurePropertiesBuilt();
    const ShaderPropertyStore& store = m_SharedData->properties;
    const int32_t index = store.FindEntry(name.GetId(), kShaderPropertyTexture);
    if (index >= 0)
    {
        const TexturePropertyValue& value = store.GetTextureValueAtOffset(store.GetValueOffsetAt(index));
        // The companion index counts from the start of the vector kind, not of the whole store. If
        // vectors occupy entries 5 to 8, so that the kind's end is 9, companion 2 means entry 7,
        // while companion 4 falls on 9 and is rejected. A negative companion has to be tested by
        // itself, since adding it to the start could still give a valid entry of another kind.
        const int32_t companion = value.companionIndices[kTextureCompanionScaleOffset];
        const int32_t vectorIndex = store.GetKindBegin(kShaderPropertyVector) + companion;
        if (companion >= 0 && vectorIndex < store.GetKindEnd(kShaderPropertyVector))
            return Vector4f(static_cast<const float*>(store.GetValuePointerAt(vectorIndex)));
        // Scale 1 and offset 0, the neutral transform, for a texture entry without a usable scale
        // and offset vector.
        return Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    }
    if (const MorixTexEnv* saved = FindSaved(m_SavedProperties.m_TexEnvs, name))
        return Vector4f(saved->m_Scale.x, saved->m_Scale.y, saved->m_Offset.x, saved->m_Offset.y);
    LogMissingProperty("Material doesn't have a texture property '%s'", name);
    return Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
}

// ---- Whole-material operations

void Material::CopyPropertiesFromMaterial(Material& source)
{
    // Copying a material onto itself skips both copies and counts no edit, but the pass cache is
    // still dropped and the state keys still marked dirty.
    if (&source != this)
        EditSavedProperties() = source.m_SavedProperties;
    EnsureSharedData();
    // Makes this record private before the store is overwritten, so that frames already holding
    // the old record keep their values.
    UnshareData();
    source.EnsureSharedData();
    source.EnsurePropertiesBuilt();
    if (&source != this)
        m_SharedData->properties.CopyFrom(source.m_SharedData->properties);
    m_SharedData->InvalidatePassCache();
    // The copied store counts as built, so it is not put together again from the saved maps. When
    // the source is this material, the build above has already filled the record.
    m_SharedData->SetFlag(kPropertiesValid, true);
    CopySettingsFrom(source);
    m_SharedData->SetFlag(kStateKeysDirty, true);
}

void Material::LerpProperties(Material& start, Material& end, float t)
{
    start.EnsureSharedData();
    start.EnsurePropertiesBuilt();
    end.EnsureSharedData();
    end.EnsurePropertiesBuilt();
    // Both inputs are built before this material is prepared. The factor is clamped, so 1.5 gives
    // the end values and -0.2 the start values.
    ShaderPropertyStore& store = PrepareStoreForWrite();
    // Read after this material's record is private: start or end may be this material.
    store.LerpFrom(start.m_SharedData->properties, end.m_SharedData->properties, std::clamp(t, 0.0f, 1.0f));
}

const ShaderPropertyStore& Material::GetBuiltProperties()
{
    EnsureSharedData();
    EnsurePropertiesBuilt();
    return m_SharedData->properties;
}

// Lists the saved map only and builds nothing. The ID list below walks the same map, so while the
// map is not edited, entry i of one belongs to entry i of the other.
void Material::GetSavedTexturePropertyNames(dynamic_array<String>& names) const
{
    names.clear();
    for (const auto& entry : m_SavedProperties.m_TexEnvs)
        names.push_back(String(FastPropertyName::FromId(entry.first).GetName()));
}

void Material::GetSavedTexturePropertyIDs(dynamic_array<int32_t>& ids) const
{
    ids.clear();
    for (const auto& entry : m_SavedProperties.m_TexEnvs)
        ids.push_back(entry.first);
}

uint32_t Material::ComputeContentCrc() const
{
    const InstanceID shaderID = m_Shader.GetInstanceID();
    // Without a record an empty keyword set stands in, both for the comparison and for the hash.
    const ShaderKeywordSet keywords = m_SharedData != nullptr ? m_SharedData->keywords : ShaderKeywordSet();
    if (m_ContentCrcValid && m_ContentCrcEdits == m_SavedPropertiesEdits && m_ContentCrcShader == shaderID &&
        m_ContentCrcKeywords == keywords)
        return m_ContentCrc;

    uint32_t crc = Crc32Begin();
    const auto add = [&crc](const void* bytes, size_t count) { crc = Crc32Update(crc, bytes, count); };
    add(&shaderID, sizeof(shaderID));
    // The words are copied to a plain array so that the hash covers just their values, whatever
    // the layout of the set object.
    uint64_t words[ShaderKeywordSet::kWordCount] = {};
    for (int word = 0; word < ShaderKeywordSet::kWordCount; ++word)
        words[word] = keywords.GetWord(word);
    add(words, sizeof(words));
    for (const auto& [id, env] : m_SavedProperties.m_TexEnvs)
    {
        // Textures count by instance ID: pointing the entry at another texture changes the
        // checksum, while changing the pixels of the same texture does not.
        const InstanceID textureID = env.m_Texture.GetInstanceID();
        add(&id, sizeof(id));
        add(&env.m_Scale, sizeof(float) * 2);
        add(&env.m_Offset, sizeof(float) * 2);
        add(&textureID, sizeof(textureID));
    }
    for (const auto& [id, value] : m_SavedProperties.m_Floats)
    {
        add(&id, sizeof(id));
        add(&value, sizeof(value));
    }
    for (const auto& [id, color] : m_SavedProperties.m_Colors)
    {
        add(&id, sizeof(id));
        add(&color, sizeof(float) * 4);
    }
    // The result is stored with exactly the inputs tested at the top. An input added to the hash
    // must also be added to that test, or a stale value would come back.
    m_ContentCrc = Crc32End(crc);
    m_ContentCrcValid = true;
    m_ContentCrcEdits = m_SavedPropertiesEdits;
    m_ContentCrcShader = shaderID;
    m_ContentCrcKeywords = keywords;
    return m_ContentCrc;
}

// Works on instance IDs alone and never calls Get on a reference.
void Material::CollectDependencies(UnusedAssetCollector::Marker& marker) const
{
    UnusedAssetCollector::MarkReachable(m_Shader.GetInstanceID(), marker);
    for (const auto& entry : m_SavedProperties.m_TexEnvs)
        UnusedAssetCollector::MarkReachable(entry.second.m_Texture.GetInstanceID(), marker);
}
} // namespace morix

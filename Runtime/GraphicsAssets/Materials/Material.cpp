/*
 * Keeps a material's state in two forms and moves it from one to the other. The saved members
 * (m_SavedProperties, m_ShaderKeywords, the queue and flags) are the lasting form; BuildProperties
 * lays the saved values over the shader's defaults in a reference-counted SharedMaterialData,
 * which ApplyPass draws with. Setters call EnsureSharedData, then UnshareData, then write, so that
 * a record held elsewhere does not change under its holder. State keys marked dirty are recomputed
 * by AcquireSharedData or ApplyPass on next use. A locked list of live materials lets shader
 * changes reach them all.
 */
#include "Runtime/GraphicsAssets/Materials/Material.h"

#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Threads/Mutex.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/GraphicsAssets/Materials/MaterialShaderAccess.h"
#include "Runtime/GraphicsAssets/Shaders/BuiltinShaders.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"

namespace morix
{
MORIX_IMPLEMENT_TYPE_RECORD(Material);

namespace
{
// Every constructed material, newest first. Materials are made on loading threads and may be
// destroyed on the managed runtime's finalizer thread, hence the lock; the walks hold it.
struct LiveMaterials
{
    Mutex mutex;
    Material* first = nullptr;
};
LiveMaterials& GetLiveMaterials()
{
    // A function-local static is built on the first call, so the mutex and list are ready however
    // early the first material is constructed.
    static LiveMaterials live;
    return live;
}
} // namespace

// Runs visit on each live material with the list locked. visit must not create or destroy a
// material: the constructor and destructor take the same mutex and relink the list being walked.
template<class Visit>
void Material::ForEachLiveMaterial(Visit&& visit)
{
    LiveMaterials& live = GetLiveMaterials();
    MutexLock lock(live.mutex);
    for (Material* material = live.first; material != nullptr; material = material->m_NextLive)
        visit(*material);
}

Material::Material(MemoryLabel label) : NamedObject(label)
{
    LiveMaterials& live = GetLiveMaterials();
    MutexLock lock(live.mutex);
    // Pushed at the front: with B first, a new C gets m_NextLive = B and B gets m_PreviousLive =
    // C. The destructor takes a null m_PreviousLive as the sign of the head.
    m_NextLive = live.first;
    if (live.first != nullptr)
        live.first->m_PreviousLive = this;
    live.first = this;
}

Material::~Material()
{
    {
        // Unlinked in a scope of its own, so the mutex is free again before the record is
        // released, and by then no walk can reach this material.
        LiveMaterials& live = GetLiveMaterials();
        MutexLock lock(live.mutex);
        if (m_PreviousLive != nullptr)
            m_PreviousLive->m_NextLive = m_NextLive;
        else
            live.first = m_NextLive;
        if (m_NextLive != nullptr)
            m_NextLive->m_PreviousLive = m_PreviousLive;
    }
    if (m_SharedData != nullptr)
        m_SharedData->Release();
    m_SharedData = nullptr;
    m_SavedProperties.Clear();
}

void Material::CleanupBeforeDestroy()
{
    // Holders that still reference the record see it as not built from now on.
    if (m_SharedData != nullptr)
    {
        m_SharedData->SetFlag(kPropertiesValid, false);
        m_SharedData->Release();
        // Nulled so that the destructor, which releases a non-null record, does not drop the same
        // reference twice.
        m_SharedData = nullptr;
    }
    NamedObject::CleanupBeforeDestroy();
}

size_t Material::GetRuntimeMemorySize() const
{
    size_t size = NamedObject::GetRuntimeMemorySize();
    if (m_SharedData != nullptr && m_SharedData->HasFlag(kPropertiesValid))
    {
        const ShaderPropertyStore& store = m_SharedData->properties;
        // Counts capacity, not the part in use, with 8 bytes per entry slot for its two 32-bit
        // fields: 16 slots and 256 value bytes give 128 + 256, plus the record itself.
        size += store.GetEntryCapacity() * (sizeof(int32_t) + sizeof(uint32_t)) + store.GetValueCapacity() + sizeof(SharedMaterialData);
    }
    return size;
}

// ---- Creation

Material* Material::NewMaterialObject(AwakeFromLoadMode awakeMode, MemoryLabel label)
{
    Object* object = ProduceObjectOfClass<Material>(label, CreationMode::kRegister);
    if (object == nullptr)
        return nullptr;
    // The instance ID comes before Reset and AwakeFromLoad because both can reach BuildProperties,
    // which stores GetInstanceID() in the record as its owner.
    Material* material = static_cast<Material*>(Object::AssignNewInstanceID(object));
    material->Reset();
    material->AwakeFromLoad(awakeMode);
    return material;
}

// Starts from a new material, which has already been through a build without a shader, then binds
// the shader and builds again. A null shader is allowed: the name is left alone and the build
// falls back to the error shader.
Material* Material::CreateWithShader(Shader* shader, HideFlags hideFlags)
{
    Material* material = NewMaterialObject(kAwakeModeClone, kMemBaseObject);
    if (material == nullptr)
        return nullptr;
    material->SetHideFlags(hideFlags);
    if (shader != nullptr)
        material->SetName(shader->GetName());
    material->m_Shader = shader;
    material->EnsureSharedData();
    material->UnshareData();
    material->m_SharedData->shader = shader;
    material->BuildProperties();
    return material;
}

// Copies saved values, then settings, then built values; TakeBuiltPropertiesOf comes last because
// it needs this material's record built for the same shader as the source's. A null source gives
// back the plain new material, with neither hideFlags nor a name applied.
Material* Material::CreateWithMaterial(Material* source, HideFlags hideFlags)
{
    Material* material = NewMaterialObject(kAwakeModeClone, kMemBaseObject);
    if (material == nullptr || source == nullptr)
        return material;
    material->SetHideFlags(hideFlags);
    material->SetName(source->GetName());
    material->m_Shader = source->m_Shader;
    material->EnsureSharedData();
    material->UnshareData();
    material->m_SharedData->shader = material->m_Shader.Get();
    material->EditSavedProperties().AddMissingFrom(source->m_SavedProperties);
    material->BuildProperties();
    material->CopySettingsFrom(*source);
    material->TakeBuiltPropertiesOf(*source);
    return material;
}

void Material::TakeBuiltPropertiesOf(const Material& source)
{
    // A copy draws as its source does. Values set only on the source's built properties (names
    // its shader does not declare, vectors set as such, matrices, arrays, buffers) have no saved
    // entry, so building from the saved maps alone would drop them. The saved maps stay as built:
    // what is written out is the same either way.
    const SharedMaterialData* from = source.m_SharedData;
    SharedMaterialData* to = m_SharedData;
    // The store is copied whole, so both records must be built and for the same shader; otherwise
    // the values built from the saved maps stay.
    if (from == nullptr || to == nullptr || from == to || !from->HasFlag(kPropertiesValid) || !to->HasFlag(kPropertiesValid) ||
        from->shader != to->shader)
        return;
    to->properties.CopyFrom(from->properties);
    to->InvalidatePassCache();
    // The state keys are computed from the property values, so they have to follow the new ones.
    UpdateStateKeys();
}

Material* Material::GetInstantiatedMaterial(Material* material, Object* owner, bool silent)
{
    if (material == nullptr)
        material = GetDefaultMaterial();
    if (material == nullptr)
        return nullptr;
    // A null owner counts as ID 0. Passing a copy back in with the owner it was made for returns
    // that same copy, so repeated calls do not pile up instances.
    const InstanceID ownerID = owner != nullptr ? owner->GetInstanceID() : 0;
    if (ownerID == material->m_InstanceOwner)
        return material;
    if (!silent && !IsPlayModeActive())
        MORIX_LOG_ERROR_OBJECT(ownerID, "Instantiating material due to calling renderer.material during edit mode. This will leak materials "
                                        "into the scene. You most likely want to use renderer.sharedMaterial instead.");
    // Built first, so that the record copied below holds the source's finished values.
    material->EnsurePropertiesBuilt();

    // No procedural material class exists in this build, so every source copies as a Material.
    Material* copy = NewMaterialObject(kAwakeModeClone, kMemBaseObject);
    if (copy == nullptr)
        return nullptr;
    // A copy of "Rock" is named "Rock (Instance)"; instantiating that copy for another owner adds
    // the suffix again.
    String name(material->GetName(), kMemTempAlloc);
    name += " (Instance)";
    copy->SetName(name.c_str());
    copy->m_Shader = material->m_Shader;
    copy->m_InstanceOwner = ownerID;
    if (material->m_SharedData != nullptr)
    {
        SharedMaterialData* record = SharedMaterialData::CreateCopy(*material->m_SharedData);
        // The new material's first record is released only once the copy exists, so a failed copy
        // leaves it with a record of its own.
        if (record != nullptr)
        {
            if (copy->m_SharedData != nullptr)
                copy->m_SharedData->Release();
            copy->m_SharedData = record;
            record->ownerMaterial = copy->GetInstanceID();
        }
    }
    copy->CopySettingsFrom(*material);
    // Assigned after the steps that can build, so the source's saved values replace the entries
    // those builds added from shader defaults.
    copy->EditSavedProperties() = material->m_SavedProperties;
    return copy;
}

// ---- Shader binding and runtime data

Shader* Material::GetShader() const { return m_Shader.Get(); }

// The pass and queue queries go through this, so a material whose shader is lost answers for the
// error shader it draws with. The result is null when that cannot be loaded either.
Shader* Material::GetShaderOrError() const
{
    Shader* shader = m_Shader.Get();
    return shader != nullptr ? shader : LoadErrorShader();
}

void Material::SetShader(Shader* shader)
{
    m_Shader = shader;
    // A new assignment re-arms the one-time report in ReportMissingShader.
    m_MissingShaderReported = false;
    OnShaderChanged();
}

// Logs a lost shader once per assignment, although each build may call it. ID 0 means that no
// shader is assigned, which is not reported.
void Material::ReportMissingShader()
{
    const InstanceID shaderID = m_Shader.GetInstanceID();
    if (shaderID == 0 || m_MissingShaderReported)
        return;
    m_MissingShaderReported = true;
    ObjectStore* store = GetObjectStorePtr();
    FileObjectReference reference;
    String file;
    if (store != nullptr)
    {
        // The lock covers both calls, so the file index is resolved against the same store state
        // that gave it; logging waits until the lock is released.
        store->Lock();
        if (store->InstanceIDToFileReference(shaderID, reference))
            file = store->FileIndexToOpenPath(reference.serializedFileIndex);
        store->Unlock();
    }
    if (!file.empty())
        MORIX_LOG_ERROR_OBJECT(
            GetInstanceID(),
            "The shader of material '%s' (path ID %lld of \"%s\") cannot be loaded: the material draws with the error shader.", GetName(),
            static_cast<long long>(reference.pathID), file.c_str());
    else
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "The shader of material '%s' no longer exists: the material draws with the error shader.",
                               GetName());
}

// Tests the material's own shader and not the error shader standing in for it, so a lost shader
// gives true even though the material can still draw.
bool Material::IsShaderMissingOrUnsupported() const
{
    Shader* shader = m_Shader.Get();
    return shader == nullptr || !MaterialShaderHasUsableRuntime(shader);
}

SharedMaterialData& Material::EnsureSharedData()
{
    if (m_SharedData == nullptr)
        m_SharedData = SharedMaterialData::Create();
    return *m_SharedData;
}

// Copy-on-write: with a reference count of 1 the record is this material's alone and is written in
// place; above that, the material moves to its own copy and gives up its reference to the old one.
// Take references to the record after this call, not before, since m_SharedData may point
// elsewhere afterwards.
void Material::UnshareData()
{
    if (m_SharedData == nullptr || m_SharedData->GetRefCount() == 1)
        return;
    SharedMaterialData* copy = SharedMaterialData::CreateCopy(*m_SharedData);
    if (copy == nullptr)
        return;
    m_SharedData->Release();
    m_SharedData = copy;
}

// Fills the record with the shader's defaults, then lays the saved values on top: with a default
// of 0.5 and a saved 0.8 the store ends at 0.8, while a property without a saved entry gets 0.5 in
// both places. A shader without a runtime ends the build before the record is touched, so an unset
// kPropertiesValid stays unset and the next EnsurePropertiesBuilt tries again.
void Material::BuildProperties()
{
    Shader* shader = m_Shader.Get();
    if (shader == nullptr)
    {
        ReportMissingShader();
        shader = LoadErrorShader();
    }
    const ShaderPropertyStore* defaults = MaterialShaderDefaults(shader);
    if (shader == nullptr || !MaterialShaderHasRuntime(shader))
        return;
    EnsureSharedData();
    UnshareData();
    SharedMaterialData& data = *m_SharedData;
    if (defaults != nullptr)
    {
        data.properties.CopyFrom(*defaults);
        EditSavedProperties().AddMissingFromStore(*defaults);
    }
    else
        data.properties.Clear(false);
    m_SavedProperties.ApplyToStore(data.properties);
    // Set before UpdateStateKeys, which leaves both keys at 0 while this flag is off.
    data.SetFlag(kPropertiesValid, true);
    data.shader = shader;
    data.ownerMaterial = GetInstanceID();
    UpdateStateKeys();
}

// Recomputes the shadow caster hash and the state key from the shader, keywords and properties.
// Both are zeroed first and stay 0 when the material's own shader is gone, so a material drawing
// with the error shader has zero keys. The dirty flag is cleared on that path too, which keeps
// later uses from repeating the work.
void Material::UpdateStateKeys()
{
    if (m_SharedData == nullptr)
        return;
    UnshareData();
    SharedMaterialData& data = *m_SharedData;
    data.SetFlag(kStateKeysDirty, false);
    data.shadowCasterHash = 0;
    data.stateKey = 0;
    Shader* shader = m_Shader.Get();
    if (shader == nullptr || !data.HasFlag(kPropertiesValid) || !MaterialShaderHasRuntime(shader))
        return;
    if (ShaderPass* caster = MaterialShaderShadowCasterPass(shader))
        data.shadowCasterHash = static_cast<int32_t>(caster->ComputeProgramParamsHash(data.keywords, &data.properties, shader));
    data.stateKey = MaterialShaderPrepareStateKey(shader, data.properties);
}

// A record marked valid but with a null shader is built again as well: ResetShaderInAllMaterials
// leaves that state when no error shader is loaded.
void Material::EnsurePropertiesBuilt()
{
    if (m_SharedData == nullptr || !m_SharedData->HasFlag(kPropertiesValid) || m_SharedData->shader == nullptr)
        BuildProperties();
}

// Returns a built record with its state keys brought up to date, plus one reference that the
// caller must Release. While that reference is held, setters on this material write to a copy, so
// the holder keeps the values it was given.
SharedMaterialData* Material::AcquireSharedData()
{
    EnsureSharedData();
    EnsurePropertiesBuilt();
    if (m_SharedData->HasFlag(kStateKeysDirty))
        UpdateStateKeys();
    m_SharedData->AddReference();
    return m_SharedData;
}

// The variant that never builds: null unless the record is ready as it stands. The caller owes a
// Release only for a non-null result.
SharedMaterialData* Material::TryAcquireSharedData()
{
    if (m_SharedData == nullptr || !m_SharedData->HasFlag(kPropertiesValid) || m_SharedData->HasFlag(kStateKeysDirty))
        return nullptr;
    m_SharedData->AddReference();
    return m_SharedData;
}

// Empties only the built side. m_SavedProperties is untouched, so the next EnsurePropertiesBuilt
// brings the saved values back.
void Material::ClearProperties()
{
    if (m_SharedData == nullptr)
        return;
    UnshareData();
    m_SharedData->properties.Clear(false);
    m_SharedData->InvalidatePassCache();
    m_SharedData->SetFlag(kPropertiesValid, false);
}

// Points records that use this shader at the error shader, or at null when that is not loaded. The
// pass cache is dropped in every live material's record, whether or not its shader matched, and
// m_Shader keeps its reference.
void Material::ResetShaderInAllMaterials(Shader* shader)
{
    Shader* const replacement = GetErrorShaderIfLoaded();
    ForEachLiveMaterial([&](Material& material) {
        if (material.m_SharedData == nullptr)
            return;
        material.UnshareData();
        SharedMaterialData& data = *material.m_SharedData;
        if (data.shader == shader)
            data.shader = replacement;
        data.InvalidatePassCache();
    });
}

// Matches on the assigned shader's ID and not on the record's shader, which may be the error
// shader. The dirty mark makes the next acquire recompute the keys, and TryAcquireSharedData
// returns null until then.
void Material::UnshareMaterialsUsingShader(Shader* shader)
{
    if (shader == nullptr)
        return;
    const InstanceID id = shader->GetInstanceID();
    ForEachLiveMaterial([&](Material& material) {
        if (material.m_Shader.GetInstanceID() != id || material.m_SharedData == nullptr)
            return;
        material.UnshareData();
        material.m_SharedData->SetFlag(kStateKeysDirty, true);
    });
}

void Material::ClearPropertiesOfAllMaterials()
{
    ForEachLiveMaterial([](Material& material) { material.ClearProperties(); });
}

// Copies keywords, flags, queue, tags and disabled passes, but no property values. The members are
// copied even when the source has no record; the record's fields need a source record that is not
// already this material's.
void Material::CopySettingsFrom(const Material& source)
{
    EnsurePropertiesBuilt();
    m_ShaderKeywords = source.m_ShaderKeywords;
    m_EnableInstancingVariants = source.m_EnableInstancingVariants;
    m_DoubleSidedGI = source.m_DoubleSidedGI;
    m_CustomRenderQueue = source.m_CustomRenderQueue;
    m_LightmapFlags = source.m_LightmapFlags;
    EnsureSharedData();
    UnshareData();
    const SharedMaterialData* from = source.m_SharedData;
    if (from == nullptr || from == m_SharedData)
        return;
    m_SharedData->keywords = from->keywords;
    m_SharedData->stringTagMap = from->stringTagMap;
    m_SharedData->disabledShaderPasses = from->disabledShaderPasses;
    m_SharedData->SetFlag(kInstancingEnabled, from->HasFlag(kInstancingEnabled));
}

void Material::OnShaderChanged()
{
    // -1 hands the queue back to the shader (see GetRenderQueue). The value 0 does the same for
    // the RenderType tag, as GetTag takes only IDs above 0 for an override. Keywords, by contrast,
    // are carried over to the new shader from their text.
    m_CustomRenderQueue = -1;
    SetOverrideTag(ShaderTagToID("RenderType"), 0);
    EnsureSharedData();
    UnshareData();
    m_SharedData->keywords.SetFromString(m_ShaderKeywords);
    BuildProperties();
}

// ---- Object slots

void Material::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    NamedObject::AwakeFromLoad(awakeMode);
    EnsureSharedData();
    UnshareData();
    // Brings the record in line with the loaded members: keywords from their text, instancing from
    // its member, and old built values thrown away so that BuildProperties starts afresh.
    m_SharedData->keywords.SetFromString(m_ShaderKeywords);
    UnshareData();
    m_SharedData->properties.Clear(false);
    m_SharedData->InvalidatePassCache();
    m_SharedData->SetFlag(kPropertiesValid, false);
    m_SharedData->SetFlag(kInstancingEnabled, m_EnableInstancingVariants);
    BuildProperties();
}

void Material::Reset()
{
    NamedObject::Reset();
    Shader* shader = m_Shader.Get();
    EnsureSharedData();
    UnshareData();
    m_SharedData->properties.Clear(false);
    m_SharedData->InvalidatePassCache();
    m_SharedData->SetFlag(kPropertiesValid, false);
    EditSavedProperties().Clear();
    UnshareData();
    m_SharedData->shader = shader;
    // With no shader at all to build from, the reset ends here with an emptied, unbuilt record.
    // Otherwise OnShaderChanged rebuilds it from defaults alone, the saved values having been
    // cleared above.
    if (shader == nullptr && LoadErrorShader() == nullptr)
        return;
    m_DoubleSidedGI = false;
    m_EnableInstancingVariants = false;
    OnShaderChanged();
}

// ---- Keywords

void Material::SetKeywordEnabled(const String& keyword, bool enabled)
{
    EnsureSharedData();
    UnshareData();
    const int index = GetOrCreateShaderKeyword(keyword);
    // An unchanged keyword leaves the text and the state keys alone, so redundant calls cause no
    // recomputation.
    if (m_SharedData->keywords.IsEnabled(index) == enabled)
        return;
    if (enabled)
        m_SharedData->keywords.Enable(index);
    else
        m_SharedData->keywords.Disable(index);
    // The text must follow the set: AwakeFromLoad and OnShaderChanged rebuild the set from it and
    // would otherwise undo the change.
    m_SharedData->keywords.ToString(m_ShaderKeywords);
    UnshareData();
    m_SharedData->SetFlag(kStateKeysDirty, true);
}

void Material::EnableKeyword(const String& keyword) { SetKeywordEnabled(keyword, true); }

void Material::DisableKeyword(const String& keyword) { SetKeywordEnabled(keyword, false); }

bool Material::IsKeywordEnabled(const String& keyword) const
{
    const int index = GetOrCreateShaderKeyword(keyword);
    return m_SharedData != nullptr && m_SharedData->keywords.IsEnabled(index);
}

void Material::SetKeywords(const ShaderKeywordSet& keywords)
{
    EnsureSharedData();
    UnshareData();
    if (m_SharedData->keywords == keywords)
        return;
    m_SharedData->keywords = keywords;
    m_SharedData->keywords.ToString(m_ShaderKeywords);
    UnshareData();
    m_SharedData->SetFlag(kStateKeysDirty, true);
}

void Material::SetKeywordsFromText(const String& text)
{
    ShaderKeywordSet keywords;
    keywords.SetFromString(text);
    SetKeywords(keywords);
}

// The names are joined into one text and parsed like any other keyword text, then go through
// SetKeywords, so an equal set changes nothing.
void Material::SetKeywordsFromList(const dynamic_array<String>& names)
{
    String joined(kMemTempAlloc);
    JoinSortedKeywordNames(names, joined);
    ShaderKeywordSet keywords;
    keywords.SetFromString(joined);
    SetKeywords(keywords);
}

void Material::GetKeywordNames(dynamic_array<String>& names) const
{
    if (m_SharedData == nullptr)
    {
        names.clear();
        return;
    }
    m_SharedData->keywords.GetNames(names);
}

ShaderKeywordSet Material::GetShaderKeywordSet() const { return m_SharedData != nullptr ? m_SharedData->keywords : ShaderKeywordSet(); }

// Takes the text as the truth and overwrites the set; RefreshKeywordText goes the other way.
void Material::RefreshKeywordSet()
{
    EnsureSharedData();
    UnshareData();
    m_SharedData->keywords.SetFromString(m_ShaderKeywords);
}

void Material::RefreshKeywordText()
{
    EnsureSharedData();
    m_SharedData->keywords.ToString(m_ShaderKeywords);
    // Reading the keywords above needs no private copy, but setting the flag is a write to the
    // record, so the unshare comes first.
    UnshareData();
    m_SharedData->SetFlag(kStateKeysDirty, true);
}

// ---- Passes, tags, queue and flags

int32_t Material::GetPassCount() const
{
    const Shader* shader = GetShaderOrError();
    return MaterialShaderPassCount(shader, MaterialShaderActiveSubShader(shader));
}

String Material::GetPassName(int32_t passIndex) const
{
    const Shader* shader = GetShaderOrError();
    if (shader == nullptr)
    {
        MORIX_LOG_ERROR("Trying to access pass %d, but material '%s' has no shader.", passIndex, GetName());
        return String();
    }
    // Indices count within the active sub-shader: with 3 passes, 0 to 2 are valid, while 3 logs an
    // error and gives an empty string.
    const int32_t subShader = MaterialShaderActiveSubShader(shader);
    const int32_t count = MaterialShaderPassCount(shader, subShader);
    if (passIndex < 0 || passIndex >= count)
    {
        MORIX_LOG_ERROR("Trying to access pass %d, but material '%s' has only %d passes.", passIndex, GetName(), count);
        return String();
    }
    const ShaderPass* pass = MaterialShaderPass(shader, subShader, passIndex);
    return pass != nullptr ? String(pass->GetName().c_str()) : String();
}

int32_t Material::FindPass(const String& passName) const
{
    const Shader* shader = GetShaderOrError();
    if (shader == nullptr)
    {
        MORIX_LOG_ERROR("Trying to find pass %s, but material '%s' has no shader.", passName.c_str(), GetName());
        return -1;
    }
    const int32_t subShader = MaterialShaderActiveSubShader(shader);
    const int32_t count = MaterialShaderPassCount(shader, subShader);
    for (int32_t i = 0; i < count; ++i)
    {
        const ShaderPass* pass = MaterialShaderPass(shader, subShader, i);
        // Comparing lengths first keeps "FORWARD" from matching "FORWARD_ADD" and keeps memcmp
        // within both names. Case matters, and the first match wins.
        if (pass != nullptr && pass->GetName().length() == passName.length() &&
            std::memcmp(pass->GetName().c_str(), passName.c_str(), passName.length()) == 0)
            return i;
    }
    return -1;
}

int32_t Material::GetMetaPassIndex() const
{
    const Shader* shader = GetShaderOrError();
    return shader != nullptr ? MaterialShaderMetaPass(shader) : -1;
}

// The sub-shader is the caller's choice and need not be the active one, so an index from FindPass
// fits only when both are the same. Returns -1 when there is no such pass.
int32_t Material::SetPassOfSubShader(int32_t passIndex, ShaderPassContext& context, int32_t subShaderIndex, bool useCache)
{
    Shader* shader = GetShaderOrError();
    // Both indices are checked: a pass outside the sub-shader is no pass to apply.
    if (shader == nullptr || subShaderIndex < 0 || subShaderIndex >= MaterialShaderSubShaderCount(shader) || passIndex < 0 ||
        passIndex >= MaterialShaderPassCount(shader, subShaderIndex))
        return -1;
    ShaderPass* pass = MaterialShaderPass(shader, subShaderIndex, passIndex);
    if (pass == nullptr)
        return -1;
    return ApplyPass(pass, context, shader, passIndex, useCache);
}

// Applies the pass with the material's keywords added to the context's for this call only. A
// context word of 0101 and a material word of 0011 give 0111 while the pass is applied, and 0101
// is put back afterwards. Properties and dirty state keys are brought up to date first, as
// ApplyPassCached works from the record.
int32_t Material::ApplyPass(ShaderPass* pass, ShaderPassContext& context, Shader* shader, int32_t passIndex, bool useCache)
{
    EnsureSharedData();
    uint64_t kept[ShaderKeywordSet::kWordCount];
    for (int word = 0; word < ShaderKeywordSet::kWordCount; ++word)
    {
        kept[word] = context.keywords.GetWord(word);
        context.keywords.SetWord(word, kept[word] | m_SharedData->keywords.GetWord(word));
    }
    EnsurePropertiesBuilt();
    if (m_SharedData->HasFlag(kStateKeysDirty))
        UpdateStateKeys();
    const int32_t result = m_SharedData->ApplyPassCached(context, shader, pass, passIndex, useCache, nullptr, nullptr, nullptr);
    for (int word = 0; word < ShaderKeywordSet::kWordCount; ++word)
        context.keywords.SetWord(word, kept[word]);
    return result;
}

void Material::SetShaderPassEnabled(int32_t passTypeValueId, bool enabled)
{
    EnsureSharedData();
    UnshareData();
    dynamic_array<int32_t>& passes = m_SharedData->disabledShaderPasses;
    if (enabled)
    {
        for (size_t i = 0; i < passes.size();)
        {
            if (passes[i] == passTypeValueId)
            {
                // The last element fills the gap and i stays put so that it is tested too:
                // enabling 4 in [4, 7, 9] gives [9, 7], and 9 is looked at next. Order is not
                // kept, which the linear lookups do not mind.
                passes[i] = passes.back();
                passes.pop_back();
            }
            else
                ++i;
        }
        return;
    }
    // An ID already listed is not added again, so repeated disabling does not grow the list.
    for (int32_t id : passes)
    {
        if (id == passTypeValueId)
            return;
    }
    passes.push_back(passTypeValueId);
}

// The list names the disabled passes, so a pass it does not hold counts as enabled, as does any
// pass when there is no record.
bool Material::IsShaderPassEnabled(int32_t passTypeValueId) const
{
    if (m_SharedData == nullptr)
        return true;
    for (int32_t id : m_SharedData->disabledShaderPasses)
    {
        if (id == passTypeValueId)
            return false;
    }
    return true;
}

void Material::SetOverrideTag(int32_t tagId, int32_t valueId)
{
    EnsureSharedData();
    UnshareData();
    m_SharedData->SetOverrideTag(tagId, valueId);
}

void Material::SetOverrideTag(const String& tag, const String& value) { SetOverrideTag(ShaderTagToID(tag), ShaderTagToID(value)); }

int32_t Material::FindOverrideTag(int32_t tagId) const { return m_SharedData != nullptr ? m_SharedData->FindOverrideTag(tagId) : 0; }

// An override above 0 wins; otherwise the material's own shader is asked, not the error shader. 0
// means that no value was found.
int32_t Material::GetTag(int32_t tagId, bool activeSubShaderOnly) const
{
    const int32_t overridden = FindOverrideTag(tagId);
    if (overridden > 0)
        return overridden;
    const Shader* shader = m_Shader.Get();
    if (MaterialShaderHasRuntime(shader))
        return MaterialShaderFindTagValue(shader, tagId, activeSubShaderOnly);
    return 0;
}

String Material::GetTag(const String& tag, bool searchFallbacks, const String& defaultValue) const
{
    // The flag is inverted on the way: searching the fallbacks means not stopping at the active
    // sub-shader. A result of 0 becomes defaultValue.
    const int32_t value = GetTag(ShaderTagToID(tag), !searchFallbacks);
    return value > 0 ? ShaderTagIDToName(value) : defaultValue;
}

int32_t Material::GetRenderQueue() const
{
    // Queue 0 is a real choice and is returned as such; a negative value, such as the -1 from
    // OnShaderChanged, defers to the shader.
    if (m_CustomRenderQueue >= 0)
        return m_CustomRenderQueue;
    return MaterialShaderRenderQueue(GetShaderOrError());
}

void Material::SetEnableInstancing(bool enabled)
{
    // Stored in the member as well as in the record, because AwakeFromLoad sets the record's flag
    // from the member.
    m_EnableInstancingVariants = enabled;
    EnsureSharedData();
    UnshareData();
    m_SharedData->SetFlag(kInstancingEnabled, enabled);
}

} // namespace morix

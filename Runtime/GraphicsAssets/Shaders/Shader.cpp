/*
 * Carries a shader asset from its stored record to the runtime form that drawing uses. A read
 * fills the parsed form, the dependency list and the blob of the running platform. SetRuntime is
 * where a runtime form is put in place or given up, so ownership is settled there. The cached
 * shadow-caster pass points into that form and has to be refreshed whenever the form or its
 * sub-shaders change. The global setters make the loaded shaders choose again, while
 * ProcessDeferredShaderFailures repairs queued shaders or moves them to the shared error runtime.
 */
#include "Runtime/GraphicsAssets/Shaders/Shader.h"

#include <cstring>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/Files/Compression/Compression.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/GfxDevice/Programs/LastScriptSetPass.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/BuiltinShaders.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedProperty.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderBlob.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassState.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTransferHelpers.h"
#include "Runtime/GraphicsAssets/Shaders/SubShader.h"

namespace morix
{
MORIX_IMPLEMENT_TYPE_RECORD(Shader);

namespace
{
// Hands the creation mode on, which the default factory drops.
Object* ProduceShader(MemoryLabel label, CreationMode mode)
{
    void* memory = MORIX_MALLOC_ALIGNED(label, sizeof(Shader), 16);
    // Construction happens in place on raw memory, so a failed allocation has to leave here before
    // the constructor runs.
    if (memory == nullptr)
        return nullptr;
    return new (memory) Shader(label, mode);
}

// Every loaded shader's runtime form chooses again, with no shader to name in messages.
void ChooseSubShadersOfAllShaders()
{
    dynamic_array<Object*> shaders(kMemTempAlloc);
    Object::FindAllOfType(Shader::GetStaticTypeRecord(), shaders, false);
    for (Object* object : shaders)
        if (ShaderRuntime* runtime = static_cast<Shader*>(object)->GetRuntime())
            runtime->ChooseSubShaders(nullptr);
}
} // namespace

// The parsed form is allocated together with the object, so a first read can fill it directly.
Shader::Shader(MemoryLabel label, CreationMode mode) : NamedObject(label), m_ParsedForm(MORIX_NEW(SerializedShader, kMemShader))
{
    ShaderRuntime* shared = GetSharedErrorRuntime();
    if (shared == nullptr)
        InitGlobalMaximumShaderLOD();
    // The shared form may still be null here. UpdateDerivedState copes with that by clearing the
    // shadow-caster cache.
    m_Runtime = shared;
    // Other shaders point at the same form, so this one must not delete it when it is replaced.
    m_OwnsRuntime = false;
    if (mode != CreationMode::kDeferInsert)
        UpdateDerivedState();
}

// When CleanupBeforeDestroy ran earlier, the last two calls find null pointers and do nothing, so
// both routes to destruction end in the same state.
Shader::~Shader()
{
    ForgetErrorShader(this);
    ForgetClearShader(this);
    SetRuntime(nullptr, false);
    DestroyParsedForm();
}

void Shader::SetRuntime(ShaderRuntime* runtime, bool owned)
{
    // Passing the form already in place only changes ownership: SetRuntime(m_Runtime, false) gives
    // it up without deleting it. A borrowed form is never deleted here.
    if (m_OwnsRuntime && m_Runtime != nullptr && m_Runtime != runtime)
        MORIX_DELETE(m_Runtime, kMemShader);
    m_Runtime = runtime;
    m_OwnsRuntime = owned && runtime != nullptr;
    // The shadow-caster pass belonged to the old form.
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
}

void Shader::CleanupBeforeDestroy()
{
    // The reset comes before the runtime form is destroyed, because afterwards the passes of that
    // form are gone.
    ResetLastScriptSetPassFor(GetInstanceID());
    SetRuntime(nullptr, false);
    DestroyParsedForm();
    // Material data points at its shader: a destroyed one leaves none pointing at it.
    Material::ResetShaderInAllMaterials(this);
}

void Shader::SwitchToErrorRuntime()
{
    ResetLastScriptSetPassFor(GetInstanceID());
    // This also clears the shadow-caster cache and does not recompute it, so
    // GetFirstShadowCasterPass returns null until RefreshShadowCasterPass or UpdateDerivedState
    // runs.
    SetRuntime(GetSharedErrorRuntime(), false);
}

// The test compares pointers. The null check comes first because the shared runtime can itself be
// null, and a missing form must not count as usable.
bool Shader::HasUsableRuntime() const { return m_Runtime != nullptr && m_Runtime != GetSharedErrorRuntime(); }

void Shader::UpdateDerivedState()
{
    if (m_Runtime == nullptr)
    {
        m_ShadowCasterPass = nullptr;
        m_ShadowCasterPassIndex = 0;
        return;
    }
    m_Runtime->ChooseSubShaders(this);
    RefreshShadowCasterPass();
}

void Shader::RefreshShadowCasterPass()
{
    // The index is zeroed first because the search receives it by reference and is not called at
    // all without a form. No old index can then survive beside a null pass.
    m_ShadowCasterPassIndex = 0;
    m_ShadowCasterPass = m_Runtime != nullptr ? m_Runtime->FindFirstShadowCasterPass(m_ShadowCasterPassIndex) : nullptr;
}

ShaderPass* Shader::GetFirstShadowCasterPass(int32_t* passIndex) const
{
    if (passIndex != nullptr)
        *passIndex = m_ShadowCasterPassIndex;
    return m_ShadowCasterPass;
}

int32_t Shader::GetActiveSubShaderIndex() const { return m_Runtime != nullptr ? m_Runtime->GetActiveSubShaderIndex() : 0; }

// Works from the sub-shader's own index, with 0 as the reported index on failure. With four
// passes, an own index of 2 returns pass 2, an own index of 5 returns null, and -1 hands out the
// cached pass of the whole shader together with its cached index.
ShaderPass* Shader::GetShadowCasterPass(int32_t subShaderIndex, int32_t* passIndex) const
{
    int32_t ignored = 0;
    // The local takes the place of an omitted output, so the code below can write the index
    // without testing the pointer again.
    int32_t& index = passIndex != nullptr ? *passIndex : ignored;
    index = 0;
    if (m_Runtime == nullptr || subShaderIndex < 0 || subShaderIndex >= m_Runtime->GetSubShaderCount())
        return nullptr;
    const SubShader& subShader = m_Runtime->GetSubShader(subShaderIndex);
    if (!subShader.CastsShadows())
        return nullptr;
    const int32_t own = subShader.GetShadowCasterPassIndex();
    // Only -1 means that the sub-shader has no pass of its own. Other negative values are rejected
    // by the range check further down.
    if (own == -1)
    {
        index = m_ShadowCasterPassIndex;
        return m_ShadowCasterPass;
    }
    if (own < 0 || own >= subShader.GetPassCount())
        return nullptr;
    index = own;
    return subShader.GetPass(own);
}

int32_t Shader::FindSubShaderWithTag(ShaderTagID tag, ShaderTagID value) const
{
    if (m_Runtime == nullptr)
        return -1;
    for (int32_t index = 0; index < m_Runtime->GetSubShaderCount(); ++index)
    {
        const SubShader::TagMap& tags = m_Runtime->GetSubShader(index).GetTags();
        const auto found = tags.find(tag);
        // A sub-shader without the tag is passed over, so searching for some value never matches a
        // missing tag.
        if (found != tags.end() && found->second == value)
            return index;
    }
    return -1;
}

Shader* Shader::GetDependency(const String& dependencyName)
{
    if (m_Runtime == nullptr)
        return nullptr;
    // The lookup takes two steps: the runtime form maps the dependency name to a shader name, then
    // that name is resolved through m_Dependencies. An empty shader name counts as no dependency.
    const String* shaderName = m_Runtime->FindDependency(dependencyName);
    if (shaderName == nullptr || shaderName->empty())
        return nullptr;
    return FindShaderForDependency(*shaderName, m_Dependencies, m_ShaderIsBaked);
}

ShaderPropertyStore* Shader::CreatePropertyDefaults(MemoryLabel label) const
{
    // Without a form the caller still gets a new store, just without this shader's defaults.
    if (m_Runtime == nullptr)
        return ShaderPropertyStore::Create(label);
    return m_Runtime->CreateDefaultProperties(label);
}

void Shader::SetMaximumLOD(int32_t lod)
{
    // Without a runtime form the value is dropped, not remembered for a form built later.
    if (m_Runtime != nullptr && lod != m_Runtime->GetMaximumLOD())
        m_Runtime->SetMaximumLOD(this, lod);
}

int32_t Shader::GetMaximumLOD() const { return m_Runtime != nullptr ? m_Runtime->GetMaximumLOD() : -1; }

void Shader::SetGlobalMaximumLOD(int32_t lod)
{
    if (lod == GetGlobalMaximumShaderLOD())
        return;
    // The value is stored before the shaders choose again, so that their choice is made under the
    // new limit.
    StoreGlobalMaximumShaderLOD(lod);
    ChooseSubShadersOfAllShaders();
}

int32_t Shader::GetGlobalMaximumLOD() { return GetGlobalMaximumShaderLOD(); }

void Shader::SetGlobalRenderPipeline(const String& name)
{
    const String& current = GetGlobalRenderPipelineName();
    // Lengths are compared first, so memcmp reads only bytes both names have. The comparison is
    // exact, and a change of letter case alone counts as a new pipeline name.
    if (current.length() == name.length() && std::memcmp(current.c_str(), name.c_str(), name.length()) == 0)
        return;
    StoreGlobalRenderPipelineName(name);
    ChooseSubShadersOfAllShaders();
}

const String& Shader::GetGlobalRenderPipeline() { return GetGlobalRenderPipelineName(); }

void Shader::DestroyParsedForm()
{
    if (m_ParsedForm != nullptr)
        MORIX_DELETE(m_ParsedForm, kMemShader);
    // The null pointer makes a repeated call harmless and tells the next read to allocate a new
    // parsed form.
    m_ParsedForm = nullptr;
}

bool Shader::GetBlobEntry(uint32_t index, const uint8_t** data, uint32_t* length) const
{
    return GetShaderBlobEntry(m_Blob, index, data, length);
}

template<class TransferFunction>
void Shader::TransferBlobs(TransferFunction& transfer)
{
    // The first four arrays run in parallel, with one element per compiled platform. With
    // platforms {9, 18} on a Vulkan device (18), index 1 is chosen, and element 1 of the other
    // three describes the slice of compressedBlob to unpack.
    dynamic_array<uint32_t> platforms(kMemTempAlloc);
    dynamic_array<uint32_t> offsets(kMemTempAlloc);
    dynamic_array<uint32_t> compressedLengths(kMemTempAlloc);
    dynamic_array<uint32_t> decompressedLengths(kMemTempAlloc);
    dynamic_array<uint8_t> compressedBlob(kMemTempAlloc);
    transfer.Transfer(platforms, "platforms");
    transfer.Transfer(offsets, "offsets");
    transfer.Transfer(compressedLengths, "compressedLengths");
    transfer.Transfer(decompressedLengths, "decompressedLengths");
    transfer.Transfer(compressedBlob, "compressedBlob");
    if constexpr (kIsShaderRecordReadKind<TransferFunction>)
    {
        // A record without platforms leaves m_Blob as it was.
        if (platforms.empty())
            return;
        Decompressor* decompressor = CreateDecompressor(kCompressionLz4Variant, kMemTempAlloc);
        if (decompressor == nullptr)
            return;
        const size_t index = static_cast<size_t>(FindShaderCompilerPlatformIndex(platforms));
        // The arrays are read separately and may differ in length, so the index is checked against
        // each one before use.
        if (index < decompressedLengths.size() && index < offsets.size() && index < compressedLengths.size())
            UnpackShaderBlob(*decompressor, compressedBlob, m_Blob, decompressedLengths[index], compressedLengths[index], offsets[index],
                             GetName());
        // Reached whether or not the slice was unpacked, with the same memory label the
        // decompressor was created with.
        DestroyDecompressor(decompressor, kMemTempAlloc);
    }
}

template<class TransferFunction>
void Shader::Transfer(TransferFunction& transfer)
{
    // The order of the calls below is the stored layout, so moving one changes the format.
    // Transfer kinds that match neither branch handle only what NamedObject transfers.
    NamedObject::Transfer(transfer);
    if constexpr (kIsReferenceRemapKind<TransferFunction>)
    {
        transfer.Transfer(m_Dependencies, "m_Dependencies");
        return;
    }
    else if constexpr (kIsShaderRecordReadKind<TransferFunction> || kIsBinaryWriteKind<TransferFunction> ||
                       kIsTypeTreeBuildKind<TransferFunction>)
    {
        // After the runtime form was built the parsed form is gone: a read makes a new one, a
        // write or a description uses an empty one.
        if constexpr (kIsShaderRecordReadKind<TransferFunction>)
        {
            if (m_ParsedForm == nullptr)
                m_ParsedForm = MORIX_NEW(SerializedShader, kMemShader);
            transfer.Transfer(*m_ParsedForm, "m_ParsedForm");
        }
        else if (m_ParsedForm != nullptr)
            transfer.Transfer(*m_ParsedForm, "m_ParsedForm");
        else
        {
            SerializedShader empty;
            transfer.Transfer(empty, "m_ParsedForm");
        }
        TransferBlobs(transfer);
        transfer.Transfer(m_Dependencies, "m_Dependencies");
        // A copy is transferred so that writing can store true without changing the live object's
        // flag.
        bool baked = m_ShaderIsBaked;
        if constexpr (kIsBinaryWriteKind<TransferFunction>)
            baked = true;
        transfer.Transfer(baked, "m_ShaderIsBaked");
        if constexpr (kIsShaderRecordReadKind<TransferFunction>)
        {
            // When the record did not supply the field, the member keeps its earlier value.
            if (DidReadShaderField(transfer))
                m_ShaderIsBaked = baked;
        }
        transfer.Align();
    }
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(Shader);

void RegisterClass_Shader()
{
    RegisterClass<Shader>({.className = "Shader", .classID = 48, .base = &NamedObject::s_TypeRecord, .factory = &ProduceShader});
}
MORIX_REGISTER_CORE_CLASS(Shader);

void ProcessDeferredShaderFailures()
{
    dynamic_array<int32_t> revalidation(kMemTempAlloc);
    dynamic_array<int32_t> errorShader(kMemTempAlloc);
    // Both queues are moved into local lists of instance ids. Ids are resolved again below, so a
    // shader that has gone since it was queued is skipped.
    TakeDeferredShaderFailures(revalidation, errorShader);
    if (revalidation.empty() && errorShader.empty())
        return;

    ShaderRuntime* shared = GetSharedErrorRuntime();
    for (const int32_t id : revalidation)
    {
        Shader* shader = id != 0 ? PPtr<Shader>::FromInstanceID(id).Get() : nullptr;
        if (shader == nullptr)
            continue;
        ShaderRuntime* runtime = shader->GetRuntime();
        // The shared form serves many shaders at once, so its sub-shaders must not be removed on
        // behalf of one of them.
        if (runtime == nullptr || runtime == shared)
            continue;
        runtime->RemoveUnsupportedSubShaders();
        if (runtime->GetSubShaderCount() == 0)
        {
            // The second loop starts only after this one ends, so an id appended here is still
            // handled in the same call.
            errorShader.push_back(id);
            continue;
        }
        // The active index and the path slots must name sub-shaders that are still there.
        runtime->ChooseSubShaders(shader);
        // The cached pass may belong to a sub-shader just removed. A null cache needs no refresh,
        // since removing sub-shaders cannot add a shadow caster.
        if (shader->GetFirstShadowCasterPass() != nullptr)
            shader->RefreshShadowCasterPass();
    }

    for (const int32_t id : errorShader)
    {
        Shader* shader = id != 0 ? PPtr<Shader>::FromInstanceID(id).Get() : nullptr;
        // A shader already on the shared form is left alone. If no shared form exists, the switch
        // still goes ahead and leaves the shader without a form.
        if (shader == nullptr || (shader->GetRuntime() == shared && shared != nullptr))
            continue;
        shader->SwitchToErrorRuntime();
    }

    // This waits until both loops are done, so materials meet the final runtime forms.
    Material::ResetShaderInAllMaterials(nullptr);
}

// Replacement is one character for one, so the length stays the same: "FX/Glow:A" becomes
// "FX-Glow-A". Different names can give the same result, as "A/B" and "A:B" do, so the result is
// not a unique key.
String MakeFileNameSafeName(const Object& object)
{
    String name(object.GetName());
    for (size_t index = 0; index < name.length(); ++index)
    {
        switch (name[index])
        {
        case '/':
        case '?':
        case '<':
        case '>':
        case '\\':
        case ':':
        case '*':
        case '|':
        case '"':
            name[index] = '-';
            break;
        default:
            break;
        }
    }
    return name;
}

// The words are the raw image of a TextureBinding. FillPropertyDefaults copies them over one byte
// for byte, so their order and number must match that type.
void InitTexturePropertyFromDefault(const SerializedTextureProperty& description, int32_t (&words)[6])
{
    words[0] = 0;
    words[1] = 0;
    words[2] = description.m_TexDim;
    words[3] = 0;
    words[4] = 0;
    words[5] = FastPropertyName(description.m_DefaultName.c_str()).GetId();
}
} // namespace morix

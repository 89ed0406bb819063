#include "Runtime/GraphicsAssets/Shaders/Shader.h"

#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Files/Compression/Compression.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderBlob.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Shaders/BuiltinShaders.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTransferHelpers.h"

namespace morix
{
MORIX_IMPLEMENT_TYPE_RECORD(Shader);

Shader::Shader(MemoryLabel label) : NamedObject(label), m_ParsedForm(MORIX_NEW(SerializedShader, kMemShader)) {}

Shader::~Shader()
{
    ForgetErrorShader(this);
    ForgetClearShader(this);
    SetRuntime(nullptr, false);
    DestroyParsedForm();
}

void Shader::SetRuntime(ShaderRuntime* runtime, bool owned)
{
    if (m_OwnsRuntime && m_Runtime != nullptr && m_Runtime != runtime)
        MORIX_DELETE(m_Runtime, kMemShader);
    m_Runtime = runtime;
    m_OwnsRuntime = owned && runtime != nullptr;
    // The shadow-caster pass belonged to the old form.
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
}

void Shader::DestroyParsedForm()
{
    if (m_ParsedForm != nullptr)
        MORIX_DELETE(m_ParsedForm, kMemShader);
    m_ParsedForm = nullptr;
}

bool Shader::GetBlobEntry(uint32_t index, const uint8_t** data, uint32_t* length) const
{
    return GetShaderBlobEntry(m_Blob, index, data, length);
}

template<class TransferFunction>
void Shader::TransferBlobs(TransferFunction& transfer)
{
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
        if (platforms.empty())
            return;
        Decompressor* decompressor = CreateDecompressor(kCompressionLz4Variant, kMemTempAlloc);
        if (decompressor == nullptr)
            return;
        const size_t index = static_cast<size_t>(FindShaderCompilerPlatformIndex(platforms));
        if (index < decompressedLengths.size() && index < offsets.size() && index < compressedLengths.size())
            UnpackShaderBlob(*decompressor, compressedBlob, m_Blob, decompressedLengths[index], compressedLengths[index], offsets[index],
                             GetName());
        DestroyDecompressor(decompressor, kMemTempAlloc);
    }
}

template<class TransferFunction>
void Shader::Transfer(TransferFunction& transfer)
{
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
        bool baked = m_ShaderIsBaked;
        if constexpr (kIsBinaryWriteKind<TransferFunction>)
            baked = true;
        transfer.Transfer(baked, "m_ShaderIsBaked");
        if constexpr (kIsShaderRecordReadKind<TransferFunction>)
        {
            if (DidReadShaderField(transfer))
                m_ShaderIsBaked = baked;
        }
        transfer.Align();
    }
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(Shader);

void RegisterClass_Shader()
{
    RegisterClass<Shader>({.className = "Shader", .classID = 48, .base = &NamedObject::s_TypeRecord});
}
MORIX_REGISTER_CORE_CLASS(Shader);
} // namespace morix

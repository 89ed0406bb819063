#pragma once
// What the shader fuzz targets check after a read of hostile bytes: every list is bounded by the
// bytes there were (at its elements' least stored size), the unpacked blob by what LZ4 can make
// of them, every blob entry found lies inside the blob, and what the shader writes reads back
// into a fresh shader that writes the same bytes. The device kind the read chooses its blob by
// comes from the input; the registries are made anew now and then, so that the names hostile
// inputs bring in do not fill them.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Logging/LogMessageOnce.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Serialization/MemorySerialization.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShader.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"

namespace morix::fuzz
{
inline void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// A device that only has a kind: a shader's read asks the back-end device nothing else. (The
// recording device of the tests needs the window layer and the test framework.)
class KindOnlyGfxDevice final : public NullGfxDevice
{
public:
    explicit KindOnlyGfxDevice(GfxDeviceRenderer renderer) : NullGfxDevice(renderer) {}
};

// Two bits of the selector byte choose the back-end device's kind.
inline void SelectDevice(uint8_t bits)
{
    static KindOnlyGfxDevice s_Devices[] = {KindOnlyGfxDevice(GfxDeviceRenderer::OpenGLCore), KindOnlyGfxDevice(GfxDeviceRenderer::Null),
                                            KindOnlyGfxDevice(GfxDeviceRenderer::OpenGLES20), KindOnlyGfxDevice(GfxDeviceRenderer::Vulkan)};
    SetBackendGfxDevice(&s_Devices[bits & 3]);
}

inline void RenewRegistriesWhenFull()
{
    if (GetShaderKeywordCount() < 200 && GetShaderTagCount() < 4000)
        return;
    CleanupShaderTags();
    CleanupShaderKeywords();
    InitShaderKeywords();
    InitShaderTags();
    ClearLogMessageOnceSet();
}

inline Shader* ProduceShader()
{
    return static_cast<Shader*>(
        ProduceObject(Shader::GetStaticTypeRecord(), Shader::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
}

// The binary read takes each element's own stored size; the tolerant read takes what the stored
// tree says, of which it counts at least a byte per element (a hostile tree may declare a
// dependency or a pass far smaller than ours): tolerant checks bound every list by one byte.
inline void CheckBounded(const Shader& shader, size_t size, bool tolerant)
{
    const auto least = [tolerant](size_t storedBytes) -> size_t { return tolerant ? 1 : storedBytes; };
    const SerializedShader* form = shader.GetParsedForm();
    Check(form != nullptr);
    Check(form->m_SubShaders.size() * least(SerializedSubShader::kMinimumStoredBytes) <= size);
    Check(form->m_PropInfo.m_Props.size() * least(SerializedProperty::kMinimumStoredBytes) <= size);
    Check(form->m_Dependencies.size() * least(SerializedShaderDependency::kMinimumStoredBytes) <= size);
    Check(shader.GetDependencies().size() * least(12) <= size);
    size_t passes = 0;
    for (const SerializedSubShader& subShader : form->m_SubShaders)
    {
        passes += subShader.m_Passes.size();
        for (const SerializedPass& pass : subShader.m_Passes)
            for (const SerializedProgram& program : pass.m_Programs)
                Check(program.m_SubPrograms.size() * least(SerializedSubProgram::kMinimumStoredBytes) <= size);
    }
    Check(passes * least(SerializedPass::kMinimumStoredBytes) <= size);
    // LZ4 makes at most 255 bytes (and a few) of one.
    Check(shader.GetBlob().size() <= 255 * uint64_t(size) + 16);

    const dynamic_array<uint8_t>& blob = shader.GetBlob();
    for (uint32_t index = 0; index < 64; ++index)
    {
        const uint8_t* data = nullptr;
        uint32_t length = 0;
        if (!shader.GetBlobEntry(index, &data, &length))
        {
            Check(data == nullptr && length == 0);
            continue;
        }
        Check(data >= blob.data() && data + length <= blob.data() + blob.size());
    }
}

// The written form reads back into a fresh shader that writes the same bytes.
inline void CheckWrittenFormReadsBack(Shader& shader)
{
    dynamic_array<uint8_t> written(kMemTempAlloc);
    Check(WriteObjectToVector(shader, written));
    Shader* again = ProduceShader();
    Check(ReadObjectFromVector(*again, written));
    Check(again->GetBlob().empty() && again->IsBaked());
    dynamic_array<uint8_t> rewritten(kMemTempAlloc);
    Check(WriteObjectToVector(*again, rewritten));
    Check(written.size() == rewritten.size() && std::memcmp(written.data(), rewritten.data(), written.size()) == 0);
    Object::Delete(again);
}
} // namespace morix::fuzz

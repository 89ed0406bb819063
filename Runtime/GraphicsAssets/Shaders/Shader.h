#pragma once
// Shader (class 48): the engine object of a shader asset. It owns the asset's parsed form
// (SerializedShader) and the unpacked program blob of the running device's platform, both of
// which live from the read until the runtime form is built from them; the shaders its parsed
// form names (m_Dependencies) and whether those were resolved when the asset was built
// (m_ShaderIsBaked).
//
// Stored form, in order: m_Name, m_ParsedForm, the five blob arrays "platforms", "offsets",
// "compressedLengths", "decompressedLengths" and "compressedBlob" (ShaderBlob.h), then
// m_Dependencies and m_ShaderIsBaked. The blob arrays are never members: a read unpacks the
// slice of the current platform from them and drops them; a write stores them empty with
// m_ShaderIsBaked 1, so a written shader carries no blob. Reference remapping touches
// m_Dependencies only; the shader has no JSON form beyond its name.
//
// Threads: read on the thread that loads its file (the loading thread included), used and
// destroyed on the main thread.

#include <cstdint>

#include "Runtime/Foundation/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/NamedObject.h"

namespace morix
{
class SerializedShader;
class ShaderRuntime;
class ShaderPass;

class Shader : public NamedObject
{
public:
    explicit Shader(MemoryLabel label);
    ~Shader() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Null once DestroyParsedForm ran (the runtime form is built); a later read makes a new one.
    SerializedShader* GetParsedForm() const { return m_ParsedForm; }
    void DestroyParsedForm();

    // The unpacked blob of the current platform; empty when none was stored or unpacked.
    const dynamic_array<uint8_t>& GetBlob() const { return m_Blob; }
    void ReleaseBlob() { m_Blob.ReleaseStorage(); }
    // Entry index of the unpacked blob (ShaderBlob.h): false with null and 0 when there is none.
    bool GetBlobEntry(uint32_t index, const uint8_t** data, uint32_t* length) const;
    bool GetBlobChunk(uint32_t index, const uint8_t** data, uint32_t* length) const { return GetBlobEntry(index, data, length); }

    const dynamic_array<PPtr<Shader>>& GetDependencies() const { return m_Dependencies; }
    dynamic_array<PPtr<Shader>>& GetDependencies() { return m_Dependencies; }
    bool IsBaked() const { return m_ShaderIsBaked; }
    void SetBaked(bool baked) { m_ShaderIsBaked = baked; }

    // The runtime form (null until one is built) and the request to build it again.
    ShaderRuntime* GetRuntime() const { return m_Runtime; }
    // Puts a runtime form in place (null: none), destroying the one the shader owned unless it
    // is the same. An owned form goes with the shader; the shared error runtime is never owned.
    void SetRuntime(ShaderRuntime* runtime, bool owned);
    bool OwnsRuntime() const { return m_OwnsRuntime; }
    bool NeedsRebuild() const { return m_NeedsRebuild; }
    void SetNeedsRebuild(bool rebuild) { m_NeedsRebuild = rebuild; }

protected:
    // Set by the runtime construction.
    ShaderRuntime* m_Runtime = nullptr;
    // The first shadow-caster pass over all sub-shaders and its index in its sub-shader.
    ShaderPass* m_ShadowCasterPass = nullptr;
    int32_t m_ShadowCasterPassIndex = 0;
    bool m_NeedsRebuild = false;
    bool m_OwnsRuntime = false;

private:
    template<class TransferFunction>
    void TransferBlobs(TransferFunction& transfer);

    SerializedShader* m_ParsedForm;
    dynamic_array<uint8_t> m_Blob{kMemShader};
    dynamic_array<PPtr<Shader>> m_Dependencies{kMemShader};
    bool m_ShaderIsBaked = false;
};

// Class 48, concrete, of the Core module. Main thread, before type indices are assigned.
void RegisterClass_Shader();
} // namespace morix

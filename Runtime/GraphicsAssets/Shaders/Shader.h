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
// Runtime form: a new shader points at the shared error runtime (the error shader's, which it
// never owns) until its own is built when it is woken (EnsureRuntime); it goes back to the
// shared one when its form cannot be built, ends without sub-shaders, or the repair of failed
// variants (ProcessDeferredShaderFailures) finds nothing usable left. HasUsableRuntime tells
// the two apart.
//
// Threads: read on the thread that loads its file (the loading thread included), used and
// destroyed on the main thread. The global setters run on the main thread and choose the
// sub-shaders of every loaded shader again.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/NamedObject.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"

namespace morix
{
class SerializedShader;
class ShaderRuntime;
class ShaderPass;
class ShaderPropertyStore;
struct SerializedTextureProperty;

class Shader : public NamedObject
{
public:
    // Takes the shared error runtime (initialising the global maximum LOD first while none
    // exists) and, unless the mode is kDeferInsert, updates its derived state at once.
    explicit Shader(MemoryLabel label, CreationMode mode = CreationMode::kRegister);
    ~Shader() override;

    // Before destruction, main thread: resets the last script-set pass when it is this
    // shader's, destroys the own runtime form and the parsed form, and lets every material
    // that used this shader take the error shader.
    void CleanupBeforeDestroy() override;
    // Main thread: EnsureRuntime.
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    // The thread that read the shader: DropErrorRuntime, so that the main thread's awake builds.
    void AwakeOnLoadingThread() override;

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

    // Builds the runtime form from the parsed form (the previous one destroyed unless shared),
    // falling back to the shared error runtime when that fails or leaves no sub-shader.
    void BuildRuntime();
    // Builds when there is no runtime form or a rebuild is asked for, then chooses the
    // sub-shaders and caches the first shadow-caster pass (the awake-from-load operation).
    void EnsureRuntime();
    // When on the shared error runtime: drops it and asks for a rebuild (the loading-thread
    // awake operation).
    void DropErrorRuntime();
    // Gives up the runtime form for the shared error runtime (the own one destroyed, the last
    // script-set pass reset when it is this shader's).
    void SwitchToErrorRuntime();

    // False while the shader draws with the error shader's form (or has no form).
    bool HasUsableRuntime() const;
    // Chooses the sub-shaders again and refreshes the first-shadow-caster cache (cleared
    // without a runtime form).
    void UpdateDerivedState();
    // Recomputes the first-shadow-caster cache over all sub-shaders.
    void RefreshShadowCasterPass();
    // The cached first shadow-caster pass over all sub-shaders and its index there.
    ShaderPass* GetFirstShadowCasterPass(int32_t* passIndex = nullptr) const;

    // The runtime form's active sub-shader index (0 without a form).
    int32_t GetActiveSubShaderIndex() const;
    // The shadow-caster pass of a sub-shader: null when it does not cast shadows; the
    // shader's first one (maybe of another sub-shader) when it has none of its own.
    ShaderPass* GetShadowCasterPass(int32_t subShaderIndex, int32_t* passIndex) const;
    // The first sub-shader whose tag has the value; -1 when none.
    int32_t FindSubShaderWithTag(ShaderTagID tag, ShaderTagID value) const;
    // The shader recorded under a dependency name of the stored shader; null without one.
    Shader* GetDependency(const String& dependencyName);
    // A new property store copied from the runtime form's defaults.
    ShaderPropertyStore* CreatePropertyDefaults(MemoryLabel label) const;

    // This shader's own LOD cap (-1: the global one applies).
    void SetMaximumLOD(int32_t lod);
    int32_t GetMaximumLOD() const;
    // Process-wide settings; a change chooses the sub-shaders of every loaded shader again, an
    // equal value does nothing.
    static void SetGlobalMaximumLOD(int32_t lod);
    static int32_t GetGlobalMaximumLOD();
    static void SetGlobalRenderPipeline(const String& name);
    static const String& GetGlobalRenderPipeline();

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

// The main-thread repair of shaders whose variants failed while drawing: shaders queued for
// revalidation drop their unsupported sub-shaders (and, left with none, join the others);
// shaders queued for the error shader take the shared error runtime; then every material's
// cached pass data is dropped. Does nothing while both queues are empty. Player start-up and
// each camera render call it first.
void ProcessDeferredShaderFailures();

// A copy of the object's name (its stored name, else its name operation) with each of
// / ? < > \ : * | and the double quote replaced by '-'.
String MakeFileNameSafeName(const Object& object);
// The first six words of a texture property value from a default texture description: 0, 0,
// its dimension, 0, 0 and its default texture name's property id.
void InitTexturePropertyFromDefault(const SerializedTextureProperty& description, int32_t (&words)[6]);
} // namespace morix

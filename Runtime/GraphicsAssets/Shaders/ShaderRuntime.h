#pragma once
// ShaderRuntime: the runtime form of a Shader, built from its parsed form when the shader is
// woken. The builder appends the shader's own sub-shaders, then calls ApplyFallback (a copy of
// the fallback's sub-shaders goes after them, so a chain of fallbacks is flattened) and
// ResolveDependencies (which also drops the sub-shaders the device cannot run). Then
// ChooseSubShaders picks one sub-shader per rendering-path category (the path slots) and the
// active one, under the form's own or the global maximum LOD and the global render-pipeline
// name, and reads the render queue and the flags from the active one's tags. Sub-shaders are
// never added afterwards; a choice runs again whenever an input of it changes.
//
// A shader owns its runtime form, except the one every failed shader shares: the error
// shader's, which the built-in shaders own (BuiltinShaders.h) and destroy once at shutdown.
//
// The global maximum shader LOD caps every shader's choice; it starts unlimited (2147483647) at
// engine initialisation, and the built-in shaders' shutdown re-arms that start. The global
// render-pipeline name starts empty; a sub-shader tagged "RenderPipeline" qualifies only while
// its value is that name, byte for byte.
//
// Threads: built, chosen and destroyed on the main thread (the builder may run on the loading
// thread before the shader is used); reads of the slots, the queue and the tags on any thread
// while no choice runs.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"
#include "Runtime/GraphicsAssets/Shaders/SubShader.h"

namespace morix
{
class SerializedShader;
class Shader;
class ShaderPass;
class ShaderPropertyStore;

constexpr int32_t kUnlimitedShaderLOD = 2147483647;
constexpr int32_t kDefaultRenderQueue = 2000;

enum ShaderDisableBatching : int32_t
{
    kShaderDisableBatchingNo = 0,
    kShaderDisableBatchingAlways = 1,
    kShaderDisableBatchingWhenLODFading = 2,
};

// A dependency of the stored shader: a name its users ask for and the shader name behind it.
struct ShaderDependencyName
{
    String dependencyName{kMemShader};
    String shaderName{kMemShader};
};

class ShaderRuntime
{
public:
    // Allocated with the memory label "Shader": no sub-shaders, every slot -1, active 0, queue
    // 2000, maximum LOD -1 (the global one applies).
    ShaderRuntime();
    // Drops its reference to the default properties and destroys every sub-shader.
    ~ShaderRuntime();
    ShaderRuntime(const ShaderRuntime&) = delete;
    ShaderRuntime& operator=(const ShaderRuntime&) = delete;

    // Building. Takes over the sub-shader (allocated under "Shader").
    void AddSubShader(SubShader* subShader);
    // Appends copies of the fallback shader's sub-shaders (looked up by the fallback name with
    // FindShaderForDependency over the owner's dependency list and baked flag); logs a missing
    // fallback, or one without a runtime form, and keeps its own sub-shaders.
    void ApplyFallback(const SerializedShader& parsed, dynamic_array<PPtr<Shader>>& dependencies, bool onlyDependencies);
    // Looks every dependency's shader up (logging missing ones), drops unsupported sub-shaders
    // and collects the properties that drive render states.
    void ResolveDependencies(const SerializedShader& parsed, dynamic_array<PPtr<Shader>>& dependencies, bool onlyDependencies);
    // Moves the sub-shaders that report themselves unusable to the removed list, last to first;
    // the others keep their order.
    void RemoveUnsupportedSubShaders();
    // Destroys the removed list.
    void DestroyRemovedSubShaders();
    // Each remaining pass collects the properties that drive its render state into its own
    // list and the form's.
    void CollectStateProperties();

    // The choice (see above). Logs an unknown queue under the shader's name ("Unknown" when
    // null).
    void ChooseSubShaders(const Shader* shader);
    // Stores the LOD (-1: the global one) and chooses again when it differs.
    void SetMaximumLOD(const Shader* shader, int32_t lod);
    int32_t GetMaximumLOD() const { return m_MaximumLOD; }

    int32_t GetSubShaderCount() const { return static_cast<int32_t>(m_SubShaders.size()); }
    SubShader& GetSubShader(int32_t index) const { return *m_SubShaders[static_cast<size_t>(index)]; }
    const dynamic_array<SubShader*>& GetSubShaders() const { return m_SubShaders; }
    const dynamic_array<SubShader*>& GetRemovedSubShaders() const { return m_RemovedSubShaders; }
    int32_t GetActiveSubShaderIndex() const { return m_ActiveSubShader; }
    // Only on a form with at least one sub-shader (every form in use has one).
    SubShader& GetActiveSubShader() const { return GetSubShader(m_ActiveSubShader); }
    // The sub-shader index chosen for a rendering path, -1 without one.
    int32_t GetRenderPathSlot(ShaderRenderPath path) const { return m_PathSlots[path]; }
    int32_t GetRenderQueue() const { return m_RenderQueue; }
    bool IgnoresProjector() const { return m_IgnoreProjector != 0; }
    ShaderDisableBatching GetDisableBatching() const { return m_DisableBatching; }
    bool HasLitPathPasses() const { return m_LitPathPasses != 0; }
    // A sub-shader's own queue, or the form's when it names none.
    int32_t GetSubShaderQueue(int32_t index) const;

    // With activeOnly the active sub-shader's value, else the first sub-shader's that has the
    // tag; 0 when absent.
    ShaderTagID FindTagValue(ShaderTagID tag, bool activeOnly) const;
    // The first pass over all sub-shaders whose light mode is SHADOWCASTER, with its index in
    // its own sub-shader; null and 0 when none.
    ShaderPass* FindFirstShadowCasterPass(int32_t& passIndex) const;

    // Names as stored. The builder leaves the fallback name empty when it is the shader's own.
    const String& GetName() const { return m_Name; }
    void SetName(const String& name) { m_Name = name; }
    const String& GetCustomEditorName() const { return m_CustomEditorName; }
    void SetCustomEditorName(const String& name) { m_CustomEditorName = name; }
    const String& GetFallbackName() const { return m_FallbackName; }
    void SetFallbackName(const String& name) { m_FallbackName = name; }

    void AddDependency(const String& dependencyName, const String& shaderName);
    const dynamic_array<ShaderDependencyName>& GetDependencies() const { return m_Dependencies; }
    // The shader name recorded under the dependency name (exact comparison), or null.
    const String* FindDependency(const String& dependencyName) const;

    // The defaults of the shader's properties. The form keeps one reference; setting one takes
    // a reference of its own.
    ShaderPropertyStore* GetDefaultProperties() const { return m_DefaultProperties; }
    void SetDefaultProperties(ShaderPropertyStore* store);
    // A new store (alignment 16, the given label) copied from the defaults; an empty one when
    // the form has none.
    ShaderPropertyStore* CreateDefaultProperties(MemoryLabel label) const;

    // The properties that drive render state in any pass, without duplicates.
    const dynamic_array<int32_t>& GetStatePropertyIds() const { return m_StatePropertyIds; }
    // XXH32 (seed 0x8f37154b) of the state properties' values, each from the store or else the
    // global store; 0 when there are none.
    uint32_t ComputeStateKey(const ShaderPropertyStore* store, const ShaderPropertyStore* globalStore) const;
    // Every pass of every sub-shader builds and caches its device render states for the key
    // (from the two stores) unless it holds them already.
    void PrepareRenderStates(int32_t key, const ShaderPropertyStore* store, const ShaderPropertyStore* globalStore) const;
    void RegisterStateKey(int32_t key, const ShaderPropertyStore* store, const ShaderPropertyStore* globalStore) const
    {
        PrepareRenderStates(key, store, globalStore);
    }

private:
    dynamic_array<SubShader*> m_SubShaders{kMemShader};
    dynamic_array<SubShader*> m_RemovedSubShaders{kMemShader};
    int32_t m_PathSlots[kShaderRenderPathCount] = {-1, -1, -1, -1, -1, -1};
    int32_t m_ActiveSubShader = 0;
    int32_t m_RenderQueue = kDefaultRenderQueue;
    int32_t m_MaximumLOD = -1;
    uint8_t m_IgnoreProjector = 0;
    ShaderDisableBatching m_DisableBatching = kShaderDisableBatchingNo;
    uint8_t m_LitPathPasses = 0;
    dynamic_array<int32_t> m_StatePropertyIds{kMemDynamicArray};
    ShaderPropertyStore* m_DefaultProperties = nullptr;
    String m_Name{kMemString};
    String m_CustomEditorName{kMemString};
    String m_FallbackName{kMemString};
    dynamic_array<ShaderDependencyName> m_Dependencies{kMemShader};
};

// A "QUEUE" tag value: a queue name (BACKGROUND 1000, GEOMETRY 2000, ALPHATEST 2450,
// TRANSPARENT 3000, OVERLAY 4000, any letter case) alone or followed by an integer offset read
// as strtol reads it (trailing text ignored). False, queue untouched, for anything else and
// for a sum outside the 32-bit range.
bool ParseRenderQueue(const char* text, int32_t& queue);
bool ParseRenderQueue(const char* text, size_t length, int32_t& queue);

// The first pass of the active sub-shader of the shader's runtime form; null without one (pass
// application falls back to the error shader's, ShaderPassState.h).
ShaderPass* FirstPassOfActiveSubShader(Shader* shader);

// Sets the global maximum LOD to unlimited unless that was done since the last re-arm.
void InitGlobalMaximumShaderLOD();
void ResetGlobalMaximumShaderLODInit();
bool IsGlobalMaximumShaderLODInitialized();
int32_t GetGlobalMaximumShaderLOD();
// Stores the value only; Shader::SetGlobalMaximumLOD also chooses again.
void StoreGlobalMaximumShaderLOD(int32_t lod);
// The global render-pipeline name: empty from start-up; Shader::SetGlobalRenderPipeline sets it.
const String& GetGlobalRenderPipelineName();
void StoreGlobalRenderPipelineName(const String& name);
} // namespace morix

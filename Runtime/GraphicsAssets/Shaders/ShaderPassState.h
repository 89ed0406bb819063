#pragma once
// ShaderPassState: what a pass needs to draw beyond its name and tags: the render-state values
// (each a constant or a material property it is bound to), the program variants of each stage
// and the device state objects made from those values, cached per key.
//
// Render states: ResolveBlendState, CreateRenderStates and the others look bound values up
// (draw's own properties first, then the state's store, then the device's built-ins and the
// defaults) and clamp them: blend factors 0..10, operations 0..35, colour mask 0..15, depth
// test 0..8, cull 0..2, depth clip 0..1, stencil compare 0..8 and operations 0..7, stencil masks
// 0..255. Float values are converted to integers saturating (NaN gives 0) before the clamps.
//
// Variants: stage slots 1 vertex, 2 fragment, 3 geometry, 4 hull, 5 domain (0 is never filled
// by a stored pass). ChooseSubPrograms picks one variant per stage for a keyword set; a
// variant the device cannot run is rejected in every stage and the choice retried, at most 10
// times, before the error shader's first pass stands in and the shader is queued for repair.
// Sets of keywords that failed in one stage are kept in the pass's union list and their
// variants dropped from every stage (not in the graphics-jobs threading modes, where programs
// in use cannot be removed).
//
// Threads: building (the stage slots, CopyFromSerializedState, CollectStateProperties) on the
// main thread; ChooseSubPrograms, ApplyPass and the render-state creation on the thread that
// records draws. The lock guards the union list and the unsupported flag's raise; lock order:
// this lock before a stage set's list lock.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Foundation/Threads/ReadWriteSpinLock.h"
#include "Runtime/GfxDevice/Base/GfxDeviceCallRecords.h"
#include "Runtime/GfxDevice/Base/GfxDeviceStates.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShaderState.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywordSet.h"

namespace morix
{
class GfxDevice;
class RuntimeSubProgram;
class Shader;
class ShaderPass;
class ShaderPassContext;
class ShaderPropertyStore;
class SubProgramSet;
struct RenderStateBlock;
using GlobalShaderState = ShaderPassContext;

// A render-state value: a constant, or the float property it is bound to (name -1: the constant).
using ShaderFloatValue = SerializedShaderFloatValue;

constexpr int kShaderStageSlotCount = kGpuProgramStageCount;
// Attempts of one choice before the error shader stands in.
constexpr int kMaxSubProgramChoiceRetries = 10;

// Each stage's program, parameter layout and recorded values (the local store's, then the
// global one's) for a pass's chosen sub-programs, the values appended to one buffer. The
// offsets are kept until every stage is appended, since appending may move the buffer; only
// then do they become the bindings' pointers and sizes. The bindings come in empty; stages
// without a program stay so.
void PrepareStageProgramValues(dynamic_array<uint8_t>& buffer, GpuProgramBindings& bindings, RuntimeSubProgram* const* programs,
                               const ShaderPropertyStore* local, const ShaderPropertyStore* global);

struct ShaderBlendTargetValues
{
    ShaderFloatValue srcBlend{1.0f};
    ShaderFloatValue destBlend{0.0f};
    ShaderFloatValue srcBlendAlpha{1.0f};
    ShaderFloatValue destBlendAlpha{0.0f};
    ShaderFloatValue blendOp;
    ShaderFloatValue blendOpAlpha;
    ShaderFloatValue colMask{15.0f};
};

struct ShaderStencilOpValues
{
    ShaderFloatValue comp{8.0f};
    ShaderFloatValue pass;
    ShaderFloatValue fail;
    ShaderFloatValue zFail;
};

// The render-state values of a pass as ResolveBlendState and the others read them.
struct ShaderPassStateValues
{
    ShaderBlendTargetValues rtBlend[kGfxMaxRenderTargets];
    ShaderFloatValue alphaToMask;
    uint8_t rtSeparateBlend = 0;
    ShaderFloatValue zWrite;
    ShaderFloatValue zTest;
    ShaderFloatValue culling;
    ShaderFloatValue offsetUnits;
    ShaderFloatValue offsetFactor;
    ShaderFloatValue zClip{1.0f};
    ShaderFloatValue stencilReadMask{255.0f};
    ShaderFloatValue stencilWriteMask{255.0f};
    ShaderStencilOpValues stencilOp;
    ShaderStencilOpValues stencilOpFront;
    ShaderStencilOpValues stencilOpBack;
};

// Truncation toward zero that saturates to the 32-bit range; NaN gives 0.
int32_t SaturateFloatToInt(float value);

// The value: the constant, or the bound property's float (sheet, then store).
float ResolveShaderFloatValue(const ShaderFloatValue& value, const ShaderPropertyStore* sheet, const ShaderPropertyStore* store);
void ResolveBlendState(const ShaderPassStateValues& values, const ShaderPropertyStore* sheet, const ShaderPropertyStore* store,
                       GfxBlendState& out);
void ResolveDepthState(const ShaderPassStateValues& values, const ShaderPropertyStore* sheet, const ShaderPropertyStore* store,
                       GfxDepthState& out);
void ResolveRasterState(const ShaderPassStateValues& values, const ShaderPropertyStore* sheet, const ShaderPropertyStore* store,
                        GfxRasterState& out);
void ResolveStencilState(const ShaderPassStateValues& values, const ShaderPropertyStore* sheet, const ShaderPropertyStore* store,
                         GfxCullMode cullMode, GfxStencilState& out);

// Writes the time vectors of the calling thread's device; a negative t takes the time since the
// level was loaded. Delta times are clamped to 0.005..0.2.
void SetBuiltinTimeParameters(float t);

// XXH32 (seed 0x8f37154b) of the first 32 bits of each listed property's value; 0 for an empty
// list.
uint32_t ComputeStatePropertiesHash(const dynamic_array<int32_t>& ids, const ShaderPropertyStore* sheet, const ShaderPropertyStore* store);

struct ShaderRenderStateEntry
{
    int32_t key = 0;
    const DeviceBlendState* blend = nullptr;
    const DeviceDepthState* depth = nullptr;
    const DeviceRasterState* raster = nullptr;
    const DeviceStencilState* stencil = nullptr;
};

class ShaderPassState
{
public:
    ShaderPassState();
    ~ShaderPassState();
    ShaderPassState(const ShaderPassState&) = delete;
    ShaderPassState& operator=(const ShaderPassState&) = delete;

    // The stored pass's render state (values, stencil reference, separate blending, program id).
    void CopyFromSerializedState(const SerializedShaderState& state);

    void CreateRenderStates(GfxDevice& device, const ShaderPropertyStore* sheet, const ShaderPropertyStore* store,
                            ShaderRenderStateEntry& out) const;
    // 1 when it made an entry for the key, 0 when one existed.
    int PrepareStatesForKey(int32_t key, const ShaderPropertyStore* sheet, const ShaderPropertyStore* store);
    // The per-apply flag from every bound value not declared among defaults' floats; the bound
    // ids are added to ids without duplicates.
    void CollectStateProperties(const ShaderPropertyStore* defaults, dynamic_array<int32_t>& ids);

    // Attaches the set to a stage (a reference is taken); a set without variants marks the
    // pass unsupported.
    void SetStageProgramSet(int stage, SubProgramSet* set, Shader* shader);
    void DropRejectedVariants(Shader* shader);
    bool IsBlendSupported() const;
    int AnyStageUsesShadowKeywords() const;

    // Fills the six outputs for the keyword set of the state (see above).
    void ChooseSubPrograms(Shader* shader, ShaderPass* pass, RuntimeSubProgram* (&out)[kShaderStageSlotCount], const GlobalShaderState& state);
    // The programs and render states of the pass on the calling thread's device; the vertex
    // program's input channel mask, or -1 without one.
    int32_t ApplyPass(int32_t stateKey, const ShaderPropertyStore* sheet, GlobalShaderState& state, Shader* shader, ShaderPass* pass,
                      RuntimeSubProgram** programsOut, const RenderStateBlock* overrides);

    SubProgramSet* GetStageProgramSet(int stage) const { return m_Stages[stage]; }
    bool IsUnsupported() const { return m_Unsupported != 0; }
    void SetUnsupported() { m_Unsupported = 1; }
    bool IsPerApply() const { return m_PerApply != 0; }
    const dynamic_array<ShaderRenderStateEntry>& GetRenderStateEntries() const { return m_RenderStates; }
    const dynamic_array<int32_t>& GetStatePropertyIds() const { return m_StatePropertyIds; }
    size_t GetRejectedKeywordSetCount();

    ShaderPassStateValues values;
    ShaderFloatValue stencilRef;
    int32_t lightMode = 0;
    int32_t programId = -1;

private:
    void MergeRejectedKeywordSets(SubProgramSet& set);
    bool AnyStageHoldsRejectedVariant();
    // Removes the union list's variants from every stage (outside the graphics-jobs modes);
    // true when something was removed.
    bool RemoveRejectedVariants();
    bool AddStateProperty(const ShaderPropertyStore* defaults, const ShaderFloatValue& value);

    dynamic_array<ShaderRenderStateEntry> m_RenderStates{kMemDynamicArray};
    SubProgramSet* m_Stages[kShaderStageSlotCount] = {};
    uint8_t m_Unsupported = 0;
    dynamic_array<int32_t> m_StatePropertyIds{kMemDynamicArray};
    uint8_t m_PerApply = 0;
    dynamic_array<ShaderKeywordSet> m_RejectedKeywordSets{kMemDynamicArray};
    ReadWriteSpinLock m_Lock;
};

// The two lists of shaders that drawing found failing, drained by the main thread's repair at
// the next camera render: instance IDs (0 for none), guarded by one mutex.
void QueueShaderForErrorShader(const Shader* shader);
void QueueShaderForRevalidation(const Shader* shader);
// Moves a list's contents into output (appended) and empties it.
void TakeShadersQueuedForErrorShader(dynamic_array<int32_t>& output);
void TakeShadersQueuedForRevalidation(dynamic_array<int32_t>& output);
// Both lists at once, under one hold of their mutex.
void TakeDeferredShaderFailures(dynamic_array<int32_t>& revalidation, dynamic_array<int32_t>& errorShader);

// How the fallback finds the error shader's first pass: its runtime's active sub-shader's first
// pass (FirstPassOfActiveSubShader, ShaderRuntime.h), unless a test stands in (null restores it;
// a stand-in without the member finds none).
struct ShaderFallbackHooks
{
    ShaderPass* (*GetFirstPassOfActiveSubShader)(Shader* shader) = nullptr;
};
void SetShaderFallbackHooks(const ShaderFallbackHooks* hooks);
const ShaderFallbackHooks* GetShaderFallbackHooks();
} // namespace morix

/*
 * Turns a pass's serialized render-state values and stage program sets into what the device needs
 * to draw. Values are literals or property references, resolved against the material sheet and the
 * context's store; the resulting state objects are cached per key, or made at each application
 * when a referenced property calls for it. ApplyPass drives the rest: it chooses variants for the
 * keywords, records their values, sets the programs and then the states. Variants that prove
 * unusable are rejected across the stages, and a pass left without programs borrows the error
 * shader's and queues its shader for later handling.
 */
#include "Runtime/GraphicsAssets/Shaders/ShaderPassState.h"

#include <xxhash.h>

#include <cmath>
#include <cstring>
#include <utility>

#include "Foundation/Callbacks/UpCallSlot.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/BuiltinShaderParamNames.h"
#include "Foundation/Threads/Mutex.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Base/RenderStateBlock.h"
#include "Runtime/GfxDevice/Programs/GpuProgram.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GraphicsAssets/Shaders/BuiltinShaders.h"
#include "Runtime/GraphicsAssets/Shaders/RuntimeSubProgram.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyBlockBridge.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyValues.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Shaders/SubProgramSet.h"

namespace morix
{
namespace
{
constexpr uint32_t kStateHashSeed = 0x8f37154bu;

int32_t ClampInt(int32_t value, int32_t low, int32_t high) { return value < low ? low : (value > high ? high : value); }

// Saturates to an integer first and clamps afterwards, so no float can wrap around into the range.
// With a range of 0 to 10, 12.7 becomes 12 and then 10, while NaN becomes 0.
int32_t ResolveClamped(const ShaderFloatValue& value, const ShaderPropertyStore* sheet, const ShaderPropertyStore* store, int32_t low,
                       int32_t high)
{
    return ClampInt(SaturateFloatToInt(ResolveShaderFloatValue(value, sheet, store)), low, high);
}

// A block counts as default only when its four literals are the defaults and none is bound. A
// bound field may resolve to something else for another material, so its literal proves nothing.
bool IsDefaultStencilBlock(const ShaderStencilOpValues& block)
{
    return block.comp.val == 8.0f && block.pass.val == 0.0f && block.fail.val == 0.0f && block.zFail.val == 0.0f && !block.comp.IsBound() &&
           !block.pass.IsBound() && !block.fail.IsBound() && !block.zFail.IsBound();
}

void ResolveStencilFace(const ShaderStencilOpValues& block, const ShaderPropertyStore* sheet, const ShaderPropertyStore* store,
                        GfxStencilFaceState& face, GfxStencilState& out)
{
    // A default block leaves the face as the caller initialised it and does not switch the stencil
    // on. One block that is not default is enough to enable it for both faces.
    if (IsDefaultStencilBlock(block))
        return;
    face.compare = uint8_t(ResolveClamped(block.comp, sheet, store, 0, 8));
    face.passOperation = uint8_t(ResolveClamped(block.pass, sheet, store, 0, 7));
    face.failOperation = uint8_t(ResolveClamped(block.fail, sheet, store, 0, 7));
    face.depthFailOperation = uint8_t(ResolveClamped(block.zFail, sheet, store, 0, 7));
    out.enabled = 1;
}

void CopyStencilBlock(const SerializedStencilOp& source, ShaderStencilOpValues& target)
{
    target.comp = source.comp;
    target.pass = source.pass;
    target.fail = source.fail;
    target.zFail = source.zFail;
}

int32_t FindTimeVectorIndex(const char* name)
{
    // Starts at -1, which SetBuiltinTimeParameters takes to mean that there is no such vector to
    // write.
    int32_t index = -1;
    FindBuiltinVectorParam(name, &index);
    return index;
}

// One mutex guards both lists, which lets TakeDeferredShaderFailures empty the two in a single
// step.
Mutex s_ShaderFailureQueueMutex;
dynamic_array<int32_t> s_ShadersForErrorShader{kMemShader};
dynamic_array<int32_t> s_ShadersForRevalidation{kMemShader};

constinit UpCallSlot<const ShaderFallbackHooks*> s_ShaderFallbackHooks;

// Queues the instance id and not the pointer, so an entry holds no reference to the shader. A null
// shader is queued as id 0, and a shader that fails repeatedly is listed repeatedly.
void QueueShaderInstance(dynamic_array<int32_t>& list, const Shader* shader)
{
    const int32_t id = shader != nullptr ? int32_t(shader->GetInstanceID()) : 0;
    MutexLock lock(s_ShaderFailureQueueMutex);
    list.push_back(id);
}

// Appends to the output and leaves what it already holds; the queue is empty afterwards.
void TakeShaderInstances(dynamic_array<int32_t>& list, dynamic_array<int32_t>& output)
{
    MutexLock lock(s_ShaderFailureQueueMutex);
    for (int32_t id : list)
        output.push_back(id);
    list.clear();
}

bool IsGraphicsJobsMode(GfxThreadingMode mode) { return mode == kGfxThreadingModeLegacyJobs || mode == kGfxThreadingModeNativeJobs; }
} // namespace

// Converting a float outside the integer range is undefined behaviour in C++, so NaN and both ends
// are handled before the cast. In range the fraction is cut off: 2.9 gives 2 and -0.5 gives 0.
int32_t SaturateFloatToInt(float value)
{
    if (std::isnan(value))
        return 0;
    // The constant rounds to 2147483648 as a float, the first value that no longer fits, so the
    // comparison has to include equality.
    if (value >= 2147483647.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// A literal is returned as it stands. A bound value that neither the sheet nor the store has
// resolves to 0, not to the literal kept beside the name.
float ResolveShaderFloatValue(const ShaderFloatValue& value, const ShaderPropertyStore* sheet, const ShaderPropertyStore* store)
{
    if (!value.IsBound())
        return value.val;
    const PropertyValueRef found = FindShaderPropertyValue(sheet, store, value.name.GetId());
    return found.value != nullptr ? *static_cast<const float*>(found.value) : 0.0f;
}

void ResolveBlendState(const ShaderPassStateValues& values, const ShaderPropertyStore* sheet, const ShaderPropertyStore* store,
                       GfxBlendState& out)
{
    // Without separate blending only target 0 is written, and the other entries of the output keep
    // what they held.
    const int targets = values.rtSeparateBlend != 0 ? kGfxMaxRenderTargets : 1;
    for (int i = 0; i < targets; ++i)
    {
        const ShaderBlendTargetValues& source = values.rtBlend[i];
        GfxRenderTargetBlendState& target = out.renderTargets[i];
        target.sourceFactor = uint8_t(ResolveClamped(source.srcBlend, sheet, store, 0, 10));
        target.destinationFactor = uint8_t(ResolveClamped(source.destBlend, sheet, store, 0, 10));
        target.sourceAlphaFactor = uint8_t(ResolveClamped(source.srcBlendAlpha, sheet, store, 0, 10));
        target.destinationAlphaFactor = uint8_t(ResolveClamped(source.destBlendAlpha, sheet, store, 0, 10));
        // Operations run up to 35; IsBlendSupported later checks the upper groups against the
        // device's capabilities.
        target.operation = uint8_t(ResolveClamped(source.blendOp, sheet, store, 0, 35));
        target.alphaOperation = uint8_t(ResolveClamped(source.blendOpAlpha, sheet, store, 0, 35));
        target.writeMask = uint8_t(ResolveClamped(source.colMask, sheet, store, 0, 15));
    }
    out.separateRenderTargetBlend = values.rtSeparateBlend;
    // Tested against zero without conversion to an integer, so 0.3 switches it on. Depth write
    // works the same way, whereas depth clip goes through ResolveClamped, where 0.3 becomes 0.
    out.alphaToMask = ResolveShaderFloatValue(values.alphaToMask, sheet, store) != 0.0f ? 1 : 0;
}

void ResolveDepthState(const ShaderPassStateValues& values, const ShaderPropertyStore* sheet, const ShaderPropertyStore* store,
                       GfxDepthState& out)
{
    out.depthWrite = ResolveShaderFloatValue(values.zWrite, sheet, store) != 0.0f ? 1 : 0;
    out.depthFunction = uint8_t(ResolveClamped(values.zTest, sheet, store, 0, 8));
}

void ResolveRasterState(const ShaderPassStateValues& values, const ShaderPropertyStore* sheet, const ShaderPropertyStore* store,
                        GfxRasterState& out)
{
    out.cullMode = ResolveClamped(values.culling, sheet, store, 0, 2);
    // The constant bias is stored as an integer, so 1.5 units become 1; the slope-scaled factor
    // keeps its fraction.
    out.depthBias = SaturateFloatToInt(ResolveShaderFloatValue(values.offsetUnits, sheet, store));
    out.slopeScaledDepthBias = ResolveShaderFloatValue(values.offsetFactor, sheet, store);
    out.depthClip = uint8_t(ResolveClamped(values.zClip, sheet, store, 0, 1));
}

// Needs the resolved cull mode, because the shared stencil block applies to the faces that are
// still drawn. With culling off it replaces both face blocks, with front faces culled it replaces
// the back block, and otherwise the front one. The culled face keeps its own block.
void ResolveStencilState(const ShaderPassStateValues& values, const ShaderPropertyStore* sheet, const ShaderPropertyStore* store,
                         GfxCullMode cullMode, GfxStencilState& out)
{
    out.readMask = uint8_t(ResolveClamped(values.stencilReadMask, sheet, store, 0, 255));
    out.writeMask = uint8_t(ResolveClamped(values.stencilWriteMask, sheet, store, 0, 255));
    const ShaderStencilOpValues* front = &values.stencilOpFront;
    const ShaderStencilOpValues* back = &values.stencilOpBack;
    // A shared block left at its defaults overrides nothing, so the separate front and back blocks
    // then count as written.
    if (!IsDefaultStencilBlock(values.stencilOp))
    {
        if (cullMode == kGfxCullOff)
            front = back = &values.stencilOp;
        else if (cullMode == kGfxCullFront)
            back = &values.stencilOp;
        else
            front = &values.stencilOp;
    }
    ResolveStencilFace(*front, sheet, store, out.front, out);
    ResolveStencilFace(*back, sheet, store, out.back, out);
}

void SetBuiltinTimeParameters(float t)
{
    TimeManager* time = TimeManagerInstance();
    // A negative time asks for the time since the level was loaded, or 0 when there is no time
    // manager.
    if (t < 0.0f)
        t = time != nullptr ? float(time->GetTimeSinceLevelLoad()) : 0.0f;
    // Keeps both deltas between 0.005 and 0.2, so the reciprocals written below stay between 5 and
    // 200. A frame delta of 0 is published as 0.005 and 200 instead of dividing by zero.
    auto clampDelta = [](float dt) { return dt < 0.005f ? 0.005f : (dt > 0.2f ? 0.2f : dt); };
    const float dt = clampDelta(time != nullptr ? time->GetDeltaTime() : 0.0f);
    const float sdt = clampDelta(time != nullptr ? time->GetActiveTime().smoothDeltaTime : 0.0f);
    GfxDevice* device = CurrentOrMainGfxDevice();
    if (device == nullptr)
        return;
    // The indices are looked up once, on the first call that has a device, and kept for the life
    // of the process.
    static const int32_t timeIndex = FindTimeVectorIndex("_Time");
    static const int32_t sinIndex = FindTimeVectorIndex("_SinTime");
    static const int32_t cosIndex = FindTimeVectorIndex("_CosTime");
    static const int32_t piIndex = FindTimeVectorIndex("_PiTime");
    static const int32_t deltaIndex = FindTimeVectorIndex("morix_DeltaTime");
    constexpr float kPi = 3.1415927f;
    BuiltinShaderParamValues& builtins = device->GetBuiltinParamValues();
    builtins.changed = true;
    // At t = 20 this writes 1, 20, 40 and 60.
    if (timeIndex >= 0)
        builtins.vectors[timeIndex] = Vector4f(0.05f * t, t, 2.0f * t, 3.0f * t);
    if (sinIndex >= 0)
        builtins.vectors[sinIndex] = Vector4f(std::sin(t / 8.0f), std::sin(t / 4.0f), std::sin(t / 2.0f), std::sin(t));
    if (cosIndex >= 0)
        builtins.vectors[cosIndex] = Vector4f(std::cos(t / 8.0f), std::cos(t / 4.0f), std::cos(t / 2.0f), std::cos(t));
    // Multiples of the time wrapped at pi. At t = 4 the first two components are about 0.858 and
    // 1.717.
    if (piIndex >= 0)
        builtins.vectors[piIndex] = Vector4f(std::fmod(t, kPi), std::fmod(2.0f * t, kPi), std::fmod(3.0f * t, kPi), std::fmod(4.0f * t, kPi));
    if (deltaIndex >= 0)
        builtins.vectors[deltaIndex] = Vector4f(dt, 1.0f / dt, sdt, 1.0f / sdt);
}

// Hashes the current values of the listed properties in list order, so the same ids in another
// order give another hash. An empty list gives 0 without hashing.
uint32_t ComputeStatePropertiesHash(const dynamic_array<int32_t>& ids, const ShaderPropertyStore* sheet, const ShaderPropertyStore* store)
{
    if (ids.empty())
        return 0;
    dynamic_array<uint32_t> words(kMemTempAlloc);
    words.resize_uninitialized(ids.size());
    for (size_t i = 0; i < ids.size(); ++i)
    {
        const PropertyValueRef found = FindShaderPropertyValue(sheet, store, ids[i]);
        // Takes the first four bytes of the value as raw bits. A missing property contributes 0,
        // the same word as a float property holding 0.0, while -0.0 gives a different word.
        uint32_t word = 0;
        if (found.value != nullptr)
            std::memcpy(&word, found.value, sizeof(word));
        words[i] = word;
    }
    return XXH32(words.data(), words.size() * sizeof(uint32_t), kStateHashSeed);
}

ShaderPassState::ShaderPassState() = default;

// Gives back the references that SetStageProgramSet took.
ShaderPassState::~ShaderPassState()
{
    for (SubProgramSet*& set : m_Stages)
    {
        if (set != nullptr)
            set->Release();
        set = nullptr;
    }
}

// Copies the values unresolved, with their property names. Cached render states are not rebuilt,
// so this belongs before PrepareStatesForKey.
void ShaderPassState::CopyFromSerializedState(const SerializedShaderState& state)
{
    // Copies all targets even when separate blending is off; ResolveBlendState decides how many
    // are used.
    for (int i = 0; i < kGfxMaxRenderTargets; ++i)
    {
        const SerializedShaderRTBlendState& source = state.rtBlend[i];
        ShaderBlendTargetValues& target = values.rtBlend[i];
        target.srcBlend = source.srcBlend;
        target.destBlend = source.destBlend;
        target.srcBlendAlpha = source.srcBlendAlpha;
        target.destBlendAlpha = source.destBlendAlpha;
        target.blendOp = source.blendOp;
        target.blendOpAlpha = source.blendOpAlpha;
        target.colMask = source.colMask;
    }
    values.alphaToMask = state.alphaToMask;
    values.rtSeparateBlend = state.rtSeparateBlend ? 1 : 0;
    values.zWrite = state.zWrite;
    values.zTest = state.zTest;
    values.culling = state.culling;
    values.offsetUnits = state.offsetUnits;
    values.offsetFactor = state.offsetFactor;
    values.zClip = state.zClip;
    values.stencilReadMask = state.stencilReadMask;
    values.stencilWriteMask = state.stencilWriteMask;
    CopyStencilBlock(state.stencilOp, values.stencilOp);
    CopyStencilBlock(state.stencilOpFront, values.stencilOpFront);
    CopyStencilBlock(state.stencilOpBack, values.stencilOpBack);
    stencilRef = state.stencilRef;
    programId = state.gpuProgramID;
}

// The raster state has to be resolved before the stencil state, which takes its cull mode to pick
// the face blocks. All four descriptions go through the device, so the entry receives device state
// objects; its key is left to the caller.
void ShaderPassState::CreateRenderStates(GfxDevice& device, const ShaderPropertyStore* sheet, const ShaderPropertyStore* store,
                                         ShaderRenderStateEntry& out) const
{
    GfxBlendState blend;
    ResolveBlendState(values, sheet, store, blend);
    GfxDepthState depth;
    ResolveDepthState(values, sheet, store, depth);
    GfxRasterState raster;
    ResolveRasterState(values, sheet, store, raster);
    GfxStencilState stencil;
    ResolveStencilState(values, sheet, store, static_cast<GfxCullMode>(raster.cullMode), stencil);
    out.blend = device.CreateBlendState(blend);
    out.depth = device.CreateDepthState(depth);
    out.raster = device.CreateRasterState(raster);
    out.stencil = device.CreateStencilState(stencil);
}

// Returns 1 when it added an entry, and 0 when the key was already there or no device exists. An
// existing entry is not refreshed, so a sheet with other values needs another key. The entry added
// first also serves as the fallback in ApplyPass and as the sample for IsBlendSupported.
int ShaderPassState::PrepareStatesForKey(int32_t key, const ShaderPropertyStore* sheet, const ShaderPropertyStore* store)
{
    for (const ShaderRenderStateEntry& entry : m_RenderStates)
        if (entry.key == key)
            return 0;
    GfxDevice* device = CurrentOrMainGfxDevice();
    if (device == nullptr)
        return 0;
    ShaderRenderStateEntry entry;
    CreateRenderStates(*device, sheet, store, entry);
    entry.key = key;
    m_RenderStates.push_back(entry);
    return 1;
}

// Lists the property a value is bound to and tells whether that binding forces the states to be
// made at each application. It does unless the defaults themselves hold the property; without
// defaults, any listed binding does.
bool ShaderPassState::AddStateProperty(const ShaderPropertyStore* defaults, const ShaderFloatValue& value)
{
    const int32_t id = value.name.GetId();
    // Unbound values and ids outside the range 0 to 0x3FFFFFFF are neither listed nor counted as a
    // reason for making the states each time.
    if (id == -1 || id > 0x3FFFFFFF || id < -1)
        return false;
    bool listed = false;
    for (int32_t existing : m_StatePropertyIds)
        listed = listed || existing == id;
    if (!listed)
        m_StatePropertyIds.push_back(id);
    if (defaults != nullptr)
    {
        const PropertyValueRef declared = FindShaderPropertyValue(defaults, nullptr, id);
        // The id stays listed even though the answer is false, so its value still counts wherever
        // the id list is used.
        if (declared.source == kShaderValueLocal)
            return false;
    }
    return true;
}

void ShaderPassState::CollectStateProperties(const ShaderPropertyStore* defaults, dynamic_array<int32_t>& ids)
{
    // In the loops below AddStateProperty stands left of the || on purpose. The other way round,
    // the first true result would short-circuit the later calls and leave their properties out of
    // the list.
    bool perApply = false;
    // The same target count as in ResolveBlendState, so bindings on targets that are not resolved
    // do not matter here.
    const int targets = values.rtSeparateBlend != 0 ? kGfxMaxRenderTargets : 1;
    for (int i = 0; i < targets; ++i)
    {
        const ShaderBlendTargetValues& target = values.rtBlend[i];
        for (const ShaderFloatValue* value : {&target.srcBlend, &target.destBlend, &target.srcBlendAlpha, &target.destBlendAlpha,
                                              &target.colMask, &target.blendOp, &target.blendOpAlpha})
            perApply = AddStateProperty(defaults, *value) || perApply;
    }
    const ShaderStencilOpValues* blocks[] = {&values.stencilOp, &values.stencilOpFront, &values.stencilOpBack};
    for (const ShaderFloatValue* value : {&values.zWrite, &values.zTest, &values.culling, &values.offsetUnits, &values.offsetFactor,
                                          &values.zClip, &values.alphaToMask, &values.stencilReadMask, &values.stencilWriteMask, &stencilRef})
        perApply = AddStateProperty(defaults, *value) || perApply;
    for (const ShaderStencilOpValues* block : blocks)
        for (const ShaderFloatValue* value : {&block->comp, &block->pass, &block->fail, &block->zFail})
            perApply = AddStateProperty(defaults, *value) || perApply;
    // Makes ApplyPass ignore the cached entries and create the states from the current sheet.
    m_PerApply = perApply ? 1 : 0;
    // Adds this pass's ids to the caller's list without duplicates, so one list can gather the ids
    // of several passes.
    for (int32_t id : m_StatePropertyIds)
    {
        bool listed = false;
        for (int32_t existing : ids)
            listed = listed || existing == id;
        if (!listed)
            ids.push_back(id);
    }
}

void ShaderPassState::MergeRejectedKeywordSets(SubProgramSet& set) { set.AppendRejectedTo(m_RejectedKeywordSets); }

void ShaderPassState::SetStageProgramSet(int stage, SubProgramSet* set, Shader*)
{
    if (set == nullptr || stage < 0 || stage >= kShaderStageSlotCount)
        return;
    // A set without variants is not stored: the slot keeps its earlier content, no reference is
    // taken, and the whole pass counts as unsupported.
    if (!set->HasVariants())
    {
        m_Unsupported = 1;
        return;
    }
    {
        WriteSpinLockScope write(m_Lock);
        // Rejections the set already carries join the pass's list, so a variant found unusable
        // earlier is known here from the start.
        MergeRejectedKeywordSets(*set);
        if (m_Stages[stage] != nullptr)
            m_Stages[stage]->Release();
        m_Stages[stage] = set;
        // The state holds its own reference, and the caller's reference stays with the caller.
        set->Retain();
    }
    set->UpdateUsesShadowKeywords();
}

// Takes the lock for reading, so callers must not hold it for writing.
bool ShaderPassState::AnyStageHoldsRejectedVariant()
{
    ReadSpinLockScope read(m_Lock);
    if (m_RejectedKeywordSets.empty())
        return false;
    for (SubProgramSet* set : m_Stages)
        if (set != nullptr && set->HasAnyKeywordSet(m_RejectedKeywordSets))
            return true;
    return false;
}

void ShaderPassState::DropRejectedVariants(Shader*)
{
    if (!AnyStageHoldsRejectedVariant())
        return;
    // Works on a copy of the list, so the lock is not held while variants are removed. The stages
    // are changed outside the lock, so no other thread may be using them at that time.
    dynamic_array<ShaderKeywordSet> rejected(kMemTempAlloc);
    {
        ReadSpinLockScope read(m_Lock);
        rejected = m_RejectedKeywordSets;
    }
    for (SubProgramSet* set : m_Stages)
    {
        if (set == nullptr)
            continue;
        set->RemoveVariants(rejected);
        // A stage that lost its last variant cannot draw, which marks the whole pass as
        // unsupported.
        if (!set->HasVariants())
            m_Unsupported = 1;
    }
}

// True means that variants were removed, and ChooseSubPrograms then chooses again from what is
// left.
bool ShaderPassState::RemoveRejectedVariants()
{
    if (!AnyStageHoldsRejectedVariant())
        return false;
    // In the job modes other threads may still be using the variants, so they stay in the sets and
    // only their rejection keeps them from being chosen.
    if (IsGraphicsJobsMode(GetGfxThreadingMode()))
    {
        MORIX_LOG_WARNING("ShaderProgram is unsupported, but because jobified rendering is enabled the ShaderProgram can not be removed.");
        return false;
    }
    DropRejectedVariants(nullptr);
    return true;
}

size_t ShaderPassState::GetRejectedKeywordSetCount()
{
    ReadSpinLockScope read(m_Lock);
    return m_RejectedKeywordSets.size();
}

bool ShaderPassState::IsBlendSupported() const
{
    // Without a cached blend state there is nothing to check, so the answer depends on the
    // unsupported mark alone.
    if (m_Unsupported != 0 || m_RenderStates.empty() || m_RenderStates[0].blend == nullptr)
        return m_Unsupported == 0;
    // Looks at the first cached entry; entries for other keys are not examined.
    const GfxBlendState& blend = m_RenderStates[0].blend->sourceState;
    const GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    int targets = 1;
    if (blend.separateRenderTargetBlend != 0)
    {
        if (!caps.hasIndependentBlend)
            return false;
        targets = kGfxMaxRenderTargets;
    }
    for (int i = 0; i < targets; ++i)
    {
        // Operations 3 and 4 need min/max support, 5 to 20 logic operations, and 21 to 35 advanced
        // blending. The advanced ones also need colour and alpha to match: 21 for colour with 0
        // for alpha is refused even on a device that has advanced blending.
        const int o = blend.renderTargets[i].operation;
        const int a = blend.renderTargets[i].alphaOperation;
        if (((o >= 3 && o <= 4) || (a >= 3 && a <= 4)) && !caps.hasBlendMinMax)
            return false;
        if (o >= 5 && o <= 20 && !caps.hasBlendLogicOps)
            return false;
        if (o >= 21 && o <= 35 && (!caps.hasBlendAdvanced || a != o))
            return false;
        if (a >= 21 && a <= 35 && o != a)
            return false;
    }
    return true;
}

int ShaderPassState::AnyStageUsesShadowKeywords() const
{
    for (SubProgramSet* set : m_Stages)
        if (set != nullptr && set->UsesShadowKeywords())
            return 1;
    return 0;
}

// Fills all slots of the output, with null for a stage without a set. An unusable variant is
// rejected in all stages and the choice starts over, up to kMaxSubProgramChoiceRetries times. If
// that fails, the output holds the error shader's programs, or nulls when there is no error pass
// to borrow from.
void ShaderPassState::ChooseSubPrograms(Shader* shader, ShaderPass*, RuntimeSubProgram* (&out)[kShaderStageSlotCount],
                                        const GlobalShaderState& state)
{
    const ShaderKeywordSet wanted = state.keywords;
    // Receives the keywords of the variant actually picked, which can differ from the wanted ones.
    ShaderKeywordSet rejectedVariant;
    int retries = 0;
    bool retried = false;
    bool failed = false;
    for (;;)
    {
        for (int stage = 0; stage < kShaderStageSlotCount; ++stage)
        {
            SubProgramSet* set = m_Stages[stage];
            if (set == nullptr)
            {
                out[stage] = nullptr;
                continue;
            }
            int32_t status = kSubProgramChoiceOk;
            out[stage] = set->ChooseSubProgram(wanted, &rejectedVariant, status);
            if (status != kSubProgramChoiceUnsupported)
                continue;
            // The rejection goes to all stages and not just the failing one, so that they move on
            // to another variant together. Both the wanted keywords and those of the failing
            // variant are recorded.
            for (SubProgramSet* each : m_Stages)
            {
                if (each == nullptr)
                    continue;
                each->RejectKeywordSet(wanted);
                each->RejectKeywordSet(rejectedVariant);
            }
            // Programs already picked for earlier stages belong to the abandoned choice and must
            // not be combined with the next one.
            for (RuntimeSubProgram*& program : out)
                program = nullptr;
            ++retries;
            retried = true;
            // The loop's increment turns -1 into 0, so the choice starts again from the first
            // stage.
            if (retries < kMaxSubProgramChoiceRetries)
                stage = -1;
            else
                failed = true;
        }
        // The usual way out: nothing was rejected, so no lock is taken.
        if (!retried)
            break;
        {
            // The merge comes before the removal, which works from the merged list. The scope ends
            // first because the removal takes the same lock for reading.
            WriteSpinLockScope write(m_Lock);
            for (SubProgramSet* set : m_Stages)
                if (set != nullptr)
                    MergeRejectedKeywordSets(*set);
        }
        const bool removed = RemoveRejectedVariants();
        if (m_Unsupported != 0)
            failed = true;
        // Another round makes sense only if variants were removed. After a successful one, retried
        // is still set, but the next removal finds nothing left and ends the loop.
        if (!removed || failed || retries >= kMaxSubProgramChoiceRetries)
            break;
    }

    // A stage that lost all its variants, or whose every variant is rejected for these
    // keywords (an earlier choice found them unusable and cached that), has nothing to draw
    // with: the error shader stands in then too, not only on the choice that found it out.
    const bool unsupported = m_Unsupported != 0;
    bool stageWithoutProgram = false;
    // A stage without a set is fine; a stage that has a set but got no program is a failure.
    for (int stage = 0; stage < kShaderStageSlotCount; ++stage)
        stageWithoutProgram = stageWithoutProgram || (m_Stages[stage] != nullptr && out[stage] == nullptr);
    failed = failed || unsupported || stageWithoutProgram;
    // A fragment program without a vertex program is accepted unless it is of the linked kind,
    // which cannot be used without its vertex part.
    if (!failed && out[1] == nullptr && out[2] != nullptr)
    {
        GpuProgram* fragment = out[2]->GetGpuProgram();
        failed = fragment != nullptr && fragment->GetStageKind() == kGpuProgramStageKindLinked;
    }
    if (!failed)
        return;

    // Starts from empty slots, so programs of this pass are not mixed with those of the error
    // shader.
    for (RuntimeSubProgram*& program : out)
        program = nullptr;
    // Installed hooks replace the direct lookup completely: if they lack the function, no error
    // pass is found.
    const ShaderFallbackHooks* standIn = GetShaderFallbackHooks();
    Shader* errorShader = LoadErrorShader();
    ShaderPass* errorPass = nullptr;
    if (errorShader != nullptr && standIn == nullptr)
        errorPass = FirstPassOfActiveSubShader(errorShader);
    else if (errorShader != nullptr && standIn->GetFirstPassOfActiveSubShader != nullptr)
        errorPass = standIn->GetFirstPassOfActiveSubShader(errorShader);
    // When this state belongs to the error pass itself, borrowing from it would be pointless, and
    // the slots stay null.
    if (errorPass != nullptr && &errorPass->GetState() != this)
    {
        for (int stage = 0; stage < kShaderStageSlotCount; ++stage)
        {
            SubProgramSet* set = errorPass->GetState().GetStageProgramSet(stage);
            // Takes the first variant whatever the keywords are. The normal choice is bypassed
            // here, so the GPU program has to be ensured explicitly.
            RuntimeSubProgram* first = set != nullptr ? set->GetVariant(0) : nullptr;
            if (first != nullptr)
                first->EnsureGpuProgram();
            out[stage] = first;
        }
    }
    // A shader that had variants rejected or is marked unsupported goes to revalidation, and other
    // failures go to the error-shader queue.
    if (retried || unsupported)
        QueueShaderForRevalidation(shader);
    else
        QueueShaderForErrorShader(shader);
}

void PrepareStageProgramValues(dynamic_array<uint8_t>& buffer, GpuProgramBindings& bindings, RuntimeSubProgram* const* programs,
                               const ShaderPropertyStore* local, const ShaderPropertyStore* global)
{
    size_t offsets[kShaderStageSlotCount + 1];
    // One allocation: each layout knows its blob's size; the slack covers the block headers.
    size_t expected = buffer.size();
    for (int stage = 0; stage < kShaderStageSlotCount; ++stage)
        if (programs[stage] != nullptr)
            expected += programs[stage]->GetParameters().valueBlobSize + 64;
    buffer.reserve(expected);
    for (int stage = 0; stage < kShaderStageSlotCount; ++stage)
    {
        // Stored for empty stages too, because a block's size is the difference between
        // neighbouring offsets. With 100 bytes for stage 1 and 60 for stage 2 in an empty buffer,
        // the offsets begin 0, 0, 100, 160.
        offsets[stage] = buffer.size();
        if (programs[stage] == nullptr)
            continue;
        bindings.programs[stage] = programs[stage]->GetGpuProgram();
        bindings.layouts[stage] = &programs[stage]->GetParameters();
        RecordProgramValues(*bindings.layouts[stage], local, global, buffer, 0, nullptr, nullptr);
    }
    // The extra entry closes the last stage's block.
    offsets[kShaderStageSlotCount] = buffer.size();
    bindings.localProperties = local != nullptr ? &AsPropertyBlock(*local) : nullptr;
    bindings.globalProperties = global != nullptr ? &AsPropertyBlock(*global) : nullptr;
    for (int stage = 0; stage < kShaderStageSlotCount; ++stage)
    {
        if (bindings.layouts[stage] == nullptr)
            continue;
        // These pointers lead into the buffer, so the caller must keep it alive and unchanged for
        // as long as the bindings are used.
        bindings.values[stage] = buffer.data() + offsets[stage];
        bindings.valueSizes[stage] = uint32_t(offsets[stage + 1] - offsets[stage]);
    }
}

// Returns the vertex program's input channel mask, or -1 when there is no device or no vertex
// program. Without a device it returns before the caller's program array is written.
int32_t ShaderPassState::ApplyPass(int32_t stateKey, const ShaderPropertyStore* sheet, GlobalShaderState& state, Shader* shader,
                                   ShaderPass* pass, RuntimeSubProgram** programsOut, const RenderStateBlock* overrides)
{
    // The calling thread's own device comes first, and the main one is just a fallback.
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        device = CurrentOrMainGfxDevice();
    if (device == nullptr)
        return -1;

    // Every stage's entry is written by the choice (null for a stage without programs).
    RuntimeSubProgram* programs[kShaderStageSlotCount];
    ChooseSubPrograms(shader, pass, programs, state);
    if (programsOut != nullptr)
        for (int stage = 0; stage < kShaderStageSlotCount; ++stage)
            programsOut[stage] = programs[stage];

    // Each stage's recorded values (the sheet's, then the state's store) in one buffer, the
    // device's lent scratch (which keeps its capacity between applications): the offsets first,
    // the pointers once the buffer stops growing.
    GpuProgramBindings bindings;
    dynamic_array<uint8_t> blob = device->TakeValueScratch();
    PrepareStageProgramValues(blob, bindings, programs, sheet, &state.properties);
    // The cast relies on this answer: a device that reports threadable shaders is taken to be a
    // GfxThreadableDevice.
    if (device->HasThreadableShaders())
        static_cast<GfxThreadableDevice*>(device)->SetShadersThreadable(bindings, nullptr);
    else
        device->SetShadersMainThread(bindings, &AsPropertyBlock(state.properties));
    // The bindings point into this buffer, so it goes back only after the shaders have been set.
    device->ReturnValueScratch(std::move(blob));
    device->ClearMatrixChangedBits();
    const int32_t channelMask = programs[1] != nullptr ? programs[1]->GetVertexInputChannelMask() : -1;

    ShaderRenderStateEntry states;
    if (m_PerApply != 0 || m_RenderStates.empty())
    {
        CreateRenderStates(*device, sheet, &state.properties, states);
    }
    else
    {
        // A key that was never prepared falls back to the first entry, which exists because the
        // empty case was handled above.
        states = m_RenderStates[0];
        for (const ShaderRenderStateEntry& entry : m_RenderStates)
        {
            if (entry.key == stateKey)
            {
                states = entry;
                break;
            }
        }
    }
    // The reference is not part of the cached states, so it is resolved at each application, even
    // when the states come from the cache.
    int32_t reference = SaturateFloatToInt(ResolveShaderFloatValue(stencilRef, sheet, &state.properties));
    // Each flag replaces a complete state object, not single fields of it. The stencil override
    // brings its own reference, which must go with it.
    if (overrides != nullptr)
    {
        if (overrides->flags & kRenderStateBlockBlend)
            states.blend = overrides->blendState;
        if (overrides->flags & kRenderStateBlockRaster)
            states.raster = overrides->rasterState;
        if (overrides->flags & kRenderStateBlockDepth)
            states.depth = overrides->depthState;
        if (overrides->flags & kRenderStateBlockStencil)
        {
            states.stencil = overrides->stencilState;
            reference = overrides->stencilReference;
        }
    }
    device->SetBlendState(states.blend);
    device->SetDepthState(states.depth);
    device->SetRasterState(states.raster);
    // With the flag at 0 neither the stencil state nor the reference is sent, and the device keeps
    // what was set before.
    if (state.stateFlag != 0)
        device->SetStencilState(states.stencil, reference);
    return channelMask;
}

void QueueShaderForErrorShader(const Shader* shader) { QueueShaderInstance(s_ShadersForErrorShader, shader); }
void QueueShaderForRevalidation(const Shader* shader) { QueueShaderInstance(s_ShadersForRevalidation, shader); }
void TakeShadersQueuedForErrorShader(dynamic_array<int32_t>& output) { TakeShaderInstances(s_ShadersForErrorShader, output); }
void TakeShadersQueuedForRevalidation(dynamic_array<int32_t>& output) { TakeShaderInstances(s_ShadersForRevalidation, output); }

// Empties both queues under one lock, so a failure queued by another thread in between cannot show
// up in just one of the two results. Both outputs are appended to.
void TakeDeferredShaderFailures(dynamic_array<int32_t>& revalidation, dynamic_array<int32_t>& errorShader)
{
    MutexLock lock(s_ShaderFailureQueueMutex);
    revalidation.append(s_ShadersForRevalidation.begin(), s_ShadersForRevalidation.end());
    s_ShadersForRevalidation.clear();
    errorShader.append(s_ShadersForErrorShader.begin(), s_ShadersForErrorShader.end());
    s_ShadersForErrorShader.clear();
}

// While hooks are set, ChooseSubPrograms asks them for the error shader's pass; passing null
// brings back the direct lookup.
void SetShaderFallbackHooks(const ShaderFallbackHooks* hooks) { s_ShaderFallbackHooks.Set(hooks); }
const ShaderFallbackHooks* GetShaderFallbackHooks() { return s_ShaderFallbackHooks.Get(); }
} // namespace morix

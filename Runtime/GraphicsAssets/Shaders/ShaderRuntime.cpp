/*
 * Holds a shader's built sub-shaders and picks which of them serves, both as the active one and
 * for each render path. Sub-shaders are added first, a fallback's are cloned behind them, and
 * resolving dependencies then drops the unsupported ones and gathers the property ids that render
 * states depend on. ChooseSubShaders works on what is left, filtering by LOD limit and pipeline
 * name, and derives the queue and batching settings from its choice. The LOD limit and pipeline
 * name are process-wide values that are only read at that moment, so storing a new one leaves
 * earlier choices as they were until the choice is run again.
 */
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassState.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"

namespace morix
{
namespace
{
constinit int32_t s_GlobalMaximumShaderLOD = kUnlimitedShaderLOD;
constinit bool s_GlobalMaximumShaderLODInitialized = false;

// Made by the start-up entry below and freed by its clean-up.
constinit String* s_GlobalRenderPipelineName = nullptr;

// Before the start-up entry has run, or after its clean-up, there is no string, and readers get a
// shared empty one instead of a null reference.
const String& GlobalRenderPipelineName()
{
    static const String empty;
    return s_GlobalRenderPipelineName != nullptr ? *s_GlobalRenderPipelineName : empty;
}

void CreateGlobalRenderPipelineName(void*)
{
    // A name stored before start-up has already made the string, so this keeps it instead of
    // replacing it.
    if (s_GlobalRenderPipelineName == nullptr)
        s_GlobalRenderPipelineName = MORIX_NEW(String, kMemShader, kMemShader);
}

void DestroyGlobalRenderPipelineName(void*)
{
    if (s_GlobalRenderPipelineName != nullptr)
        MORIX_DELETE(s_GlobalRenderPipelineName, kMemShader);
    s_GlobalRenderPipelineName = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_GlobalRenderPipelineNameEntry(&CreateGlobalRenderPipelineName, &DestroyGlobalRenderPipelineName,
                                                                    kRuntimeInitializeOrderDefault);

struct RenderQueueName
{
    const char* name;
    int32_t queue;
};
// Names are in upper case because ParseRenderQueue upper-cases its text before comparing. None is
// the beginning of another, so at most one entry can match a text and the order does not matter.
constexpr RenderQueueName kRenderQueueNames[] = {
    {"BACKGROUND", 1000}, {"GEOMETRY", 2000}, {"ALPHATEST", 2450}, {"TRANSPARENT", 3000}, {"OVERLAY", 4000},
};

// Compares lengths and then bytes, so case matters.
bool SameText(const String& a, const String& b) { return a.length() == b.length() && std::memcmp(a.c_str(), b.c_str(), a.length()) == 0; }
} // namespace

ShaderRuntime::ShaderRuntime() = default;

// The runtime holds one reference on the default store and owns the sub-shaders in both lists. A
// sub-shader is moved from one list to the other, not shared between them, so none is deleted
// twice.
ShaderRuntime::~ShaderRuntime()
{
    if (m_DefaultProperties != nullptr)
        m_DefaultProperties->Release();
    m_DefaultProperties = nullptr;
    for (SubShader* subShader : m_RemovedSubShaders)
        MORIX_DELETE(subShader, kMemShader);
    for (SubShader* subShader : m_SubShaders)
        MORIX_DELETE(subShader, kMemShader);
    m_RemovedSubShaders.clear();
    m_SubShaders.clear();
}

// Takes ownership; the destructor deletes what was added. Null is ignored, so the other loops can
// use the entries unchecked.
void ShaderRuntime::AddSubShader(SubShader* subShader)
{
    if (subShader != nullptr)
        m_SubShaders.push_back(subShader);
}

void ShaderRuntime::ApplyFallback(const SerializedShader&, dynamic_array<PPtr<Shader>>& dependencies, bool onlyDependencies)
{
    // A fallback naming the shader itself would copy its own sub-shaders: none.
    if (m_FallbackName.empty() || SameText(m_FallbackName, m_Name))
        return;
    Shader* fallback = FindShaderForDependency(m_FallbackName, dependencies, onlyDependencies);
    if (fallback == nullptr)
    {
        LogPrintf("Shader '%s': fallback shader '%s' not found\n", m_Name.c_str(), m_FallbackName.c_str());
        return;
    }
    // A shader has no runtime while Shader::BuildRuntime is building it, so fallbacks that lead
    // back to a shader under construction end here with a log line instead of recursing.
    const ShaderRuntime* source = fallback->GetRuntime();
    if (source == nullptr)
    {
        LogPrintf("Shader '%s': failed to set fallback shader '%s'\n", m_Name.c_str(), m_FallbackName.c_str());
        return;
    }
    if (source == this)
        return;
    // Copied first, so that a source sharing nothing with this form stays untouched while the
    // array grows.
    const size_t count = source->m_SubShaders.size();
    // The clones go behind the shader's own sub-shaders. ChooseSubShaders searches from the front,
    // so a fallback's sub-shader is used only where no earlier one qualifies.
    m_SubShaders.reserve(m_SubShaders.size() + count);
    for (size_t index = 0; index < count; ++index)
        m_SubShaders.push_back(SubShader::Clone(*source->m_SubShaders[index]));
}

// A dependency that is not found is only logged and does not fail the build. The steps after the
// loop depend on their order: ids are collected last so that passes of removed sub-shaders add
// nothing to the state key.
void ShaderRuntime::ResolveDependencies(const SerializedShader&, dynamic_array<PPtr<Shader>>& dependencies, bool onlyDependencies)
{
    for (const ShaderDependencyName& dependency : m_Dependencies)
    {
        if (FindShaderForDependency(dependency.shaderName, dependencies, onlyDependencies) == nullptr)
            LogPrintf("Shader '%s': dependency '%s' shader '%s' not found\n", m_Name.c_str(), dependency.dependencyName.c_str(),
                      dependency.shaderName.c_str());
    }
    RemoveUnsupportedSubShaders();
    DestroyRemovedSubShaders();
    CollectStateProperties();
}

void ShaderRuntime::RemoveUnsupportedSubShaders()
{
    // Walks backwards because erasing shifts only the entries behind the index, which have been
    // visited already; the remaining ones keep their order, which is their priority. If nothing is
    // left, Shader::BuildRuntime discards this runtime and uses the shared error runtime.
    for (size_t index = m_SubShaders.size(); index-- > 0;)
    {
        SubShader* subShader = m_SubShaders[index];
        if (subShader->RemoveUnsupportedPasses(m_Name.c_str()))
            continue;
        m_RemovedSubShaders.push_back(subShader);
        m_SubShaders.erase(m_SubShaders.begin() + index);
    }
}

void ShaderRuntime::DestroyRemovedSubShaders()
{
    for (SubShader* subShader : m_RemovedSubShaders)
        MORIX_DELETE(subShader, kMemShader);
    m_RemovedSubShaders.clear();
}

void ShaderRuntime::CollectStateProperties()
{
    for (SubShader* subShader : m_SubShaders)
        for (ShaderPass* pass : subShader->GetPasses())
            pass->GetState().CollectStateProperties(m_DefaultProperties, m_StatePropertyIds);
}

// Can be run repeatedly, as SetMaximumLOD does, so each result is reset before it is worked out.
// The shader is used for the pass summaries and for error reports; the queue error allows for it
// being null.
void ShaderRuntime::ChooseSubShaders(const Shader* shader)
{
    m_LitPathPasses = 0;
    for (SubShader* subShader : m_SubShaders)
    {
        // The summaries come first because the queue read further down relies on them. The
        // lit-path flag covers every sub-shader, including those the LOD limit or pipeline
        // excludes below.
        subShader->ComputePassSummary(shader);
        if (subShader->HasLitPathPasses())
            m_LitPathPasses = 1;
    }

    // A limit of -1 means the shader has none of its own and follows the global one.
    const int32_t maximumLOD = m_MaximumLOD == -1 ? s_GlobalMaximumShaderLOD : m_MaximumLOD;
    const String& pipeline = GlobalRenderPipelineName();
    const int32_t count = GetSubShaderCount();
    // Whether each sub-shader may be chosen at all, decided once for the six paths.
    constexpr int32_t kInlineCount = 64;
    uint8_t inlineQualified[kInlineCount];
    dynamic_array<uint8_t> moreQualified(kMemTempAlloc);
    uint8_t* qualified = inlineQualified;
    if (count > kInlineCount)
    {
        moreQualified.resize_uninitialized(static_cast<size_t>(count));
        qualified = moreQualified.data();
    }
    for (int32_t index = 0; index < count; ++index)
    {
        const SubShader& subShader = *m_SubShaders[static_cast<size_t>(index)];
        // A sub-shader without passes is not eligible, and one whose LOD equals the limit still
        // is.
        bool ok = subShader.GetPassCount() != 0 && subShader.GetLOD() <= maximumLOD;
        if (ok)
        {
            // A sub-shader without the pipeline tag fits whichever pipeline is set; a tagged one
            // needs exactly the current name.
            if (const ShaderTagID tagged = subShader.FindTagValue(kShaderTagRenderPipeline); tagged != 0)
                ok = SameText(ShaderTagIDToName(tagged), pipeline);
        }
        qualified[index] = ok ? 1 : 0;
    }
    int32_t active = -1;
    for (int32_t path = 0; path < kShaderRenderPathCount; ++path)
    {
        m_PathSlots[path] = -1;
        for (int32_t index = 0; index < count; ++index)
        {
            if (qualified[index] == 0)
                continue;
            // Set before the category test, so the active sub-shader is the first eligible one
            // even if it serves none of the paths.
            if (active == -1)
                active = index;
            if (m_SubShaders[static_cast<size_t>(index)]->HasCategory(static_cast<ShaderRenderPath>(path)))
            {
                m_PathSlots[path] = index;
                break;
            }
        }
        // A later path gives way to an earlier one a sub-shader before it serves, judged on the
        // slots as already cleared.
        const int32_t slot = m_PathSlots[path];
        if (path >= kShaderRenderPathForward && slot != -1)
        {
            // For example, if an earlier path is served by sub-shader 0 and this one only by
            // sub-shader 1, this slot goes back to -1, since 0 is less than 1. If both are served
            // by sub-shader 1, both keep it.
            for (int32_t earlier = 0; earlier < path; ++earlier)
            {
                if (m_PathSlots[earlier] != -1 && m_PathSlots[earlier] < slot)
                {
                    m_PathSlots[path] = -1;
                    break;
                }
            }
        }
    }
    // With no eligible sub-shader the index falls back to 0, which names a real entry only if the
    // list is not empty; hence the count check below and the similar checks in FindTagValue and
    // FirstPassOfActiveSubShader.
    m_ActiveSubShader = active == -1 ? 0 : active;

    m_RenderQueue = kDefaultRenderQueue;
    m_IgnoreProjector = 0;
    m_DisableBatching = kShaderDisableBatchingNo;
    if (count == 0)
        return;
    const SubShader& chosen = *m_SubShaders[static_cast<size_t>(m_ActiveSubShader)];
    // The summary above parsed the active sub-shader's queue text; its failure is reported
    // again here, as the choice's own.
    if (chosen.GetQueueTag() != 0)
    {
        if (chosen.IsQueueTagParsed())
            m_RenderQueue = chosen.GetQueue();
        else
            MORIX_LOG_ERROR_OBJECT(shader != nullptr ? shader->GetInstanceID() : 0, "Shader %s uses undefined Queue: '%s'",
                                   shader != nullptr ? shader->GetName() : "Unknown", ShaderTagIDToName(chosen.GetQueueTag()).c_str());
    }
    m_IgnoreProjector = chosen.FindTagValue(kShaderTagIgnoreProjector) == kShaderTagTrue ? 1 : 0;
    const ShaderTagID batching = chosen.FindTagValue(kShaderTagDisableBatching);
    if (batching == kShaderTagTrue)
        m_DisableBatching = kShaderDisableBatchingAlways;
    else if (batching == kShaderTagLodFading)
        m_DisableBatching = kShaderDisableBatchingWhenLODFading;
}

// Setting the current value again skips the work. Passing -1 returns the shader to the global
// limit.
void ShaderRuntime::SetMaximumLOD(const Shader* shader, int32_t lod)
{
    if (lod == m_MaximumLOD)
        return;
    m_MaximumLOD = lod;
    ChooseSubShaders(shader);
}

// An index out of range, or a sub-shader whose own queue is -1, gets the queue of the runtime's
// chosen sub-shader.
int32_t ShaderRuntime::GetSubShaderQueue(int32_t index) const
{
    if (index < 0 || index >= GetSubShaderCount())
        return m_RenderQueue;
    const int32_t own = m_SubShaders[static_cast<size_t>(index)]->GetQueue();
    return own != -1 ? own : m_RenderQueue;
}

// Without activeOnly, the first sub-shader holding a value for the tag wins, whether or not it is
// eligible to be chosen. 0 means no value.
ShaderTagID ShaderRuntime::FindTagValue(ShaderTagID tag, bool activeOnly) const
{
    if (m_SubShaders.empty())
        return 0;
    if (activeOnly)
        return GetActiveSubShader().FindTagValue(tag);
    for (const SubShader* subShader : m_SubShaders)
        if (const ShaderTagID value = subShader->FindTagValue(tag); value != 0)
            return value;
    return 0;
}

// Searches every sub-shader in order, not just the active one. The index counts within the
// sub-shader that owns the pass, and it is also 0 when nothing is found, so callers must test the
// returned pointer.
ShaderPass* ShaderRuntime::FindFirstShadowCasterPass(int32_t& passIndex) const
{
    for (const SubShader* subShader : m_SubShaders)
    {
        for (int32_t index = 0; index < subShader->GetPassCount(); ++index)
        {
            ShaderPass* pass = subShader->GetPass(index);
            if (pass->IsShadowCaster())
            {
                passIndex = index;
                return pass;
            }
        }
    }
    passIndex = 0;
    return nullptr;
}

void ShaderRuntime::AddDependency(const String& dependencyName, const String& shaderName)
{
    ShaderDependencyName& entry = m_Dependencies.emplace_back();
    entry.dependencyName = dependencyName;
    entry.shaderName = shaderName;
}

// Names are not checked for duplicates when added, and the first entry wins here. The pointer
// leads into the dependency array, so a later AddDependency may invalidate it.
const String* ShaderRuntime::FindDependency(const String& dependencyName) const
{
    for (const ShaderDependencyName& entry : m_Dependencies)
        if (SameText(entry.dependencyName, dependencyName))
            return &entry.shaderName;
    return nullptr;
}

void ShaderRuntime::SetDefaultProperties(ShaderPropertyStore* store)
{
    if (store == m_DefaultProperties)
        return;
    // The new store is retained before the old one is released, in case the old one holds the last
    // other reference to it. The caller keeps its own reference.
    if (store != nullptr)
        store->Retain();
    if (m_DefaultProperties != nullptr)
        m_DefaultProperties->Release();
    m_DefaultProperties = store;
}

ShaderPropertyStore* ShaderRuntime::CreateDefaultProperties(MemoryLabel label) const
{
    if (m_DefaultProperties == nullptr)
        return ShaderPropertyStore::Create(label);
    return ShaderPropertyStore::CopyConstruct(label, *m_DefaultProperties);
}

// Covers only the ids gathered by CollectStateProperties, so properties that no render state uses
// do not affect the key.
uint32_t ShaderRuntime::ComputeStateKey(const ShaderPropertyStore* store, const ShaderPropertyStore* globalStore) const
{
    return ComputeStatePropertiesHash(m_StatePropertyIds, store, globalStore);
}

void ShaderRuntime::PrepareRenderStates(int32_t key, const ShaderPropertyStore* store, const ShaderPropertyStore* globalStore) const
{
    // Prepares the passes of all sub-shaders, not just the active one, so a later change of choice
    // finds its states prepared for this key too.
    for (const SubShader* subShader : m_SubShaders)
        for (ShaderPass* pass : subShader->GetPasses())
            pass->GetState().PrepareStatesForKey(key, store, globalStore);
}

bool ParseRenderQueue(const char* text, int32_t& queue) { return ParseRenderQueue(text, text != nullptr ? std::strlen(text) : 0, queue); }

// Accepts a queue name in either case, optionally followed by a decimal offset: "Geometry+10"
// becomes "GEOMETRY+10" and gives 2000 + 10 = 2010, and "Transparent-100" gives 2900. Text after
// the digits is ignored. On failure the queue argument is left unchanged.
bool ParseRenderQueue(const char* text, size_t length, int32_t& queue)
{
    if (text == nullptr)
        return false;
    // The upper-cased copy, ended for strtol; stops at an embedded zero as a C text would.
    // Queue texts are short: a longer one is copied to the heap.
    constexpr size_t kInlineBytes = 64;
    char inlineCopy[kInlineBytes];
    String longCopy(kMemTempAlloc);
    char* upper = inlineCopy;
    // The inline copy needs one byte for the terminator, so 63 characters still fit and 64 go to
    // the heap.
    if (length >= kInlineBytes)
    {
        longCopy = String(text, length, kMemTempAlloc);
        upper = &longCopy[0];
    }
    else
    {
        std::memcpy(inlineCopy, text, length);
        inlineCopy[length] = '\0';
    }
    const size_t end = std::strlen(upper);
    for (size_t index = 0; index < end; ++index)
    {
        char& c = upper[index];
        // Converts only ASCII letters by hand, so the result does not depend on the C locale.
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    const char* copy = upper;
    for (const RenderQueueName& entry : kRenderQueueNames)
    {
        const size_t nameLength = std::strlen(entry.name);
        if (end < nameLength || std::memcmp(copy, entry.name, nameLength) != 0)
            continue;
        if (end == nameLength)
        {
            queue = entry.queue;
            return true;
        }
        const char* rest = copy + nameLength;
        char* stop = nullptr;
        // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
        // otherwise be taken for a failure here.
        errno = 0;
        const long offset = std::strtol(rest, &stop, 10);
        // No number follows the name, as in "GeometryX". No other entry can match, so the loop
        // runs out and the text is refused.
        if (stop == rest)
            continue;
        // strtol's long holds more than a queue: an offset it could not hold, or a sum outside
        // the 32-bit range, is no queue. The offset is bounded before the sum is formed (the
        // named queues are far below the bound, so no sum in range is refused).
        constexpr long kOffsetBound = 1L << 40;
        if (errno == ERANGE || offset < -kOffsetBound || offset > kOffsetBound)
            return false;
        const int64_t sum = static_cast<int64_t>(entry.queue) + static_cast<int64_t>(offset);
        // For example, "Overlay+2147483647" sums to 2147487647, which is above INT32_MAX and is
        // refused.
        if (sum < INT32_MIN || sum > INT32_MAX)
            return false;
        queue = static_cast<int32_t>(sum);
        return true;
    }
    return false;
}

ShaderPass* FirstPassOfActiveSubShader(Shader* shader)
{
    const ShaderRuntime* runtime = shader != nullptr ? shader->GetRuntime() : nullptr;
    if (runtime == nullptr || runtime->GetSubShaderCount() == 0)
        return nullptr;
    const SubShader& active = runtime->GetActiveSubShader();
    return active.GetPassCount() > 0 ? active.GetPass(0) : nullptr;
}

void InitGlobalMaximumShaderLOD()
{
    // Only the first call sets the limit, so later calls keep a value stored since. A value stored
    // before that first call is overwritten, because storing does not set the flag.
    if (s_GlobalMaximumShaderLODInitialized)
        return;
    s_GlobalMaximumShaderLODInitialized = true;
    s_GlobalMaximumShaderLOD = kUnlimitedShaderLOD;
}

// Leaves the limit itself as it is; the next InitGlobalMaximumShaderLOD puts it back to unlimited.
void ResetGlobalMaximumShaderLODInit() { s_GlobalMaximumShaderLODInitialized = false; }

bool IsGlobalMaximumShaderLODInitialized() { return s_GlobalMaximumShaderLODInitialized; }

int32_t GetGlobalMaximumShaderLOD() { return s_GlobalMaximumShaderLOD; }

void StoreGlobalMaximumShaderLOD(int32_t lod) { s_GlobalMaximumShaderLOD = lod; }

const String& GetGlobalRenderPipelineName() { return GlobalRenderPipelineName(); }

void StoreGlobalRenderPipelineName(const String& name)
{
    // Makes the string if start-up has not done so yet, so the assignment below has a target.
    CreateGlobalRenderPipelineName(nullptr);
    *s_GlobalRenderPipelineName = name;
}
} // namespace morix

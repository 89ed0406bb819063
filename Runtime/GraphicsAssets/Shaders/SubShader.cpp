/*
 * Keeps a sub-shader's list of shared passes, removes those the device can't run and derives from
 * the rest what rendering needs to choose among them. RemoveUnsupportedPasses computes each pass's
 * light mode before it tests the pass, and ComputePassSummary only reads those light modes, so
 * they must have been computed before a summary is made. The light mode drives nearly everything:
 * it maps to a rendering path, which becomes a bit in the category mask and in the set of removed
 * paths. Passes are reference counted, and the list holds one reference per entry.
 */
#include "Runtime/GraphicsAssets/Shaders/SubShader.h"

#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"

namespace morix
{
namespace
{
// By pass type (ShaderPassTypes.inc).
constexpr ShaderRenderPath kLightModeRenderPaths[kShaderPassTypeCount] = {
    kShaderRenderPathNone,              // ALWAYS
    kShaderRenderPathVertexLit,         // VERTEX
    kShaderRenderPathVertexLitLightmaps, // VERTEXLM
    kShaderRenderPathVertexLitLightmaps, // VERTEXLMRGBM
    kShaderRenderPathForward,           // FORWARDBASE
    kShaderRenderPathForward,           // FORWARDADD
    kShaderRenderPathLegacyDeferred,    // PREPASSBASE
    kShaderRenderPathLegacyDeferred,    // PREPASSFINAL
    kShaderRenderPathNone,              // SHADOWCASTER
    kShaderRenderPathNone,              // SHADOWCOLLECTOR
    kShaderRenderPathDeferred,          // DEFERRED
    kShaderRenderPathNone,              // META
    kShaderRenderPathMotionVectors,     // MOTIONVECTORS
    kShaderRenderPathNone,              // NEVEREXECUTED
    kShaderRenderPathNone,              // SRPDEFAULTUNLIT
};

// Vertex-lit, forward and legacy deferred: the paths that light per pass.
constexpr uint32_t kLitPathMask = (1u << kShaderRenderPathVertexLit) | (1u << kShaderRenderPathForward) |
                                  (1u << kShaderRenderPathLegacyDeferred);

// Tells RemoveUnsupportedPasses which light modes may not simply be dropped: losing one of these
// three rejects the whole sub-shader.
bool IsVertexLitLightMode(ShaderPassType lightMode)
{
    return lightMode == kShaderPassTypeVertex || lightMode == kShaderPassTypeVertexLM || lightMode == kShaderPassTypeVertexLMRGBM;
}
} // namespace

ShaderRenderPath GetLightModeRenderPath(ShaderPassType lightMode)
{
    // Guards the table lookup, so a value outside the pass types gives no path instead of reading
    // past the array.
    if (lightMode < 0 || lightMode >= kShaderPassTypeCount)
        return kShaderRenderPathNone;
    return kLightModeRenderPaths[lightMode];
}

ShaderPassType LightModeFromTagValue(ShaderTagID value)
{
    // Id 0 means that no value was given; it skips the scan and ends as NEVEREXECUTED. A pass
    // without the tag counts as ALWAYS, so callers must handle a missing tag before they come
    // here.
    if (value != 0)
        for (int32_t type = 0; type < kShaderPassTypeCount; ++type)
            if (GetShaderPassTypeTagID(static_cast<ShaderPassType>(type)) == value)
                return static_cast<ShaderPassType>(type);
    return kShaderPassTypeNeverExecuted;
}

SubShader::SubShader() = default;

SubShader* SubShader::Clone(const SubShader& source)
{
    SubShader* copy = MORIX_NEW(SubShader, kMemShader);
    copy->m_Passes.reserve(source.m_Passes.size());
    for (ShaderPass* pass : source.m_Passes)
    {
        // The copy needs a reference of its own, because both sub-shaders release every pass in
        // their destructors.
        pass->Retain();
        copy->m_Passes.push_back(pass);
    }
    copy->m_PassCount = static_cast<int32_t>(copy->m_Passes.size());
    copy->m_Tags = source.m_Tags;
    copy->m_LOD = source.m_LOD;
    copy->m_CastsShadows = source.m_CastsShadows;
    copy->m_ShadowCasterPassIndex = source.m_ShadowCasterPassIndex;
    // The cached queue tag is not copied either, so the first summary of the copy parses its queue
    // text anew.
    return copy;
}

SubShader::~SubShader()
{
    for (ShaderPass* pass : m_Passes)
        pass->Release();
    m_Passes.clear();
    m_PassCount = 0;
    m_Tags.clear();
}

void SubShader::AddPass(ShaderPass* pass)
{
    if (pass == nullptr)
        return;
    m_Passes.push_back(pass);
    m_PassCount = static_cast<int32_t>(m_Passes.size());
}

ShaderTagID SubShader::FindTagValue(ShaderTagID tag) const
{
    const auto found = m_Tags.find(tag);
    return found != m_Tags.end() ? found->second : 0;
}

// The index must be in range. Later passes move down by one, so a loop must not advance after a
// removal, and stored pass indices have to be looked up again.
void SubShader::RemovePassAt(size_t index)
{
    m_Passes[index]->Release();
    m_Passes.erase(m_Passes.begin() + index);
    m_PassCount = static_cast<int32_t>(m_Passes.size());
}

// By the light mode, which the pass analysis derived from the "LIGHTMODE" value before.
int32_t SubShader::FindShadowCasterPassIndex() const
{
    for (size_t index = 0; index < m_Passes.size(); ++index)
        if (m_Passes[index]->GetLightMode() == kShaderPassTypeShadowCaster)
            return static_cast<int32_t>(index);
    return -1;
}

int32_t SubShader::FindMetaPass() const
{
    // Walks backwards with an unsigned index: the test happens before the decrement, so three
    // passes are visited as 2, 1, 0 and an empty list ends at once.
    for (size_t index = m_Passes.size(); index-- > 0;)
        if (m_Passes[index]->GetLightMode() == kShaderPassTypeMeta)
            return static_cast<int32_t>(index);
    return -1;
}

void SubShader::ComputePassSummary(const Shader* shader)
{
    m_CategoryMask = 0;
    m_ForwardAddShadows = 0;
    m_LitPathPasses = 0;
    bool sawAlways = false;
    int32_t shadowCaster = -1;
    for (size_t index = 0; index < m_Passes.size(); ++index)
    {
        const ShaderPass* pass = m_Passes[index];
        const ShaderPassType lightMode = pass->GetLightMode();
        // The first shadow caster wins; later ones do not replace it.
        if (lightMode == kShaderPassTypeShadowCaster && shadowCaster == -1)
            shadowCaster = static_cast<int32_t>(index);
        const ShaderRenderPath path = GetLightModeRenderPath(lightMode);
        // The path number is the bit number: forward (2) sets 4 and deferred (4) sets 16, so a
        // sub-shader with both has mask 20. Light modes without a path must be kept out, as their
        // value 6 would set a bit beyond the real categories.
        if (path != kShaderRenderPathNone)
            m_CategoryMask |= 1u << path;
        if ((m_CategoryMask & kLitPathMask) != 0)
            m_LitPathPasses = 1;
        if (lightMode == kShaderPassTypeForwardAdd)
        {
            m_HasForwardAdd = 1;
            // Either shadow keywords in a stage or the mere presence of the shadow support tag is
            // enough; the tag's value is not looked at.
            if (pass->GetState().AnyStageUsesShadowKeywords() != 0 || pass->GetTags().find(kShaderTagShadowSupport) != pass->GetTags().end())
                m_ForwardAddShadows = 1;
        }
        else if (lightMode == kShaderPassTypeAlways)
            sawAlways = true;
        else if (lightMode == kShaderPassTypeForwardBase && (pass->GetFlags() & kShaderPassFlagOnlyDirectional) != 0)
            m_OnlyDirectionalForwardBase = 1;
    }
    // With no categorised pass but at least one ALWAYS pass, the sub-shader is offered to the
    // vertex-lit and forward paths, giving mask 1 + 4 = 5. This has to wait until the loop ends,
    // since a later pass may still bring a category.
    if (m_CategoryMask == 0 && sawAlways)
        m_CategoryMask = (1u << kShaderRenderPathVertexLit) | (1u << kShaderRenderPathForward);

    m_ShadowCasterPassIndex = shadowCaster;
    // The tag can only switch shadow casting off. Without it, a value set earlier through
    // SetCastsShadows is kept.
    if (FindTagValue(kShaderTagForceNoShadowCasting) == kShaderTagTrue)
        m_CastsShadows = 0;

    m_Queue = -1;
    const ShaderTagID queueTag = FindTagValue(kShaderTagQueue);
    // The text is looked up and parsed only when the tag value differs from the last one;
    // otherwise the remembered result is used. The error below lies outside this block, so an
    // unknown queue is logged on every summary.
    if (queueTag != m_QueueTag)
    {
        m_QueueTag = queueTag;
        m_QueueTagParsed = 0;
        if (queueTag != 0)
        {
            const String text = ShaderTagIDToName(queueTag);
            int32_t queue = 0;
            m_QueueTagParsed = ParseRenderQueue(text.c_str(), text.length(), queue) ? 1 : 0;
            m_ParsedQueue = m_QueueTagParsed != 0 ? queue : -1;
        }
    }
    if (queueTag == 0)
        return;
    if (m_QueueTagParsed != 0)
        m_Queue = m_ParsedQueue;
    else
        MORIX_LOG_ERROR_OBJECT(shader != nullptr ? shader->GetInstanceID() : 0, "Shader %s uses undefined Queue: '%s'",
                               shader != nullptr ? shader->GetName() : "Unknown", ShaderTagIDToName(queueTag).c_str());
}

bool SubShader::RemoveUnsupportedPasses(const char* shaderName)
{
    uint32_t removedLightModes = 0;
    uint32_t removedPaths = 0;
    size_t index = 0;
    while (index < m_Passes.size())
    {
        ShaderPass* pass = m_Passes[index];
        // Must precede the reads of the light mode below and in the second sweep, which work on
        // what this call stores in the pass.
        pass->ComputeLightModeAndFlags();
        if (pass->IsSupported(shaderName))
        {
            ++index;
            continue;
        }
        const ShaderPassType lightMode = pass->GetLightMode();
        const bool hasLightMode = pass->GetTags().find(kShaderTagLightMode) != pass->GetTags().end();
        // Gives up at once, so passes removed earlier in the loop stay removed and the sub-shader
        // must not be used after this false.
        if (!hasLightMode || IsVertexLitLightMode(lightMode))
            return false;
        // One bit per light mode; the 15 rows of the table fit into 32 bits.
        removedLightModes |= 1u << lightMode;
        const ShaderRenderPath path = GetLightModeRenderPath(lightMode);
        if (path != kShaderRenderPathNone)
            removedPaths |= 1u << path;
        RemovePassAt(index);
    }

    // The second sweep removes passes that are supported themselves but share a light mode or path
    // with a removed one. If a FORWARDADD pass was dropped, FORWARDBASE passes go too, because
    // both map to the forward path; a dropped SHADOWCASTER has no path and takes only other shadow
    // casters with it.
    const bool removedAny = removedLightModes != 0;
    if (removedAny)
    {
        index = 0;
        while (index < m_Passes.size())
        {
            const ShaderPassType lightMode = m_Passes[index]->GetLightMode();
            const ShaderRenderPath path = GetLightModeRenderPath(lightMode);
            const bool pathRemoved = path != kShaderRenderPathNone && ((removedPaths >> path) & 1u) != 0;
            const bool lightModeRemoved = lightMode >= 0 && lightMode < 32 && ((removedLightModes >> lightMode) & 1u) != 0;
            if (pathRemoved || lightModeRemoved)
                RemovePassAt(index);
            else
                ++index;
        }
        // Removals shift the remaining passes, so a stored index may now point at another pass or
        // past the end. An index of -1 is left alone.
        if (m_ShadowCasterPassIndex != -1)
            m_ShadowCasterPassIndex = FindShadowCasterPassIndex();
    }

    if (m_Passes.size() == 1 && m_Passes[0]->GetKind() == kShaderPassGrab)
        RemovePassAt(0);
    // Also reached by a sub-shader that had no passes to begin with, and by one whose lone grab
    // pass was just removed.
    if (m_Passes.empty())
    {
        LogPrintf("WARNING: Shader ");
        LogPrintf("Unsupported: '%s' - All passes removed\n", shaderName != nullptr ? shaderName : "");
        return false;
    }
    return true;
}

// A null name is treated as empty and so matches passes with an empty name. The list must not be
// the target's own, because AddPass would grow it while the loop is running over it.
void CollectPassesByName(const dynamic_array<ShaderPass*>& passes, const char* name, SubShader& target)
{
    const char* wanted = name != nullptr ? name : "";
    const size_t length = std::strlen(wanted);
    for (ShaderPass* pass : passes)
    {
        const String& passName = pass->GetName();
        if (passName.length() == length && std::memcmp(passName.c_str(), wanted, length) == 0)
        {
            // AddPass takes over a reference instead of adding one, so it is taken here first; the
            // source list keeps its own.
            pass->Retain();
            target.AddPass(pass);
        }
    }
}
} // namespace morix

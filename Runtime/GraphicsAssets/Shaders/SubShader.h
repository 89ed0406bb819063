#pragma once
// SubShader: one sub-shader of a shader's runtime form: its passes (each holding one reference
// to a shared ShaderPass), its tags, its LOD and what ComputePassSummary derives from its
// passes: the rendering-path categories present, the forward flags, its own render queue and
// its shadow-caster pass.
//
// Light modes: a pass's light mode is its "LIGHTMODE" value's row in the pass-type table
// (ShaderPassTypes.inc, compared ignoring case); no tag is ALWAYS, a value outside the table
// NEVEREXECUTED. Each light mode belongs to one rendering-path category (ShaderRenderPath) or
// to none (kShaderRenderPathNone).
//
// RemoveUnsupportedPasses drops what the device cannot run: an unsupported pass without a
// light mode, or with a vertex-lit one, makes the whole sub-shader unusable; otherwise its
// light mode and category are swept from the other passes. A sub-shader left with a lone grab
// pass, or with none, is unusable too.
//
// Threads: main thread or the loading thread while the shader is not drawn; reads of the
// summary on render jobs while no choice runs.

#include <cstdint>
#include <map>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/LabelledAllocator.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"

namespace morix
{
class Shader;
class ShaderPass;

// Rendering-path categories: bits of a sub-shader's category mask and the path slots of the
// runtime form.
enum ShaderRenderPath : int32_t
{
    kShaderRenderPathVertexLit = 0,
    kShaderRenderPathVertexLitLightmaps = 1,
    kShaderRenderPathForward = 2,
    kShaderRenderPathLegacyDeferred = 3,
    kShaderRenderPathDeferred = 4,
    kShaderRenderPathMotionVectors = 5,
    kShaderRenderPathCount = 6,
    kShaderRenderPathNone = 6,
};

// The category of a light mode (ShaderPassType); kShaderRenderPathNone outside the table too.
ShaderRenderPath GetLightModeRenderPath(ShaderPassType lightMode);
// The light mode of a "LIGHTMODE" value id: its pass type, or NEVEREXECUTED when the value is
// none of them.
ShaderPassType LightModeFromTagValue(ShaderTagID value);

class SubShader
{
public:
    using TagMap = std::map<ShaderTagID, ShaderTagID, std::less<ShaderTagID>, LabelledAllocator<std::pair<const ShaderTagID, ShaderTagID>, kMemShader>>;

    // Allocated under "Shader": no passes, no tags, LOD 0, casts shadows, no shadow caster, no
    // queue.
    SubShader();
    // Shares the source's passes (each retained), copies its tags, LOD, shadow casting and
    // shadow-caster index; the summary starts empty and the queue at -1.
    static SubShader* Clone(const SubShader& source);
    // Releases every pass.
    ~SubShader();
    SubShader(const SubShader&) = delete;
    SubShader& operator=(const SubShader&) = delete;

    // Appends a pass, taking over one reference the caller holds.
    void AddPass(ShaderPass* pass);
    int32_t GetPassCount() const { return m_PassCount; }
    ShaderPass* GetPass(int32_t index) const { return m_Passes[static_cast<size_t>(index)]; }
    const dynamic_array<ShaderPass*>& GetPasses() const { return m_Passes; }

    TagMap& GetTags() { return m_Tags; }
    const TagMap& GetTags() const { return m_Tags; }
    // The value id of a tag, 0 when absent.
    ShaderTagID FindTagValue(ShaderTagID tag) const;
    void SetTag(ShaderTagID tag, ShaderTagID value) { m_Tags[tag] = value; }

    int32_t GetLOD() const { return m_LOD; }
    void SetLOD(int32_t lod) { m_LOD = lod; }
    uint32_t GetCategoryMask() const { return m_CategoryMask; }
    bool HasCategory(ShaderRenderPath path) const { return (m_CategoryMask >> path) & 1u; }
    bool HasForwardAddPass() const { return m_HasForwardAdd != 0; }
    bool HasOnlyDirectionalForwardBase() const { return m_OnlyDirectionalForwardBase != 0; }
    bool ForwardAddWantsShadows() const { return m_ForwardAddShadows != 0; }
    bool HasLitPathPasses() const { return m_LitPathPasses != 0; }
    bool CastsShadows() const { return m_CastsShadows != 0; }
    void SetCastsShadows(bool casts) { m_CastsShadows = casts ? 1 : 0; }
    int32_t GetShadowCasterPassIndex() const { return m_ShadowCasterPassIndex; }
    void SetShadowCasterPassIndex(int32_t index) { m_ShadowCasterPassIndex = index; }
    // -1: the sub-shader names no queue of its own.
    int32_t GetQueue() const { return m_Queue; }
    // The "QUEUE" tag value the summary read (0: none) and whether it was a queue.
    ShaderTagID GetQueueTag() const { return m_QueueTag; }
    bool IsQueueTagParsed() const { return m_QueueTagParsed != 0; }

    // Category mask, forward flags, shadow casting and shadow-caster index, own queue (an
    // unknown "QUEUE" value is logged under the shader's name, "Unknown" without one).
    void ComputePassSummary(const Shader* shader);
    // Drops the passes the device cannot run (see above); false when the sub-shader is left
    // unusable.
    bool RemoveUnsupportedPasses(const char* shaderName);
    // The last pass of the meta type (11), which draws a surface's albedo and emission into its
    // lightmap space for the GI; -1 when none.
    int32_t FindMetaPass() const;

private:
    void RemovePassAt(size_t index);
    int32_t FindShadowCasterPassIndex() const;

    dynamic_array<ShaderPass*> m_Passes{kMemShader};
    int32_t m_PassCount = 0;
    TagMap m_Tags;
    int32_t m_LOD = 0;
    uint32_t m_CategoryMask = 0;
    uint8_t m_HasForwardAdd = 0;
    uint8_t m_OnlyDirectionalForwardBase = 0;
    uint8_t m_ForwardAddShadows = 0;
    uint8_t m_LitPathPasses = 0;
    uint8_t m_CastsShadows = 1;
    int32_t m_ShadowCasterPassIndex = -1;
    int32_t m_Queue = -1;
    // The last "QUEUE" value parsed and its result, so that a choice parses a text once.
    ShaderTagID m_QueueTag = 0;
    uint8_t m_QueueTagParsed = 0;
    int32_t m_ParsedQueue = -1;
};

// Appends, retained, every pass of the list whose name is the given one (same bytes and
// length) to the sub-shader: the passes a use-pass names.
void CollectPassesByName(const dynamic_array<ShaderPass*>& passes, const char* name, SubShader& target);
} // namespace morix

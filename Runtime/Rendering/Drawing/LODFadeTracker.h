#pragma once
// LODFadeTracker: the LOD cross-fade value a pass last sent. "morix_LODFade" holds
// (|fade|, floor(16 |fade|) / 16 capped at 15/16, 0, 0); a node whose fade differs from the
// last one sent first draws the open batch, then writes the new value. The keyword bits of a
// pass come from the shader's fade mode: 1 cross-fade, -1 percentage, 0 neither.
//
// Threads: the pass or job that owns the batcher.

#include <cstdint>

namespace morix
{
class RenderNodeBatcher;
class ShaderKeywordSet;
struct BuiltinShaderParamValues;

constexpr int32_t kBuiltinVectorLODFade = 64;

class LODFadeTracker
{
public:
    // Sets the fade to zero.
    void Begin(RenderNodeBatcher& batcher, BuiltinShaderParamValues& values);
    void Update(float fade);
    static void SetKeywords(ShaderKeywordSet& keywords, int32_t mode);

private:
    RenderNodeBatcher* m_Batcher = nullptr;
    BuiltinShaderParamValues* m_Values = nullptr;
    float m_Last = 0.0f;
};
} // namespace morix

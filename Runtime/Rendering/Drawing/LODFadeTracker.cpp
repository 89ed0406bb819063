/*
 * Publishes the LOD fade to the shader values, and only when it changes, so nodes with equal fades
 * can stay in one batch. Begin binds a batcher and a value set and zeroes the fade; until then
 * Update returns without effect. SetKeywords uses no tracker state.
 */
#include "Runtime/Rendering/Drawing/LODFadeTracker.h"

#include <algorithm>
#include <cmath>

#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/Records/BuiltinShaderParamValues.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywordSet.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"
#include "Runtime/Rendering/Drawing/RenderNodeBatcher.h"

namespace morix
{
namespace
{
Vector4f FadeVector(float fade)
{
    // A fade of 0.3 gives (0.3, 0.25), since 4.8 floors to 4 sixteenths. At 1.0 the floor gives
    // 16/16, which the cap lowers to 15/16.
    const float magnitude = std::fabs(fade);
    return Vector4f(magnitude, std::min(std::floor(16.0f * magnitude) / 16.0f, 15.0f / 16.0f), 0.0f, 0.0f);
}
} // namespace

void LODFadeTracker::Begin(RenderNodeBatcher& batcher, BuiltinShaderParamValues& values)
{
    m_Batcher = &batcher;
    m_Values = &values;
    m_Last = 0.0f;
    values.GetWritableVector(static_cast<BuiltinShaderVector>(kBuiltinVectorLODFade)) = Vector4f(0, 0, 0, 0);
}

void LODFadeTracker::Update(float fade)
{
    if (m_Values == nullptr || fade == m_Last)
        return;
    // The open nodes were collected under the previous fade, so they must be drawn before the
    // shared value is overwritten.
    if (m_Batcher != nullptr && m_Batcher->HasOpenNodes())
        m_Batcher->Flush();
    m_Last = fade;
    const Vector4f value = FadeVector(fade);
    m_Values->GetWritableVector(static_cast<BuiltinShaderVector>(kBuiltinVectorLODFade)) = value;
    // Draws that continue a batch apply no pass: they read the batcher's per-draw values, so the
    // fade goes there too (else a continuing node draws with the fade of the node before it).
    if (m_Batcher != nullptr)
        m_Batcher->GetPendingProperties().SetVector(FastPropertyName::MakeBuiltinVectorId(kBuiltinVectorLODFade), value,
                                                    kShaderPropertyFlagsNone);
}

void LODFadeTracker::SetKeywords(ShaderKeywordSet& keywords, int32_t mode)
{
    if (mode == 1)
        keywords.Enable(kShaderKeywordLodFadeCrossfade);
    else
        keywords.Disable(kShaderKeywordLodFadeCrossfade);
    // Each keyword is set or cleared on every call, so nothing lingers from the set's previous
    // mode.
    if (mode == -1)
        keywords.Enable(kShaderKeywordLodFadePercentage);
    else
        keywords.Disable(kShaderKeywordLodFadePercentage);
}
} // namespace morix

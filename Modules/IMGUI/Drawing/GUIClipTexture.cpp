#include "Modules/IMGUI/Drawing/GUIClipTexture.h"

#include <limits>

#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Records/BuiltinShaderParamValues.h"

namespace morix
{
namespace
{
Rectf s_ClipTextureRect(0.0f, 0.0f, 1.0f, 1.0f);
} // namespace

Matrix4x4f MakeGUIClipTextureMatrix(const Rectf& rect)
{
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    const float sx = rect.width > 0.0f ? 0.875f / rect.width : kInfinity;
    const float sy = rect.height > 0.0f ? 0.875f / rect.height : kInfinity;
    Matrix4x4f matrix = Matrix4x4f::Identity();
    matrix.Get(0, 0) = sx;
    matrix.Get(1, 1) = sy;
    matrix.Get(2, 2) = 0.0f;
    matrix.Get(0, 3) = 0.0625f - rect.x * sx;
    matrix.Get(1, 3) = 0.0625f - rect.y * sy;
    matrix.Get(2, 3) = 1.0f;
    return matrix;
}

void SetGUIClipTextureRect(const Rectf& rect)
{
    s_ClipTextureRect = rect;
    if (GfxDevice* device = CurrentOrMainGfxDevice())
        device->GetBuiltinParamValues().GetWritableMatrix(kShaderMatGUIClipTexture) = MakeGUIClipTextureMatrix(rect);
}

const Rectf& GetGUIClipTextureRect() { return s_ClipTextureRect; }
} // namespace morix

#pragma once
// The built-in shader parameter values a device keeps for the programs it binds: 117 vectors,
// 22 matrices and 23 texture bindings, with a flag telling that any of them changed. The
// device layer writes the few it derives itself (matrices 0 to 3, the projection sign and the
// active eye); the passes that set the others own them.
//
// Part of a device's state: used by the thread that drives the device.

#include <cstdint>

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Vector4.h"

namespace morix
{
enum BuiltinShaderMatrix : int32_t
{
    kShaderMatProj = 0,
    kShaderMatView = 1,
    kShaderMatInvView = 2,
    kShaderMatViewProj = 3,
    kShaderMatProjector = 11,
    kShaderMatProjectorDistance = 12,
    kShaderMatProjectorClip = 13,
    kShaderMatGUIClipTexture = 14,
    kShaderMatWorldToLight = 15,
    kShaderMatrixCount = 22,
};

enum BuiltinShaderVector : int32_t
{
    // Eight each: "morix_LightColor0".., "morix_LightPosition0".., "morix_SpotDirection0"..,
    // "morix_LightAtten0"...
    kShaderVecLightColor0 = 0,
    kShaderVecLightPosition0 = 8,
    kShaderVecSpotDirection0 = 16,
    kShaderVecLightAtten0 = 24,
    kShaderVecVertexLightParams = 32,
    kShaderVecWorldSpaceLightPos0 = 34,
    kShaderVecLightColor = 35,
    kShaderVecProjectionParams = 38,
    kShaderVecOcclusionMaskSelector = 46,
    kShaderVec4LightPosX0 = 79,
    kShaderVec4LightPosY0 = 80,
    kShaderVec4LightPosZ0 = 81,
    kShaderVec4LightAtten0 = 82,
    // The camera as billboards turn toward it: "morix_BillboardNormal", "morix_BillboardTangent",
    // "morix_BillboardCameraParams".
    kShaderVecBillboardNormal = 106,
    kShaderVecBillboardTangent = 107,
    kShaderVecBillboardCameraParams = 108,
    kShaderVecStereoEyeIndex = 112,
    kShaderVectorCount = 117,
};

constexpr int kBuiltinShaderTextureCount = 23;

enum BuiltinShaderTexture : int32_t
{
    kShaderTexLightmap = 10,
    kShaderTexLightmapInd = 11,
    kShaderTexShadowMask = 12,
    kShaderTexDynamicLightmap = 13,
    kShaderTexDynamicDirectionality = 14,
};
// morix_LightPosition0 to 7 start at (1, 0, 0, 0): a light that was never set lies on +x.
constexpr int kShaderVecFirstLightPosition = 8;
constexpr int kShaderVecLightPositionCount = 8;

// A built-in texture slot, in the words of a property store's texture binding: the texture
// (0 none), its dimension, the dimension the property accepts (1 any), the XR usage, whether
// it is multisampled and the property's default texture name (-1 none).
struct BuiltinTextureBinding
{
    int32_t textureId = 0;
    int32_t dimension = 0;
    int32_t acceptedDimension = 1;
    int32_t xrUsage = 0;
    int32_t multisampled = 0;
    int32_t defaultNameId = -1;
};
static_assert(sizeof(BuiltinTextureBinding) == 24, "a texture binding is six words");

struct BuiltinShaderParamValues
{
    BuiltinShaderParamValues()
    {
        for (int i = 0; i < kShaderVecLightPositionCount; ++i)
            vectors[kShaderVecFirstLightPosition + i].x = 1.0f;
    }

    const Matrix4x4f& GetMatrix(BuiltinShaderMatrix index) const { return matrices[index]; }
    Matrix4x4f& GetWritableMatrix(BuiltinShaderMatrix index)
    {
        changed = true;
        return matrices[index];
    }
    const Vector4f& GetVector(BuiltinShaderVector index) const { return vectors[index]; }
    Vector4f& GetWritableVector(BuiltinShaderVector index)
    {
        changed = true;
        return vectors[index];
    }

    // Set by every write; the record starts unchanged.
    bool changed = false;
    Vector4f vectors[kShaderVectorCount] = {};
    Matrix4x4f matrices[kShaderMatrixCount];
    BuiltinTextureBinding textures[kBuiltinShaderTextureCount];
};
} // namespace morix

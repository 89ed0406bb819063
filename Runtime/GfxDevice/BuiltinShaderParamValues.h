#pragma once
// The built-in shader parameter values a device keeps for the programs it binds: 117 vectors,
// 22 matrices and 23 texture bindings, with a flag telling that any of them changed. The
// device layer writes the few it derives itself (matrices 0 to 3, the projection sign and the
// active eye); the passes that set the others own them.
//
// Part of a device's state: used by the thread that drives the device.

#include <cstdint>

#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Vector4.h"

namespace morix
{
enum BuiltinShaderMatrix : int32_t
{
    kShaderMatProj = 0,
    kShaderMatView = 1,
    kShaderMatInvView = 2,
    kShaderMatViewProj = 3,
    kShaderMatrixCount = 22,
};

enum BuiltinShaderVector : int32_t
{
    kShaderVecProjectionParams = 38,
    kShaderVecStereoEyeIndex = 112,
    kShaderVectorCount = 117,
};

constexpr int kBuiltinShaderTextureCount = 23;

// A built-in texture: the six binding words of a property store's texture value (texture id,
// dimension, accepted dimension, XR usage, multisampled, default-name id).
struct BuiltinTextureValue
{
    int32_t textureId = 0;
    int32_t dimension = 0;
    int32_t acceptedDimension = 1;
    int32_t xrUsage = 0;
    int32_t multisampled = 0;
    int32_t defaultNameId = -1;
};

struct BuiltinShaderParamValues
{
    BuiltinShaderParamValues() = default;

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

    bool changed = true;
    Vector4f vectors[kShaderVectorCount];
    Matrix4x4f matrices[kShaderMatrixCount];
    BuiltinTextureValue textures[kBuiltinShaderTextureCount];
};
} // namespace morix

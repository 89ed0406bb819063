#include "Modules/Animation/Bindings/SkinPoseJob.h"

#include <cstdint>
#include <cstring>

#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Runtime/GraphicsAssets/Skinning/AnimatorPoseJobData.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Animator/AnimatorSkinningPose.h"

namespace morix
{
namespace
{
// An affine transform: the 3x3 part by columns and the translation.
struct Affine
{
    float m[3][3];
    float t[3];
};

// The output may be misaligned (reported, never trusted): every store is a byte copy.
void Store(Matrix4x4f* out, const Matrix4x4f& value) { std::memcpy(static_cast<void*>(out), value.m_Data, sizeof(value.m_Data)); }

// The rotation of the conjugate of q and minus that rotation of the root's position.
Affine InverseRoot(const Quaternionf& q, const Matrix4x4f& root)
{
    const float x = -q.x, y = -q.y, z = -q.z, w = q.w;
    Affine a;
    a.m[0][0] = 1.0f - 2.0f * (y * y + z * z);
    a.m[0][1] = 2.0f * (x * y + z * w);
    a.m[0][2] = 2.0f * (x * z - y * w);
    a.m[1][0] = 2.0f * (x * y - z * w);
    a.m[1][1] = 1.0f - 2.0f * (x * x + z * z);
    a.m[1][2] = 2.0f * (y * z + x * w);
    a.m[2][0] = 2.0f * (x * z + y * w);
    a.m[2][1] = 2.0f * (y * z - x * w);
    a.m[2][2] = 1.0f - 2.0f * (x * x + y * y);
    const float* p = root.m_Data + 12;
    for (int r = 0; r < 3; ++r)
        a.t[r] = -(a.m[0][r] * p[0] + a.m[1][r] * p[1] + a.m[2][r] * p[2]);
    return a;
}

// A * B with both affine (B's bottom row taken as (0, 0, 0, 1)); the result's bottom row is
// (0, 0, 0, 1).
void MultiplyAffine(const Affine& a, const float* b, float* out)
{
    for (int c = 0; c < 4; ++c)
    {
        const float* column = b + c * 4;
        for (int r = 0; r < 3; ++r)
            out[c * 4 + r] = a.m[0][r] * column[0] + a.m[1][r] * column[1] + a.m[2][r] * column[2] + (c == 3 ? a.t[r] : 0.0f);
        out[c * 4 + 3] = c == 3 ? 1.0f : 0.0f;
    }
}

Affine ToAffine(const float* m)
{
    Affine a;
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            a.m[c][r] = m[c * 4 + r];
    for (int r = 0; r < 3; ++r)
        a.t[r] = m[12 + r];
    return a;
}

void WriteIdentitySkinMatrices(Matrix4x4f* out, int32_t count)
{
    if (out == nullptr)
        return;
    const Matrix4x4f identity = Matrix4x4f::Identity();
    for (int32_t i = 0; i < count; ++i)
        Store(out + i, identity);
}

} // namespace

void WriteAnimatorSkinMatrices(const AnimatorPoseJobData& data, const AnimatorSkeletonPose& pose, const Quaternionf& rootRotation)
{
    if (data.boneCount <= 0 || data.output == nullptr)
        return;
    Matrix4x4f* out = data.output;
    const int32_t count = data.boneCount;
    if ((reinterpret_cast<uintptr_t>(out) & 15) != 0)
        MORIX_LOG_ERROR("Skin matrices must be 16-byte aligned");
    // A root node the pose lacks (the renderer out of step with the avatar) has no frame to
    // be relative to.
    if (data.rootIndex >= pose.nodeCount || data.skeletonIndices == nullptr)
    {
        WriteIdentitySkinMatrices(out, count);
        return;
    }
    const Affine inverseRoot = InverseRoot(rootRotation, pose.matrices[data.rootIndex]);
    const MeshSharedData* mesh = data.sharedMeshData;
    // The bind poses only when there is one per bone.
    const Matrix4x4f* bindPoses = mesh != nullptr && mesh->bindPoses.size() >= size_t(count) ? mesh->bindPoses.data() : nullptr;
    const bool copy = data.flagA != 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const uint32_t node = data.skeletonIndices[i];
        Matrix4x4f result = Matrix4x4f::Identity();
        // A mesh out of step with the avatar names nodes the pose does not have.
        if (node < pose.nodeCount)
        {
            const Matrix4x4f& m = pose.matrices[node];
            if (copy)
            {
                result = m;
                result.SetRow(3, Vector4f(0.0f, 0.0f, 0.0f, 1.0f));
            }
            else if (mesh != nullptr && bindPoses != nullptr)
            {
                float rooted[16];
                MultiplyAffine(inverseRoot, m.m_Data, rooted);
                MultiplyAffine(ToAffine(rooted), bindPoses[i].m_Data, result.m_Data);
            }
            else
                MultiplyAffine(inverseRoot, m.m_Data, result.m_Data);
        }
        Store(out + i, result);
    }
}

void AnimatorSkinPoseJob(void* poseJobData)
{
    AnimatorPoseJobData& data = *static_cast<AnimatorPoseJobData*>(poseJobData);
    Quaternionf rootRotation = Quaternionf::identity();
    AnimatorSkeletonPose* pose =
        data.animator != nullptr ? data.animator->GetGlobalSkeletonPose(data.rootIndex, data.animatorTransform, rootRotation) : nullptr;
    if (pose == nullptr)
    {
        MORIX_LOG_ERROR("no animated pose. thread failure.");
        WriteIdentitySkinMatrices(data.output, data.boneCount);
    }
    else
        WriteAnimatorSkinMatrices(data, *pose, rootRotation);
    Animator::ReleaseSkeletonPose(pose);
    if (data.flagB != 0)
        DestroyAnimatorPoseJobData(&data);
}
} // namespace morix

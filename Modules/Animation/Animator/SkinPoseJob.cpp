#include "Modules/Animation/Animator/SkinPoseJob.h"

#include <cstdint>
#include <cstring>

#include <emmintrin.h>
#include <xmmintrin.h>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Quaternion.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Runtime/GraphicsAssets/Skinning/AnimatorPoseJobData.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Animator/AnimatorSkinningPose.h"

namespace morix
{
namespace
{
// An affine transform as four columns whose bottom row is exactly (0, 0, 0, 1).
struct SkinAffineColumns
{
    __m128 c0;
    __m128 c1;
    __m128 c2;
    __m128 c3;
};

// The upper three rows of a column-major matrix, the bottom row forced to (0, 0, 0, 1).
inline SkinAffineColumns LoadSkinAffine(const float* m)
{
    const __m128 upper = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    return SkinAffineColumns{_mm_and_ps(_mm_loadu_ps(m), upper), _mm_and_ps(_mm_loadu_ps(m + 4), upper),
                             _mm_and_ps(_mm_loadu_ps(m + 8), upper),
                             _mm_or_ps(_mm_and_ps(_mm_loadu_ps(m + 12), upper), _mm_set_ps(1.0f, 0.0f, 0.0f, 0.0f))};
}

// A times the x, y, z of a column (its w ignored).
inline __m128 SkinTransformDirection(const SkinAffineColumns& a, __m128 column)
{
    __m128 sum = _mm_mul_ps(a.c0, _mm_shuffle_ps(column, column, _MM_SHUFFLE(0, 0, 0, 0)));
    sum = _mm_add_ps(sum, _mm_mul_ps(a.c1, _mm_shuffle_ps(column, column, _MM_SHUFFLE(1, 1, 1, 1))));
    return _mm_add_ps(sum, _mm_mul_ps(a.c2, _mm_shuffle_ps(column, column, _MM_SHUFFLE(2, 2, 2, 2))));
}

// A B with B's bottom row taken as (0, 0, 0, 1): the upper three rows multiplied, the
// translation column adding A's translation. The bottom row stays (0, 0, 0, 1) exactly.
inline SkinAffineColumns MultiplySkinAffine(const SkinAffineColumns& a, const float* b)
{
    return SkinAffineColumns{SkinTransformDirection(a, _mm_loadu_ps(b)), SkinTransformDirection(a, _mm_loadu_ps(b + 4)),
                             SkinTransformDirection(a, _mm_loadu_ps(b + 8)),
                             _mm_add_ps(SkinTransformDirection(a, _mm_loadu_ps(b + 12)), a.c3)};
}

// The bottom row set to (0, 0, 0, 1) also where a non-finite input made it NaN. The output may
// be misaligned (reported, never trusted): every store is an unaligned one.
inline void StoreSkinAffine(Matrix4x4f* out, const SkinAffineColumns& value)
{
    const __m128 upper = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    auto* bytes = reinterpret_cast<unsigned char*>(out);
    _mm_storeu_ps(reinterpret_cast<float*>(bytes), _mm_and_ps(value.c0, upper));
    _mm_storeu_ps(reinterpret_cast<float*>(bytes + 16), _mm_and_ps(value.c1, upper));
    _mm_storeu_ps(reinterpret_cast<float*>(bytes + 32), _mm_and_ps(value.c2, upper));
    _mm_storeu_ps(reinterpret_cast<float*>(bytes + 48), _mm_or_ps(_mm_and_ps(value.c3, upper), _mm_set_ps(1.0f, 0.0f, 0.0f, 0.0f)));
}

void StoreSkinMatrix(Matrix4x4f* out, const Matrix4x4f& value) { std::memcpy(static_cast<void*>(out), value.m_Data, sizeof(value.m_Data)); }

// The rotation of the conjugate of q and minus that rotation of the root's position.
SkinAffineColumns SkinInverseRoot(const Quaternionf& q, const Matrix4x4f& root)
{
    const float x = -q.x, y = -q.y, z = -q.z, w = q.w;
    alignas(16) float m[16] = {1.0f - 2.0f * (y * y + z * z),
                               2.0f * (x * y + z * w),
                               2.0f * (x * z - y * w),
                               0.0f,
                               2.0f * (x * y - z * w),
                               1.0f - 2.0f * (x * x + z * z),
                               2.0f * (y * z + x * w),
                               0.0f,
                               2.0f * (x * z + y * w),
                               2.0f * (y * z - x * w),
                               1.0f - 2.0f * (x * x + y * y),
                               0.0f,
                               0.0f,
                               0.0f,
                               0.0f,
                               1.0f};
    const float* p = root.m_Data + 12;
    for (int r = 0; r < 3; ++r)
        m[12 + r] = -(m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2]);
    return LoadSkinAffine(m);
}

void WriteIdentitySkinMatrices(Matrix4x4f* out, int32_t count)
{
    if (out == nullptr)
        return;
    const Matrix4x4f identity = Matrix4x4f::Identity();
    for (int32_t i = 0; i < count; ++i)
        StoreSkinMatrix(out + i, identity);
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
    const SkinAffineColumns inverseRoot = SkinInverseRoot(rootRotation, pose.matrices[data.rootIndex]);
    const MeshSharedData* mesh = data.sharedMeshData;
    // The bind poses only when there is one per bone.
    const Matrix4x4f* bindPoses = mesh != nullptr && mesh->bindPoses.size() >= size_t(count) ? mesh->bindPoses.data() : nullptr;
    const bool copy = data.flagA != 0;
    const SkinAffineColumns identity = LoadSkinAffine(Matrix4x4f::identity.m_Data);
    for (int32_t i = 0; i < count; ++i)
    {
        const uint32_t node = data.skeletonIndices[i];
        // A mesh out of step with the avatar names nodes the pose does not have.
        if (node >= pose.nodeCount)
            StoreSkinAffine(out + i, identity);
        else if (copy)
            StoreSkinAffine(out + i, LoadSkinAffine(pose.matrices[node].m_Data));
        else if (bindPoses != nullptr)
            StoreSkinAffine(out + i, MultiplySkinAffine(MultiplySkinAffine(inverseRoot, pose.matrices[node].m_Data), bindPoses[i].m_Data));
        else
            StoreSkinAffine(out + i, MultiplySkinAffine(inverseRoot, pose.matrices[node].m_Data));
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

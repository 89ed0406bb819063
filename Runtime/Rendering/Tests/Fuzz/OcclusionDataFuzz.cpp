// Baked occlusion data over any bytes, then one camera query: the first 8 bytes place the
// camera (three int16 position coordinates in hundredths, a yaw and a pitch byte), the rest
// are the data; with the pitch byte odd the data's checksum is made right first, so that
// mutations reach the checks behind it. Loading must refuse what it cannot read; whatever it accepts must answer the
// query, the merge and the box test within the data's own counts.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include <zlib.h>

#include "Foundation/Math/AABB.h"
#include "Foundation/Math/CameraProjection.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Rendering/Culling/NodeCullParameters.h"
#include "Runtime/Rendering/OcclusionModule/OcclusionCulling.h"
#include "Runtime/Rendering/RenderingLayer.h"

namespace
{
morix::OcclusionCullingInterface g_Occlusion;

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

morix::NodeCullParameters CameraFrom(const uint8_t* seed)
{
    int16_t position[3];
    std::memcpy(position, seed, sizeof(position));
    const float yaw = seed[6] * (6.2831853f / 256.0f), pitch = (seed[7] - 128) * (1.5f / 128.0f);
    morix::Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.5f, 0.3f, 200.0f);
    // Rotate the world about the camera, then move it to the origin.
    const float cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
    morix::Matrix4x4f view = morix::Matrix4x4f::identity;
    view.Get(0, 0) = cy;
    view.Get(0, 2) = -sy;
    view.Get(1, 0) = -sp * sy;
    view.Get(1, 1) = cp;
    view.Get(1, 2) = -sp * cy;
    view.Get(2, 0) = cp * sy;
    view.Get(2, 1) = sp;
    view.Get(2, 2) = cp * cy;
    const morix::Vector3f eye(position[0] * 0.01f, position[1] * 0.01f, position[2] * 0.01f);
    morix::Matrix4x4f move = morix::Matrix4x4f::identity;
    move.Get(0, 3) = -eye.x;
    move.Get(1, 3) = -eye.y;
    move.Get(2, 3) = -eye.z;
    morix::NodeCullParameters parameters;
    parameters.worldToClipMatrix = projection * view * move;
    morix::Plane planes[6];
    morix::ExtractFrustumPlanes(parameters.worldToClipMatrix, planes);
    parameters.SetPlanes(planes, 6);
    parameters.lodParameters.cameraPosition = eye;
    return parameters;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeRenderingLayer);
    morix::FillOcclusionCullingInterface(g_Occlusion);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 8)
        return 0;
    std::vector<uint8_t> copy(data + 8, data + size);
    const size_t count = copy.size();
    if ((data[7] & 1) != 0 && count >= 32)
    {
        const uint32_t crc = static_cast<uint32_t>(crc32(0L, copy.data() + 32, static_cast<uInt>(count - 32)));
        std::memcpy(copy.data() + 28, &crc, 4);
    }
    const uint8_t* bytes = copy.data();
    morix::OcclusionBakedData* baked = g_Occlusion.LoadOcclusionData(count != 0 ? bytes : nullptr, static_cast<int32_t>(count));
    if (baked == nullptr)
        return 0;
    const int32_t objects = g_Occlusion.GetStaticObjectCount(baked);
    Check(objects >= 0 && static_cast<size_t>(objects) * 28 <= count);
    Check(g_Occlusion.GetOcclusionDataSize(baked) == 0 || g_Occlusion.GetOcclusionDataSize(baked) == static_cast<int32_t>(count));
    for (int32_t i = 0; i < objects && i < 8; ++i)
        g_Occlusion.GetStaticObjectUserValue(baked, i);

    morix::NodeCullParameters parameters = CameraFrom(data);
    parameters.occlusionData = baked;
    const int32_t jobCount = (data[6] & 1) != 0 ? 6 : 1;
    morix::OcclusionVisibility* visibilities[6];
    for (int32_t j = 0; j < jobCount; ++j)
        visibilities[j] = g_Occlusion.CreateVisibility(baked, nullptr, morix::kMemTempJobAlloc);
    bool outside = false;
    for (int32_t j = 0; j < jobCount; ++j)
        outside = g_Occlusion.QueryCameraVisibility(visibilities[j], parameters, 0, j, jobCount) || outside;
    morix::SceneCullOutput output;
    if (!outside)
        g_Occlusion.CombineVisibilities(output, baked, visibilities, jobCount);
    Check(output.lists[0].size >= 0 && output.lists[0].size <= objects);
    for (int32_t i = 0; i < visibilities[0]->objectCount; ++i)
        Check(visibilities[0]->objects[i] >= 0 && visibilities[0]->objects[i] < objects);
    const morix::AABB box(morix::Vector3f(0.0f, 0.0f, -5.0f), morix::Vector3f(1.0f, 1.0f, 1.0f));
    int32_t index = 0;
    morix::VisibleIndexList list{&index, 1, 1};
    g_Occlusion.CullIndexedBoundsWithOcclusion(&box, g_Occlusion.GetOcclusionBuffer(visibilities[0]), list);
    for (int32_t j = 0; j < jobCount; ++j)
        g_Occlusion.DestroyVisibility(visibilities[j], true, morix::kMemTempJobAlloc);
    g_Occlusion.UnloadOcclusionData(baked);
    return 0;
}

#pragma once
// Terrains for the quad-tree tests: terrain data objects with heightmaps of a given level count
// filled with smooth random hills (destroyed with the fixture), and a camera record with the
// values the level-of-detail choice reads. Main thread.

#include <cmath>
#include <random>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Modules/Terrain/TerrainData.h"

namespace morix::test
{
class TerrainDataSet
{
public:
    TerrainDataSet() = default;
    TerrainDataSet(const TerrainDataSet&) = delete;
    TerrainDataSet& operator=(const TerrainDataSet&) = delete;
    ~TerrainDataSet()
    {
        for (size_t k = m_Objects.size(); k-- > 0;)
            if (Object* object = FindInInstanceIDMap(m_Objects[k], true))
                DestroyObjectImmediate(object);
    }

    // A heightmap of 16 x 2^levels + 1 samples per side over size, with hills of the seed (a
    // seed of 0 leaves it flat).
    TerrainData& Make(int32_t levels, const Vector3f& size, uint32_t seed)
    {
        auto* data = static_cast<TerrainData*>(ProduceObject(TerrainData::GetStaticTypeRecord(), TerrainData::GetStaticTypeRecord(), 0,
                                                             kMemBaseObject, CreationMode::kRegister));
        m_Objects.push_back(data->GetInstanceID());
        Heightmap& map = data->GetHeightmap();
        const int32_t side = 16 * (1 << levels) + 1;
        map.SetResolution(side);
        map.SetSize(size);
        if (seed != 0)
        {
            std::mt19937 random(seed);
            std::uniform_real_distribution<float> unit(0.0f, 1.0f);
            float phase[6];
            for (float& p : phase)
                p = unit(random) * 6.2831853f;
            std::vector<float> values(size_t(side) * size_t(side));
            for (int32_t iz = 0; iz < side; ++iz)
                for (int32_t ix = 0; ix < side; ++ix)
                {
                    const float u = float(ix) / float(side - 1), v = float(iz) / float(side - 1);
                    const float hills = 0.5f + 0.2f * std::sin(7.0f * u + phase[0]) * std::cos(5.0f * v + phase[1]) +
                                        0.1f * std::sin(23.0f * u + phase[2] + 17.0f * v) + 0.04f * std::sin(61.0f * v + phase[3]);
                    const float grain = 0.03f * (unit(random) - 0.5f);
                    values[size_t(iz) * size_t(side) + size_t(ix)] = hills + grain;
                }
            map.SetHeights(0, 0, side, side, values.data());
        }
        return *data;
    }

private:
    std::vector<InstanceID> m_Objects;
};

// A perspective camera at the position: vertical field of view in degrees, near plane, viewport
// height in pixels; its list of one-frame renderers is the camera ID's.
inline ScriptableCullingParameters CameraAt(const Vector3f& position, float fieldOfView = 60.0f, float nearClip = 0.3f,
                                            int32_t pixelHeight = 128, InstanceID cameraID = 0)
{
    ScriptableCullingParameters camera;
    camera.lodCameraPosition = position;
    camera.cameraPosition = position;
    camera.fieldOfView = fieldOfView;
    camera.nearClipPlane = nearClip;
    camera.viewPixelHeight = pixelHeight;
    camera.cameraInstanceID = cameraID;
    camera.sceneMask = ~uint64_t(0);
    return camera;
}
} // namespace morix::test

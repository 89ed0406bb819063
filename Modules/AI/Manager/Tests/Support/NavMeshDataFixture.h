#pragma once
// Navigation data assets for the manager's tests: registered NavMeshData objects whose tiles are
// grid tiles written by the tests' blob writer, deleted when the holder goes.

#include <cstring>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Modules/AI/Data/NavMeshData.h"
#include "Modules/AI/NavMesh/Tests/Support/TileBlobBuilder.h"

namespace morix::test
{
// The settings of the grid tiles: 12 cells of 0.5 a tile.
inline NavMeshBuildSettings GridSettings()
{
    NavMeshBuildSettings settings;
    settings.tileSize = 12;
    settings.cellSize = 0.5f;
    return settings;
}

inline void SetTileBytes(NavMeshTileData& tile, const std::vector<uint8_t>& bytes)
{
    tile.m_MeshData.clear();
    tile.m_MeshData.assign(bytes.data(), bytes.data() + bytes.size());
}

inline std::vector<uint8_t> GridBlob(int tileX, int tileY = 0, int agentTypeID = 0)
{
    GridTileShape shape;
    shape.tileX = tileX;
    shape.tileY = tileY;
    TileBlobDescription description = MakeGridTile(shape);
    description.agentTypeID = agentTypeID;
    return WriteTileBlob(description);
}

class DataAssets
{
public:
    DataAssets() = default;
    ~DataAssets()
    {
        for (NavMeshData* data : m_Made)
            Object::Delete(data);
    }
    DataAssets(const DataAssets&) = delete;
    DataAssets& operator=(const DataAssets&) = delete;

    // Data whose build settings match the grid tiles, with one grid tile per x given (row 0).
    NavMeshData* Make(std::vector<int> tileXs = {})
    {
        Object* object = ProduceObject(nullptr, NavMeshData::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister);
        NavMeshData* data = static_cast<NavMeshData*>(object);
        m_Made.push_back(data);
        data->SetNavMeshBuildSettings(GridSettings());
        for (int x : tileXs)
        {
            data->GetNavMeshTiles().emplace_back();
            SetTileBytes(data->GetNavMeshTiles().back(), GridBlob(x));
        }
        return data;
    }
    // Deletes one made here before the holder goes.
    void Destroy(NavMeshData* data)
    {
        for (size_t i = 0; i < m_Made.size(); ++i)
            if (m_Made[i] == data)
            {
                m_Made.erase(m_Made.begin() + long(i));
                Object::Delete(data);
                return;
            }
    }

private:
    std::vector<NavMeshData*> m_Made;
};
} // namespace morix::test

// Writes the seeds of NavTileFuzz: the fixture tiles (flat and sloped grids, holes, a box tree,
// detail vertices on a border edge) in native order, with the first byte choosing the variant;
// and those of CarveTileFuzz: grid tiles with box and capsule obstacles on them.
// Usage: morix_ai_fuzz_seeds <corpus root>.

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Foundation/Startup/FoundationLayer.h"
#include "Modules/AI/NavMesh/Tests/Support/TileBlobBuilder.h"

namespace
{
using namespace morix;
using namespace morix::test;

bool Save(const std::string& folder, const std::string& name, uint8_t selector, const std::vector<uint8_t>& blob)
{
    std::vector<uint8_t> bytes;
    bytes.push_back(selector);
    bytes.insert(bytes.end(), blob.begin(), blob.end());
    FILE* file = std::fopen((folder + "/" + name).c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}
// A carve seed: the obstacle count, the blob, then per obstacle its shape, centre, turn and half
// extents as CarveTileFuzz reads them.
struct SeedObstacle
{
    uint8_t shape;
    float values[7];
};

bool SaveCarve(const std::string& folder, const std::string& name, const std::vector<uint8_t>& blob,
               const std::vector<SeedObstacle>& obstacles)
{
    std::vector<uint8_t> tail;
    for (const SeedObstacle& o : obstacles)
    {
        tail.push_back(o.shape);
        const size_t at = tail.size();
        tail.resize(at + sizeof(o.values));
        std::memcpy(tail.data() + at, o.values, sizeof(o.values));
    }
    std::vector<uint8_t> bytes = blob;
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return Save(folder, name, uint8_t(obstacles.size()), bytes);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s <corpus root>\n", argv[0]);
        return 2;
    }
    morix::InitializeFoundationLayer(argc, argv);
    const std::string folder = std::string(argv[1]) + "/NavTileFuzz";
    ::mkdir(argv[1], 0755);
    ::mkdir(folder.c_str(), 0755);
    bool ok = true;
    GridTileShape flat;
    flat.tileX = 1;
    GridTileShape sloped = flat;
    sloped.divisions = 3;
    sloped.slopeX = 0.05f;
    sloped.holes = 0x10;
    TileBlobDescription tree = MakeGridTile(flat);
    tree.boxTree = true;
    TileBlobDescription detailed = MakeGridTile(flat);
    detailed.polygons[0].detailVertices.push_back(Vector3f(detailed.vertices[0].x, 0.05f, detailed.vertices[0].z + 1.5f));
    detailed.polygons[0].triangles = {{0, 4, 1}, {0, 1, 2}, {0, 2, 3}};
    ok = Save(folder, "flat", 0, WriteTileBlob(MakeGridTile(flat))) && ok;
    ok = Save(folder, "sloped-holes", 1, WriteTileBlob(MakeGridTile(sloped))) && ok;
    ok = Save(folder, "box-tree", 2, WriteTileBlob(tree)) && ok;
    ok = Save(folder, "detail", 3, WriteTileBlob(detailed)) && ok;
    TileBlobDescription other = MakeGridTile(flat);
    other.otherByteOrder = true;
    ok = Save(folder, "other-order", 4, WriteTileBlob(other)) && ok;
    const std::string carve = std::string(argv[1]) + "/CarveTileFuzz";
    ::mkdir(carve.c_str(), 0755);
    GridTileShape tile;
    tile.divisions = 3;
    ok = SaveCarve(carve, "box", WriteTileBlob(MakeGridTile(tile)), {{1, {3.0f, 0.3f, 3.0f, 0.4f, 0.6f, 1.0f, 0.5f}}}) && ok;
    ok = SaveCarve(carve, "box-and-capsule", WriteTileBlob(MakeGridTile(sloped)),
                   {{1, {8.0f, 0.3f, 2.0f, 0.0f, 0.5f, 1.0f, 0.5f}}, {0, {9.0f, 0.5f, 4.0f, 0.0f, 0.4f, 1.5f, 0.4f}}}) &&
         ok;
    ok = SaveCarve(carve, "tree", WriteTileBlob(tree), {{1, {9.0f, 0.3f, 3.0f, 0.7f, 1.0f, 1.0f, 0.3f}}}) && ok;
    morix::CleanupFoundationLayer();
    if (!ok)
        std::fprintf(stderr, "could not write the seeds under %s\n", folder.c_str());
    return ok ? 0 : 1;
}

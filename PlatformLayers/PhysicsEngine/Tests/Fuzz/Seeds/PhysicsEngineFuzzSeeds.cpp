// Writes the seeds of PhysicsEngineReadersFuzz with the layer's own writer: a cooked hull and
// cooked triangle meshes (32- and 16-bit indices, both byte orders), and height-field
// descriptions of both tessellations.
// Usage: morix_physics_engine_fuzz_seeds <corpus root>.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Files/FilesLayer.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "PlatformLayers/PhysicsEngine/Geometry/PhysicsEngineGeometry.h"

namespace morix
{
namespace
{
using namespace physx;

struct Allocator final : PxAllocatorCallback
{
    // aligned_alloc wants a size that is a multiple of the alignment, so the request is rounded up
    // to the next 16: 20 bytes become 32, and 32 stay 32.
    void* allocate(size_t size, const char*, const char*, int) override { return std::aligned_alloc(16, (size + 15) & ~size_t(15)); }
    void deallocate(void* ptr) override { std::free(ptr); }
};

struct Errors final : PxErrorCallback
{
    // Messages are dropped here, so a failed cook shows only through the false it returns, which
    // WriteSeeds folds into its result.
    void reportError(PxErrorCode::Enum, const char*, const char*, int) override {}
};

struct Output final : PxOutputStream
{
    // Appends to what earlier calls wrote, so the cooker's successive writes end up as one
    // contiguous seed. The full count is returned because a growing array has no short write.
    PxU32 write(const void* src, PxU32 count) override
    {
        bytes.insert(bytes.end(), static_cast<const uint8_t*>(src), static_cast<const uint8_t*>(src) + count);
        return count;
    }
    dynamic_array<uint8_t> bytes{kMemTempAlloc};
};

const char* kTarget = "PhysicsEngineReadersFuzz";

bool WriteSeeds(const String& root)
{
    Allocator allocator;
    Errors errors;
    PxFoundation* foundation = PxCreateFoundation(kPxPhysicsVersion, allocator, errors);
    PxCooking* cooking = PxCreateCooking(kPxPhysicsVersion, *foundation, PxCookingParams(PxTolerancesScale()));
    // The eight corners of a unit cube, then a ninth point above its top face. The hull takes all
    // nine; the meshes take eight, the range their indices cover.
    const PxVec3 points[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}, {0.5f, 1.5f, 0.5f}};
    const PxU32 triangles[] = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4, 3, 7, 6, 3, 6, 2, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5};
    // Results are gathered with &=, which does not short-circuit: after one failure the remaining
    // seeds are still cooked and saved, and the function returns false.
    bool ok = true;

    PxConvexMeshDesc hull;
    hull.points = {9, sizeof(PxVec3), points};
    hull.flags = PxConvexFlags(PxConvexFlag::eCOMPUTE_CONVEX);
    Output convex;
    ok &= cooking->cookConvexMesh(hull, convex);
    ok &= fuzz::SaveSelectedSeed(root, kTarget, "hull", 0, convex.bytes);

    for (PxPlatform::Enum platform : {PxPlatform::ePC, PxPlatform::ePLAYSTATION3})
    {
        // The current parameters are read, changed and set back, so everything except the target
        // platform stays as it was created.
        PxCookingParams params = cooking->getParams();
        params.targetPlatform = platform;
        cooking->setParams(params);
        for (bool sixteen : {false, true})
        {
            PxTriangleMeshDesc mesh;
            mesh.points = {8, sizeof(PxVec3), points};
            mesh.triangles = {12, 12, triangles};
            // Declared outside the if because the description only points at these indices; they
            // must live until cookTriangleMesh returns. The stride drops from 12 to 6 bytes, three
            // indices of two bytes each.
            std::vector<PxU16> small(triangles, triangles + 36);
            if (sixteen)
            {
                mesh.triangles = {12, 6, small.data()};
                mesh.flags = PxMeshFlags(PxMeshFlag::e16_BIT_INDICES);
            }
            Output cooked;
            ok &= cooking->cookTriangleMesh(mesh, cooked);
            const std::string name = std::string("cube-") + (platform == PxPlatform::ePC ? "little" : "big") + (sixteen ? "-16" : "-32");
            ok &= fuzz::SaveSelectedSeed(root, kTarget, name, 1, cooked.bytes);
        }
    }

    for (uint8_t tess : {uint8_t(0x80), uint8_t(0)})
    {
        dynamic_array<uint8_t> description(kMemTempAlloc);
        auto put = [&](const void* value, size_t n) {
            description.insert(description.end(), static_cast<const uint8_t*>(value), static_cast<const uint8_t*>(value) + n);
        };
        // The order and widths of these puts must match the Take calls of the fuzz target: 2 + 2 +
        // 1 + 4 * 4 = 21 bytes of header, then the samples. With 4 rows, 3 columns and stride 4
        // the reader demands 48 bytes after the header; fewer and it returns before building a
        // field.
        const uint16_t rows = 4, columns = 3;
        const uint8_t stride = 4;
        const float thickness = -1, heightScale = 0.01f, rowScale = 1.5f, columnScale = 2;
        put(&rows, 2);
        put(&columns, 2);
        put(&stride, 1);
        put(&thickness, 4);
        put(&heightScale, 4);
        put(&rowScale, 4);
        put(&columnScale, 4);
        for (int i = 0; i < rows * columns; ++i)
        {
            PxHeightFieldSample sample;
            // Heights run from -100 to 11 * 37 - 100 = 307, so the field has slopes on both sides
            // of zero; scaled by 0.01 that is -1 to 3.07.
            sample.height = static_cast<PxI16>(i * 37 - 100);
            sample.materialIndex0 = tess;
            put(&sample, sizeof(sample));
        }
        ok &= fuzz::SaveSelectedSeed(root, kTarget, tess ? "field-tessellated" : "field", 2, description);
    }
    // The cooking object was created on the foundation, so it goes first; the foundation in turn
    // goes before the local allocator and error callback it was given.
    cooking->release();
    foundation->release();
    return ok;
}
} // namespace
} // namespace morix

int main(int argc, char** argv)
{
    return morix::fuzz::RunSeedWriter(argc, argv, &morix::InitializeFilesLayer, &morix::CleanupFilesLayer, &morix::WriteSeeds);
}

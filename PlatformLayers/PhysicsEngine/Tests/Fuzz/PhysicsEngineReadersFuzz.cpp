// The physics engine's readers over hostile bytes. The first byte picks the reader: 0 cooked
// convex hulls, 1 cooked triangle meshes, 2 height-field descriptions. A hull or mesh the reader
// accepts is walked through every index it holds and hit by rays; a description is built as a
// caller must build one (its samples inside the given bytes), the field given the scales the
// bytes carry, and hit by rays and height reads. The sanitizer stops on any read past the data.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Runtime/Files/FilesLayer.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "PlatformLayers/PhysicsEngine/Actors/PhysicsEngineActors.h"

namespace
{
using namespace physx;

struct Allocator final : PxAllocatorCallback
{
    void* allocate(size_t size, const char*, const char*, int) override { return std::aligned_alloc(16, (size + 15) & ~size_t(15)); }
    void deallocate(void* ptr) override { std::free(ptr); }
};

struct Errors final : PxErrorCallback
{
    void reportError(PxErrorCode::Enum, const char*, const char*, int) override {}
};

struct Input final : PxInputStream
{
    Input(const uint8_t* d, size_t n) : data(d), size(n) {}
    PxU32 read(void* dest, PxU32 count) override
    {
        const size_t n = count < size - position ? count : size - position;
        if (n > 0)
            std::memcpy(dest, data + position, n);
        position += n;
        return static_cast<PxU32>(n);
    }
    const uint8_t* data;
    size_t size;
    size_t position = 0;
};

PxPhysics* g_Physics = nullptr;
// Every index followed lands here, so the walks are not optimised away.
float g_Sink = 0;

void Rays(const PxGeometry& geometry)
{
    for (int i = 0; i < 4; ++i)
    {
        PxRaycastHit hit;
        const PxVec3 origin(i * 0.7f - 1, 5, i * 0.3f);
        PxGeometryQuery::raycast(origin, PxVec3(0, -1, 0), geometry, PxTransform(), 20, PxHitFlags(static_cast<PxU16>(0x8F)), 1, &hit);
    }
    PxVec3 closest;
    PxGeometryQuery::pointDistance(PxVec3(0.1f, 0.2f, 0.3f), geometry, PxTransform(), &closest);
    PxGeometryQuery::getWorldBounds(geometry, PxTransform(), 1.0f);
}

template<typename T>
T Take(const uint8_t*& data, size_t& size)
{
    T value{};
    if (size >= sizeof(T))
    {
        std::memcpy(&value, data, sizeof(T));
        data += sizeof(T);
        size -= sizeof(T);
    }
    return value;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeFilesLayer);
    static Allocator allocator;
    static Errors errors;
    PxFoundation* foundation = PxCreateFoundation(kPxPhysicsVersion, allocator, errors);
    g_Physics = PxCreateBasePhysics(kPxPhysicsVersion, *foundation, PxTolerancesScale());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t selector = data[0];
    ++data;
    --size;
    if (selector == 0)
    {
        Input input(data, size);
        if (PxConvexMesh* mesh = g_Physics->createConvexMesh(input))
        {
            for (PxU32 i = 0; i < mesh->getNbTriangles() * 3; ++i)
                g_Sink += mesh->getVertices()[mesh->getTriangles()[i]].x;
            Rays(PxConvexMeshGeometry(mesh));
            mesh->release();
        }
    }
    else if (selector == 1)
    {
        Input input(data, size);
        if (PxTriangleMesh* mesh = g_Physics->createTriangleMesh(input))
        {
            const bool small = mesh->getTriangleMeshFlags().isSet(PxTriangleMeshFlag::e16_BIT_INDICES);
            for (PxU32 i = 0; i < mesh->getNbTriangles() * 3; ++i)
            {
                const PxU32 index =
                    small ? static_cast<const PxU16*>(mesh->getTriangles())[i] : static_cast<const PxU32*>(mesh->getTriangles())[i];
                g_Sink += mesh->getVertices()[index].x + static_cast<float>(mesh->getTrianglesRemap()[i / 3]);
            }
            Rays(PxTriangleMeshGeometry(mesh));
            mesh->release();
        }
    }
    else
    {
        PxHeightFieldDesc desc;
        desc.nbRows = Take<PxU16>(data, size);
        desc.nbColumns = Take<PxU16>(data, size);
        desc.samples.stride = Take<PxU8>(data, size);
        desc.thickness = Take<float>(data, size);
        const float heightScale = Take<float>(data, size), rowScale = Take<float>(data, size), columnScale = Take<float>(data, size);
        const size_t stride = desc.samples.stride ? desc.samples.stride : sizeof(PxHeightFieldSample);
        // The contract every caller keeps: the samples lie in the bytes given.
        if (static_cast<size_t>(desc.nbRows) * desc.nbColumns * stride > size)
            return 0;
        desc.samples.data = size > 0 ? data : nullptr;
        if (PxHeightField* field = g_Physics->createHeightField(desc))
        {
            const PxHeightFieldGeometry geometry(field, 0, heightScale, rowScale, columnScale);
            if (PxGeometryIsValid(geometry))
                Rays(geometry);
            field->getHeight(1.5f, 2.5f);
            field->release();
        }
    }
    return 0;
}

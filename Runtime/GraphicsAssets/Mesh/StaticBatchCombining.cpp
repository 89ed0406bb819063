/*
 * Decodes packed element records into combine instances and hands them to the mesh combiner, once
 * for vertices and once for indices. ReadElements serves both entry points and takes the record
 * size and a reader, so each layout lives in one reader and its size constant. The vertex half
 * creates the mesh that the index half later fills and uploads, so it has to run first.
 */
#include "Runtime/GraphicsAssets/Mesh/StaticBatchCombining.h"

#include <cstring>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Mesh/MeshCombiner.h"

namespace morix
{
namespace
{
int32_t ReadInt32(const uint8_t* at)
{
    // Copied rather than cast, because the address may have any alignment.
    int32_t value = 0;
    std::memcpy(&value, at, sizeof(value));
    return value;
}

// The elements as combine records; false (nothing to do) when the array cannot be had.
bool ReadElements(const uint8_t* elements, size_t count, size_t elementSize, dynamic_array<CombineInstance>& out,
                  void (*read)(const uint8_t*, CombineInstance&))
{
    // A null array counts as empty and still succeeds, so the callers go on with no instances.
    if (elements == nullptr)
        count = 0;
    out.resize_initialized(count, CombineInstance());
    // Checked before the loop, which would otherwise write past the end of out.
    if (out.size() != count)
        return false;
    for (size_t i = 0; i < count; ++i)
        read(elements + i * elementSize, out[i]);
    return true;
}

void ReadVertexElement(const uint8_t* element, CombineInstance& instance)
{
    instance.mesh = ResolveCombineMesh(ReadInt32(element + 0));
    instance.streamsMesh = ResolveCombineMesh(ReadInt32(element + 8));
    // The matrix takes bytes 12 to 75 and the scale-offsets 76 to 91 and 92 to 107, which ends
    // exactly at the 108-byte record size.
    std::memcpy(instance.transform.GetPtr(), element + 12, 64);
    std::memcpy(&instance.lightmapScaleOffset, element + 76, 16);
    std::memcpy(&instance.realtimeLightmapScaleOffset, element + 92, 16);
}

void ReadIndexElement(const uint8_t* element, CombineInstance& instance)
{
    instance.mesh = ResolveCombineMesh(ReadInt32(element + 0));
    instance.vertexOffset = ReadInt32(element + 4);
    instance.subMeshIndex = ReadInt32(element + 12);
    std::memcpy(instance.transform.GetPtr(), element + 16, 64);
}
} // namespace

Mesh* StaticBatchingCombineVertices(const uint8_t* elements, size_t count, const char* name)
{
    dynamic_array<CombineInstance> instances(kMemTempAlloc);
    if (!ReadElements(elements, count, kStaticBatchingVertexElementSize, instances, &ReadVertexElement))
        return nullptr;
    Object* object = ProduceObjectOfClass<Mesh>(kMemBaseObject, CreationMode::kRegister);
    if (object == nullptr)
        return nullptr;
    Mesh* mesh = static_cast<Mesh*>(Object::AssignNewInstanceID(object));
    mesh->Reset();
    mesh->AwakeFromLoad(kAwakeModeDefault);
    CombineMeshVertices(instances.data(), instances.size(), name != nullptr ? name : "", *mesh, true);
    return mesh;
}

void StaticBatchingCombineIndices(const uint8_t* elements, size_t count, Mesh& mesh)
{
    dynamic_array<CombineInstance> instances(kMemTempAlloc);
    if (!ReadElements(elements, count, kStaticBatchingIndexElementSize, instances, &ReadIndexElement))
        return;
    CombineMeshIndices(instances.data(), instances.size(), mesh, false, true);
    // Both flags are set before the awakening, because that call uploads the mesh under them.
    mesh.SetIsReadable(false);
    mesh.SetKeepIndices(true);
    mesh.AwakeFromLoad(kAwakeModeDefault);
}
} // namespace morix

/*
 * Copies a mesh's positions and triangles into the caller's arrays and, unless told otherwise,
 * welds them. Both failure checks come before the first write, so a false result leaves the arrays
 * as they were.
 */
#include "Modules/Physics/Cooking/CollisionMeshData.h"

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/VertexWelding.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/SceneContent/GameObjects/GameObjectQueries.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"

namespace morix
{
namespace
{
void LogNotAccessible(const Mesh& mesh)
{
    String context;
    if (mesh.GetOwnerInstanceID() != 0)
    {
        const String owner = GetHierarchyPathDescription(InstanceIDToObject(mesh.GetOwnerInstanceID(), false));
        if (!owner.empty())
        {
            context.Append(owner);
            context.AppendCString(", ");
        }
    }
    // The player keeps no asset paths.
    context.AppendCString("Mesh asset path \"\" Mesh name \"");
    context.AppendCString(mesh.GetName());
    context.AppendCString("\"");
    MORIX_LOG_ERROR_OBJECT(mesh.GetInstanceID(),
                           "CollisionMeshData couldn't be created because the mesh has been marked as non-accessible. %s", context.c_str());
}
} // namespace

bool ExtractCollisionMeshData(const Mesh& mesh, dynamic_array<Vector3f>& vertices, dynamic_array<uint32_t>& indices,
                              dynamic_array<uint32_t>& remap, bool skipWeld)
{
    const uint32_t vertexCount = mesh.GetVertexCount();
    if (vertexCount == 0)
        return false;
    // The vertex count can be known while the data itself is gone. An empty mesh has already
    // returned without an error.
    if (mesh.GetVertexData().GetDataPtr() == nullptr)
    {
        LogNotAccessible(mesh);
        return false;
    }
    vertices.resize_uninitialized(vertexCount);
    // GetVertices writes through a bare pointer, so the array must have its full size first.
    mesh.GetVertices(vertices.data());
    mesh.GetAllTriangles(indices);
    remap.clear();
    // A quad stored as 6 vertices with 4 distinct positions ends with 4 vertices, still 6 indices,
    // and 6 remap entries.
    if (!skipWeld)
        WeldVertexPositions(vertices, indices, remap);
    return true;
}
} // namespace morix

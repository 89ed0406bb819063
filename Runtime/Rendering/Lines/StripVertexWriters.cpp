/*
 * Packs one strip vertex at a time into raw memory, with no padding between attributes. Both
 * writers transform the position, then push each attribute through Put, which moves the caller's
 * cursor, so the order of the calls is the vertex layout.
 */
#include "Runtime/Rendering/Lines/StripVertexWriters.h"

#include <cstring>

namespace morix
{
namespace
{
void Put(uint8_t*& cursor, const void* data, size_t bytes)
{
    // A byte copy puts no alignment demand on the cursor. Nothing checks the room left, so the
    // caller must have reserved a whole vertex.
    std::memcpy(cursor, data, bytes);
    cursor += bytes;
}

void PutFloats(uint8_t*& cursor, float a, float b, float c)
{
    const float values[3] = {a, b, c};
    Put(cursor, values, sizeof(values));
}
} // namespace

void AppendStripVertex(uint8_t*& cursor, const Matrix4x4f& matrix, const Vector3f& position, ColorRGBA32 color, float u, const Vector2f&,
                       float v)
{
    const Vector3f out = matrix.MultiplyPoint3(position);
    PutFloats(cursor, out.x, out.y, out.z);
    Put(cursor, &color, sizeof(color));
    Put(cursor, &u, sizeof(u));
    Put(cursor, &v, sizeof(v));
}

void AppendStripVertexWithNormalAndTangent(uint8_t*& cursor, const Matrix4x4f& matrix, const Vector3f& position, ColorRGBA32 color, float u,
                                           const Vector2f& extra, float v)
{
    const Vector3f out = matrix.MultiplyPoint3(position);
    PutFloats(cursor, out.x, out.y, out.z);
    PutFloats(cursor, matrix(0, 2), matrix(1, 2), matrix(2, 2));
    Put(cursor, &color, sizeof(color));
    Put(cursor, &u, sizeof(u));
    Put(cursor, &v, sizeof(v));
    // The vector's length is kept: with an identity matrix, extra (0, 2) gives (0, 2, 0, 1).
    const float tangent[4] = {matrix(0, 0) * extra.x + matrix(0, 1) * extra.y, matrix(1, 0) * extra.x + matrix(1, 1) * extra.y,
                              matrix(2, 0) * extra.x + matrix(2, 1) * extra.y, 1.0f};
    Put(cursor, tangent, sizeof(tangent));
}
} // namespace morix

#pragma once
// The two vertices strips are written in, and the writers that append one vertex at a cursor:
//
//   plain, 24 bytes: position (3 floats), colour (4 bytes r, g, b, a), u, v
//   lit,   52 bytes: position, normal (3 floats), colour, u, v, tangent (4 floats, w = 1)
//
// The matrix takes the strip's expanded point into output space: the position is
// matrix * (x, y, z, 1); the lit form's normal is the matrix's third column (not normalised) and
// its tangent the 2D vector it is given mapped by the first two columns.
//
// Pure functions; any thread (geometry jobs write strips straight into device memory).

#include <cstdint>

#include "Foundation/Math/Color.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/Rendering/Lines/StripBuilder.h"

namespace morix
{
// The vertex sizes are the strip builder's (kStripVertexSize, kStripVertexLitSize).

// Both advance the cursor by one vertex. `extra` is the 2D vector across the strip there, which
// only the lit form uses.
void AppendStripVertex(uint8_t*& cursor, const Matrix4x4f& matrix, const Vector3f& position, ColorRGBA32 color, float u, const Vector2f& extra,
                       float v);
void AppendStripVertexWithNormalAndTangent(uint8_t*& cursor, const Matrix4x4f& matrix, const Vector3f& position, ColorRGBA32 color, float u,
                                           const Vector2f& extra, float v);
} // namespace morix

#pragma once
// Integer paths: closed loops of 64-bit points, scaled by 10,000,000 (a resolution of 1e-7
// world units), in which composite colliders and their members exchange outlines; and the
// polygon unions over them. Clipper does the unions; only IntPaths.cpp sees it.
//
// Every conversion first bounds the points: a path with a non-finite point or one beyond
// 1,000,000 from the origin is dropped whole, so no coordinate reaches Clipper outside its
// range and no float is truncated outside the integer range.
//
// Pure functions; any thread (each call makes its own Clipper object).

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Vector2.h"

namespace morix
{
class Polygon2D;

struct IntPoint
{
    static constexpr const char* kTypeName = "IntPoint";

    int64_t X = 0;
    int64_t Y = 0;

    bool operator==(const IntPoint& other) const { return X == other.X && Y == other.Y; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(X, "X");
        transfer.Transfer(Y, "Y");
    }
};

using IntPath = dynamic_array<IntPoint>;
using IntPaths = dynamic_array<IntPath>;

// How overlapping loops of one union are filled.
enum IntPathFillRule : int32_t
{
    kIntPathFillEvenOdd = 0,
    kIntPathFillNonZero = 1,
};

constexpr float kIntPathScale = 10000000.0f;
constexpr float kIntPathInverseScale = 0.0000001f;
// Clipper's cleaning distance in integer units.
constexpr double kIntPathCleanDistance = 1.415;

// A float coordinate times the scale, truncated toward zero (0.12345678 -> 1,234,567).
int64_t ToIntPathCoordinate(float value);
// Whether a body-space point may become an integer point: finite and within 1,000,000 of
// the origin.
bool IsIntPathPoint(float x, float y);

// One integer path per path of the polygon: each point plus the offset through the x and y
// of M, scaled and truncated. Paths with a point failing IsIntPathPoint are dropped.
void Polygon2DToIntPaths(const Polygon2D& polygon, const Matrix4x4f& matrix, const Vector2f& offset, IntPaths& output);
// One path per integer path, each coordinate converted to float and times the scale.
void IntPathsToPolygon2D(const IntPaths& paths, Polygon2D& output, float scale);

// The union of the given paths (closed loops, in order) under the fill rule, into output
// (replaced). No cleaning. Paths of fewer than 3 points take part as Clipper takes them.
void UniteIntPaths(const IntPath* const* paths, size_t count, IntPathFillRule rule, IntPaths& output);
// The union of all paths with the non-zero rule, each result cleaned at 1.415 units.
void UnionIntPaths(const IntPaths& input, IntPaths& output);

enum IntPathOperation : int32_t
{
    kIntPathUnion = 0,
    kIntPathDifference = 1,
};
// The subject paths united with, or less, the clip paths (both closed, both non-zero), into
// output (replaced; it may be the subject). No cleaning.
void CombineIntPaths(const IntPaths& subject, const IntPaths& clip, IntPathOperation operation, IntPaths& output);
} // namespace morix

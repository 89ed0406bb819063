#pragma once
// Box2D 2.4.1 called as an independent peer of the solver's tests and benchmarks. Only plain
// records cross this header: Box2D's global names and macros (b2_linearSlop, b2Vec2 …) stay in
// Box2DPeer.cpp and never meet the solver's own, which live in namespace morix.

#include <cstdint>

namespace morix::peer
{
struct Vec
{
    float x, y;
};

// A rigid pose given by its sine and cosine, so both sides rotate with the same numbers.
struct Pose
{
    Vec p;
    float s, c;
};

enum class ShapeKind : int32_t
{
    Circle,
    Polygon,
    // Two-sided segment (no ghost vertices).
    Edge
};

// Circle: points[0] is the centre. Polygon: count vertices with their normals and centroid, taken
// as they stand (not re-wrapped). Edge: points[0] and points[1].
struct Shape
{
    ShapeKind kind;
    float radius;
    int32_t count;
    Vec points[8];
    Vec normals[8];
    Vec centroid;
};

struct Polygon
{
    int32_t count;
    Vec vertices[8];
    Vec normals[8];
    Vec centroid;
};

struct Mass
{
    float mass;
    Vec center;
    float inertia;
};

struct Ray
{
    Vec p1, p2;
    float maxFraction;
};

struct RayHit
{
    Vec normal;
    float fraction;
};

// Box2D's polygon from a point set: its hull, normals and centroid.
Polygon SetPolygon(const Vec* points, int32_t count);
Mass ComputeMass(const Shape& shape, float density);
bool RayCast(const Shape& shape, const Pose& pose, const Ray& ray, RayHit* hit);

// A Box2D shape built once from a record, for timing loops.
class PreparedShape
{
public:
    explicit PreparedShape(const Shape& shape);
    ~PreparedShape();
    PreparedShape(const PreparedShape&) = delete;
    PreparedShape& operator=(const PreparedShape&) = delete;

    const void* Get() const { return m_shape; }

private:
    void* m_storage;
    void* m_shape;
};

// Timing loops run inside the peer so that no record is converted per call: each returns a
// checksum of its answers, which the caller keeps alive.
float SetPolygons(const Vec* points, const int32_t* counts, int32_t setCount);
int32_t RayCasts(const PreparedShape& shape, const Pose& pose, const Ray* rays, int32_t rayCount);
} // namespace morix::peer

// The one source that includes Box2D: plain records in, Box2D's answers out.
#include "Modules/Physics2D/Solver/Tests/Peer/Box2DPeer.h"

#include <box2d/box2d.h>

#include <new>

namespace morix::peer
{
namespace
{
static_assert(sizeof(Vec) == sizeof(b2Vec2), "points cross the peer as Box2D's own");
static_assert(sizeof(Ray) == sizeof(b2RayCastInput), "rays cross the peer as Box2D's own");

b2Vec2 V(const Vec& v) { return b2Vec2(v.x, v.y); }
Vec P(const b2Vec2& v) { return Vec{v.x, v.y}; }

b2Transform T(const Pose& pose)
{
    b2Transform xf;
    xf.p = V(pose.p);
    xf.q.s = pose.s;
    xf.q.c = pose.c;
    return xf;
}

// Placement of the shape a record describes, in storage large enough for any of them.
union AnyShape
{
    AnyShape() {}
    ~AnyShape() {}
    b2CircleShape circle;
    b2PolygonShape polygon;
    b2EdgeShape edge;
};

b2Shape* Build(const Shape& shape, void* storage)
{
    switch (shape.kind)
    {
        case ShapeKind::Circle:
        {
            b2CircleShape* circle = new (storage) b2CircleShape();
            circle->m_p = V(shape.points[0]);
            circle->m_radius = shape.radius;
            return circle;
        }
        case ShapeKind::Polygon:
        {
            b2PolygonShape* polygon = new (storage) b2PolygonShape();
            polygon->m_count = shape.count;
            for (int32_t i = 0; i < shape.count; ++i)
            {
                polygon->m_vertices[i] = V(shape.points[i]);
                polygon->m_normals[i] = V(shape.normals[i]);
            }
            polygon->m_centroid = V(shape.centroid);
            polygon->m_radius = shape.radius;
            return polygon;
        }
        case ShapeKind::Edge:
        {
            b2EdgeShape* edge = new (storage) b2EdgeShape();
            edge->SetTwoSided(V(shape.points[0]), V(shape.points[1]));
            edge->m_radius = shape.radius;
            return edge;
        }
    }
    return nullptr;
}
} // namespace

Polygon SetPolygon(const Vec* points, int32_t count)
{
    b2PolygonShape polygon;
    polygon.Set(reinterpret_cast<const b2Vec2*>(points), count);
    Polygon result{};
    result.count = polygon.m_count;
    for (int32_t i = 0; i < polygon.m_count; ++i)
    {
        result.vertices[i] = P(polygon.m_vertices[i]);
        result.normals[i] = P(polygon.m_normals[i]);
    }
    result.centroid = P(polygon.m_centroid);
    return result;
}

Mass ComputeMass(const Shape& shape, float density)
{
    AnyShape storage;
    b2Shape* built = Build(shape, &storage);
    b2MassData data{};
    built->ComputeMass(&data, density);
    built->~b2Shape();
    return Mass{data.mass, P(data.center), data.I};
}

bool RayCast(const Shape& shape, const Pose& pose, const Ray& ray, RayHit* hit)
{
    AnyShape storage;
    b2Shape* built = Build(shape, &storage);
    b2RayCastInput input;
    input.p1 = V(ray.p1);
    input.p2 = V(ray.p2);
    input.maxFraction = ray.maxFraction;
    b2RayCastOutput output{};
    const bool result = built->RayCast(&output, input, T(pose), 0);
    built->~b2Shape();
    if (result)
        *hit = RayHit{P(output.normal), output.fraction};
    return result;
}

PreparedShape::PreparedShape(const Shape& shape)
{
    AnyShape* storage = new AnyShape;
    m_storage = storage;
    m_shape = Build(shape, storage);
}

PreparedShape::~PreparedShape()
{
    static_cast<b2Shape*>(m_shape)->~b2Shape();
    delete static_cast<AnyShape*>(m_storage);
}

float SetPolygons(const Vec* points, const int32_t* counts, int32_t setCount)
{
    float checksum = 0.0f;
    for (int32_t i = 0; i < setCount; ++i)
    {
        b2PolygonShape polygon;
        polygon.Set(reinterpret_cast<const b2Vec2*>(points + 8 * i), counts[i]);
        checksum += polygon.m_centroid.x + float(polygon.m_count);
    }
    return checksum;
}

int32_t RayCasts(const PreparedShape& shape, const Pose& pose, const Ray* rays, int32_t rayCount)
{
    const b2Shape* built = static_cast<const b2Shape*>(shape.Get());
    const b2Transform xf = T(pose);
    int32_t hits = 0;
    for (int32_t i = 0; i < rayCount; ++i)
    {
        b2RayCastOutput output;
        hits += built->RayCast(&output, reinterpret_cast<const b2RayCastInput&>(rays[i]), xf, 0) ? 1 : 0;
    }
    return hits;
}
} // namespace morix::peer

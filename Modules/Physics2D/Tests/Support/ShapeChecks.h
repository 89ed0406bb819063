#pragma once
// Read-back checks of the fixtures the 2D colliders made: the lowest point of a fixture's skin,
// and the NumPy coverage check (Fixtures/PolygonCoverage.py) of a collider's convex pieces
// against the paths they must fill under the odd rule.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "Foundation/Math/Polygon2D.h"
#include "Modules/Physics2D/Bodies/Collider2D.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/CapsuleShape.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/CircleShape.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/PolygonShape.h"
#include "Modules/Physics2D/Solver/Dynamics/Body.h"
#include "Modules/Physics2D/Solver/Dynamics/Fixture.h"
#include "Tools/TestSupport/CommandOutput.h"

namespace morix::test
{
// The lowest world point of a fixture's skin (circle, capsule or polygon).
inline float LowestSkinPoint(const b2Fixture& fixture)
{
    const b2Transform& xf = fixture.GetBody()->GetTransform();
    const b2Shape* shape = fixture.GetShape();
    float lowest = 1e9f;
    if (shape->GetType() == b2Shape::e_circle)
        lowest = b2Mul(xf, static_cast<const b2CircleShape*>(shape)->m_p).y;
    else if (shape->GetType() == b2Shape::e_capsule)
    {
        const b2CapsuleShape* capsule = static_cast<const b2CapsuleShape*>(shape);
        lowest = std::fmin(b2Mul(xf, capsule->m_vertex1).y, b2Mul(xf, capsule->m_vertex2).y);
    }
    else if (shape->GetType() == b2Shape::e_polygon)
    {
        const b2PolygonShape* polygon = static_cast<const b2PolygonShape*>(shape);
        for (int v = 0; v < polygon->m_count; ++v)
            lowest = std::fmin(lowest, b2Mul(xf, polygon->m_vertices[v]).y);
    }
    return lowest - shape->m_radius;
}

// The NumPy check of the collider's pieces (world space, on the ground body) against its paths.
inline std::string Coverage(const std::vector<Polygon2DPath>& paths, const Collider2D& collider)
{
    const std::string name = testing::TempDir() + "polygon_coverage.txt";
    {
        std::ofstream out(name);
        out.precision(9);
        for (const Polygon2DPath& path : paths)
        {
            out << "path";
            for (const Vector2f& point : path)
                out << " " << point.x << " " << point.y;
            out << "\n";
        }
        for (const b2Fixture* fixture : collider.GetFixtures())
        {
            const b2PolygonShape* piece = static_cast<const b2PolygonShape*>(fixture->GetShape());
            out << "piece";
            for (int i = 0; i < piece->m_count; ++i)
                out << " " << piece->m_vertices[i].x << " " << piece->m_vertices[i].y;
            out << "\n";
        }
    }
    return test::CommandOutput("/usr/bin/python3 " MORIX_PHYSICS2D_FIXTURES "/PolygonCoverage.py " + name + " 2>&1");
}

} // namespace morix::test

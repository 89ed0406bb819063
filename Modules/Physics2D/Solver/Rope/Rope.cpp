/*
 * Simulates a chain of point masses by correcting positions directly and reading velocities back
 * from the movement. Initialize copies the points and records the segment lengths and bend angles
 * as the rest shape. Step predicts new positions, lets SolveC2 (length) and SolveC3 (bending)
 * adjust them in place, then derives velocities from the total displacement. The loops are bounded
 * by m_count, so a rope without a successful Initialize has nothing to move or draw.
 */
#include "Modules/Physics2D/Solver/Rope/Rope.h"

#include <cmath>

#include "Modules/Physics2D/Solver/Common/Draw.h"

namespace morix
{
namespace
{
template<typename T>
T* AllocArray(int32_t count)
{
    return count > 0 ? static_cast<T*>(b2Alloc(count * static_cast<int32_t>(sizeof(T)))) : nullptr;
}
} // namespace

b2Rope::b2Rope()
    : m_count(0)
    , m_ps(nullptr)
    , m_p0s(nullptr)
    , m_vs(nullptr)
    , m_ims(nullptr)
    , m_Ls(nullptr)
    , m_as(nullptr)
    , m_gravity(0.0f, 0.0f)
    , m_damping(0.0f)
    , m_k2(1.0f)
    , m_k3(0.1f)
{
}

b2Rope::~b2Rope() { Release(); }

void b2Rope::Release()
{
    b2Free(m_ps);
    b2Free(m_p0s);
    b2Free(m_vs);
    b2Free(m_ims);
    b2Free(m_Ls);
    b2Free(m_as);
    // Cleared pointers keep a later Release, from the destructor or another Initialize, from
    // freeing the same blocks twice.
    m_ps = m_p0s = m_vs = nullptr;
    m_ims = m_Ls = m_as = nullptr;
    m_count = 0;
}

void b2Rope::Initialize(const b2RopeDef* def)
{
    // A second initialisation replaces the first rather than leaking its arrays.
    Release();
    if (def == nullptr || def->count <= 0 || def->vertices == nullptr || def->masses == nullptr)
        return;
    const int32_t count = def->count;
    m_ps = AllocArray<b2Vec2>(count);
    m_p0s = AllocArray<b2Vec2>(count);
    m_vs = AllocArray<b2Vec2>(count);
    m_ims = AllocArray<float>(count);
    m_Ls = AllocArray<float>(count - 1);
    m_as = AllocArray<float>(count - 2);
    // One point has no segment and two points have no bend, so a null m_Ls or m_as is a failure
    // only in longer ropes.
    if (m_ps == nullptr || m_p0s == nullptr || m_vs == nullptr || m_ims == nullptr || (count > 1 && m_Ls == nullptr) ||
        (count > 2 && m_as == nullptr))
    {
        Release();
        return;
    }
    m_count = count;
    for (int32_t i = 0; i < count; ++i)
    {
        m_ps[i] = def->vertices[i];
        m_p0s[i] = def->vertices[i];
        m_vs[i].SetZero();
        const float mass = def->masses[i];
        // Inverse mass 0 pins a point: gravity skips it, and corrections are scaled by this value,
        // so it stays put.
        m_ims[i] = mass > 0.0f ? 1.0f / mass : 0.0f;
    }
    for (int32_t i = 0; i < count - 1; ++i)
        m_Ls[i] = b2Distance(m_ps[i], m_ps[i + 1]);
    for (int32_t i = 0; i < count - 2; ++i)
    {
        const b2Vec2 d1 = m_ps[i + 1] - m_ps[i];
        const b2Vec2 d2 = m_ps[i + 2] - m_ps[i + 1];
        // Signed turn from one segment to the next: 0 when straight, and pi/2 for d1 = (1, 0), d2
        // = (0, 1).
        m_as[i] = b2Atan2(b2Cross(d1, d2), b2Dot(d1, d2));
    }
    m_gravity = def->gravity;
    m_damping = def->damping;
    m_k2 = def->k2;
    m_k3 = def->k3;
}

void b2Rope::Step(float h, int32_t iterations)
{
    // A zero step would divide by zero when velocities are rebuilt below.
    if (h == 0.0f)
        return;
    const float d = std::exp(-h * m_damping);
    for (int32_t i = 0; i < m_count; ++i)
    {
        m_p0s[i] = m_ps[i];
        if (m_ims[i] > 0.0f)
            m_vs[i] += h * m_gravity;
        m_vs[i] *= d;
        m_ps[i] += h * m_vs[i];
    }
    for (int32_t i = 0; i < iterations; ++i)
    {
        SolveC2();
        SolveC3();
        // Bending shifts points and so changes segment lengths; this second pass pulls them back.
        SolveC2();
    }
    const float inverseH = 1.0f / h;
    for (int32_t i = 0; i < m_count; ++i)
        m_vs[i] = inverseH * (m_ps[i] - m_p0s[i]);
}

void b2Rope::SolveC2()
{
    for (int32_t i = 0; i < m_count - 1; ++i)
    {
        b2Vec2& p1 = m_ps[i];
        b2Vec2& p2 = m_ps[i + 1];
        b2Vec2 d = p2 - p1;
        const float L = d.Normalize();
        const float im1 = m_ims[i];
        const float im2 = m_ims[i + 1];
        if (im1 + im2 == 0.0f)
            continue;
        const float s1 = im1 / (im1 + im2);
        const float s2 = im2 / (im1 + im2);
        // The inverse masses share out the error. With rest length 1, current length 1.5, equal
        // masses and m_k2 = 1, each end moves 0.25 inwards.
        p1 -= m_k2 * s1 * (m_Ls[i] - L) * d;
        p2 += m_k2 * s2 * (m_Ls[i] - L) * d;
    }
}

void b2Rope::SetAngle(float angle)
{
    for (int32_t i = 0; i < m_count - 2; ++i)
        m_as[i] = angle;
}

void b2Rope::SolveC3()
{
    for (int32_t i = 0; i < m_count - 2; ++i)
    {
        b2Vec2& p1 = m_ps[i];
        b2Vec2& p2 = m_ps[i + 1];
        b2Vec2& p3 = m_ps[i + 2];
        const float m1 = m_ims[i];
        const float m2 = m_ims[i + 1];
        const float m3 = m_ims[i + 2];
        const b2Vec2 d1 = p2 - p1;
        const b2Vec2 d2 = p3 - p2;
        const float L1sqr = d1.LengthSquared();
        const float L2sqr = d2.LengthSquared();
        // A zero-length segment has no direction, and its squared length is a divisor below.
        if (L1sqr * L2sqr == 0.0f)
            continue;
        const float a = b2Cross(d1, d2);
        const float b = b2Dot(d1, d2);
        float angle = b2Atan2(a, b);
        const b2Vec2 Jd1 = (-1.0f / L1sqr) * d1.Skew();
        const b2Vec2 Jd2 = (1.0f / L2sqr) * d2.Skew();
        // The three gradients sum to zero, so bending free points leaves their centre of mass
        // where it was.
        const b2Vec2 J1 = -Jd1;
        const b2Vec2 J2 = Jd1 - Jd2;
        const b2Vec2 J3 = Jd2;
        const float mass = m1 * b2Dot(J1, J1) + m2 * b2Dot(J2, J2) + m3 * b2Dot(J3, J3);
        if (mass == 0.0f)
            continue;
        const float inverseMass = 1.0f / mass;
        float C = angle - m_as[i];
        // Whole turns onto the angle until C lies in [−pi, pi] (a rest angle that is not finite
        // bends nothing, rather than turning without end or moving points to infinity).
        if (!std::isfinite(C))
            continue;
        if (std::fabs(C) > b2_pi)
        {
            // With angle 3.0 and rest angle -3.0, C is 6.0; one turn off gives about -0.28, the
            // short way round.
            angle -= 2.0f * b2_pi * std::round(C / (2.0f * b2_pi));
            C = angle - m_as[i];
            // A rest angle so large that single precision has no whole turns near it.
            if (std::fabs(C) > b2_pi + 1e-3f)
                continue;
        }
        const float impulse = -m_k3 * inverseMass * C;
        p1 += (m1 * impulse) * J1;
        p2 += (m2 * impulse) * J2;
        p3 += (m3 * impulse) * J3;
    }
}

void b2Rope::Draw(b2Draw* draw) const
{
    const b2Color color(0.4f, 0.5f, 0.7f);
    for (int32_t i = 0; i < m_count - 1; ++i)
        draw->DrawSegment(m_ps[i], m_ps[i + 1], color);
}
} // namespace morix

#pragma once
// A stand-alone position-based rope: point masses joined by stretch and bend constraints,
// stepped by Verlet-style integration. It takes no part in worlds or contacts.

#include <cstdint>

#include "Modules/Physics2D/Solver/Common/Math.h"

namespace morix
{
class b2Draw;

struct b2RopeDef
{
    b2Vec2* vertices = nullptr;
    int32_t count = 0;
    // A point of mass 0 is fixed.
    float* masses = nullptr;
    b2Vec2 gravity = b2Vec2(0.0f, 0.0f);
    float damping = 0.0f;
    float k2 = 1.0f; // stretching stiffness
    float k3 = 0.1f; // bending stiffness
};

class b2Rope
{
public:
    b2Rope();
    ~b2Rope();
    b2Rope(const b2Rope&) = delete;
    b2Rope& operator=(const b2Rope&) = delete;

    void Initialize(const b2RopeDef* def);
    void Step(float timeStep, int32_t iterations);
    void SetAngle(float angle);
    void Draw(b2Draw* draw) const;

    int32_t GetVertexCount() const { return m_count; }
    const b2Vec2* GetVertices() const { return m_ps; }

private:
    void Release();
    void SolveC2();
    void SolveC3();

    int32_t m_count;
    b2Vec2* m_ps;
    b2Vec2* m_p0s;
    b2Vec2* m_vs;
    float* m_ims;
    float* m_Ls;
    float* m_as;
    b2Vec2 m_gravity;
    float m_damping;
    float m_k2;
    float m_k3;
};
} // namespace morix

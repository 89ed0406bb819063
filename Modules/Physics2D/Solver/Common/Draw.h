/*
 * Pairs a word of draw flags with pure virtual primitives that a renderer overrides. The flags are
 * only stored here and do not gate the Draw calls, so filtering is up to the code that reads
 * GetFlags.
 */
#pragma once
// The debug-drawing interface the engine's debug renderer implements.

#include <cstdint>

#include "Modules/Physics2D/Solver/Common/Math.h"

namespace morix
{
// Channels are stored as given, without clamping; a default-constructed colour is uninitialised.
struct b2Color
{
    b2Color() = default;
    b2Color(float rIn, float gIn, float bIn) : r(rIn), g(gIn), b(bIn) {}
    void Set(float rIn, float gIn, float bIn)
    {
        r = rIn;
        g = gIn;
        b = bIn;
    }
    float r, g, b;
};

// What is drawn, as bits of one word.
enum b2DrawFlag : uint32_t
{
    e_shapeBit = 0x0001,
    e_jointBit = 0x0002,
    e_aabbBit = 0x0004,
    e_pairBit = 0x0008,
    e_centerOfMassBit = 0x0010,
};

class b2Draw
{
public:
    b2Draw() : m_drawFlags(0) {}
    virtual ~b2Draw() = default;

    // Replaces the whole word, whereas AppendFlags and ClearFlags leave the other bits alone. A
    // combination of bits has to be cast to b2DrawFlag, since | on the enumerators yields an
    // integer.
    void SetFlags(b2DrawFlag drawFlags) { m_drawFlags = drawFlags; }
    uint32_t GetFlags() const { return m_drawFlags; }
    void AppendFlags(b2DrawFlag drawFlags) { m_drawFlags |= drawFlags; }
    // Clearing 0x0002 from 0x0007 leaves 0x0005.
    void ClearFlags(b2DrawFlag drawFlags) { m_drawFlags &= ~static_cast<uint32_t>(drawFlags); }

    virtual void DrawPolygon(const b2Vec2* vertices, int32_t vertexCount, const b2Color& color) = 0;
    virtual void DrawSolidPolygon(const b2Vec2* vertices, int32_t vertexCount, const b2Color& color) = 0;
    virtual void DrawCircle(const b2Vec2& center, float radius, const b2Color& color) = 0;
    virtual void DrawSolidCircle(const b2Vec2& center, float radius, const b2Vec2& axis, const b2Color& color) = 0;
    // Never called by the solver itself.
    virtual void DrawCapsule(const b2Vec2& p1, const b2Vec2& p2, float radius, const b2Color& color) = 0;
    virtual void DrawSolidCapsule(const b2Vec2& p1, const b2Vec2& p2, float radius, const b2Color& color) = 0;
    virtual void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color) = 0;
    virtual void DrawTransform(const b2Transform& xf) = 0;

protected:
    uint32_t m_drawFlags;
};
} // namespace morix

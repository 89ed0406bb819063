#pragma once
// The same scene built in our world and in Box2D 2.4.1's, stepped together at 60 Hz with 8
// velocity and 3 position iterations.

#include <vector>

#include "Modules/Physics2D/Solver/Dynamics/World.h"
#include "Modules/Physics2D/Solver/Tests/Dynamics/TestWorld.h"
#include "Modules/Physics2D/Solver/Tests/Peer/Box2DPeer.h"
#include "Modules/Physics2D/Solver/Tests/PeerRecords.h"

namespace morix::test
{
inline constexpr float kDt = 1.0f / 60.0f;

// Box2D 2.4.1 compiles its per-step limits in (2 units and a quarter turn); ours start wider
// until the 2D settings apply, so the compared scenes run with the peer's.
class PeerLimits
{
public:
    PeerLimits()
    {
        b2_maxTranslation = 2.0f;
        b2_maxTranslationSquared = 4.0f;
        b2_maxRotation = 0.5f * b2_pi;
        b2_maxRotationSquared = b2_maxRotation * b2_maxRotation;
    }
    ~PeerLimits() { b2ResetTuningValues(); }
    PeerLimits(const PeerLimits&) = delete;
    PeerLimits& operator=(const PeerLimits&) = delete;
};

struct Piece
{
    bool circle = false;
    // Circle radius, or the box's half extents.
    b2Vec2 size = b2Vec2(0.5f, 0.5f);
    b2BodyType type = b2_dynamicBody;
    b2Vec2 position = b2Vec2(0.0f, 0.0f);
    float angle = 0.0f;
    b2Vec2 velocity = b2Vec2(0.0f, 0.0f);
    float angularVelocity = 0.0f;
    float density = 1.0f;
    float friction = 0.6f;
    float restitution = 0.0f;
    bool bullet = false;
};

// The same scene in both worlds; bodies are numbered in the order they were added.
class TwoWorlds
{
public:
    explicit TwoWorlds(b2Vec2 gravity = b2Vec2(0.0f, -10.0f)) : ours(gravity), peer(test::ToPeer(gravity)) {}

    int32_t Add(const Piece& piece)
    {
        b2BodyDef def;
        def.type = piece.type;
        def.position = piece.position;
        def.angle = piece.angle;
        def.linearVelocity = piece.velocity;
        def.angularVelocity = piece.angularVelocity;
        def.bullet = piece.bullet;
        b2Body* body = ours.CreateBody(&def);
        b2CircleShape circle = test::Circle(piece.size.x);
        b2PolygonShape box = test::Box(piece.size.x, piece.size.y);
        b2FixtureDef fixtureDef;
        fixtureDef.shape = piece.circle ? static_cast<const b2Shape*>(&circle) : &box;
        fixtureDef.density = piece.density;
        fixtureDef.friction = piece.friction;
        fixtureDef.restitution = piece.restitution;
        body->CreateFixture(&fixtureDef);
        bodies.push_back(body);

        peer::WorldBody record{};
        record.shape = piece.circle ? test::ToPeer(circle) : test::ToPeer(box);
        record.type = int32_t(piece.type);
        record.position = test::ToPeer(piece.position);
        record.angle = piece.angle;
        record.velocity = test::ToPeer(piece.velocity);
        record.angularVelocity = piece.angularVelocity;
        record.density = piece.density;
        record.friction = piece.friction;
        record.restitution = piece.restitution;
        record.bullet = piece.bullet;
        record.allowSleep = true;
        return peer.AddBody(record);
    }

    void Step()
    {
        ours.Step(kDt, 8, 3);
        peer.Step(kDt, 8, 3);
    }

    b2World ours;
    peer::World peer;
    std::vector<b2Body*> bodies;
};

inline Piece Ground(b2Vec2 halfSize = b2Vec2(20.0f, 0.5f), b2Vec2 position = b2Vec2(0.0f, -0.5f), float angle = 0.0f)
{
    Piece ground;
    ground.type = b2_staticBody;
    ground.size = halfSize;
    ground.position = position;
    ground.angle = angle;
    return ground;
}
} // namespace morix::test

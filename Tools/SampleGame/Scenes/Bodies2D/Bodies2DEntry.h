#pragma once
// A listed scene's 2D physics ("bodies2d").
//
// Threads: any; no shared state.

#include "Tools/SampleGame/SampleSceneConstants.h"

namespace morix
{
// One box of a scene's 2D physics ("bodies2d"): a game object in the xy plane with a
// BoxCollider2D of its half size, drawn as the cube scaled by (halfSize, depth) unless it is the
// trigger; a static or dynamic Rigidbody2D at its start pose (angle in radians) and velocity, its
// collider's friction and bounciness (a PhysicsMaterial2D of its own), continuous collision for
// the bullet, and optionally a hinge (ZezuzOriro2D) about the world point "hinge" to the static
// world. The trigger has no rigidbody and no mesh.
struct ListedBody2D
{
    std::string name;
    bool isStatic = false;
    bool trigger = false;
    bool bullet = false;
    Vector2f halfSize = Vector2f(0.5f, 0.5f);
    float depth = 0.5f;
    Vector2f position;
    float angle = 0.0f;
    Vector2f velocity;
    float friction = 0.4f;
    float bounciness = 0.0f;
    // The body's drags, Box2D's damping ("linearDrag", "angularDrag"; 0 unless given).
    float linearDrag = 0.0f;
    float angularDrag = 0.0f;
    bool hasHinge = false;
    Vector2f hinge;
    ColorRGBA color;
};

// A scene's 2D physics: the project's 2D settings it asks for (gravity, iterations) and the step
// a script of the scene takes the world by, stepsPerFrame times each frame, auto simulation off
// while the scene plays, so that the poses at the scene's last frame follow from its frames alone.
struct ListedBodies2D final : ListedKindEntry
{
    static constexpr SampleSceneKind kKind = SampleSceneKind::kBodies2D;

    Vector2f gravity = Vector2f(0.0f, -9.81f);
    float step = 0.02f;
    int32_t velocityIterations = 8;
    int32_t positionIterations = 3;
    int32_t stepsPerFrame = 1;
    std::vector<ListedBody2D> bodies;
};
} // namespace morix

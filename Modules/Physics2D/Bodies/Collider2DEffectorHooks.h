#pragma once
// What a collider asks of the effectors, which sit above it: the record the effectors install
// (InstallEffector2DColliderHooks, from the module's class list). Without it a collider finds
// no effector on its game object and tells none that it left.
//
// Main thread.

namespace morix
{
class Collider2D;
class Effector2D;
class Object;
struct TypeRecord;

struct Collider2DEffectorHooks
{
    // The effectors' base class, which a collider looks for on its game object.
    const TypeRecord* (*typeRecord)() = nullptr;
    // The object of that class as an effector.
    Effector2D* (*effectorOf)(Object& object) = nullptr;
    // The effector drops its records of the collider, which now feeds another one or none.
    void (*forgetCollider)(Effector2D& effector, const Collider2D& collider) = nullptr;
};
void SetCollider2DEffectorHooks(const Collider2DEffectorHooks* hooks);
const Collider2DEffectorHooks* GetCollider2DEffectorHooks();
} // namespace morix

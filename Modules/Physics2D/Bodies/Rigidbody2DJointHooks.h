#pragma once
// What a rigidbody asks of the joints attached to its body, which sit above it: the record the
// joints install (InstallJoint2DRigidbodyHooks, from the module's class list). Without it a body
// sees no joint component: its solver joints are neither rebuilt nor taken down by it.
//
// Main thread.

#include "Foundation/Utilities/CommonHandles.h"

namespace morix
{
class Object;
struct TypeRecord;

struct Rigidbody2DJointHooks
{
    // The joints' base class.
    const TypeRecord* (*typeRecord)() = nullptr;
    // The component behind a solver joint's user data (never null there).
    InstanceID (*instanceID)(const void* userData) = nullptr;
    // The solver joint of a joint component of that class is made again, or taken down.
    void (*recreate)(Object& joint, bool discardState) = nullptr;
    void (*destroy)(Object& joint, bool discardState) = nullptr;
};
void SetRigidbody2DJointHooks(const Rigidbody2DJointHooks* hooks);
const Rigidbody2DJointHooks* GetRigidbody2DJointHooks();
} // namespace morix

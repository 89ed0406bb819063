/*
 * Expands the physics rows into the working call table. The first pass defines the generated entry
 * functions, two more fill parallel arrays with the names and their functions, and a last one
 * counts the entries the rows should give. Static assertions compare those results at compile
 * time, and the registrar then hands both arrays to the Mono binding layer.
 */
#include "Modules/Physics/Bindings/PhysicsBindings.h"

#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Modules/Physics/Bindings/PhysicsBindingFunctions.h"

namespace morix
{
namespace
{
// Reduces a call with two outputs to one value, the shape a getExpr needs. It stands above the row
// expansion so that the definitions there can name it.
Vector3f JointCurrentForce(const Joint& joint)
{
    Vector3f force, torque;
    joint.GetCurrentForces(force, torque);
    return force;
}

Vector3f JointCurrentTorque(const Joint& joint)
{
    // Both outputs have to be supplied even though only the torque is returned.
    Vector3f force, torque;
    joint.GetCurrentForces(force, torque);
    return torque;
}
} // namespace

PhysicsManager* GetPhysicsManagerForBindings() { return GetPhysicsManager(); }

MonoObject* ManagedObjectOfInstanceID(InstanceID instanceID)
{
    // ID 0 means no object, so it gives null without any lookup.
    return instanceID != 0 ? ManagedObjectFromInstanceID(instanceID, kTransferOptionNone) : nullptr;
}

// The entry functions of the rows not written by hand.
#define MORIX_PHYSICS_PROPERTY MORIX_PHYSICS_DEFINE_PROPERTY
#define MORIX_PHYSICS_GETTER MORIX_PHYSICS_DEFINE_GETTER
#define MORIX_PHYSICS_STRUCT_PROPERTY MORIX_PHYSICS_DEFINE_STRUCT_PROPERTY
#define MORIX_PHYSICS_STRUCT_GETTER MORIX_PHYSICS_DEFINE_STRUCT_GETTER
#define MORIX_PHYSICS_SETTING MORIX_PHYSICS_DEFINE_SETTING
#define MORIX_PHYSICS_STRUCT_SETTING MORIX_PHYSICS_DEFINE_STRUCT_SETTING
#define MORIX_PHYSICS_RETIRED_SETTING MORIX_PHYSICS_DEFINE_RETIRED_SETTING
#define MORIX_PHYSICS_RETIRED_PROPERTY MORIX_PHYSICS_DEFINE_RETIRED_PROPERTY
// Method rows expand to nothing in this pass; defining them here as well would clash with the
// hand-written functions at link time.
#define MORIX_PHYSICS_METHOD(...)
#include "Modules/Physics/Bindings/PhysicsBindings.inc"
#undef MORIX_PHYSICS_PROPERTY
#undef MORIX_PHYSICS_GETTER
#undef MORIX_PHYSICS_STRUCT_PROPERTY
#undef MORIX_PHYSICS_STRUCT_GETTER
#undef MORIX_PHYSICS_SETTING
#undef MORIX_PHYSICS_STRUCT_SETTING
#undef MORIX_PHYSICS_RETIRED_SETTING
#undef MORIX_PHYSICS_RETIRED_PROPERTY
#undef MORIX_PHYSICS_METHOD

namespace
{
// PICK keeps one of its two arguments and discards the other, so the same entries give names here
// and functions below in the same order.
#define MORIX_PHYSICS_PICK(name, function) name
const char* const kNames[] = {
#include "Modules/Physics/Bindings/PhysicsBindingEntries.inc"
    nullptr};
#undef MORIX_PHYSICS_PICK
#define MORIX_PHYSICS_PICK(name, function) function
const void* const kFunctions[] = {
#include "Modules/Physics/Bindings/PhysicsBindingEntries.inc"
    nullptr};
#undef MORIX_PHYSICS_PICK

#define MORIX_PHYSICS_PROPERTY MORIX_PHYSICS_COUNT_PROPERTY
#define MORIX_PHYSICS_GETTER MORIX_PHYSICS_COUNT_GETTER
#define MORIX_PHYSICS_STRUCT_PROPERTY MORIX_PHYSICS_COUNT_STRUCT_PROPERTY
#define MORIX_PHYSICS_STRUCT_GETTER MORIX_PHYSICS_COUNT_STRUCT_GETTER
#define MORIX_PHYSICS_SETTING MORIX_PHYSICS_COUNT_SETTING
#define MORIX_PHYSICS_STRUCT_SETTING MORIX_PHYSICS_COUNT_STRUCT_SETTING
#define MORIX_PHYSICS_RETIRED_SETTING MORIX_PHYSICS_COUNT_RETIRED_SETTING
#define MORIX_PHYSICS_RETIRED_PROPERTY MORIX_PHYSICS_COUNT_RETIRED_PROPERTY
#define MORIX_PHYSICS_METHOD MORIX_PHYSICS_COUNT_METHOD
// The rows continue this expression, each adding its +1 or +2, and the lone semicolon after the
// include ends it.
constexpr size_t kRowEntryCount = 0
#include "Modules/Physics/Bindings/PhysicsBindings.inc"
    ;
#undef MORIX_PHYSICS_PROPERTY
#undef MORIX_PHYSICS_GETTER
#undef MORIX_PHYSICS_STRUCT_PROPERTY
#undef MORIX_PHYSICS_STRUCT_GETTER
#undef MORIX_PHYSICS_SETTING
#undef MORIX_PHYSICS_STRUCT_SETTING
#undef MORIX_PHYSICS_RETIRED_SETTING
#undef MORIX_PHYSICS_RETIRED_PROPERTY
#undef MORIX_PHYSICS_METHOD

// The module serves 350 entries; CharacterJoint's 20 join with that component.
constexpr size_t kCharacterJointEntryCount = MORIX_PHYSICS_HAS_CHARACTER_JOINT ? 0 : 20;
// The subtraction leaves out the closing null: 351 elements mean 350 entries.
constexpr size_t kEntryCount = sizeof(kNames) / sizeof(kNames[0]) - 1;
static_assert(sizeof(kFunctions) == sizeof(kNames), "one function for each name");
static_assert(kEntryCount == kRowEntryCount, "every row makes the entries its form says");
// With CharacterJoint the table itself must hold 350 entries; without it 330, and the 20 added
// here make up the rest. A new method row makes the sum 351, so the literal has to change with it.
static_assert(kEntryCount + kCharacterJointEntryCount == 350, "the module's internal calls");
} // namespace

const char* const* GetPhysicsBindingNames(size_t& count)
{
    count = kEntryCount;
    return kNames;
}

const void* const* GetPhysicsBindingFunctions() { return kFunctions; }

// No count is passed along; each array carries its own end as the closing null.
void RegisterPhysicsInternalCalls() { RegisterInternalCallTable(kNames, kFunctions); }
} // namespace morix

// The generated 2D physics entries: every row declared by the module assembly (its metadata read
// by a small C# program, Fixtures/ManagedDeclarations2D.cs, compiled with mcs and run by
// Debian's mono) with the per-class counts of the scripting surface's tables; and the entry
// functions themselves, called with a wrapper laid out as the runtime's (the native pointer
// after the 16-byte header), against the native setters called directly on a twin object.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Modules/Physics2D/Bindings/Physics2DBindingRows.h"
#include "Modules/Physics2D/Bindings/Physics2DGeneratedBindings.h"
#include "Modules/Physics2D/Bindings/Physics2DOldStyleBindings.h"
#include "Modules/Physics2D/Bodies/Rigidbody2D.h"
#include "Modules/Physics2D/Effectors/AreaEffector2D.h"
#include "Modules/Physics2D/Effectors/PlatformEffector2D.h"
#include "Modules/Physics2D/Joints/JointRecords2D.h"
#include "Modules/Physics2D/Joints/ZezuzOriro2D.h"
#include "Modules/Physics2D/Tests/Support/Physics2DSceneTest.h"
#include "Tools/TestSupport/CommandOutput.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Each test gets native functions by their registered names and calls them as the runtime would,
// so a wrong table row shows up as well as a wrong body. EntryFunction finds the row, Entry gives
// the bare pointer a callable type, and FakeWrapper stands in for the managed object, so no
// scripting runtime starts in this process. The first test calls no entry: it compares the
// registered names with those the assembly declares. The round trips write through an entry, then
// compare with a twin object, with the native getters or with fixed numbers.
const void* EntryFunction(const char* name)
{
    size_t count = 0;
    const Physics2DBindingEntry* entries = GetPhysics2DGeneratedEntries(count);
    for (size_t i = 0; i < count; ++i)
        if (std::strcmp(entries[i].name, name) == 0)
            return entries[i].function;
    // ADD_FAILURE records the failure and carries on; FAIL would not compile here, since it
    // returns void from a function that has a result.
    ADD_FAILURE() << "no entry " << name;
    return nullptr;
}

// Signature cannot be deduced, so each call spells it out. The table holds untyped pointers, so
// the compiler cannot compare the type given here with the entry's real one: a wrong return or
// parameter type is undefined behaviour, not an error message.
template<class Signature>
Signature Entry(const char* name)
{
    // The const_cast comes first because reinterpret_cast may not drop const.
    return reinterpret_cast<Signature>(const_cast<void*>(EntryFunction(name)));
}

// A managed wrapper as the runtime lays it out: the header, then the native pointer.
struct FakeWrapper
{
    // The zero initialiser of bytes runs before this body, so it cannot wipe the pointer stored
    // here. What is copied is the pointer's own value, already converted to Object*. The wrapper
    // does not own the object.
    explicit FakeWrapper(Object* native) { std::memcpy(bytes + kManagedObjectNativePointerOffset, &native, sizeof(native)); }
    MonoObject* Get() { return reinterpret_cast<MonoObject*>(bytes); }
    // With the 16-byte header and an 8-byte pointer, bytes 16 to 23 hold the pointer and the rest
    // stay zero. An entry that read the header would find zeros there, not a class.
    alignas(8) unsigned char bytes[32] = {};
};

TEST(Physics2DGeneratedBindings, EveryRowIsDeclaredByTheModuleAssemblyWithTheTablesCounts)
{
    const std::string folder = testing::TempDir() + "managed_declarations_2d";
    const std::string program = folder + "/ManagedDeclarations2D.exe";
    // The && chain runs mono only once the folder exists and the program has compiled, and
    // MONO_PATH applies to that one command. Compiler and runtime errors are folded into the
    // output, so they are read as declared names below and appear in the failure messages.
    const std::string command = "mkdir -p " + folder + " && mcs -nologo -out:" + program +
                                " " MORIX_PHYSICS2D_FIXTURES "/ManagedDeclarations2D.cs 2>&1 && MONO_PATH=" MORIX_PHYSICS2D_MANAGED_FOLDER
                                " mono " +
                                program + " " MORIX_PHYSICS2D_MANAGED_FOLDER "/MorixEngine.Physics2DModule.dll 2>&1";
    // A set keeps one copy of a name printed several times, such as for overloads, so the counts
    // taken from it below are 0 or 1. The program prints names without the namespace, which is
    // added here to match the rows.
    std::set<std::string> declared;
    std::istringstream in(test::CommandOutput(command));
    for (std::string line; std::getline(in, line);)
        declared.insert("MorixEngine." + line);

    size_t count = 0;
    const Physics2DBindingEntry* entries = GetPhysics2DGeneratedEntries(count);
    std::set<std::string> names;
    std::map<std::string, int> perClass;
    for (size_t i = 0; i < count; ++i)
    {
        // insert reports false in second when the name is already there. The set is kept after
        // this loop, since the old-style names and the final reverse check both build on it.
        EXPECT_TRUE(names.insert(entries[i].name).second) << "registered twice: " << entries[i].name;
        EXPECT_EQ(declared.count(entries[i].name), 1u) << "not declared: " << entries[i].name;
        ++perClass[entries[i].managedClass];
    }
    // The entry counts of the scripting surface's class table.
    const std::map<std::string, int> expected = {
        {"Physics2D", 71},           {"Rigidbody2D", 67},       {"Collider2D", 25},         {"EdgeCollider2D", 5},
        {"CompositeCollider2D", 12}, {"PolygonCollider2D", 5},  {"CircleCollider2D", 2},    {"CapsuleCollider2D", 4},
        {"BoxCollider2D", 6},        {"Joint2D", 13},           {"AnchoredJoint2D", 6},     {"SpringJoint2D", 8},
        {"DistanceJoint2D", 6},      {"FrictionJoint2D", 4},    {"ZezuzOriro2D", 13},       {"RelativeJoint2D", 13},
        {"SliderJoint2D", 17},       {"TargetJoint2D", 12},     {"FixedJoint2D", 5},        {"WheelJoint2D", 11},
        {"Effector2D", 7},           {"AreaEffector2D", 14},    {"BuoyancyEffector2D", 14}, {"PointEffector2D", 16},
        {"PlatformEffector2D", 14},  {"SurfaceEffector2D", 12}, {"ConstantForce2D", 6},     {"PhysicsMaterial2D", 5},
    };
    // Comparing whole maps also catches a class that is missing or one too many. The 28 counts add
    // up to 393, so with the 56 old-style names the assembly must declare 449 distinct ones.
    EXPECT_EQ(perClass, expected);

    // The old-style set: declared too, and no name in both sets.
    int oldStyle = 0;
    // The list ends with a null pointer and carries no length, so the loop counts as it walks.
    for (const char* const* name = GetPhysics2DOldStyleNames(); *name != nullptr; ++name, ++oldStyle)
    {
        EXPECT_EQ(declared.count(*name), 1u) << "not declared: " << *name;
        EXPECT_TRUE(names.insert(*name).second) << "in both sets: " << *name;
    }
    EXPECT_EQ(oldStyle, 56);
    // Nothing declared that no row registers.
    for (const std::string& name : declared)
        EXPECT_EQ(names.count(name), 1u) << "declared without a row: " << name;
}

class Physics2DEntryRoundTrips : public test::Physics2DSceneTest
{
};

using GetFloat = float (*)(MonoObject*);
using SetFloat = void (*)(MonoObject*, float);
using GetBool = uint8_t (*)(MonoObject*);
using SetBool = void (*)(MonoObject*, uint8_t);
using GetInt = int32_t (*)(MonoObject*);
using SetInt = void (*)(MonoObject*, int32_t);

// Each value written through the entry setter reads back through the entry getter as the native
// setter stores it on a twin body (inside and outside the clamps).
TEST_F(Physics2DEntryRoundTrips, BodyFloatPropertiesMatchTheNativeSetters)
{
    Rigidbody2D* body = AddRigidbody(*MakeGameObject("body"));
    Rigidbody2D* twin = AddRigidbody(*MakeGameObject("twin"));
    FakeWrapper wrapper(body);
    // Member pointers let one loop drive every property: the two names go through the entries, the
    // two pointers straight to the native methods.
    struct Row
    {
        const char* getter;
        const char* setter;
        void (Rigidbody2D::*native)(float);
        float (Rigidbody2D::*read)() const;
    };
    const Row rows[] = {
        {"MorixEngine.Rigidbody2D::get_mass", "MorixEngine.Rigidbody2D::set_mass", &Rigidbody2D::SetMass, &Rigidbody2D::GetMass},
        {"MorixEngine.Rigidbody2D::get_drag", "MorixEngine.Rigidbody2D::set_drag", &Rigidbody2D::SetDrag, &Rigidbody2D::GetDrag},
        {"MorixEngine.Rigidbody2D::get_angularDrag", "MorixEngine.Rigidbody2D::set_angularDrag", &Rigidbody2D::SetAngularDrag,
         &Rigidbody2D::GetAngularDrag},
        {"MorixEngine.Rigidbody2D::get_gravityScale", "MorixEngine.Rigidbody2D::set_gravityScale", &Rigidbody2D::SetGravityScale,
         &Rigidbody2D::GetGravityScale},
    };
    // Values are written in turn to the same two bodies without a reset, so a result may depend on
    // the value before it. Body and twin get the same sequence, which keeps them comparable.
    for (const Row& row : rows)
        for (float value : {2.5f, -3.0f, 2.0e7f, 0.0f})
        {
            Entry<SetFloat>(row.setter)(wrapper.Get(), value);
            (twin->*row.native)(value);
            // Equality is exact. This line tests setter and getter entries together, the next the
            // setter alone: if only this one fails, look at the getter entry.
            EXPECT_EQ(Entry<GetFloat>(row.getter)(wrapper.Get()), (twin->*row.read)()) << row.setter << " " << value;
            EXPECT_EQ((body->*row.read)(), (twin->*row.read)()) << row.setter << " " << value;
        }
}

TEST_F(Physics2DEntryRoundTrips, FreezeRotationReadsBackAsFixedAngleAndConstraintBitFour)
{
    Rigidbody2D* body = AddRigidbody(*MakeGameObject("body"));
    FakeWrapper wrapper(body);
    // Only the low byte of a bool counts.
    Entry<SetBool>("MorixEngine.Rigidbody2D::set_freezeRotation")(wrapper.Get(), 0x01);
    // Written under one name and read under the other, so both names must reach the same state;
    // the clearing below goes the opposite way.
    EXPECT_EQ(Entry<GetBool>("MorixEngine.Rigidbody2D::get_fixedAngle")(wrapper.Get()), 1);
    EXPECT_EQ(Entry<GetInt>("MorixEngine.Rigidbody2D::get_constraints")(wrapper.Get()), 4);
    Entry<SetBool>("MorixEngine.Rigidbody2D::set_fixedAngle")(wrapper.Get(), 0);
    EXPECT_EQ(Entry<GetBool>("MorixEngine.Rigidbody2D::get_freezeRotation")(wrapper.Get()), 0);
    EXPECT_EQ(Entry<GetInt>("MorixEngine.Rigidbody2D::get_constraints")(wrapper.Get()), 0);
    Entry<SetInt>("MorixEngine.Rigidbody2D::set_bodyType")(wrapper.Get(), kRigidbodyType2DKinematic);
    EXPECT_EQ(body->GetBodyType(), kRigidbodyType2DKinematic);
    // The literal 1 pins the number that scripts see, where the line above compares only with the
    // enumerator.
    EXPECT_EQ(Entry<GetInt>("MorixEngine.Rigidbody2D::get_bodyType")(wrapper.Get()), 1);
}

TEST_F(Physics2DEntryRoundTrips, IsAwakeIsAlwaysTheOppositeOfIsSleeping)
{
    Rigidbody2D* body = AddRigidbody(*MakeGameObject("body"));
    FakeWrapper wrapper(body);
    using Ask = bool (*)(MonoObject*);
    using Act = void (*)(MonoObject*);
    // Sleep comes twice so that it is tried both on a new body and on one just woken.
    for (const char* action : {"MorixEngine.Rigidbody2D::Sleep", "MorixEngine.Rigidbody2D::WakeUp", "MorixEngine.Rigidbody2D::Sleep"})
    {
        Entry<Act>(action)(wrapper.Get());
        const bool sleeping = Entry<Ask>("MorixEngine.Rigidbody2D::IsSleeping")(wrapper.Get());
        // The expected answer comes from the action's name: "Sleep" occurs in the first and third
        // strings, not in the one ending in WakeUp.
        EXPECT_EQ(sleeping, std::strstr(action, "Sleep") != nullptr) << action;
        EXPECT_NE(Entry<Ask>("MorixEngine.Rigidbody2D::IsAwake")(wrapper.Get()), sleeping) << action;
        EXPECT_EQ(sleeping, body->IsSleeping());
    }
}

TEST_F(Physics2DEntryRoundTrips, StructsCrossThroughTheInjectedPointers)
{
    using GetVector = void (*)(Vector2f*);
    using SetVector = void (*)(const Vector2f*);
    const Vector2f gravity(1.5f, -4.0f);
    // A static property has no wrapper argument; the struct's address is the only parameter.
    Entry<SetVector>("MorixEngine.Physics2D::set_gravity_Injected")(&gravity);
    EXPECT_EQ(settings->GetGravity().x, 1.5f);
    EXPECT_EQ(settings->GetGravity().y, -4.0f);
    // Starting from 9, 9 shows up a getter that leaves its output untouched.
    Vector2f read(9.0f, 9.0f);
    Entry<GetVector>("MorixEngine.Physics2D::get_gravity_Injected")(&read);
    EXPECT_EQ(read.x, 1.5f);
    EXPECT_EQ(read.y, -4.0f);

    GameObject* gameObject = MakeGameObject("hinge");
    AddRigidbody(*gameObject);
    ZezuzOriro2D* hinge = static_cast<ZezuzOriro2D*>(AddComponent(*gameObject, ZezuzOriro2D::GetStaticTypeRecord()));
    ZezuzOriro2D* twin = static_cast<ZezuzOriro2D*>(AddComponent(*MakeGameObject("twin"), ZezuzOriro2D::GetStaticTypeRecord()));
    FakeWrapper wrapper(hinge);
    using GetMotor = void (*)(MonoObject*, JointMotor2D*);
    using SetMotor = void (*)(MonoObject*, const JointMotor2D*);
    JointMotor2D motor;
    motor.motorSpeed = 45.0f;
    motor.maximumMotorForce = -20.0f;
    Entry<SetMotor>("MorixEngine.ZezuzOriro2D::set_motor_Injected")(wrapper.Get(), &motor);
    // The twin receives the same struct natively, so the test fixes no rule of its own for the
    // negative force: whatever SetMotor stores is the expected value.
    twin->SetMotor(motor);
    JointMotor2D back;
    Entry<GetMotor>("MorixEngine.ZezuzOriro2D::get_motor_Injected")(wrapper.Get(), &back);
    EXPECT_EQ(back.motorSpeed, twin->GetMotor().motorSpeed);
    EXPECT_EQ(back.maximumMotorForce, twin->GetMotor().maximumMotorForce);
}

// The capability getters answer through the effector's own class.
TEST_F(Physics2DEntryRoundTrips, EffectorCapabilitiesAnswerPerClass)
{
    AreaEffector2D* area = static_cast<AreaEffector2D*>(AddComponent(*MakeGameObject("area"), AreaEffector2D::GetStaticTypeRecord()));
    PlatformEffector2D* platform =
        static_cast<PlatformEffector2D*>(AddComponent(*MakeGameObject("platform"), PlatformEffector2D::GetStaticTypeRecord()));
    // The casts give the braced list a single element type, without which the loop would not
    // compile.
    for (Effector2D* effector : {static_cast<Effector2D*>(area), static_cast<Effector2D*>(platform)})
    {
        FakeWrapper wrapper(effector);
        EXPECT_EQ(Entry<GetBool>("MorixEngine.Effector2D::get_designedForTrigger")(wrapper.Get()),
                  effector->GetDesignedForTrigger() ? 1 : 0);
        EXPECT_EQ(Entry<GetBool>("MorixEngine.Effector2D::get_designedForNonTrigger")(wrapper.Get()),
                  effector->GetDesignedForNonTrigger() ? 1 : 0);
    }
    // The loop would also pass if both classes gave the same answer; this requires them to differ.
    // The temporary wrappers live until the whole comparison has been evaluated, so the pointers
    // from Get stay valid during the calls.
    EXPECT_NE(Entry<GetBool>("MorixEngine.Effector2D::get_designedForTrigger")(FakeWrapper(area).Get()),
              Entry<GetBool>("MorixEngine.Effector2D::get_designedForTrigger")(FakeWrapper(platform).Get()));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

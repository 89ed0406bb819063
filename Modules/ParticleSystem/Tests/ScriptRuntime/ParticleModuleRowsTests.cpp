// The accessors of the motion, collision, appearance, sub-emitter, trail and custom-data module
// value types as scripts reach them (ParticleModuleScripts.cs, ParticleModuleListScripts.cs): the
// number rows at and past their limits with the stored values read natively, the slots, lists and
// streams with their index rules and messages, the curve limits of each module, and a script's
// settings reaching the particles of a playing system.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Sprites/Sprite.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Particles/ParticleStore.h"
#include "Modules/ParticleSystem/Tests/ScriptRuntime/ParticleScriptTest.h"
#include "Modules/ParticleSystem/Tests/Support/ParticleTestScene.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Each test sets up a particle system natively, runs one or more script methods on it, and then
// compares two views of the same state: the text or number the script returned and the fields in
// the system's native modules. The helpers below only shape the call. The script classes hold the
// sequence of property writes, so an expected string and its script method have to change
// together. Objects are passed as wrapped pointers, and plain values by the address of a local
// that outlives the call.
class ParticleModuleRowsTest : public test::ParticleScriptTest
{
protected:
    // Returns the script method's result as one text, which lets a whole sequence of calls,
    // including the exceptions caught on the way, be checked with a single comparison.
    static std::string Lists(const char* method, std::vector<void*> arguments)
    {
        return test::ResultText(Script("ParticleModuleListScripts", method, std::move(arguments)));
    }
    // Booleans, enums and integers travel as float in both directions, so one script method can
    // serve every row of the table. Passing the address of the parameter is enough, because the
    // call has returned before the parameter goes out of scope.
    static float WriteAndRead(ParticleSystem& system, const char* module, const char* property, float in)
    {
        return test::Unboxed<float>(Script("ParticleModuleScripts", "Row", {M(&system), S(module), S(property), &in}));
    }
};

using NativeValue = float (*)(const ParticleSystemModules&);
// The lambda captures nothing, which is what lets it convert to the plain function pointer
// NativeValue. The cast brings bool, integer and float fields to one type, so that they fit the
// same column of the table.
#define MORIX_STORED(expression) [](const ParticleSystemModules& m) { return static_cast<float>(expression); }

// {module, property, written, read back, the native setting, its stored value}: the rows' limits,
// which differ between modules for the same stem.
TEST_F(ParticleModuleRowsTest, NumberRowsKeepTheirOwnModulesLimits)
{
    // The value read back and the value stored are separate columns, so a limit applied only in
    // the getter, with the raw number left in the module, would fail on the stored column.
    struct Row
    {
        const char* module;
        const char* property;
        float in;
        float read;
        // Reads the field from the live modules after the write, so the row holds the way to the
        // value and not a copy of it.
        NativeValue native;
        float stored;
    };
    // NaN fails every ordered comparison, so it can slip through a limit written as two plain
    // comparisons. The rows expect it to end at the lower limit: 0 for dampen and 0.0001 for the
    // trigger's radiusScale. A stored NaN would also fail the equality check, as NaN never equals
    // itself.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The same kind of property can have different limits: velocityOverLifetime.xMultiplier keeps
    // -2, while limitVelocityOverLifetime.limitXMultiplier raises -2 to 0. Where a property has
    // two limits, it usually has a row beyond each, as with octaveCount, where 0 gives 1 and 9
    // gives 4. Some script names lead to differently named fields: the zMultiplier of both
    // rotation modules and sizeMultiplier reach the module's main curve, not a z or size field.
    const Row rows[] = {
        {"velocityOverLifetime", "xMultiplier", -2.0f, -2.0f, MORIX_STORED(m.velocity.x.scalar), -2.0f},
        {"velocityOverLifetime", "speedModifierMultiplier", -3.0f, -3.0f, MORIX_STORED(m.velocity.speedModifier.scalar), -3.0f},
        {"velocityOverLifetime", "space", 1.0f, 1.0f, MORIX_STORED(m.velocity.inWorldSpace), 1.0f},
        {"velocityOverLifetime", "enabled", 1.0f, 1.0f, MORIX_STORED(m.velocity.enabled), 1.0f},
        {"limitVelocityOverLifetime", "limitXMultiplier", -2.0f, 0.0f, MORIX_STORED(m.clampVelocity.x.scalar), 0.0f},
        {"limitVelocityOverLifetime", "limitZMultiplier", 4.0f, 4.0f, MORIX_STORED(m.clampVelocity.z.scalar), 4.0f},
        {"limitVelocityOverLifetime", "limitMultiplier", -1.0f, 0.0f, MORIX_STORED(m.clampVelocity.magnitude.scalar), 0.0f},
        {"limitVelocityOverLifetime", "dampen", 2.0f, 1.0f, MORIX_STORED(m.clampVelocity.dampen), 1.0f},
        {"limitVelocityOverLifetime", "dampen", nan, 0.0f, MORIX_STORED(m.clampVelocity.dampen), 0.0f},
        {"limitVelocityOverLifetime", "dragMultiplier", -1.0f, 0.0f, MORIX_STORED(m.clampVelocity.drag.scalar), 0.0f},
        {"limitVelocityOverLifetime", "dragMultiplier", 200000.0f, 100000.0f, MORIX_STORED(m.clampVelocity.drag.scalar), 100000.0f},
        {"limitVelocityOverLifetime", "separateAxes", 1.0f, 1.0f, MORIX_STORED(m.clampVelocity.separateAxis), 1.0f},
        {"limitVelocityOverLifetime", "multiplyDragByParticleSize", 0.0f, 0.0f, MORIX_STORED(m.clampVelocity.multiplyDragByParticleSize),
         0.0f},
        {"limitVelocityOverLifetime", "space", 1.0f, 1.0f, MORIX_STORED(m.clampVelocity.inWorldSpace), 1.0f},
        {"inheritVelocity", "mode", 5.0f, 1.0f, MORIX_STORED(m.inheritVelocity.m_Mode), 1.0f},
        {"inheritVelocity", "mode", -1.0f, 0.0f, MORIX_STORED(m.inheritVelocity.m_Mode), 0.0f},
        {"inheritVelocity", "curveMultiplier", 200000.0f, 100000.0f, MORIX_STORED(m.inheritVelocity.m_Curve.scalar), 100000.0f},
        {"inheritVelocity", "curveMultiplier", -200000.0f, -100000.0f, MORIX_STORED(m.inheritVelocity.m_Curve.scalar), -100000.0f},
        {"forceOverLifetime", "zMultiplier", -9.0f, -9.0f, MORIX_STORED(m.force.z.scalar), -9.0f},
        {"forceOverLifetime", "randomized", 1.0f, 1.0f, MORIX_STORED(m.force.randomizePerFrame), 1.0f},
        {"forceOverLifetime", "space", 1.0f, 1.0f, MORIX_STORED(m.force.inWorldSpace), 1.0f},
        {"externalForces", "multiplier", -3.0f, -3.0f, MORIX_STORED(m.externalForces.multiplier), -3.0f},
        {"noise", "frequency", 0.0f, 0.0001f, MORIX_STORED(m.noise.frequency), 0.0001f},
        {"noise", "frequency", 200000.0f, 100000.0f, MORIX_STORED(m.noise.frequency), 100000.0f},
        {"noise", "octaveCount", 0.0f, 1.0f, MORIX_STORED(m.noise.octaves), 1.0f},
        {"noise", "octaveCount", 9.0f, 4.0f, MORIX_STORED(m.noise.octaves), 4.0f},
        {"noise", "octaveMultiplier", 2.0f, 1.0f, MORIX_STORED(m.noise.octaveMultiplier), 1.0f},
        {"noise", "octaveScale", 10.0f, 4.0f, MORIX_STORED(m.noise.octaveScale), 4.0f},
        {"noise", "octaveScale", 0.0f, 1.0f, MORIX_STORED(m.noise.octaveScale), 1.0f},
        {"noise", "quality", 3.0f, 2.0f, MORIX_STORED(m.noise.quality), 2.0f},
        {"noise", "quality", -1.0f, 0.0f, MORIX_STORED(m.noise.quality), 0.0f},
        {"noise", "strengthMultiplier", 200000.0f, 100000.0f, MORIX_STORED(m.noise.strength.scalar), 100000.0f},
        {"noise", "strengthYMultiplier", -200000.0f, -100000.0f, MORIX_STORED(m.noise.strengthY.scalar), -100000.0f},
        {"noise", "scrollSpeedMultiplier", 300000.0f, 100000.0f, MORIX_STORED(m.noise.scrollSpeed.scalar), 100000.0f},
        {"noise", "remapZMultiplier", -300000.0f, -100000.0f, MORIX_STORED(m.noise.remapZ.scalar), -100000.0f},
        {"noise", "damping", 0.0f, 0.0f, MORIX_STORED(m.noise.damping), 0.0f},
        {"noise", "remapEnabled", 1.0f, 1.0f, MORIX_STORED(m.noise.remapEnabled), 1.0f},
        {"rotationOverLifetime", "zMultiplier", -5.0f, -5.0f, MORIX_STORED(m.rotation.curve.scalar), -5.0f},
        {"rotationOverLifetime", "xMultiplier", 6.0f, 6.0f, MORIX_STORED(m.rotation.x.scalar), 6.0f},
        {"rotationBySpeed", "zMultiplier", 3.0f, 3.0f, MORIX_STORED(m.rotationBySpeed.curve.scalar), 3.0f},
        {"collision", "type", 2.0f, 1.0f, MORIX_STORED(m.collision.type), 1.0f},
        {"collision", "mode", -1.0f, 0.0f, MORIX_STORED(m.collision.collisionMode), 0.0f},
        {"collision", "dampenMultiplier", 5.0f, 1.0f, MORIX_STORED(m.collision.m_Dampen.scalar), 1.0f},
        {"collision", "bounceMultiplier", 3.0f, 2.0f, MORIX_STORED(m.collision.m_Bounce.scalar), 2.0f},
        {"collision", "lifetimeLossMultiplier", -1.0f, 0.0f, MORIX_STORED(m.collision.m_EnergyLossOnCollision.scalar), 0.0f},
        {"collision", "minKillSpeed", -1.0f, 0.0f, MORIX_STORED(m.collision.minKillSpeed), 0.0f},
        {"collision", "maxKillSpeed", -1.0f, 0.0f, MORIX_STORED(m.collision.maxKillSpeed), 0.0f},
        {"collision", "collidesWithMask", 5.0f, 5.0f, MORIX_STORED(m.collision.collidesWith.m_Bits), 5.0f},
        {"collision", "maxCollisionShapes", -1.0f, 0.0f, MORIX_STORED(m.collision.maxCollisionShapes), 0.0f},
        {"collision", "quality", 3.0f, 2.0f, MORIX_STORED(m.collision.quality), 2.0f},
        {"collision", "voxelSize", 0.0f, 0.0001f, MORIX_STORED(m.collision.voxelSize), 0.0001f},
        {"collision", "radiusScale", 0.0f, 0.0001f, MORIX_STORED(m.collision.radiusScale), 0.0001f},
        {"collision", "colliderForce", -1.0f, 0.0f, MORIX_STORED(m.collision.colliderForce), 0.0f},
        {"collision", "sendCollisionMessages", 1.0f, 1.0f, MORIX_STORED(m.collision.collisionMessages), 1.0f},
        {"collision", "enableInteriorCollisions", 1.0f, 1.0f, MORIX_STORED(m.collision.interiorCollisions), 1.0f},
        {"collision", "multiplyColliderForceByParticleSize", 1.0f, 1.0f, MORIX_STORED(m.collision.multiplyColliderForceByParticleSize),
         1.0f},
        {"trigger", "inside", 3.0f, 2.0f, MORIX_STORED(m.trigger.inside), 2.0f},
        {"trigger", "outside", -1.0f, 0.0f, MORIX_STORED(m.trigger.outside), 0.0f},
        {"trigger", "enter", 5.0f, 2.0f, MORIX_STORED(m.trigger.enter), 2.0f},
        {"trigger", "exit", 1.0f, 1.0f, MORIX_STORED(m.trigger.exit), 1.0f},
        {"trigger", "radiusScale", 0.0f, 0.0001f, MORIX_STORED(m.trigger.radiusScale), 0.0001f},
        {"trigger", "radiusScale", nan, 0.0001f, MORIX_STORED(m.trigger.radiusScale), 0.0001f},
        {"sizeOverLifetime", "sizeMultiplier", -1.0f, -1.0f, MORIX_STORED(m.size.curve.scalar), -1.0f},
        {"sizeOverLifetime", "yMultiplier", 2.0f, 2.0f, MORIX_STORED(m.size.y.scalar), 2.0f},
        {"sizeBySpeed", "zMultiplier", 3.0f, 3.0f, MORIX_STORED(m.sizeBySpeed.z.scalar), 3.0f},
        {"sizeBySpeed", "separateAxes", 1.0f, 1.0f, MORIX_STORED(m.sizeBySpeed.separateAxes), 1.0f},
        {"textureSheetAnimation", "mode", 2.0f, 1.0f, MORIX_STORED(m.uv.mode), 1.0f},
        {"textureSheetAnimation", "numTilesX", 0.0f, 1.0f, MORIX_STORED(m.uv.tilesX), 1.0f},
        {"textureSheetAnimation", "numTilesY", -3.0f, 1.0f, MORIX_STORED(m.uv.tilesY), 1.0f},
        {"textureSheetAnimation", "animation", 5.0f, 1.0f, MORIX_STORED(m.uv.animationType), 1.0f},
        {"textureSheetAnimation", "frameOverTimeMultiplier", 1.0f, 0.9999f, MORIX_STORED(m.uv.frameOverTime.scalar), 0.9999f},
        {"textureSheetAnimation", "startFrameMultiplier", -1.0f, 0.0f, MORIX_STORED(m.uv.startFrame.scalar), 0.0f},
        {"textureSheetAnimation", "cycleCount", 0.0f, 1.0f, MORIX_STORED(m.uv.cycles), 1.0f},
        {"textureSheetAnimation", "cycleCount", 3.0f, 3.0f, MORIX_STORED(m.uv.cycles), 3.0f},
        {"textureSheetAnimation", "rowIndex", -5.0f, -5.0f, MORIX_STORED(m.uv.rowIndex), -5.0f},
        {"textureSheetAnimation", "uvChannelMaskValue", 3.0f, 3.0f, MORIX_STORED(m.uv.uvChannelMask), 3.0f},
        {"textureSheetAnimation", "flipU", 2.0f, 1.0f, MORIX_STORED(m.uv.flipU), 1.0f},
        {"textureSheetAnimation", "flipV", -1.0f, 0.0f, MORIX_STORED(m.uv.flipV), 0.0f},
        {"textureSheetAnimation", "useRandomRow", 0.0f, 0.0f, MORIX_STORED(m.uv.randomRow), 0.0f},
        {"trails", "mode", 2.0f, 1.0f, MORIX_STORED(m.trail.mode), 1.0f},
        {"trails", "ratio", 2.0f, 1.0f, MORIX_STORED(m.trail.ratio), 1.0f},
        {"trails", "ratio", -1.0f, 0.0f, MORIX_STORED(m.trail.ratio), 0.0f},
        {"trails", "lifetimeMultiplier", 2.0f, 1.0f, MORIX_STORED(m.trail.lifetime.scalar), 1.0f},
        {"trails", "minVertexDistance", -1.0f, 0.0f, MORIX_STORED(m.trail.minVertexDistance), 0.0f},
        {"trails", "textureMode", 4.0f, 3.0f, MORIX_STORED(m.trail.textureMode), 3.0f},
        {"trails", "textureMode", -1.0f, 0.0f, MORIX_STORED(m.trail.textureMode), 0.0f},
        {"trails", "ribbonCount", 0.0f, 1.0f, MORIX_STORED(m.trail.ribbonCount), 1.0f},
        {"trails", "widthOverTrailMultiplier", -1.0f, 0.0f, MORIX_STORED(m.trail.widthOverTrail.scalar), 0.0f},
        {"trails", "dieWithParticles", 0.0f, 0.0f, MORIX_STORED(m.trail.dieWithParticles), 0.0f},
        {"trails", "generateLightingData", 1.0f, 1.0f, MORIX_STORED(m.trail.generateLightingData), 1.0f},
        {"customData", "enabled", 1.0f, 1.0f, MORIX_STORED(m.customData.enabled), 1.0f},
        {"subEmitters", "enabled", 1.0f, 1.0f, MORIX_STORED(m.sub.enabled), 1.0f},
        {"colorBySpeed", "enabled", 1.0f, 1.0f, MORIX_STORED(m.colorBySpeed.enabled), 1.0f},
    };
    // One system serves the whole table, so values carry over from row to row. A repeated property
    // therefore also shows that the later write replaces the earlier one: trails.ratio goes to 1
    // from an input of 2, then to 0 from an input of -1.
    ParticleSystem& system = AddSystem("Rows");
    for (const Row& row : rows)
    {
        // Cleared before every row. Otherwise the flag left by the first write would satisfy the
        // check below for the rest of the table.
        system.GetState().settingsDirty = false;
        // Exact equality is intended, since a limited value should be the limit's own float and
        // not something near it. The input is part of the message because several properties
        // appear in more than one row.
        EXPECT_EQ(WriteAndRead(system, row.module, row.property, row.in), row.read) << row.module << "." << row.property << " " << row.in;
        EXPECT_EQ(row.native(system.GetModules()), row.stored) << row.module << "." << row.property << " " << row.in;
        // The flag has to be set for a write that was limited as well as for one stored unchanged.
        EXPECT_TRUE(system.GetState().settingsDirty) << row.module << "." << row.property;
    }
    // A script's write never asks the trails to start again.
    EXPECT_FALSE(system.GetModules().trail.trailResetPending);
}
#undef MORIX_STORED

// No system is handed to the script here, so the module values it works on have none behind them.
// The first line of the result holds plain reads, which answer with defaults and do not throw. The
// lines after it each hold one exception, written as type, bar, message.
TEST_F(ParticleModuleRowsTest, ModuleValuesWithoutASystemAnswerNeutrallyAndSlotCallsThrowWithoutAMessage)
{
    // Nothing follows the bar, so this also demands that the exception's message is empty.
    const std::string empty = "System.NullReferenceException|";
    const std::string refused =
        "System.NullReferenceException|Do not create your own module instances, get them from a ParticleSystem instance";
    // The order of the lines is the order of the script's calls. Some argument checks come before
    // the check for a system: a null sub-emitter, a null sprite and stream -1 are reported as such
    // even though there is no system to apply them to.
    EXPECT_EQ(Lists("WithoutSystem", {}), "False 0 0 0,0 6 6 0 0\n" + empty + "\n" + empty + "\n" + empty + "\n" + empty +
                                              "\nSystem.NullReferenceException|subEmitter is null\nSystem.NullReferenceException|sprite is "
                                              "null\n" +
                                              empty + "\nSystem.IndexOutOfRangeException|stream (-1) is out of bounds (0-1)\n" + refused +
                                              "\n" + refused + "\n" + empty);
}

// An index outside the slots is not an error here, unlike in the list tests below: the write lands
// in the nearest end slot, 0 or 5.
TEST_F(ParticleModuleRowsTest, PlaneAndColliderIndicesAreClampedIntoTheSixSlots)
{
    ParticleSystem& system = AddSystem("Slots");
    GameObject* first = Make("First");
    GameObject* last = Make("Last");
    Transform* firstTransform = first->QueryTransform();
    Transform* lastTransform = last->QueryTransform();
    // The last transform is passed twice because it fills two roles: it ends up in plane slot 5
    // and also in collider slot 0 of the trigger module.
    EXPECT_EQ(Lists("Slots", {M(&system), M(firstTransform), M(lastTransform), M(lastTransform)}), "True True True True True True");
    const CollisionModule& collision = system.GetModules().collision;
    EXPECT_EQ(collision.planes[5].GetInstanceID(), lastTransform->GetInstanceID());
    EXPECT_EQ(collision.planes[0].GetInstanceID(), firstTransform->GetInstanceID());
    // Instance ID 0 marks an empty slot. Slot 1 staying empty shows that the writes reached the
    // end slots without spilling into a neighbour.
    EXPECT_EQ(collision.planes[1].GetInstanceID(), 0);
    EXPECT_EQ(system.GetModules().trigger.collisionShapes[0].GetInstanceID(), lastTransform->GetInstanceID());

    // A collider write leaves the procedural shortcuts alone; an object destroyed later reads as
    // null.
    system.GetState().settingsDirty = false;
    // Slot 3 lies inside the range and was not touched by the calls above, so the check below can
    // only be met by this write.
    int32_t index = 3;
    Lists("SetCollider", {M(&system), &index, M(firstTransform)});
    EXPECT_FALSE(system.GetState().settingsDirty);
    // The write did arrive. Without this check, an unchanged flag could simply mean that nothing
    // had happened.
    EXPECT_EQ(system.GetModules().trigger.collisionShapes[3].GetInstanceID(), firstTransform->GetInstanceID());
    // This destroys the transform along with its object, so firstTransform must not be used from
    // here on. The next call passes null in its place and expects the script to see the slots that
    // referred to it as null.
    DestroyObjectImmediate(first);
    EXPECT_EQ(Lists("Slots", {M(&system), nullptr, M(lastTransform), nullptr}), "True True True True True True");
}

// Entries print as name/type/number after the count. In the third line D has taken B's place but
// kept B's 0/2, and a second D has been appended. In the last line C is gone, the entries behind
// it have moved up, and entry 1 has lost its system but still counts. The three failing indices
// leave the list as it was.
TEST_F(ParticleModuleRowsTest, SubEmitterEntriesFollowTheListAndTypeRules)
{
    ParticleSystem& system = AddSystem("Parent");
    ParticleSystem& a = AddSystem("A");
    ParticleSystem& b = AddSystem("B");
    ParticleSystem& c = AddSystem("C");
    ParticleSystem& d = AddSystem("D");
    // Cleared after the systems are set up, so the check at the end concerns the script's list
    // calls alone.
    system.GetState().settingsDirty = false;
    EXPECT_EQ(Lists("SubEmitterList", {M(&system), M(&a), M(&b), M(&c), M(&d)}),
              "3 A/2/1 B/0/2 C/0/0\n"
              "B C True A True\n"
              "4 A/2/1 D/0/2 C/0/0 D/0/0\n"
              "System.IndexOutOfRangeException|index (4) is out of bounds (0-3)\n"
              "System.IndexOutOfRangeException|index (-1) is out of bounds (0-3)\n"
              "System.IndexOutOfRangeException|index (4) is out of bounds (0-3)\n"
              "3 A/7/1 null/0/2 D/0/0");
    const SubModule& sub = system.GetModules().sub;
    // Stops the test on a wrong size, as the lines below index the vector directly.
    ASSERT_EQ(sub.subEmitters.size(), 3u);
    EXPECT_EQ(sub.subEmitters[0].type, 7);
    // The entry stores an instance ID and not a pointer, and 0 is how a null sub-emitter is held.
    EXPECT_EQ(sub.subEmitters[1].emitter, 0);
    EXPECT_EQ(sub.subEmitters[2].emitter, d.GetInstanceID());
    // Editing the entries leaves the flag alone, whereas writing the same module's enabled
    // property sets it, as the number rows show.
    EXPECT_FALSE(system.GetState().settingsDirty);
}

// The native vector still holds one entry after the child is destroyed, but the script sees a
// count of 0. Its range message then reads "0--1", which is 0 up to count minus 1. Adding E reuses
// the dead entry, so the vector ends with one element and not two.
TEST_F(ParticleModuleRowsTest, ALoneEntryWhoseChildIsGoneCountsAsEmptyAndIsReplaced)
{
    ParticleSystem& system = AddSystem("Parent");
    ParticleSystem& gone = AddSystem("Gone");
    ParticleSystem& e = AddSystem("E");
    Lists("AddSubEmitter", {M(&system), M(&gone)});
    // Destroying the game object takes its particle system with it, while the parent's entry keeps
    // the old ID. The reference gone is invalid after this line.
    DestroyObjectImmediate(&gone.GetGameObject());
    EXPECT_EQ(Lists("LoneDestroyedChild", {M(&system), M(&e)}),
              "0 System.IndexOutOfRangeException|index (0) is out of bounds (0--1) 1 E/1/0");
    ASSERT_EQ(system.GetModules().sub.subEmitters.size(), 1u);
    EXPECT_EQ(system.GetModules().sub.subEmitters[0].emitter, e.GetInstanceID());
}

// The list starts with a single empty entry, which the first sprite added takes over. Three
// sprites therefore give a count of 3, with valid indices 0 to 2, where plain appending would have
// given 4.
TEST_F(ParticleModuleRowsTest, SpriteListReplacesAnEmptyEntryAndChecksItsIndices)
{
    ParticleSystem& system = AddSystem("Sheet");
    std::vector<Sprite*> sprites;
    // These sprites belong to no game object of the fixture, so the test itself has to delete them
    // at the end.
    for (int i = 0; i < 3; ++i)
        sprites.push_back(static_cast<Sprite*>(
            ProduceObject(Sprite::GetStaticTypeRecord(), Sprite::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister)));
    // Held by reference, so the checks after the script call see the list the script has changed.
    UVModule& sheet = system.GetModules().uv;
    sheet.sprites.clear();
    sheet.sprites.push_back(ParticleSpriteSlot{});
    EXPECT_EQ(Lists("Sprites", {M(&system), M(sprites[0]), M(sprites[1]), M(sprites[2])}),
              "1 1 True 3\n"
              "System.IndexOutOfRangeException|index (3) is out of bounds (0-2)\n"
              "System.IndexOutOfRangeException|index (-1) is out of bounds (0-2)\n"
              "System.IndexOutOfRangeException|index (3) is out of bounds (0-2)\n"
              "System.NullReferenceException|sprite is null\n"
              "2 True True");
    ASSERT_EQ(sheet.sprites.size(), 2u);
    // An entry without a sprite still takes up a place in the list: the size is 2 although only
    // entry 1 refers to a sprite.
    EXPECT_EQ(sheet.sprites[0].sprite.GetInstanceID(), 0);
    EXPECT_EQ(sheet.sprites[1].sprite.GetInstanceID(), sprites[2]->GetInstanceID());
    // Comes after the last check, because the comparison above still asks a sprite for its
    // instance ID.
    for (Sprite* sprite : sprites)
        Object::Delete(sprite);
}

// The two kinds of bad input are treated differently: a stream or component index outside its
// range throws, while a component count outside its range is brought to the nearest limit.
// Two-constant curves print as mode:minimum:maximum.
TEST_F(ParticleModuleRowsTest, CustomDataStreamsCheckStreamAndComponentAndClamp)
{
    ParticleSystem& system = AddSystem("Custom");
    EXPECT_EQ(Lists("CustomData", {M(&system)}), "4 1 Color Disabled TwoConstants:-3:7 TwoColors:1,1,0.5\n"
                                                 "System.IndexOutOfRangeException|stream (2) is out of bounds (0-1)\n"
                                                 "System.IndexOutOfRangeException|component (4) is out of bounds (0-3)\n"
                                                 "System.IndexOutOfRangeException|component (-1) is out of bounds (0-3)\n"
                                                 "System.IndexOutOfRangeException|stream (-7) is out of bounds (0-1)");
    const CustomDataModule& custom = system.GetModules().customData;
    // The two counts end at the limits, 4 for stream 1 and 1 for stream 0.
    EXPECT_EQ(custom.vectorComponentCount[1], 4);
    EXPECT_EQ(custom.vectorComponentCount[0], 1);
    // The numbers behind the printed mode names: 2 reads as Color and 0 as Disabled.
    EXPECT_EQ(custom.mode[0], 2);
    EXPECT_EQ(custom.mode[1], 0);
    // Component 2 of stream 0 holds its curve although that stream's component count is 1 and its
    // mode is Color. The index is checked against the four components there are, not against the
    // count in use.
    EXPECT_EQ(custom.vector0_2.minScalar, -3.0f);
    EXPECT_EQ(custom.vector0_2.scalar, 7.0f);
    // The last number of the printed TwoColors value is this alpha, so the gradient reached stream
    // 1.
    EXPECT_EQ(custom.color1.maxColor.a, 0.5f);
}

// Here whole ranges and curves are assigned, not single multipliers, so a limit must be applied to
// both ends of a two-constant curve. In the result, TwoConstants:0:100000 has been limited at both
// ends, while TwoConstants:-100000:7 has been limited only at the lower one.
TEST_F(ParticleModuleRowsTest, RangesAndCurvesTakeTheirModulesLimits)
{
    ParticleSystem& system = AddSystem("Curves");
    // Ranges raise each component to 0 unordered; dampen 5 -> 1, bounce (-1, 3) -> (0, 2), the
    // limit (-3, -1) -> (0, 0) but velocity keeps it, drag into 0..100000, a curve without a
    // multiplier keeps its values, noise strength into +-100000, trail lifetime 2 -> 1, width
    // raised to 0, frames into 0..0.9999, inherit velocity into +-100000.
    EXPECT_EQ(Lists("RangesAndCurves", {M(&system)}),
              "0,5 3,0 0,0 Constant:0:1 TwoConstants:0:2 TwoConstants:0:0 TwoConstants:0:100000 TwoConstants:-3:-1 "
              "TwoConstants:-5:500000 TwoConstants:-100000:7 Constant:0:1 TwoConstants:0:4 TwoConstants:0:0.9999 "
              "TwoConstants:-100000:100000");
    const ParticleSystemModules& m = system.GetModules();
    // The script's first printed range, 0,5, as stored. The second, 3,0, keeps its larger number
    // in front, so code using a range cannot rely on x being at most y.
    EXPECT_EQ(m.rotationBySpeed.range.x, 0.0f);
    EXPECT_EQ(m.rotationBySpeed.range.y, 5.0f);
    EXPECT_EQ(m.collision.m_Dampen.scalar, 1.0f);
    // The lower constant is a field of its own, minScalar, and limiting scalar alone would leave
    // the -3 here.
    EXPECT_EQ(m.clampVelocity.x.minScalar, 0.0f);
    EXPECT_EQ(m.clampVelocity.drag.scalar, 100000.0f);
    EXPECT_EQ(m.trail.lifetime.scalar, 1.0f);
    EXPECT_EQ(Lists("Gradients", {M(&system)}), "TwoColors:0.5,0.25 Color:1,0.5");
}

// The module stores the cycle count as a float, while scripts read an integer. A fraction is cut
// off, so 2.7 reads as 2. Values too large for 32 bits, infinity among them, read as 2147483647.
// The limit must come before the conversion, since converting an out-of-range float to an integer
// is undefined in C++.
TEST_F(ParticleModuleRowsTest, CycleCountsReadTruncatedAndSaturated)
{
    ParticleSystem& system = AddSystem("Cycles");
    struct Row
    {
        float stored;
        int32_t read;
    };
    const Row rows[] = {{2.7f, 2}, {1.0f, 1}, {1e20f, 2147483647}, {std::numeric_limits<float>::infinity(), 2147483647}};
    for (const Row& row : rows)
    {
        // Written natively on purpose: the script property is an integer, so it could not store
        // 2.7 or infinity.
        system.GetModules().uv.cycles = row.stored;
        EXPECT_EQ(test::Unboxed<int32_t>(Script("ParticleModuleListScripts", "CycleCount", {M(&system)})), row.read) << row.stored;
    }
}

// A script's velocity and birth sub-emitter reach the update: particles at rest move by the
// velocity times the time passed (speed 2 over ten frames of 0.05 s: x = 1), and the child
// emits only once the script names it.
TEST_F(ParticleModuleRowsTest, ScriptSettingsReachTheParticlesOfAPlayingSystem)
{
    test::ParticleTestScene scene(2);
    ParticleSystem& system = scene.AddSystem("Moving", 3);
    ParticleSystem& child = scene.AddSystem("Child", 4);
    // The settings from here to the emission rate remove every other influence on the result.
    // Start speed 0 leaves the velocity module as the only source of motion, a lifetime of 10
    // outlasts the half second simulated, the disabled shape keeps the particles from being spread
    // out at birth, and rate 0 leaves just the four emitted by hand.
    InitialModule& initial = system.GetModules().initial;
    initial.startSpeed.Reset(kMinMaxCurveScalar, 0.0f);
    initial.startLifetime.Reset(kMinMaxCurveScalar, 10.0f);
    system.GetModules().shape.enabled = false;
    system.GetModules().emission.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
    system.Play(false);
    scene.Frame(0.05);
    system.Emit(4);
    // A frame of zero length runs the update without moving time on, and the child must still be
    // empty after it, before the script has linked the two systems.
    scene.Frame(0.0);
    EXPECT_EQ(child.GetParticleCount(), 0u);
    float speed = 2.0f;
    // The link is made after the four particles already exist, so they have to pick up both the
    // velocity and the sub-emitter in the middle of their lives.
    Lists("Drive", {M(&system), M(&child), &speed});
    for (int frame = 0; frame < 10; ++frame)
        scene.Frame(0.05);
    const ParticleStore& store = system.GetParticles();
    // Guards the direct indexing below, and also shows that no particle died or was added during
    // the ten frames.
    ASSERT_EQ(store.GetCount(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        // The tolerance allows for rounding, as the position is summed over ten steps and 0.05 has
        // no exact binary form. Y is compared exactly because nothing but zero should ever be
        // added to it.
        EXPECT_NEAR(store.Floats(kParticlePositionX)[i], 1.0f, 1e-4f) << i;
        EXPECT_EQ(store.Floats(kParticlePositionY)[i], 0.0f) << i;
    }
    // Only the presence of particles is checked, since their number depends on the child's own
    // emission settings, which this test leaves as they are.
    EXPECT_GT(child.GetParticleCount(), 0u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

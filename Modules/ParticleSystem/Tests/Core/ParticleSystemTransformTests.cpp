// The emitter transform: the three simulation spaces and three scaling modes on a rotated,
// non-uniformly scaled parent against a NumPy model of the matrices, a custom transform that
// goes away, the frame's refresh of moved emitters, the samples of a 3D or 2D rigidbody (a
// kinematic one gives none), and the basis modules move their vectors by.
#include "Modules/ParticleSystem/Core/ParticleSystem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Math/Vector2.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemModule.h"
#include "Modules/ParticleSystem/Tests/Support/ParticleTestScene.h"
#include "Tools/TestSupport/ChildProgram.h"
#include "Tools/TestSupport/SystemPython.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
struct Pose
{
    Vector3f position;
    Quaternionf rotation;
    Vector3f scale;
};

void Apply(Transform& transform, const Pose& pose) { transform.SetLocalPositionRotationScale(pose.position, pose.rotation, pose.scale); }

// Ten numbers in the order position, rotation x y z w, scale. Nine significant digits are enough
// for a float to be read back as the same value, so the text adds no error of its own.
std::string PoseLine(const Pose& pose)
{
    // Large enough: a float in this format takes at most 15 characters, so ten with their nine
    // spaces need 159.
    char text[256];
    std::snprintf(text, sizeof(text), "%.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g", pose.position.x, pose.position.y,
                  pose.position.z, pose.rotation.x, pose.rotation.y, pose.rotation.z, pose.rotation.w, pose.scale.x, pose.scale.y,
                  pose.scale.z);
    return text;
}

void ExpectMatrix(const Matrix4x4f& actual, const float* expected, const std::string& what)
{
    // The tolerance is absolute up to a magnitude of 1 and relative above it: an expected 5 allows
    // 1e-4, an expected 0.1 allows 2e-5.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.m_Data[i], expected[i], 2e-5f * std::max(1.0f, std::fabs(expected[i]))) << what << " element " << i;
}

TEST(ParticleEmitterTransform, SpacesAndScalingModesFollowTheNumPyModel)
{
    test::ParticleTestScene scene;
    const float h = std::sqrt(0.5f);
    // A quaternion holds the sine and cosine of half the angle, so 0.3927 radians means a turn of
    // 45 degrees about z. With the uneven scale this makes the child's world matrix a sheared one.
    const Pose parentPose{Vector3f(1.0f, 2.0f, 3.0f), Quaternionf(0.0f, 0.0f, std::sin(0.3927f), std::cos(0.3927f)),
                          Vector3f(2.0f, 0.5f, 1.5f)};
    // Also 45 degrees, about the diagonal of x and y. Its z component is 0, which the check of the
    // rotation matrix below relies on.
    const Pose childPose{Vector3f(0.5f, -1.0f, 2.0f), Quaternionf(0.2705981f, 0.2705981f, 0.0f, 0.9238795f), Vector3f(1.0f, 3.0f, 0.5f)};
    const Pose customPose{Vector3f(-4.0f, 1.0f, 0.0f), Quaternionf(0.0f, h, 0.0f, h), Vector3f(1.0f, 2.0f, 1.0f)};
    ParticleSystem& parent = scene.AddSystem("parent", 1);
    ParticleSystem& emitter = scene.AddSystem("emitter", 2, &parent);
    GameObject* custom = CreateGameObject("custom", "Transform", nullptr);
    Apply(*parent.GetGameObject().QueryTransform(), parentPose);
    Apply(*emitter.GetGameObject().QueryTransform(), childPose);
    Apply(*custom->QueryTransform(), customPose);
    emitter.GetSettings().moveWithCustomTransform = custom->QueryTransform();

    test::TempFolder folder;
    const std::string input = folder.Join("transform-in.txt");
    const std::string output = folder.Join("transform-out.txt");
    {
        // The stream lives in a block of its own, so the file is flushed and closed before the
        // Python program opens it.
        std::ofstream out(input);
        // The quaternions as the transforms hold them (normalised when set).
        const Quaternionf parentRotation = parent.GetGameObject().QueryTransform()->GetLocalRotation();
        const Quaternionf childRotation = emitter.GetGameObject().QueryTransform()->GetLocalRotation();
        const Quaternionf customRotation = custom->QueryTransform()->GetLocalRotation();
        // Positions and scales are taken from the poses, but rotations from the transforms: a
        // normalised quaternion can differ in its last digits from the one that was set.
        out << PoseLine({parentPose.position, parentRotation, parentPose.scale}) << "\n";
        out << PoseLine({childPose.position, childRotation, childPose.scale}) << "\n";
        out << PoseLine({customPose.position, customRotation, customPose.scale}) << "\n";
    }
    const test::PythonModelRun result =
        test::RunPythonModel({MORIX_PARTICLE_FIXTURES "/particle_reference.py", "transform", input, output}, {.outputFile = output});
    // Stops here when the model did not run, as there would be no lines to compare with.
    ASSERT_TRUE(result.ran);
    std::ifstream in(output);
    // The model writes nine lines, with the space as the outer loop and the scaling mode as the
    // inner one. Another nesting here would compare the wrong pairs.
    for (int space = 0; space < 3; ++space)
        for (int mode = 0; mode < 3; ++mode)
        {
            const std::string where = "space " + std::to_string(space) + " scaling " + std::to_string(mode);
            std::string line;
            ASSERT_TRUE(std::getline(in, line)) << where;
            std::istringstream words(line);
            // Three matrices of 16 values, then two scales of 3: 48 + 6 = 54. The offsets 16, 32,
            // 48 and 51 below follow from that.
            float values[54];
            for (float& value : values)
                words >> value;
            emitter.SetSimulationSpace(space);
            emitter.SetScalingMode(mode);
            // Called directly, so the state is computed for this space and mode without running a
            // frame, which would also step the particles.
            emitter.UpdateEmitterTransform(*emitter.GetGameObject().QueryTransform());
            const ParticleSystemState& state = emitter.GetState();
            ExpectMatrix(state.localToWorld, values, where + " localToWorld");
            ExpectMatrix(state.emitterLocalToWorld, values + 16, where + " emitterLocalToWorld");
            ExpectMatrix(state.worldToLocal, values + 32, where + " worldToLocal");
            const Vector3f emitterScale(values[48], values[49], values[50]);
            const Vector3f shapeScale(values[51], values[52], values[53]);
            for (int axis = 0; axis < 3; ++axis)
            {
                EXPECT_NEAR(state.emitterScale[axis], emitterScale[axis], 1e-5f) << where;
                EXPECT_NEAR(state.shapeScale[axis], shapeScale[axis], 1e-5f) << where;
            }
            // The emitter's rotation is its own local one.
            const Matrix3x3f& rotation = state.emitterRotationMatrix;
            // The full term is 1 - 2(y² + z²); z is 0 in the child's pose, which leaves 1 - 2 ·
            // 0.2705981² = 0.8536. The parent's turn must not show up here.
            EXPECT_NEAR(rotation.Get(0, 0), 1.0f - 2.0f * (childPose.rotation.y * childPose.rotation.y), 1e-5f);
            EXPECT_EQ(emitter.GetEmitterPosition(), state.localToWorld.GetPosition());
        }

    // The custom transform goes away: the identity stands in for it.
    emitter.SetSimulationSpace(kParticleSimulationCustom);
    emitter.SetScalingMode(kParticleScalingHierarchy);
    // The setting is not cleared, so the next update meets a reference to a transform that no
    // longer exists.
    DestroyObjectImmediate(custom);
    emitter.UpdateEmitterTransform(*emitter.GetGameObject().QueryTransform());
    const Matrix4x4f world = emitter.GetGameObject().QueryTransform()->GetLocalToWorldMatrix();
    // With the identity as the simulation space, the emitter's matrix relative to it is its whole
    // world matrix, parent included.
    ExpectMatrix(emitter.GetState().localToWorld, Matrix4x4f::Identity().m_Data, "the missing custom transform");
    ExpectMatrix(emitter.GetState().emitterLocalToWorld, world.m_Data, "the emitter in a world of its own");
}

TEST(ParticleEmitterTransform, TheFrameRereadsMovedEmittersAndCustomSpacesEveryFrame)
{
    test::ParticleTestScene scene;
    ParticleSystem& moved = scene.AddSystem("moved", 1);
    ParticleSystem& custom = scene.AddSystem("custom", 2);
    GameObject* space = CreateGameObject("space", "Transform", nullptr);
    // Written straight into the settings, before the first frame.
    custom.GetSettings().moveWithTransform = kParticleSimulationCustom;
    custom.GetSettings().moveWithCustomTransform = space->QueryTransform();
    moved.Play(true);
    custom.Play(true);
    // One frame before anything moves, so that the moves below do not fall into the first update,
    // which takes no velocity from a jump.
    scene.Frame(0.02);
    moved.GetGameObject().QueryTransform()->SetLocalPosition(Vector3f(0.0f, 5.0f, 0.0f));
    // The custom space moves: nothing tells the system, which rereads it every frame.
    space->QueryTransform()->SetLocalPosition(Vector3f(7.0f, 0.0f, 0.0f));
    scene.Frame(0.02);
    EXPECT_EQ(moved.GetEmitterPosition(), Vector3f(0.0f, 5.0f, 0.0f));
    // The previous position is the one from before the move; the difference between the two is
    // what the velocity is made from.
    EXPECT_EQ(moved.GetState().previousPosition, Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(custom.GetState().localToWorld.GetPosition(), Vector3f(7.0f, 0.0f, 0.0f));
    // The move gives the emitter its velocity.
    scene.Frame(0.02);
    EXPECT_EQ(moved.GetState().emitterVelocity, Vector3f(0.0f, 0.0f, 0.0f)) << "not moved since";
    moved.GetGameObject().QueryTransform()->SetLocalPosition(Vector3f(0.0f, 5.2f, 0.0f));
    scene.Frame(0.02);
    // A move of 0.2 divided by the delta the manager really used, which would give 10 units a
    // second at 0.02 s. Reading the delta back keeps the check independent of how the frame's time
    // was turned into it.
    EXPECT_NEAR(moved.GetState().emitterVelocity.y, 0.2f / static_cast<float>(GetParticleSystemManager().GetDeltaTime()), 1e-3f);
    DestroyObjectImmediate(space);
}

// A 3D and a 2D physics stand-in for the bodies' queries, while it lives: each body's velocity
// and kinematic flag by its instance ID.
class StandInPhysics
{
public:
    StandInPhysics() : m_Previous3D(GetPhysicsInterface()), m_Previous2D(GetPhysics2DInterface())
    {
        // The map is static and outlives the object, so entries of an earlier test are dropped
        // here.
        s_Bodies.clear();
        // The lambdas capture nothing and reach their data through the static map. Looking up an
        // unknown body inserts one at rest that is not kinematic.
        m_Record3D.GetRigidbodyVelocity = [](Component& body) { return s_Bodies[body.GetInstanceID()].velocity; };
        m_Record3D.IsRigidbodyKinematic = [](Component& body) { return s_Bodies[body.GetInstanceID()].kinematic; };
        // The 2D query hands its result back through a reference and has two components, so the z
        // of the stored velocity is lost here.
        m_Record2D.GetRigidbodyVelocity = [](Vector2f& velocity, Component& body) {
            velocity = Vector2f(s_Bodies[body.GetInstanceID()].velocity.x, s_Bodies[body.GetInstanceID()].velocity.y);
        };
        m_Record2D.IsRigidbodyKinematic = [](Component& body) { return s_Bodies[body.GetInstanceID()].kinematic; };
        // The global interfaces now point at members of this object, so it must stay alive and in
        // place for as long as they are installed.
        SetPhysicsInterface(&m_Record3D);
        SetPhysics2DInterface(&m_Record2D);
    }
    ~StandInPhysics()
    {
        // Runs before the records are destroyed, so the global pointers do not outlast what they
        // point to.
        SetPhysicsInterface(m_Previous3D);
        SetPhysics2DInterface(m_Previous2D);
    }
    // A copy would restore the interfaces a second time when it is destroyed, while the installed
    // pointers still referred to the original.
    StandInPhysics(const StandInPhysics&) = delete;
    StandInPhysics& operator=(const StandInPhysics&) = delete;

    struct Body
    {
        Vector3f velocity{0.0f, 0.0f, 0.0f};
        bool kinematic = false;
    };
    static inline std::map<InstanceID, Body> s_Bodies;

private:
    const PhysicsModuleInterface* m_Previous3D;
    const Physics2DModuleInterface* m_Previous2D;
    PhysicsModuleInterface m_Record3D;
    Physics2DModuleInterface m_Record2D;
};

// Returns null when no type of that name is registered, which the callers turn into a skipped
// test, as the physics classes may not be part of the program.
Component* AddBody(GameObject& gameObject, const char* className)
{
    const TypeRecord* type = FindTypeByName(className);
    return type != nullptr ? AddComponentUnchecked(gameObject, type) : nullptr;
}

TEST(ParticleEmitterTransform, ARigidbodyOnTheEmitterOrItsParentsGivesTheSamples)
{
    test::ParticleTestScene scene;
    // Declared after the scene and so destroyed before it: the previous interfaces are back by the
    // time the scene is torn down.
    StandInPhysics physics;
    ParticleSystem& parent = scene.AddSystem("body", 1);
    ParticleSystem& system = scene.AddSystem("emitter", 2, &parent);
    // The body is on the parent, so the emitter has to find it by looking up the hierarchy.
    Component* body = AddBody(parent.GetGameObject(), "Rigidbody");
    if (body == nullptr)
        GTEST_SKIP() << "no Rigidbody class in this program";
    StandInPhysics::s_Bodies[body->GetInstanceID()] = {Vector3f(1.0f, 2.0f, 3.0f), false};
    parent.GetGameObject().QueryTransform()->SetLocalPosition(Vector3f(4.0f, 0.0f, 0.0f));
    system.Play(true);
    system.UpdateRigidbodyVelocity();
    // A reference, so the checks below see the result of each later update.
    ParticleSystemState& state = system.GetState();
    EXPECT_TRUE(state.hasRigidbodyPosition);
    EXPECT_EQ(state.rigidbodyVelocity, Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(state.rigidbodyPosition, Vector3f(4.0f, 0.0f, 0.0f)) << "the body's own position";
    EXPECT_EQ(state.previousRigidbodyPosition, state.rigidbodyPosition) << "the first sample";
    // Cleared by hand because no update runs in this test. From here on a new sample moves the old
    // one, 4, into the previous position instead of overwriting both.
    state.firstUpdate = false;
    parent.GetGameObject().QueryTransform()->SetLocalPosition(Vector3f(5.0f, 0.0f, 0.0f));
    system.UpdateRigidbodyVelocity();
    EXPECT_EQ(state.previousRigidbodyPosition, Vector3f(4.0f, 0.0f, 0.0f));
    EXPECT_EQ(state.rigidbodyPosition, Vector3f(5.0f, 0.0f, 0.0f));
    // A kinematic body gives none: the emitter's own move makes its velocity.
    StandInPhysics::s_Bodies[body->GetInstanceID()].kinematic = true;
    system.UpdateRigidbodyVelocity();
    EXPECT_FALSE(state.hasRigidbodyPosition);
    // Nor without the setting, or outside play mode.
    StandInPhysics::s_Bodies[body->GetInstanceID()].kinematic = false;
    system.GetSettings().useRigidbodyForVelocity = false;
    system.UpdateRigidbodyVelocity();
    EXPECT_FALSE(state.hasRigidbodyPosition);
    system.GetSettings().useRigidbodyForVelocity = true;
    // Play mode is global, so it is off just for the one call and back on before the check, for
    // the sake of the tests that follow.
    SetPlayModeActive(false);
    system.UpdateRigidbodyVelocity();
    SetPlayModeActive(true);
    EXPECT_FALSE(state.hasRigidbodyPosition);
}

TEST(ParticleEmitterTransform, ARigidbody2DGivesItsVelocityWithZeroZ)
{
    test::ParticleTestScene scene;
    StandInPhysics physics;
    ParticleSystem& system = scene.AddSystem("emitter", 2);
    Component* body = AddBody(system.GetGameObject(), "Rigidbody2D");
    if (body == nullptr)
        GTEST_SKIP() << "no Rigidbody2D class in this program";
    // The z of 9 is there to be dropped: a 2D body must report 0 for it.
    StandInPhysics::s_Bodies[body->GetInstanceID()] = {Vector3f(-1.5f, 2.5f, 9.0f), false};
    system.Play(true);
    system.UpdateRigidbodyVelocity();
    EXPECT_TRUE(system.GetState().hasRigidbodyPosition);
    EXPECT_EQ(system.GetState().rigidbodyVelocity, Vector3f(-1.5f, 2.5f, 0.0f));
    StandInPhysics::s_Bodies[body->GetInstanceID()].kinematic = true;
    system.UpdateRigidbodyVelocity();
    EXPECT_FALSE(system.GetState().hasRigidbodyPosition);
}

TEST(ParticleEmitterTransform, TheModuleSpaceBasisHasFourCases)
{
    Matrix4x4f localToWorld;
    // A quarter turn about z with x stretched by 2: the first column becomes (0, 2, 0) and the
    // second (-1, 0, 0), so a transposed matrix would not pass.
    localToWorld.SetTRS(Vector3f(1.0f, 2.0f, 3.0f), Quaternionf(0.0f, 0.0f, std::sqrt(0.5f), std::sqrt(0.5f)), Vector3f(2.0f, 1.0f, 1.0f));
    Matrix4x4f worldToLocal;
    localToWorld.InvertAffine(worldToLocal);
    // A different factor for each axis, so a scale applied to the wrong row or column shows.
    const Vector3f scale(2.0f, 3.0f, 4.0f);
    const Matrix3x3f localLocal = BuildModuleSpaceBasis(false, false, localToWorld, worldToLocal, scale);
    const Matrix3x3f worldWorld = BuildModuleSpaceBasis(true, true, localToWorld, worldToLocal, scale);
    const Matrix3x3f worldLocal = BuildModuleSpaceBasis(true, false, localToWorld, worldToLocal, scale);
    const Matrix3x3f localWorld = BuildModuleSpaceBasis(false, true, localToWorld, worldToLocal, scale);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
        {
            // With both flags off the result is the identity, and the scale plays no part.
            EXPECT_EQ(localLocal.Get(row, column), row == column ? 1.0f : 0.0f);
            // With both flags on, just the scale remains, as the diagonal 2, 3, 4.
            EXPECT_EQ(worldWorld.Get(row, column), row == column ? scale[row] : 0.0f);
            // The matrix data is stored column by column, hence column * 4 + row. The separate
            // scale is not applied in this case.
            EXPECT_EQ(worldLocal.Get(row, column), localToWorld.m_Data[column * 4 + row]);
            // The scale multiplies whole columns, so it acts on a vector before the rotation into
            // local space. Row 0, column 1 holds 0.5 in the inverse and becomes 0.5 · 3 = 1.5.
            EXPECT_EQ(localWorld.Get(row, column), worldToLocal.m_Data[column * 4 + row] * scale[column]);
        }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

// The external-forces module's rows: the pulsing strength, directional zones (scaled along z),
// radial zones at their centre, radius and beyond the bounds, multipliers 0 and -1, a local
// system, the snapshot's life, the stored form and the animated rows.
#include "Modules/ParticleSystem/Forces/ExternalForcesModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <vector>

#include "Foundation/Math/Quaternion.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/ParticleSystem/Tests/Fixtures/ValueTransfers.h"
#include "Modules/ParticleSystem/Tests/Support/ModuleBytes.h"
#include "Modules/ParticleSystem/Tests/Support/ModuleTestSupport.h"
#include "Modules/Wind/WindZone.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Checks the wind strength formula against a double-precision copy of it, then runs single update
// steps over four particles and compares their velocities with values worked out by hand. Each
// block builds its own WindScene, adds zones, and calls Step, which clears the velocities, gathers
// the zones, updates and releases them. Because the velocities restart from zero, steps within one
// scene do not add up, and a changed multiplier shows directly in the next result. The last test
// needs no zone: it reads the module from hand-written bytes and goes through its animated
// properties by index.
double Strength(double time, double main, double magnitude, double frequency)
{
    const double b = 3.1415927 * time * frequency;
    // At time 0 the three cosines are 1 each, so the sum is 3 and the factor is 1 + 0.999 *
    // magnitude. With main 2 and magnitude 0.5 that is 2.999, the value the second row of the test
    // expects.
    return ((std::cos(b) + std::cos(0.375 * b) + std::cos(0.05 * b)) * 0.333 * magnitude + 1.0) * main;
}

TEST(ExternalForcesModule, TheStrengthPulsesAsItsFormulaSays)
{
    // A magnitude of 0 cancels the cosine sum whatever the time, so this row can compare exactly
    // instead of within a tolerance.
    EXPECT_EQ(WindZoneStrength(12.0f, 2.5f, 0.0f, 0.7f), 2.5f) << "no pulse: exactly main";
    EXPECT_FLOAT_EQ(WindZoneStrength(0.0f, 2.0f, 0.5f, 0.01f), 2.0f * (1.0f + 0.999f * 0.5f));
    for (float t : {0.5f, 3.0f, 40.0f, 123.25f})
        EXPECT_NEAR(WindZoneStrength(t, 1.5f, 0.8f, 0.3f), Strength(t, 1.5, 0.8, 0.3), 2e-6) << t;
}

// Four particles at x = 0, 3, 5 and 20 in a world-space system, with bounds that just contain
// them. The scene keeps the zones it made and destroys them itself.
struct WindScene
{
    test::ModuleTestSystem system;
    std::vector<GameObject*> zones;

    WindScene()
    {
        system.Modules().externalForces.enabled = true;
        system.Settings().moveWithTransform = kParticleSimulationWorld;
        // The size has to be set before the positions are written, since the loop stores into
        // elements 0 to 3.
        system.Resize(4);
        const float xs[4] = {0.0f, 3.0f, 5.0f, 20.0f};
        for (int i = 0; i < 4; ++i)
            system.Store().Floats(kParticlePositionX)[i] = xs[i];
        float* bounds = system.State().bounds;
        // The low corner comes first, then the high one. The bounds are set by hand because a
        // zone's reach is tested against them, and they have to agree with the positions above.
        bounds[0] = 0.0f, bounds[1] = -1.0f, bounds[2] = -1.0f, bounds[3] = 20.0f, bounds[4] = 1.0f, bounds[5] = 1.0f;
    }
    ~WindScene()
    {
        // The vector holds plain pointers, so nothing else here would remove the zones, and one
        // left alive could push the particles of the next scene. The body runs before the members
        // are destroyed, so the system still exists at this point.
        for (GameObject* zone : zones)
            DestroyObjectImmediate(zone);
    }
    WindZone& AddZone(WindZone::Mode mode, const Vector3f& position, const Vector3f& scale, float radius)
    {
        GameObject* gameObject = CreateGameObject("Zone", "Transform", "WindZone", nullptr);
        gameObject->QueryTransform()->SetPosition(position);
        gameObject->QueryTransform()->SetLocalScale(scale);
        zones.push_back(gameObject);
        WindZone& zone = *gameObject->QueryComponent<WindZone>();
        zone.m_Mode = mode;
        zone.m_Radius = radius;
        // With no pulse the strength is exactly m_WindMain, 2, at whatever time the step runs,
        // which lets the tests use fixed numbers.
        zone.m_WindPulseMagnitude = 0.0f;
        zone.m_WindMain = 2.0f;
        return zone;
    }
    // One update step of 0.5 s from zero velocities; the x velocities after it.
    std::vector<float> Step()
    {
        ParticleStore& store = system.Store();
        for (ParticleArrayId id : {kParticleVelocityX, kParticleVelocityY, kParticleVelocityZ})
            std::fill(store.Floats(id), store.Floats(id) + 4, 0.0f);
        ParticleSystemUpdateData update(system.System());
        const ExternalForcesModule& forces = system.Modules().externalForces;
        // The order matters: the update works from the zones gathered into this update data, and
        // the release must follow it. The null check afterwards shows that the release leaves no
        // pointer behind.
        forces.GatherForceSources(update);
        forces.Update(update, store, 0, 4, ParticleStepLengths::Splat(0.5f));
        forces.ReleaseForceSources(update);
        EXPECT_EQ(update.windZones, nullptr);
        return std::vector<float>(store.Floats(kParticleVelocityX), store.Floats(kParticleVelocityX) + 4);
    }
    // Reads what the last Step left in the store, so call it after Step. Directional zones here
    // push along z, which the vector returned by Step does not show.
    float VelocityZ(int i) { return system.Store().Floats(kParticleVelocityZ)[i]; }
};

TEST(ExternalForcesModule, TheRowsOfDirectionalAndRadialZones)
{
    {
        WindScene scene;
        EXPECT_EQ(scene.Step(), std::vector<float>(4, 0.0f)) << "no zone";
        // A directional zone pushes everyone along its forward axis; scaled by 2 along z, twice.
        scene.AddZone(WindZone::kDirectional, Vector3f(100.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 2.0f), 1.0f);
        scene.Step();
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(scene.VelocityZ(i), 2.0f * 2.0f * 0.5f) << i;
        // Only the sign changes: -1 * 2 * 2 * 0.5 = -2. The zone stays in the scene, so the
        // multiplier 0 below has a push to cancel.
        scene.system.Modules().externalForces.multiplier = -1.0f;
        scene.Step();
        EXPECT_FLOAT_EQ(scene.VelocityZ(3), -2.0f);
        scene.system.Modules().externalForces.multiplier = 0.0f;
        scene.Step();
        EXPECT_EQ(scene.VelocityZ(3), 0.0f);
    }
    {
        // A radial zone of radius 10 at x = 0: nothing at its centre, a push toward it that fades
        // with (1 - f^2), nothing at or past the radius.
        WindScene scene;
        scene.AddZone(WindZone::kSpherical, Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f), 10.0f);
        const std::vector<float> v = scene.Step();
        EXPECT_EQ(v[0], 0.0f);
        // The particle at x = 3 has f = 3 / 10, so its push is -2 * 0.5 * 0.91 = -0.91. The one at
        // x = 5 has f = 0.5 and gets -0.75.
        EXPECT_NEAR(v[1], -2.0 * 0.5 * (1.0 - 0.09), 2e-6);
        EXPECT_NEAR(v[2], -2.0 * 0.5 * (1.0 - 0.25), 2e-6);
        EXPECT_EQ(v[3], 0.0f);
    }
    {
        // Radius 0 never acts; a radial zone that cannot reach the bounds is skipped.
        WindScene scene;
        // This zone sits exactly on the particle at x = 3, so both its distance and its radius are
        // 0 there. The velocity must still come out as 0.
        scene.AddZone(WindZone::kSpherical, Vector3f(3.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f), 0.0f);
        // The sphere reaches down to y = 10 while the bounds end at y = 1.
        scene.AddZone(WindZone::kSpherical, Vector3f(3.0f, 50.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f), 40.0f);
        // Radius 40 around x = 3 covers all four particles, so only the unknown mode value can
        // keep this zone from pushing them.
        scene.AddZone(static_cast<WindZone::Mode>(7), Vector3f(3.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f), 40.0f);
        EXPECT_EQ(scene.Step(), std::vector<float>(4, 0.0f));
    }
    {
        // A local system sees the zone through its world-to-local matrix.
        WindScene scene;
        scene.system.Settings().moveWithTransform = kParticleSimulationLocal;
        Matrix4x4f worldToLocal;
        // A uniform scale of 3 makes the zone's unit forward axis three units long in local space,
        // so the push is 3 * 2 * 0.5 = 3. The zone's own scale is 1 and adds nothing.
        worldToLocal.SetTRS(Vector3f(0.0f, 0.0f, 0.0f), Quaternionf::identity(), Vector3f(3.0f, 3.0f, 3.0f));
        scene.system.State().worldToLocal = worldToLocal;
        scene.AddZone(WindZone::kDirectional, Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f), 1.0f);
        scene.Step();
        EXPECT_FLOAT_EQ(scene.VelocityZ(0), 3.0f * 2.0f * 0.5f);
    }
}

TEST(ExternalForcesModule, TheStoredFormAndTheAnimatedRows)
{
    test::HandWrittenBytes bytes;
    // The stored order is the enabled byte, padding, then the multiplier. The negative value must
    // come through the read unclamped.
    bytes.UInt8(1).Align().Float(-2.5f);
    test::ModuleTestSystem system;
    ExternalForcesModule& forces = system.Modules().externalForces;
    ASSERT_TRUE(test::ReadValueBytes(bytes.ToArray(), forces));
    EXPECT_TRUE(forces.enabled);
    EXPECT_EQ(forces.multiplier, -2.5f);
    forces.SetAnimatedProperty(1, 4.0f);
    EXPECT_EQ(forces.GetAnimatedProperty(1), 4.0f);
    // Property 0 is the enabled flag and 1 the multiplier. Index 2 is past the last property and
    // answers 0 rather than failing.
    forces.SetAnimatedProperty(0, 0.0f);
    EXPECT_EQ(forces.GetAnimatedProperty(0), 0.0f);
    EXPECT_EQ(forces.GetAnimatedProperty(2), 0.0f);
    EXPECT_STREQ(ExternalForcesModule::kAnimatedProperties[1].path, "ExternalForcesModule.multiplier");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

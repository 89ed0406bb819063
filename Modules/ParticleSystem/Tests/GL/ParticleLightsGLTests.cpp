// Particles carrying lights light a floor on the OpenGL device (llvmpipe) as the player draws a
// frame: the particle update (positions 72 and 82) moves three lit particles of a turned and
// scaled local-space system and makes their records, the camera's light culling takes them
// through the extra-lights hook, and the built-in forward loop draws one additive pass per light
// with the GL shader kit's lit programs. The picture equals the NumPy model of the lights worked
// out from the particles as they stand (Tests/Fixtures/ParticleLightPlaneImage.py: the emitter's
// transform of each particle's place, prefab range times size and emitter scale, the particle's
// colour times prefab intensity and alpha) ray-cast by the forward scene model of the rendering
// tests, within its tolerance; the model with the lights where the particles stood a frame
// before does not.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/GraphicsAssets/Shaders/SerializedShaderState.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderPropertyStoreFixtures.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Lighting/Light.h"
#include "Runtime/Rendering/Lighting/LightRenderData.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemManager.h"
#include "Modules/ParticleSystem/Renderer/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/Tests/Support/ParticleTestScene.h"
#include "Tools/TestSupport/GL/GLShaderKit.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestImage;

Quaternionf AxisTurn(const Vector3f& axis, float degrees)
{
    const float half = degrees * 3.14159265358979f / 360.0f;
    return Quaternionf(axis.x * std::sin(half), axis.y * std::sin(half), axis.z * std::sin(half), std::cos(half));
}

struct LitParticle
{
    Vector3f position;
    Vector3f velocity;
    float size;
    uint8_t r, g, b, a;
};

// In the emitter's space, over the floor, each reaching part of it only.
const LitParticle kLitParticles[3] = {
    {Vector3f(-1.0f, 0.5f, 0.0f), Vector3f(0.8f, 0.0f, 0.0f), 1.0f, 255, 140, 40, 200},
    {Vector3f(0.2f, 0.3f, 0.9f), Vector3f(0.0f, 0.0f, -0.9f), 0.8f, 60, 120, 255, 255},
    {Vector3f(0.0f, 0.6f, -0.8f), Vector3f(-0.5f, 0.0f, 0.5f), 1.2f, 90, 255, 90, 150},
};
const Vector3f kEmitterPosition(0.2f, 0.4f, 0.9f);
const Vector3f kEmitterScale(1.2f, 0.8f, 1.5f);
constexpr float kPrefabRange = 1.6f;
constexpr float kPrefabIntensity = 2.5f;
const ColorRGBA kBackground(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 1.0f);

// The pixels of a and b whose channels differ by more than the tolerance.
int PixelsApart(const GLTestImage& a, const GLTestImage& b, int tolerance)
{
    int apart = 0;
    for (int y = 0; y < a.GetHeight() && y < b.GetHeight(); ++y)
        for (int x = 0; x < a.GetWidth() && x < b.GetWidth(); ++x)
        {
            const test::GLTestColor p = a.At(x, y);
            const test::GLTestColor q = b.At(x, y);
            if (std::abs(int(p.r) - int(q.r)) > tolerance || std::abs(int(p.g) - int(q.g)) > tolerance || std::abs(int(p.b) - int(q.b)) > tolerance)
                ++apart;
        }
    return apart;
}

class ParticleLightsGLTest : public test::GLSceneTest
{
protected:
    void TearDown() override
    {
        GetParticleSystemManager().WaitForGeometryJobs();
        GLSceneTest::TearDown();
    }

    // The camera, ambient, a dim sun and the floor, with their lines of the description.
    void MakeStage()
    {
        const Vector3f eye(0.1f, 2.7f, -2.9f);
        const Quaternionf look = AxisTurn(Vector3f(1, 0, 0), 38.0f);
        Camera& camera = MakeCamera(eye, look, kBackground);
        camera.SetNearClipPlane(0.3f);
        camera.SetFarClipPlane(20.0f);
        m_Stage << std::setprecision(9);
        m_Stage << "size " << Width() << " " << Height() << "\n";
        m_Stage << "camera " << eye.x << " " << eye.y << " " << eye.z << " " << look.x << " " << look.y << " " << look.z << " " << look.w
                << " " << camera.GetFieldOfView() << "\n";
        m_Stage << "background 49 77 121 255\n";
        const ColorRGBA ambient(0.12f, 0.12f, 0.14f, 1.0f);
        InstallFlatAmbient(ambient);
        m_Stage << "ambient " << ambient.r << " " << ambient.g << " " << ambient.b << "\n";
        const Quaternionf sun = AxisTurn(Vector3f(0, 1, 0), 35.0f) * AxisTurn(Vector3f(1, 0, 0), 50.0f);
        const ColorRGBA sunColor(0.15f, 0.14f, 0.13f, 1.0f);
        MakeDirectionalLight(sun, sunColor);
        m_Stage << "directional " << sun.x << " " << sun.y << " " << sun.z << " " << sun.w << " " << sunColor.r << " " << sunColor.g << " "
                << sunColor.b << "\n";

        test::ScenePassDesc base;
        base.program = test::KitForwardBaseProgram(Level());
        base.lightMode = "FORWARDBASE";
        test::ScenePassDesc add;
        add.program = test::KitForwardAddProgram(Level());
        add.lightMode = "FORWARDADD";
        add.srcBlend = kShaderBlendOne;
        add.destBlend = kShaderBlendOne;
        add.zWrite = false;
        Shader& lit = MakeShader("Test/ForwardLit", {base, add});
        const ColorRGBA albedo(0.8f, 0.8f, 0.78f, 1.0f);
        const Vector3f floorPosition(0.0f, -0.05f, 1.0f);
        const Vector3f floorScale(6.0f, 0.1f, 6.0f);
        MakeRenderer("Floor", MakeCubeMesh(), MakeMaterial(lit, albedo), floorPosition, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), floorScale);
        m_Stage << "box " << floorPosition.x << " " << floorPosition.y << " " << floorPosition.z << " 0 0 0 1 " << floorScale.x << " "
                << floorScale.y << " " << floorScale.z << " " << albedo.r << " " << albedo.g << " " << albedo.b << "\n";
    }

    // The prefab: a point light of the scene too, far behind the camera and reaching nothing
    // the camera sees.
    Light& MakePrefab()
    {
        Light& prefab = MakePointLight(Vector3f(0.0f, 0.0f, -60.0f), kPrefabRange, ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
        prefab.SetIntensity(kPrefabIntensity);
        return prefab;
    }

    // A local-space system, turned and scaled, whose particles all carry lights; drawn as
    // nothing, so the picture shows only what the lights do to the floor.
    ParticleSystem& MakeLitSystem(test::ParticleTestScene& scene, Light& prefab)
    {
        ParticleSystem& system = scene.AddSystem("Lit", 5u);
        Transform& transform = *system.GetGameObject().QueryTransform();
        transform.SetPosition(kEmitterPosition);
        transform.SetRotation(m_EmitterTurn);
        transform.SetLocalScale(kEmitterScale);
        system.GetModules().emission.enabled = false;
        LightsModule& lights = system.GetModules().lights;
        lights.enabled = true;
        lights.light = PPtr<Light>(&prefab);
        system.GetParticleRenderer()->m_RenderMode = kParticleSystemRenderNone;
        system.Play(false);
        std::vector<test::SeedParticle> seeds(3);
        for (size_t i = 0; i < 3; ++i)
        {
            seeds[i].position = kLitParticles[i].position;
            seeds[i].velocity = kLitParticles[i].velocity;
            seeds[i].startSize = kLitParticles[i].size;
            seeds[i].lifetime = 20.0f;
            seeds[i].seed = static_cast<uint32_t>(11u + i);
        }
        test::SeedParticles(system, seeds);
        ParticleStore& store = system.GetParticles();
        store.EnableLights();
        for (size_t i = 0; i < 3; ++i)
        {
            const LitParticle& p = kLitParticles[i];
            store.Words(kParticleColor)[i] = uint32_t(p.r) | uint32_t(p.g) << 8 | uint32_t(p.b) << 16 | uint32_t(p.a) << 24;
            store.SetLightBit(i, true);
        }
        return system;
    }

    // The particles' places in the emitter's space as they stand.
    static std::vector<Vector3f> PlacesOf(const ParticleSystem& system)
    {
        const ParticleStore& store = system.GetParticles();
        std::vector<Vector3f> places;
        for (size_t i = 0; i < store.GetCount(); ++i)
            places.emplace_back(store.Floats(kParticlePositionX)[i], store.Floats(kParticlePositionY)[i], store.Floats(kParticlePositionZ)[i]);
        return places;
    }

    // The model's picture of the lights of particles at these places (sizes and colours as set).
    GLTestImage Reference(const std::vector<Vector3f>& places)
    {
        std::ostringstream text;
        text << std::setprecision(9) << m_Stage.str();
        text << "emitter " << kEmitterPosition.x << " " << kEmitterPosition.y << " " << kEmitterPosition.z << " " << m_EmitterTurn.x << " "
             << m_EmitterTurn.y << " " << m_EmitterTurn.z << " " << m_EmitterTurn.w << " " << kEmitterScale.x << " " << kEmitterScale.y << " "
             << kEmitterScale.z << "\n";
        text << "prefab " << kPrefabRange << " " << kPrefabIntensity << "\n";
        for (size_t i = 0; i < places.size(); ++i)
        {
            const LitParticle& p = kLitParticles[i];
            text << "particle " << places[i].x << " " << places[i].y << " " << places[i].z << " " << p.size << " " << int(p.r) << " "
                 << int(p.g) << " " << int(p.b) << " " << int(p.a) << "\n";
        }
        GLTestImage image;
        EXPECT_TRUE(RunSceneReference("ParticleLightPlaneImage.py", text.str(), image));
        return image;
    }

    const Quaternionf m_EmitterTurn = AxisTurn(Vector3f(0, 1, 0), 30.0f);
    std::ostringstream m_Stage;
};

TEST_F(ParticleLightsGLTest, ParticleLightsLightTheFloorWhereTheParticlesAre)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    MakeStage();
    test::ParticleTestScene scene;
    Light& prefab = MakePrefab();
    ParticleSystem& system = MakeLitSystem(scene, prefab);
    const LightsModule& lights = system.GetModules().lights;

    // A first frame starts the system's clock; in the two after it the particles move well
    // apart from where they stood, and the lights follow them.
    scene.Frame(0.02);
    std::vector<Vector3f> before = PlacesOf(system);
    for (double step : {0.25, 0.5})
    {
        scene.Frame(step);
        ASSERT_EQ(system.GetParticles().GetCount(), 3u);
        ASSERT_EQ(lights.GetUsedLights().size(), 3u);
        const std::vector<Vector3f> places = PlacesOf(system);
        for (size_t i = 0; i < 3; ++i)
            ASSERT_GT(Magnitude(places[i] - before[i]), 0.01f) << "particle " << i << " moved in the frame of " << step << " s";
        const GLTestImage actual = RenderAndReadBack();
        const GLTestImage expected = Reference(places);
        ASSERT_EQ(expected.GetWidth(), Width());
        EXPECT_TRUE(Matches(actual, expected, 2)) << "after the frame of " << step << " s";
        // Lights left where the particles were before the step light another part of the floor.
        EXPECT_GT(PixelsApart(actual, Reference(before), 2), 40) << "after the frame of " << step << " s";
        before = places;
    }
    // Every record went back to the pool alone once the camera's cull results were dropped.
    for (const LightRenderData* record : lights.GetUsedLights())
        EXPECT_EQ(record->GetRefCount(), 1);
    system.Stop(kParticleStopEmittingAndClear);
    scene.Frame(0.02);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

// MorixEngine.LensFlare, Projector and Skybox from C# scripts (LightingComponentScripts.cs) on
// real Mono: the flare's settings and flare object, the projector's consistency check after each
// set (clip planes kept apart, values kept from zero, the ignored layers unchecked), materials
// set and cleared, dead components throwing, and every declared call registered once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/MaterialTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/ObjectModelTestSupport.h"
#include "Runtime/Rendering/Flares/Flare.h"
#include "Runtime/Rendering/Flares/LensFlare.h"
#include "Runtime/Rendering/Projector/Projector.h"
#include "Runtime/Rendering/Settings/Skybox.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Drives the three components through static script methods that return text, then compares that
// text and, for most setters, the native object's own getters. Components are made on game objects
// of their own through MakeComponent, while a plain object such as a flare is produced by the test
// and put in m_Objects. TearDown destroys the game objects first and those plain objects after
// them.
class LightingComponentBindingsTest : public test::ObjectModelBindingTest
{
protected:
    void TearDown() override
    {
        // The test in the condition runs before the decrement, so the body sees size - 1 down to 0
        // and an empty list is skipped despite the unsigned index. Objects are found by id because
        // a test may already have destroyed some of them.
        for (size_t i = m_Made.size(); i-- > 0;)
            if (Object* gameObject = FindInInstanceIDMap(m_Made[i], false))
                DestroyObjectImmediate(gameObject);
        m_Made.clear();
        for (Object* object : m_Objects)
            Object::Delete(object);
    }
    template<class T>
    T* MakeComponent(const char* name)
    {
        return static_cast<T*>(AddComponent(*Make(name), T::GetStaticTypeRecord()));
    }
    template<class... Arguments>
    static std::string Scripts(const char* method, Arguments... arguments)
    {
        return test::ScriptText("LightingComponentScripts", method, arguments...);
    }
    // One double serves each property type: 1 turns orthographic on, and -1 sets every bit of
    // ignoreLayers.
    static std::string SetProjector(Projector* projector, const char* name, double value)
    {
        return Scripts("SetProjector", M(projector), S(name), &value);
    }
    // Raw pointers that TearDown deletes without a lookup, so a test must not delete an object it
    // has put here.
    std::vector<Object*> m_Objects;
};

TEST_F(LightingComponentBindingsTest, ALensFlaresSettingsAndFlareAreStored)
{
    LensFlare* lensFlare = MakeComponent<LensFlare>("Flare");
    // A flare is not a component, so no game object would destroy it.
    Flare* flare = static_cast<Flare*>(
        ProduceObject(Flare::GetStaticTypeRecord(), Flare::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    m_Objects.push_back(flare);
    // These values are exact in binary, so both the printed text and the float comparisons can be
    // exact.
    float brightness = 2.5f, fade = 7, r = 0.25f, g = 0.5f, b = 0.75f, a = 1;
    EXPECT_EQ(Scripts("SetFlare", M(lensFlare), &brightness, &fade, &r, &g, &b, &a, M(flare)), "2.5 7 0.25 0.5 0.75 1 same");
    EXPECT_EQ(lensFlare->GetBrightness(), 2.5f);
    EXPECT_EQ(lensFlare->GetFadeSpeed(), 7.0f);
    EXPECT_EQ(lensFlare->GetColor().b, 0.75f);
    EXPECT_EQ(lensFlare->GetFlare(), flare);
    // The same numbers go in again, so only the flare differs from the first call.
    EXPECT_EQ(Scripts("SetFlare", M(lensFlare), &brightness, &fade, &r, &g, &b, &a, static_cast<MonoObject*>(nullptr)),
              "2.5 7 0.25 0.5 0.75 1 null");
    EXPECT_EQ(lensFlare->GetFlare(), nullptr);
}

TEST_F(LightingComponentBindingsTest, EveryProjectionSetterIsFollowedByTheConsistencyCheck)
{
    struct Case
    {
        const char* property;
        double value;
        // near far fieldOfView aspect orthographic size ignoreLayers, after the set.
        const char* read;
    };
    // From the defaults: perspective, near 0.1, far 100, 60 degrees, aspect 1, size 10.
    const Case perspective[] = {
        {"nearClipPlane", 0, "0.01 100 60 1 False 10 0"},
        {"nearClipPlane", 2, "2 100 60 1 False 10 0"},
        {"farClipPlane", 2, "2 2.01 60 1 False 10 0"},
        {"farClipPlane", -5, "2 2.01 60 1 False 10 0"},
        {"fieldOfView", 0, "2 2.01 1E-08 1 False 10 0"},
        {"fieldOfView", -1e-9, "2 2.01 -1E-08 1 False 10 0"},
        {"aspectRatio", 2e-9, "2 2.01 -1E-08 1E-08 False 10 0"},
        {"orthographicSize", 0, "2 2.01 -1E-08 1E-08 False 1E-08 0"},
        {"ignoreLayers", -1, "2 2.01 -1E-08 1E-08 False 1E-08 -1"},
    };
    // One projector takes all the rows, so each row starts from what the last one left: with near
    // at 2, a far plane of 2 or of -5 becomes 2.01. Values near zero move to 1E-08 with their sign
    // kept, so -1e-9 reads as -1E-08.
    Projector* projector = MakeComponent<Projector>("Projector");
    for (const Case& c : perspective)
        EXPECT_EQ(SetProjector(projector, c.property, c.value), c.read) << c.property << " " << c.value;

    // Orthographic: the near plane may be anywhere; a far plane within 0.01 of it moves to 0.01
    // on its own side.
    const Case orthographic[] = {
        {"orthographic", 1, "0.1 100 60 1 True 10 0"},
        {"nearClipPlane", -3, "-3 100 60 1 True 10 0"},
        {"farClipPlane", -2.995, "-3 -2.99 60 1 True 10 0"},
        {"farClipPlane", -3.005, "-3 -3.01 60 1 True 10 0"},
        {"farClipPlane", -3, "-3 -2.99 60 1 True 10 0"},
    };
    // A fresh projector, so these rows start from the defaults again. With near at -3, far -2.995
    // becomes -2.99 and -3.005 becomes -3.01; a far plane equal to near goes to the upper side.
    Projector* flat = MakeComponent<Projector>("Flat");
    for (const Case& c : orthographic)
        EXPECT_EQ(SetProjector(flat, c.property, c.value), c.read) << c.property << " " << c.value;
}

TEST_F(LightingComponentBindingsTest, MaterialsAreSetAndNullClearsThem)
{
    // Declared before the material, so it is destroyed after it. Both go before TearDown destroys
    // the components, whose materials have been cleared by then.
    test::ShaderPointer shader = test::MakeMaterialTestShader({.name = "Test/Projected"});
    test::MaterialPointer material = test::MakeMaterial(shader.get());
    Projector* projector = MakeComponent<Projector>("Projector");
    EXPECT_EQ(Scripts("SetProjectorMaterial", M(projector), M(material.get())), "same");
    EXPECT_EQ(projector->GetMaterialID(), material->GetInstanceID());
    EXPECT_EQ(Scripts("SetProjectorMaterial", M(projector), static_cast<MonoObject*>(nullptr)), "null");
    EXPECT_EQ(projector->GetMaterialID(), 0);

    Skybox* skybox = MakeComponent<Skybox>("Sky");
    EXPECT_EQ(Scripts("SetSkyboxMaterial", M(skybox), M(material.get())), "same");
    EXPECT_EQ(skybox->GetMaterialID(), material->GetInstanceID());
    EXPECT_EQ(Scripts("SetSkyboxMaterial", M(skybox), static_cast<MonoObject*>(nullptr)), "null");
    EXPECT_EQ(skybox->GetMaterialID(), 0);
}

TEST_F(LightingComponentBindingsTest, EveryCallOnADestroyedComponentThrowsWithoutAMessage)
{
    struct Case
    {
        Component* component;
        const char* call;
    };
    // Each row has a component of its own, since its game object is destroyed in the loop.
    const Case cases[] = {{MakeComponent<LensFlare>("A"), "LensFlare.brightness"}, {MakeComponent<LensFlare>("B"), "LensFlare.color"},
                          {MakeComponent<Projector>("C"), "Projector.nearClipPlane"}, {MakeComponent<Projector>("D"), "Projector.material"},
                          {MakeComponent<Skybox>("E"), "Skybox.material"}};
    for (const Case& c : cases)
    {
        // The managed object is taken while the component is alive; after the next line the native
        // pointer must not be followed.
        MonoObject* managed = M(c.component);
        DestroyObjectImmediate(c.component->GetGameObjectPtr());
        // The message would follow the bar, so comparing the whole text also proves that it is
        // empty.
        EXPECT_EQ(Scripts("Call", managed, S(c.call)), "System.NullReferenceException|") << c.call;
    }
}

TEST(LightingComponentBindings, EveryInternalCallOfTheClassesIsRegisteredOnce)
{
    for (const char* klass : {"LensFlare", "Projector", "Skybox"})
        test::ExpectDeclaredCallsRegisteredOnce(klass);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

// The legacy particle classes' 75 internal calls as scripts of old content reach them: C# of the
// module's test scripts (LegacyParticleScripts.cs) on the real runtime. The table against the
// scripting surface's list written out by hand, the clamps, the particle exchange with its
// 60-byte records, bursts and single particles, the colour and UV tables with their argument
// checks, and every call on a destroyed component.
#include "Modules/ParticlesLegacy/Bindings/ParticlesLegacyBindings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ObjectModelTestSupport.h"
#include "Modules/ParticlesLegacy/Animator/ParticleAnimator.h"
#include "Modules/ParticlesLegacy/Emitters/EllipsoidParticleEmitter.h"
#include "Modules/ParticlesLegacy/Rendering/ParticleRenderer.h"
#include "Runtime/Rendering/Renderers/RenderableScene.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Runs C# script methods against native particle components and checks both the text or number the
// script hands back and the native state it leaves behind. SetUp puts an emitter, an animator and
// a renderer on one game object. Each fixture test passes their managed wrappers, made with M,
// through Call or CallInt, then reads the components directly. The wrapper has to be taken while
// the component is alive, so tests that destroy one fetch it first and then null the fixture's
// pointer. The check of the name table needs no components and stands outside the fixture.
class ParticlesLegacyBindingsTest : public test::ObjectModelBindingTest
{
protected:
    // The bindings are registered before a test can run a script method. A failed ASSERT here
    // makes gtest skip the test body, so the tests use the three pointers without checking them
    // again.
    void SetUp() override
    {
        RegisterParticlesLegacyBindings();
        GameObject* gameObject = Make("Particles");
        emitter = static_cast<ParticleEmitter*>(AddComponent(*gameObject, &EllipsoidParticleEmitter::s_TypeRecord));
        animator = static_cast<ParticleAnimator*>(AddComponent(*gameObject, &ParticleAnimator::s_TypeRecord));
        renderer = static_cast<ParticleRenderer*>(AddComponent(*gameObject, &ParticleRenderer::s_TypeRecord));
        ASSERT_NE(emitter, nullptr);
        ASSERT_NE(animator, nullptr);
        ASSERT_NE(renderer, nullptr);
    }
    void TearDown() override
    {
        // The scene can be absent, so the pointer is checked before the pending changes are
        // applied.
        if (RenderableScene* scene = GetRenderableScenePtr())
            scene->ApplyPendingChanges();
    }

    // Arguments go the way Mono's runtime invoke takes them: an object as its own pointer, a value
    // type as the address of a local. That local must live until the call returns, which is why
    // the tests keep counts and flags in named variables.
    static std::string Call(const char* method, std::vector<void*> arguments)
    {
        return test::ResultText(test::CallScriptMethod(test::kParticlesLegacyTestScriptsSlot, "Morix.LegacyParticleTests",
                                                       "LegacyParticleScripts", method, std::move(arguments)));
    }
    // Unboxes the result as a 32-bit integer, so it suits only script methods that return an int;
    // the others go through Call.
    static int32_t CallInt(const char* method, std::vector<void*> arguments)
    {
        return test::Unboxed<int32_t>(test::CallScriptMethod(test::kParticlesLegacyTestScriptsSlot, "Morix.LegacyParticleTests",
                                                             "LegacyParticleScripts", method, std::move(arguments)));
    }
    // Angles are given in radians, and the angular velocity is twice the rotation, so a script
    // that mixed up the two fields would print different numbers. Green is 51 because 51 / 255 is
    // 0.2, a short value to compare as text.
    static Particle MakeParticle(float x, float rotationRadians, float energy)
    {
        Particle p{};
        p.position = Vector3f(x, 0.0f, 0.0f);
        p.velocity = Vector3f(0.0f, 1.0f, 0.0f);
        p.size = 0.5f;
        p.rotation = rotationRadians;
        p.angularVelocity = rotationRadians * 2.0f;
        p.energy = energy;
        p.startEnergy = 4.0f;
        p.color = ColorRGBA32(255, 51, 0, 255);
        return p;
    }
    // Writes straight into the emitter's array instead of emitting, so each field has exactly the
    // value the test chose. It replaces what was there. The ASSERT inside requires a function that
    // returns void.
    void GiveParticles(std::initializer_list<Particle> particles)
    {
        ParticleArray& array = emitter->GetParticles();
        ASSERT_TRUE(array.Resize(particles.size()));
        size_t i = 0;
        for (const Particle& p : particles)
            array[i++] = p;
    }

    // Set anew for each test. A test that destroys a component sets its pointer to null, so that
    // nothing reads freed memory through it.
    ParticleEmitter* emitter = nullptr;
    ParticleAnimator* animator = nullptr;
    ParticleRenderer* renderer = nullptr;
};

TEST(ParticlesLegacyBindings, TheTableIsTheScriptingSurfacesList)
{
    // The names stand in table order, since the first comparison below is made before sorting. The
    // three lists hold 39, 18 and 18 names, 75 in all.
    const char* const emitterCalls[] = {
        "get_emit", "set_emit", "get_minSize", "set_minSize", "get_maxSize", "set_maxSize", "get_minEnergy", "set_minEnergy",
        "get_maxEnergy", "set_maxEnergy", "get_minEmission", "set_minEmission", "get_maxEmission", "set_maxEmission",
        "get_emitterVelocityScale", "set_emitterVelocityScale", "INTERNAL_get_worldVelocity", "INTERNAL_set_worldVelocity",
        "INTERNAL_get_localVelocity", "INTERNAL_set_localVelocity", "INTERNAL_get_rndVelocity", "INTERNAL_set_rndVelocity",
        "get_useWorldSpace", "set_useWorldSpace", "get_rndRotation", "set_rndRotation", "get_angularVelocity", "set_angularVelocity",
        "get_rndAngularVelocity", "set_rndAngularVelocity", "get_particles", "set_particles", "get_particleCount",
        "INTERNAL_CALL_ClearParticles", "Emit2", "Emit3", "Simulate", "get_enabled", "set_enabled"};
    const char* const animatorCalls[] = {
        "get_doesAnimateColor", "set_doesAnimateColor", "INTERNAL_get_worldRotationAxis", "INTERNAL_set_worldRotationAxis",
        "INTERNAL_get_localRotationAxis", "INTERNAL_set_localRotationAxis", "get_sizeGrow", "set_sizeGrow", "INTERNAL_get_rndForce",
        "INTERNAL_set_rndForce", "INTERNAL_get_force", "INTERNAL_set_force", "get_damping", "set_damping", "get_autodestruct",
        "set_autodestruct", "get_colorAnimation", "set_colorAnimation"};
    const char* const rendererCalls[] = {
        "get_particleRenderMode", "set_particleRenderMode", "get_lengthScale", "set_lengthScale", "get_velocityScale", "set_velocityScale",
        "get_cameraVelocityScale", "set_cameraVelocityScale", "get_maxParticleSize", "set_maxParticleSize", "get_uvAnimationXTile",
        "set_uvAnimationXTile", "get_uvAnimationYTile", "set_uvAnimationYTile", "get_uvAnimationCycles", "set_uvAnimationCycles",
        "get_uvTiles", "set_uvTiles"};
    std::vector<std::string> expected;
    for (const char* name : emitterCalls)
        expected.push_back(std::string("MorixEngine.ParticleEmitter::") + name);
    for (const char* name : animatorCalls)
        expected.push_back(std::string("MorixEngine.ParticleAnimator::") + name);
    for (const char* name : rendererCalls)
        expected.push_back(std::string("MorixEngine.ParticleRenderer::") + name);
    // The call fills in count without the closing null entry, so names[count] is that entry and
    // the range up to names + count leaves it out.
    size_t count = 0;
    const char* const* names = GetParticlesLegacyBindingNames(count);
    EXPECT_EQ(names[count], nullptr) << "the name table ends with a null entry";
    EXPECT_EQ(std::vector<std::string>(names, names + count), expected);

    // Every extern the module assembly declares is in the table, and every entry is declared.
    test::ScopedScriptingManager scripting;
    std::vector<std::string> declared;
    for (const char* className : {"ParticleEmitter", "ParticleAnimator", "ParticleRenderer"})
    {
        // The script returns the names of one class as one text, a name per line. Each must
        // already have the full "MorixEngine.Class::name" form to match the expected list.
        std::istringstream lines(test::ResultText(test::CallScriptMethod(test::kParticlesLegacyTestScriptsSlot, "Morix.LegacyParticleTests",
                                                                          "LegacyParticleScripts", "InternalCallNames",
                                                                          {NewManagedString(className)})));
        for (std::string line; std::getline(lines, line);)
            declared.push_back(line);
    }
    // Sorting leaves only membership to compare, as the order of declaration does not matter here.
    // Both sides stay vectors rather than sets, so a name listed twice on one side still fails.
    // The expected list is sorted in place, so the check of the table's order has to come before
    // this.
    std::sort(declared.begin(), declared.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(declared, expected);
}

TEST_F(ParticlesLegacyBindingsTest, SettersClampWhatTheyMustAndStoreTheRestAsGiven)
{
    // The -0.5 and -45 in the text come back negative: these settings are stored as given, unlike
    // the minimum energy checked next.
    EXPECT_EQ(Call("EmitterSettings", {M(emitter)}), "0 2 0 4 0 10 0 -0.5 -45 (1,2,3) (-1,0,1) (0.5,0.5,0.5) True True False False");
    EXPECT_EQ(emitter->GetMinEnergy(), 0.0f) << "-2 stored as 0";
    EXPECT_EQ(Call("AnimatorSettings", {M(animator)}), "True (0,1,0) (1,0,0) -0.5 (1,1,1) (0,-9,0) 2.5 False");
    // Tiles below 1 become 1, negative cycles 0; the frame table follows the tiles.
    EXPECT_EQ(Call("RendererSettings", {M(renderer)}), "SortedBillboard 3 -1 0.5 0.25 1 3 0 3");
    // The script sees the mode by its enum name; the native side holds the number 2 for the same
    // mode.
    EXPECT_EQ(renderer->GetRenderMode(), 2);
}

TEST_F(ParticlesLegacyBindingsTest, AutodestructReadsAnyStateButOffAsTrue)
{
    // The native state has more values than the script's bool can show. Starting from this one
    // proves that reading does not simply compare with the armed state.
    animator->SetAutodestructState(kParticleAutodestructHadParticles);
    // A managed bool argument is one byte wide, hence uint8_t. The returned text gives the value
    // before and after the set.
    uint8_t off = 0;
    EXPECT_EQ(Call("Autodestruct", {M(animator), &off}), "True False");
    EXPECT_EQ(animator->GetAutodestructState(), kParticleAutodestructOff);
    uint8_t on = 1;
    EXPECT_EQ(Call("Autodestruct", {M(animator), &on}), "False True");
    // Setting true stores the armed state, not the one the test began with, so a script that reads
    // true and writes it back does not keep the earlier state.
    EXPECT_EQ(animator->GetAutodestructState(), kParticleAutodestructArmed);
}

TEST_F(ParticlesLegacyBindingsTest, ParticlesTravelAsSixtyByteRecordsWithDegreesAndFloatColours)
{
    const float halfTurn = 3.14159265f;
    GiveParticles({MakeParticle(1.0f, halfTurn, 2.0f), MakeParticle(2.0f, halfTurn / 2.0f, 1.0f), MakeParticle(3.0f, 0.0f, 0.5f)});
    // For the first particle, pi radians reads as 180 degrees and its angular velocity of 2 * pi
    // as 360. Energy 2 passes unchanged, and green 51 becomes 0.2.
    EXPECT_EQ(Call("ReadParticles", {M(emitter)}), "3 [(1,0,0) 180 360 2 0.2] [(2,0,0) 90 180 1 0.2] [(3,0,0) 0 0 0.5 0.2]");

    // Written back as read: the native records are the same (within the degree round trip).
    const Particle before = emitter->GetParticles()[1];
    // The earlier record is held as a copy because this call writes the particles back over it.
    // The reference to the new record is taken only afterwards, so it cannot point at storage the
    // write gave up.
    EXPECT_EQ(CallInt("RoundTrip", {M(emitter)}), 3);
    const Particle& after = emitter->GetParticles()[1];
    EXPECT_EQ(after.position, before.position);
    // Only the angle gets a tolerance: it goes to degrees and back in floats. Position and energy
    // are not converted, and green must land on the same byte, so those are compared exactly.
    EXPECT_NEAR(after.rotation, before.rotation, 1e-6f);
    EXPECT_EQ(after.energy, before.energy);
    EXPECT_EQ(after.color.g, before.color.g);

    // A null array removes every particle and throws nothing.
    EXPECT_EQ(Call("SetNullParticles", {M(emitter)}), "returned 0");
}

TEST_F(ParticlesLegacyBindingsTest, TheParticleClassIsLookedUpAgainAfterADomainReload)
{
    GiveParticles({MakeParticle(1.0f, 0.5f, 2.0f), MakeParticle(2.0f, 0.25f, 1.0f)});
    // Makes use of the script class before the reload callbacks, so the later round trip would
    // show a cell that was left over from before them.
    EXPECT_EQ(CallInt("RoundTrip", {M(emitter)}), 2);
    // What a reload runs: the unloading callbacks free the cell, the created ones make it anew.
    GetDomainUnloadingCallbacks().Invoke();
    GetDomainCreatedCallbacks().Invoke();
    const ParticleScriptClassCell* again = GetParticleScriptClass();
    ASSERT_NE(again, nullptr);
    // The same count is not enough to show that the records were read properly, so a position and
    // an energy are checked after it as well.
    EXPECT_EQ(CallInt("RoundTrip", {M(emitter)}), 2);
    EXPECT_EQ(emitter->GetParticles()[1].position, Vector3f(2.0f, 0.0f, 0.0f));
    EXPECT_EQ(emitter->GetParticles()[0].energy, 2.0f);
}

TEST_F(ParticlesLegacyBindingsTest, BurstsAndSingleParticles)
{
    int32_t five = 5;
    // The script returns the emitter's particle count after the burst, not the number added. That
    // is why the negative burst below also gives 5.
    EXPECT_EQ(CallInt("Burst", {M(emitter), &five}), 5);
    int32_t negative = -3;
    EXPECT_EQ(CallInt("Burst", {M(emitter), &negative}), 5) << "a negative count emits nothing";

    // Empties the emitter so that the single particle emitted next is at index 0.
    EXPECT_EQ(Call("Clear", {M(emitter)}), "0");
    EXPECT_EQ(Call("EmitOne", {M(emitter)}), "1");
    const Particle& p = emitter->GetParticles()[0];
    EXPECT_EQ(p.position, Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(p.energy, 2.0f);
    // Channels clamped to 0..1, times 255, plus 0.5, truncated: 2 -> 255, 0.5 -> 128, -1 -> 0.
    EXPECT_EQ(p.color.r, 255);
    EXPECT_EQ(p.color.g, 128);
    EXPECT_EQ(p.color.b, 0);
    // The native rotation is in radians: pi / 2 is a quarter turn, 90 degrees.
    EXPECT_NEAR(p.rotation, 3.14159265f / 2.0f, 1e-6f);
}

TEST_F(ParticlesLegacyBindingsTest, ABurstOnAMovingEmitterHasNoMovementAndTheNextEmissionMeasuresFromIt)
{
    // World space and a velocity scale of 1 would let the emitter's movement show in full, while
    // the three zeroed velocities remove the other sources. Any velocity left on a particle would
    // therefore come from the move to x = 10.
    emitter->SetUseWorldSpace(true);
    emitter->SetEmitterVelocityScale(1.0f);
    emitter->SetRndVelocity(Vector3f::zero);
    emitter->SetLocalVelocity(Vector3f::zero);
    emitter->SetWorldVelocity(Vector3f::zero);
    emitter->GetGameObject().QueryTransform()->SetPosition(Vector3f(10.0f, 0.0f, 0.0f));
    int32_t five = 5;
    EXPECT_EQ(CallInt("Burst", {M(emitter), &five}), 5);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(emitter->GetParticles()[i].velocity, Vector3f::zero) << "no emitter-movement term, particle " << i;
    // Both positions have moved up to x = 10, so the next emission starts from a difference of
    // zero instead of counting the 10 units of the jump.
    EXPECT_EQ(emitter->GetPreviousEmitterPosition(), Vector3f(10.0f, 0.0f, 0.0f));
    EXPECT_EQ(emitter->GetCurrentEmitterPosition(), Vector3f(10.0f, 0.0f, 0.0f));
}

TEST_F(ParticlesLegacyBindingsTest, SimulateStepsOnceForAnyTime)
{
    // Equal minimum and maximum take the randomness out of the rate: 10 per second for 1 second
    // gives exactly 10 particles.
    emitter->SetMinEmission(10.0f);
    emitter->SetMaxEmission(10.0f);
    float second = 1.0f;
    EXPECT_EQ(Call("Step", {M(emitter), &second}), "10");
}

TEST_F(ParticlesLegacyBindingsTest, ColourAnimationNeedsFiveColoursAndChecksTheArrayFirst)
{
    int32_t four = 4;
    const ColorRGBA32 before = animator->GetColorKeys()[2];
    const std::string refused = Call("ColorAnimation", {M(animator), &four});
    // rfind with position 0 finds the text only at the very start, so this is a prefix test, and
    // whatever follows the prefix is not compared.
    EXPECT_EQ(refused.rfind("MorixEngine.MorixException| Array needs to contain exactly 5 Colors for colorAnimation. 5 ", 0), 0u) << refused;
    EXPECT_EQ(animator->GetColorKeys()[2].r, before.r) << "nothing changed";
    int32_t five = 5;
    // Colour 2 is (0.5, 1.5, -1, 0.5): clamped and rounded to bytes, read back / 255.
    EXPECT_EQ(Call("ColorAnimation", {M(animator), &five}), "returned 5 True 1 0 128");
    // The native bytes are checked apart from the script's text: 0.5 * 255 + 0.5 is 128 after
    // truncation, 1.5 is first clamped to 1 and gives 255, and -1 gives 0.
    EXPECT_EQ(animator->GetColorKeys()[2].r, 128);
    EXPECT_EQ(animator->GetColorKeys()[2].g, 255);
    EXPECT_EQ(animator->GetColorKeys()[2].b, 0);
    EXPECT_EQ(animator->GetColorKeys()[2].a, 128);
    EXPECT_EQ(Call("NullColorAnimation", {M(animator)}), "System.NullReferenceException|(null)");

    // The array's checks come before the animator's: on a destroyed animator a bad array still
    // says what is wrong with it.
    MonoObject* wrapper = M(animator);
    // The wrapper outlives the native animator, which lets the script still make the call on it.
    DestroyObjectImmediate(animator);
    animator = nullptr;
    EXPECT_EQ(Call("NullColorAnimation", {wrapper}), "System.NullReferenceException|(null)");
}

TEST_F(ParticlesLegacyBindingsTest, UVTilesAreTheRenderersFrameTable)
{
    // The text ends with the exception raised for a null array. The native count of 0 checked next
    // shows that no frames remain after the whole sequence.
    EXPECT_EQ(Call("UVTiles", {M(renderer)}), "2 0.5 0.5 0 System.NullReferenceException|(null)");
    EXPECT_EQ(renderer->GetUVFrameCount(), 0);
}

TEST_F(ParticlesLegacyBindingsTest, EveryCallOnADestroyedComponentThrowsWithoutAMessage)
{
    MonoObject* emitterWrapper = M(emitter);
    MonoObject* animatorWrapper = M(animator);
    MonoObject* rendererWrapper = M(renderer);
    DestroyObjectImmediate(emitter);
    DestroyObjectImmediate(animator);
    DestroyObjectImmediate(renderer);
    emitter = nullptr;
    animator = nullptr;
    renderer = nullptr;
    // The script catches each call's exception itself and returns one line per call, so one
    // failure does not hide the calls after it.
    std::istringstream lines(Call("AllCalls", {emitterWrapper, animatorWrapper, rendererWrapper}));
    std::vector<std::string> outcomes;
    for (std::string line; std::getline(lines, line);)
        outcomes.push_back(line);
    // There are 78 outcomes for 75 table entries because some calls are made more than once with
    // different arguments. A wrong count stops the test here, as the loop depends on fixed
    // positions.
    ASSERT_EQ(outcomes.size(), 78u);
    for (size_t i = 0; i < outcomes.size(); ++i)
    {
        // The colour table's array checks come first: a four-colour array and a null one.
        std::string expected = "System.NullReferenceException|";
        if (i == 57)
            expected = "MorixEngine.MorixException| Array needs to contain exactly 5 Colors for colorAnimation.";
        else if (i == 58 || i == 77)
            expected = "System.NullReferenceException|(null)";
        // The text after the bar tells the two kinds of null failure apart: it is empty when the
        // component is gone and "(null)" when the array argument is null.
        EXPECT_EQ(outcomes[i], expected) << "call " << i;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

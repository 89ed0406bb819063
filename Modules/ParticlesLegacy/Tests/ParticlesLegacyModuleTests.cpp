// The module's glue: the class records, the frame slot and the scene-loaded entry, the reseeds
// after scene loads against the NumPy xorshift sequences, their removal keeping the list's
// order, and a legacy update that does nothing without emitters or outside play.

#include "Modules/ParticlesLegacy/ParticlesLegacyModule.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Runtime/Objects/Managers/ModuleFrameSlots.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Modules/ParticlesLegacy/Emitters/EllipsoidParticleEmitter.h"
#include "Modules/ParticlesLegacy/Tests/LegacyParticleTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Reads what engine initialisation left in process-wide state, namely the type registry, the frame
// slots and the callback lists, and then drives live emitters through frames of a chosen length.
// The helpers walk a callback list by index until ReadEntry fails and compare entries by function
// address, so registrations can be counted or their order compared. The lists outlive each test,
// so a test that adds entries has to take as many away again. In the emitter tests AdvanceFrame
// must come before the update call, because it sets the delta time that decides whether and how
// far emitters step.
size_t CountEntries(const CallbackListBase& list, CallbackListBase::AnyFunction function)
{
    size_t count = 0;
    CallbackListBase::Entry entry;
    for (uint32_t i = 0; list.ReadEntry(i, entry); ++i)
        count += entry.function == function && !entry.hasUserData ? 1 : 0;
    return count;
}

// Keeps list order and duplicates, so two snapshots are equal only if the same functions stand in
// the same places.
std::vector<CallbackListBase::AnyFunction> Functions(const CallbackListBase& list)
{
    std::vector<CallbackListBase::AnyFunction> functions;
    CallbackListBase::Entry entry;
    for (uint32_t i = 0; list.ReadEntry(i, entry); ++i)
        functions.push_back(entry.function);
    return functions;
}

// Gives a function pointer of whatever signature the list's common pointer type, purely for
// comparison; nothing here calls through the result.
template<class F>
CallbackListBase::AnyFunction Erased(F function)
{
    return reinterpret_cast<CallbackListBase::AnyFunction>(function);
}

// Parses only the first output line and stops at the first token that is not a number. The model's
// error output arrives in the same lines, so a failed run gives too few words, which the caller's
// size check catches before comparing values.
std::vector<uint32_t> ModelWords(uint32_t seed, int count)
{
    const std::vector<std::string> lines =
        test::RunLegacyModel("LegacyEmitterReference.py", "words " + std::to_string(seed) + " " + std::to_string(count));
    std::vector<uint32_t> words;
    if (!lines.empty())
    {
        std::istringstream values(lines[0]);
        for (uint32_t word; values >> word;)
            words.push_back(word);
    }
    return words;
}

TEST(ParticlesLegacyModule, TheSixClassesRegisterUnderTheModule)
{
    struct Row
    {
        int32_t classID;
        const char* name;
        const char* base;
        bool abstract;
    };
    const Row rows[] = {
        {12, "ParticleAnimator", "Component", false},
        {15, "EllipsoidParticleEmitter", "ParticleEmitter", false},
        {26, "ParticleRenderer", "Renderer", false},
        {76, "WorldParticleCollider", "Component", false},
        {87, "MeshParticleEmitter", "ParticleEmitter", false},
        {88, "ParticleEmitter", "Component", true},
    };
    for (const Row& row : rows)
    {
        const TypeRecord* record = FindTypeByClassID(row.classID);
        ASSERT_NE(record, nullptr) << row.name;
        EXPECT_STREQ(record->className, row.name);
        EXPECT_STREQ(record->module, "ParticlesLegacy");
        EXPECT_STREQ(record->classNamespace, "");
        ASSERT_NE(record->base, nullptr);
        EXPECT_STREQ(record->base->className, row.base);
        EXPECT_EQ(record->isAbstract != 0, row.abstract);
        // A factory is absent exactly when the class is abstract: of these rows only
        // ParticleEmitter may lack one.
        EXPECT_EQ(record->factory == nullptr, row.abstract);
        EXPECT_EQ(record->isSealed, 0);
    }
}

TEST(ParticlesLegacyModule, EngineInitialisationFillsTheFrameSlotAndOneSceneLoadedEntry)
{
    const ModuleFrameSlots* frame = GetFrameSlotsInterface();
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(frame->GetFrameCallback, nullptr);
    EXPECT_EQ(frame->GetFrameCallback(kPlayerLoopLegacyParticlesUpdate), &LegacyParticleFrameUpdate);
    CallbackListBase& sceneLoaded = GetEngineCallbacks().afterSceneLoadCleanup;
    EXPECT_EQ(CountEntries(sceneLoaded, Erased(&LegacyParticleSceneLoadedUpdate)), 1u);
    // The count was already one before these calls, so two further registrations must leave both
    // the entry and the frame slot as they were.
    RegisterLegacyParticleUpdate();
    RegisterLegacyParticleUpdate();
    EXPECT_EQ(CountEntries(sceneLoaded, Erased(&LegacyParticleSceneLoadedUpdate)), 1u);
    EXPECT_EQ(frame->GetFrameCallback(kPlayerLoopLegacyParticlesUpdate), &LegacyParticleFrameUpdate);
}

TEST(ParticlesLegacyModule, EverySceneLoadRestartsTheSequencesFromTheirSeeds)
{
    // The class initialisations put one reseed of each generator into the level-loaded list.
    CallbackListBase& levelLoaded = GetEngineCallbacks().sceneIntegrated;
    EXPECT_EQ(CountEntries(levelLoaded, Erased(&ResetEllipsoidEmitterRandom)), 1u);
    EXPECT_EQ(CountEntries(levelLoaded, Erased(&ResetMeshEmitterRandom)), 1u);
    EXPECT_EQ(CountEntries(levelLoaded, Erased(&ResetParticleEmissionRandom)), 1u);

    const LegacyParticleGenerator generators[] = {kLegacyEllipsoidGenerator, kLegacyMeshGenerator, kLegacyEmissionGenerator};
    for (const LegacyParticleGenerator generator : generators)
    {
        SCOPED_TRACE(uint32_t(generator));
        // The enumerator's value is itself the seed, so the same number selects the generator and
        // starts the model's sequence.
        const std::vector<uint32_t> expected = ModelWords(uint32_t(generator), 8);
        ASSERT_EQ(expected.size(), 8u);
        for (int load = 0; load < 2; ++load)
        {
            // This draw moves the generator off its seed, so the words below can match only if the
            // invocation really reseeds. On the second pass the generator is already eight words
            // further on as well.
            GetLegacyParticleGenerator(generator).Get();
            GetEngineCallbacks().sceneIntegrated.Invoke();
            std::vector<uint32_t> words;
            for (int i = 0; i < 8; ++i)
                words.push_back(GetLegacyParticleGenerator(generator).Get());
            EXPECT_EQ(words, expected);
        }
    }
}

// Empty functions that matter only for their addresses, as recognisable neighbours around the
// added reseed.
void FirstMarker() {}
void LastMarker() {}

// Compares the whole order, not just the count. For a list E, M, P the additions give E, M, P,
// First, M, Last, and removing M must leave E, P, First, M, Last. Filling the gap with the last
// entry would give E, Last, P, First, M and fail.
TEST(ParticlesLegacyModule, RemovingAReseedKeepsTheOtherEntriesInOrder)
{
    CallbackList<void()>& levelLoaded = GetEngineCallbacks().sceneIntegrated;
    levelLoaded.Register(&FirstMarker);
    AddLevelLoadedReseed(&ResetMeshEmitterRandom);
    levelLoaded.Register(&LastMarker);
    std::vector<CallbackListBase::AnyFunction> expected = Functions(levelLoaded);
    // The first matching entry goes: the class initialisation's, ahead of the markers.
    std::vector<CallbackListBase::AnyFunction>::iterator first = std::find(expected.begin(), expected.end(), Erased(&ResetMeshEmitterRandom));
    ASSERT_NE(first, expected.end());
    expected.erase(first);
    RemoveLevelLoadedReseed(&ResetMeshEmitterRandom);
    EXPECT_EQ(Functions(levelLoaded), expected);
    // One mesh reseed has to remain, since scene loads still depend on it; it is now the one added
    // between the markers.
    EXPECT_EQ(CountEntries(levelLoaded, Erased(&ResetMeshEmitterRandom)), 1u);
    levelLoaded.Unregister(&FirstMarker);
    levelLoaded.Unregister(&LastMarker);

    // The only entry of a list goes and leaves it empty; no match changes nothing.
    CallbackList<void()> alone;
    alone.Register(&ResetMeshEmitterRandom);
    alone.Unregister(&ResetMeshEmitterRandom);
    EXPECT_TRUE(alone.IsEmpty());
    const size_t before = Functions(levelLoaded).size();
    // FirstMarker was unregistered above, so this is the case without a match.
    RemoveLevelLoadedReseed(&FirstMarker);
    EXPECT_EQ(Functions(levelLoaded).size(), before);
}

class LegacyUpdateTest : public test::LegacyParticleTest
{
};

TEST_F(LegacyUpdateTest, WithoutEmittersTheUpdateLeavesEverythingAsItWas)
{
    ASSERT_TRUE(ActiveEmitterList::IsEmpty());
    // A normal frame of 0.05 s, so the empty emitter list is the reason nothing happens, not a
    // delta time that is too small.
    AdvanceFrame();
    const XorshiftRandomState before = GetLegacyParticleGenerator(kLegacyEmissionGenerator).GetState();
    LegacyParticleFrameUpdate();
    LegacyParticleSceneLoadedUpdate();
    const XorshiftRandomState after = GetLegacyParticleGenerator(kLegacyEmissionGenerator).GetState();
    EXPECT_EQ(std::memcmp(&before, &after, sizeof(before)), 0);
    EXPECT_TRUE(ActiveEmitterList::IsEmpty());
}

TEST_F(LegacyUpdateTest, NothingStepsOutsidePlayOrBelowATenthOfAMillisecond)
{
    EllipsoidParticleEmitter& emitter = MakeEmitter<EllipsoidParticleEmitter>("EllipsoidParticleEmitter");
    EXPECT_TRUE(emitter.IsLinkedForUpdate());
    // 1 / 20000 s is 0.05 ms, half the threshold, so the frame update must skip the emitter
    // although it is linked.
    AdvanceFrame(20000);
    LegacyParticleFrameUpdate();
    EXPECT_EQ(emitter.GetParticleCount(), 0u);
    EXPECT_FALSE(emitter.GetInfo().emittedOnce);

    AdvanceFrame(20);
    // The delta time is now 0.05 s, which leaves the play state as the only thing holding the
    // update back. The flag is global and is restored before the checks, so a failure can't leave
    // it off.
    SetPlayModeActive(false);
    LegacyParticleFrameUpdate();
    SetPlayModeActive(true);
    EXPECT_FALSE(emitter.GetInfo().emittedOnce);

    // Same frame and same delta time as the skipped call; only the play state differs, which shows
    // that it was the cause.
    LegacyParticleFrameUpdate();
    EXPECT_TRUE(emitter.GetInfo().emittedOnce);
    EXPECT_EQ(emitter.GetParticleCount(), 2u);

    // Simulate itself has no such guard; a disabled or deactivated emitter does nothing.
    emitter.Simulate(0.00001f);
    EXPECT_EQ(emitter.GetInfo().emitting, true);
    emitter.SetEnabled(false);
    // Emptied first, so that a count of zero after a full second's step means nothing was emitted.
    emitter.ClearParticles();
    emitter.Simulate(1.0f);
    EXPECT_EQ(emitter.GetParticleCount(), 0u);
    emitter.SetEnabled(true);
    emitter.GetGameObject().SetActive(false);
    EXPECT_FALSE(emitter.IsLinkedForUpdate());
    // Deactivating also clears emittedOnce, which the update above had set.
    EXPECT_FALSE(emitter.GetInfo().emittedOnce);
    emitter.Simulate(1.0f);
    EXPECT_EQ(emitter.GetParticleCount(), 0u);
    emitter.GetGameObject().SetActive(true);
    EXPECT_TRUE(emitter.IsLinkedForUpdate());
}

TEST_F(LegacyUpdateTest, EmittersStepInTheOrderTheyJoined)
{
    EllipsoidParticleEmitter& first = MakeEmitter<EllipsoidParticleEmitter>("EllipsoidParticleEmitter");
    EllipsoidParticleEmitter& second = MakeEmitter<EllipsoidParticleEmitter>("EllipsoidParticleEmitter");
    for (EllipsoidParticleEmitter* emitter : {&first, &second})
    {
        // Equal limits fix the rate: 20 per second over a 0.05 s frame is one particle per
        // emitter.
        emitter->SetMinEmission(20.0f);
        emitter->SetMaxEmission(20.0f);
    }
    AdvanceFrame();
    LegacyParticleFrameUpdate();
    ASSERT_EQ(first.GetParticleCount(), 1u);
    ASSERT_EQ(second.GetParticleCount(), 1u);
    // The first joined, so its particle took the first draws of the ellipsoid sequence.
    XorshiftRandom reference(kLegacyEllipsoidGenerator);
    const float r = reference.GetFloat();
    EXPECT_FLOAT_EQ(first.GetParticles()[0].startEnergy, 3.0f * r + 3.0f * (1.0f - r));
    // Both emitters draw from one shared sequence, so the second continues where the first stopped
    // and its particle lands elsewhere.
    EXPECT_NE(first.GetParticles()[0].position, second.GetParticles()[0].position);
    // Leaving and joining again puts an emitter last.
    first.GetGameObject().SetActive(false);
    first.GetGameObject().SetActive(true);
    // Joining inserts directly after the head, so next is the newest emitter and prev the oldest,
    // the one that steps first.
    EXPECT_EQ(ActiveEmitterList::Head().next->owner, &first);
    EXPECT_EQ(ActiveEmitterList::Head().prev->owner, &second);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

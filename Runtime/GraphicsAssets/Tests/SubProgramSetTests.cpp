/*
 * Checks how a stage picks one shader variant for the wanted keywords, and what a pass does when
 * the picked variant cannot run. The first tests score keyword sets and drive one SubProgramSet
 * directly; the later ones go through ShaderPassState::ChooseSubPrograms, which drops failing
 * variants, tries again and may end up drawing the error shader's pass. Failures come from the
 * test device's list of rejected programs, so a test fills that list before it chooses. Outcomes
 * are read from the returned variants, the device's counters and the two queues of shader ids. The
 * last tests put many threads on one set and count the memory blocks left after a release.
 */
#include "Runtime/GraphicsAssets/Shaders/SubProgramSet.h"

#include <gtest/gtest.h>

#include <xxhash.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/Assets/BuiltinResourceTable.h"
#include "Runtime/GraphicsAssets/Shaders/BuiltinShaders.h"
#include "Runtime/GraphicsAssets/Shaders/RuntimeSubProgram.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassState.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderPassTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/MemoryProbes.h"
#include "Tools/TestSupport/SpyGfxDevice.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::Keywords;
using test::MakeStageSet;
using test::RejectedProgram;
using test::ScopedPassTestDevice;

// Keyword indices of user keywords far from the built-in ones.
constexpr int kA = 100;
constexpr int kB = 101;
constexpr int kC = 102;

// With a score of matching keywords minus sixteen times the unwanted ones, the first row's {A},
// {A, B, C} and {A, B} come to 1, 2 - 16 = -14 and 2, so index 2 wins. One unwanted keyword
// outweighs a missing one: in the third row {A, C} scores -15 and loses to the empty set's 0.
TEST(SubProgramChoice, ScoresMatchesAgainstSixteenTimesTheExtras)
{
    struct Case
    {
        const char* what;
        ShaderKeywordSet wanted;
        std::vector<ShaderKeywordSet> candidates;
        std::vector<ShaderKeywordSet> rejected;
        int best;
    };
    // The last row puts its keywords in the fourth word, as bits 200 - 192 = 8 and 255 - 192 = 63.
    // A scorer that looked at the first word alone would give both candidates 0 and keep index 0.
    const Case cases[] = {
        {"exact beats partial and extra", Keywords({kA, kB}), {Keywords({kA}), Keywords({kA, kB, kC}), Keywords({kA, kB})}, {}, 2},
        {"a tie keeps the earlier", Keywords({kA, kB}), {Keywords({kA}), Keywords({kB})}, {}, 0},
        {"no keywords beat an extra one", Keywords({kA}), {Keywords({kA, kC}), Keywords({})}, {}, 1},
        {"a rejected best is skipped", Keywords({kA, kB}), {Keywords({kA}), Keywords({kA, kB})}, {Keywords({kA, kB})}, 0},
        {"all rejected", Keywords({kA}), {Keywords({kA})}, {Keywords({kA})}, -1},
        {"no candidates", Keywords({kA}), {}, {}, -1},
        {"keywords in the high words", Keywords({200, 255}), {Keywords({200}), Keywords({255, 200})}, {}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindBestMatchingKeywordSet(c.wanted, c.candidates.data(), c.candidates.size(), c.rejected.data(), c.rejected.size()), c.best)
            << c.what;
}

TEST(SubProgramChoice, HashIsXXH32OfTheThirtyTwoBytes)
{
    // The words of {0, 100} as the set holds them, hashed by the library directly, so that a
    // change of seed or of word layout shows.
    const ShaderKeywordSet set = Keywords({0, 100});
    // Keyword n is bit n % 64 of word n / 64, so keyword 0 makes the first word 1 and keyword 100
    // is bit 100 - 64 = 36 of the second.
    uint64_t words[4] = {1, uint64_t(1) << 36, 0, 0};
    EXPECT_EQ(HashKeywordSet(set), XXH32(words, sizeof(words), 0x8f37154bu));
    EXPECT_NE(HashKeywordSet(set), XXH32(words, sizeof(words), 0));
}

TEST(SubProgramChoice, ANullChoiceIsCachedButTheAllOnesSetIsScoredEachTime)
{
    ScopedPassTestDevice scoped;
    SubProgramSet* set = MakeStageSet(1, "v", {Keywords({kA})});
    // Rejecting the sole variant before the first choice leaves nothing to pick for {A}. The
    // result is null with an Ok status: finding nothing is an answer, not an error.
    set->RejectKeywordSet(Keywords({kA}));
    int32_t status = -1;
    EXPECT_EQ(set->ChooseSubProgram(Keywords({kA}), nullptr, status), nullptr);
    EXPECT_EQ(status, kSubProgramChoiceOk);
    // This variant would score 0 for {A} and be picked if the sets were scored again. It is picked
    // for {B}, which was not asked for before, so the null for {A} must come from the cache.
    set->AddSubProgram(test::MakeVariant("v", Keywords({})));
    EXPECT_EQ(set->ChooseSubProgram(Keywords({kA}), nullptr, status), nullptr) << "the cached null stands";
    EXPECT_NE(set->ChooseSubProgram(Keywords({kB}), nullptr, status), nullptr);

    // With all bits wanted no variant has an unwanted keyword, and the score is simply its number
    // of keywords. The first choice can only find the empty variant, as {A} is rejected; once {B,
    // C} is added, its 2 beats 0, where a cached answer would still be the empty variant.
    ShaderKeywordSet all;
    for (int word = 0; word < ShaderKeywordSet::kWordCount; ++word)
        all.SetWord(word, ~uint64_t(0));
    RuntimeSubProgram* first = set->ChooseSubProgram(all, nullptr, status);
    ASSERT_NE(first, nullptr);
    set->AddSubProgram(test::MakeVariant("v", Keywords({kB, kC})));
    RuntimeSubProgram* second = set->ChooseSubProgram(all, nullptr, status);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetKeywords(), Keywords({kB, kC})) << "the all-ones set is never cached";
    set->Release();
}

TEST(SubProgramChoice, OnlyChosenVariantsGetPrograms)
{
    ScopedPassTestDevice scoped;
    SubProgramSet* set = MakeStageSet(1, "v", {Keywords({}), Keywords({kA}), Keywords({kB})});
    int32_t status = -1;
    RuntimeSubProgram* chosen = set->ChooseSubProgram(Keywords({kA}), nullptr, status);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->GetKeywords(), Keywords({kA}));
    ASSERT_NE(chosen->GetGpuProgram(), nullptr);
    EXPECT_FALSE(chosen->HasProgramBytes()) << "bytes are dropped once the program exists";
    EXPECT_EQ(scoped.device.created.load(), 1);
    EXPECT_EQ(set->ChooseSubProgram(Keywords({kA}), nullptr, status), chosen);
    EXPECT_EQ(scoped.device.created.load(), 1);
    // Gives back the reference that MakeStageSet handed over, and the set goes with its variants.
    // One program was created, so one is destroyed; the two variants that were not chosen add to
    // neither count.
    set->Release();
    EXPECT_EQ(scoped.device.destroyed.load(), 1);
}

// A program with an instancing buffer asks the back end to size its per-instance arrays for the
// instancing analysis; a program without one (or with ordinary buffers only) does not.
TEST(SubProgramChoice, OnlyProgramsWithAnInstancingBufferAskForTheInstancingPatch)
{
    struct Case
    {
        const char* name;
        std::vector<ConstantBufferKind> buffers;
        bool patch;
    };
    const Case cases[] = {
        {"no buffers", {}, false},
        {"ordinary buffers", {kConstantBufferOrdinary, kConstantBufferBuiltin}, false},
        {"an instancing buffer after an ordinary one", {kConstantBufferOrdinary, kConstantBufferInstancing}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScopedPassTestDevice scoped;
        RuntimeSubProgram* variant = test::MakeVariant("v", Keywords({}));
        for (ConstantBufferKind kind : c.buffers)
        {
            // The buffers go in before EnsureGpuProgram because the create flags are worked out
            // when the program is made.
            ConstantBufferInfo& buffer = variant->GetParameters().constantBuffers.emplace_back();
            buffer.size = 256;
            buffer.kind = kind;
        }
        ASSERT_NE(variant->EnsureGpuProgram(), nullptr);
        EXPECT_EQ((scoped.device.lastCreateFlags.load() & kGpuProgramCreateInstancingPatch) != 0, c.patch);
        MORIX_DELETE(variant, kMemShader);
    }
}

// A pass with programs in stages 1 to 5, each with the variants {} and {A}.
struct FivePassStages
{
    // Slot 0 stays without a set, so tests can check that an empty slot yields no program. The
    // names carry the stage number, as in stage3, which lets a test make the device reject the
    // program of one stage and no other.
    FivePassStages()
    {
        for (int stage = 1; stage < kShaderStageSlotCount; ++stage)
        {
            SubProgramSet* set = MakeStageSet(stage, "stage" + std::to_string(stage), {Keywords({}), Keywords({kA})});
            state.SetStageProgramSet(stage, set, nullptr);
            // The state holds its own reference after SetStageProgramSet, so the one from
            // MakeStageSet is given back here. Without this the set would outlive the state.
            set->Release();
        }
    }
    ShaderPassState state;
};

TEST(SubProgramChoice, AVariantRejectedInOneStageIsDroppedFromEveryStage)
{
    for (int failing = 1; failing < kShaderStageSlotCount; ++failing)
    {
        ScopedPassTestDevice scoped;
        // The name picks the stage and the keywords pick the variant. With true in the third
        // field, as other tests have it, the keywords are ignored and all variants of the named
        // set fail.
        scoped.device.rejects.push_back(RejectedProgram{"stage" + std::to_string(failing), Keywords({kA}), false});
        FivePassStages pass;
        ShaderPassContext context(kMemShader);
        context.keywords = Keywords({kA});
        RuntimeSubProgram* programs[kShaderStageSlotCount] = {};
        // The first try finds {A} in all five stages and meets the one that fails. {A} is then
        // taken out of the whole pass, also where its program worked, and the next try settles on
        // {} everywhere, so the stages never run with differing keywords.
        pass.state.ChooseSubPrograms(nullptr, nullptr, programs, context);
        EXPECT_EQ(programs[0], nullptr);
        for (int stage = 1; stage < kShaderStageSlotCount; ++stage)
        {
            ASSERT_NE(programs[stage], nullptr) << failing << " " << stage;
            EXPECT_EQ(programs[stage]->GetKeywords(), Keywords({})) << failing << " " << stage;
            SubProgramSet* set = pass.state.GetStageProgramSet(stage);
            EXPECT_EQ(set->GetVariantCount(), 1u) << failing << " " << stage;
            EXPECT_FALSE(set->HasAnyKeywordSet([] {
                dynamic_array<ShaderKeywordSet> sets;
                sets.push_back(Keywords({kA}));
                return sets;
            }())) << failing << " " << stage;
        }
        EXPECT_FALSE(pass.state.IsUnsupported());
        EXPECT_GE(pass.state.GetRejectedKeywordSetCount(), 1u);
        dynamic_array<int32_t> queued;
        TakeShadersQueuedForErrorShader(queued);
        TakeShadersQueuedForRevalidation(queued);
        EXPECT_TRUE(queued.empty()) << "a retry that found a variant queues nothing";
    }
}

TEST(SubProgramChoice, TheNullDeviceRejectsNothing)
{
    // The device still reports these programs as unsupported, as the IsSupported check below
    // shows, but with the Null renderer that is no ground for rejection: the exact match {A} stays
    // chosen.
    ScopedPassTestDevice scoped(GfxDeviceRenderer::Null);
    scoped.device.rejects.push_back(RejectedProgram{"", ShaderKeywordSet(), true});
    FivePassStages pass;
    ShaderPassContext context(kMemShader);
    context.keywords = Keywords({kA});
    RuntimeSubProgram* programs[kShaderStageSlotCount] = {};
    pass.state.ChooseSubPrograms(nullptr, nullptr, programs, context);
    for (int stage = 1; stage < kShaderStageSlotCount; ++stage)
    {
        ASSERT_NE(programs[stage], nullptr);
        EXPECT_EQ(programs[stage]->GetKeywords(), Keywords({kA}));
        EXPECT_FALSE(programs[stage]->GetGpuProgram()->IsSupported());
    }
    EXPECT_EQ(pass.state.GetRejectedKeywordSetCount(), 0u);
}

TEST(SubProgramChoice, GraphicsJobsKeepFailingVariantsAndWarnEachTime)
{
    ScopedPassTestDevice scoped;
    scoped.device.rejects.push_back(RejectedProgram{"fragment", Keywords({kA}), false});
    scoped.device.rejects.push_back(RejectedProgram{"fragment", Keywords({kB}), false});
    // The mode has to be set before the choice, since it decides what happens to a failing
    // variant: in direct mode it would be removed from the stage, here it stays and is passed
    // over.
    SetGfxThreadingMode(kGfxThreadingModeLegacyJobs);
    ShaderPassState state;
    SubProgramSet* set = MakeStageSet(2, "fragment", {Keywords({}), Keywords({kA}), Keywords({kB})});
    state.SetStageProgramSet(2, set, nullptr);
    set->Release();
    test::LogCapture log;
    // The two wanted sets hit different failing variants. For {A} the variants {}, {A} and {B}
    // score 0, 1 and -16, so {A} is tried first and, when it fails, {} is next. {B} goes the same
    // way, which makes two warnings in all.
    for (int wanted : {kA, kB})
    {
        ShaderPassContext context(kMemShader);
        context.keywords = Keywords({wanted});
        RuntimeSubProgram* programs[kShaderStageSlotCount] = {};
        state.ChooseSubPrograms(nullptr, nullptr, programs, context);
        ASSERT_NE(programs[2], nullptr);
        EXPECT_EQ(programs[2]->GetKeywords(), Keywords({}));
    }
    SetGfxThreadingMode(kGfxThreadingModeDirect);
    int warnings = 0;
    for (const std::string& message : log.Messages())
        warnings += message.find("ShaderProgram is unsupported, but because jobified rendering is enabled the ShaderProgram can not be "
                                 "removed.") != std::string::npos;
    EXPECT_EQ(warnings, 2);
    EXPECT_EQ(state.GetStageProgramSet(2)->GetVariantCount(), 3u) << "nothing removed in graphics-jobs modes";
}

// The built-in error shader in memory with a pass of its own, found through the fallback hooks.
class ErrorShaderFallbackTest : public testing::Test
{
protected:
    // The steps build on each other: the object store and the resource table must exist before the
    // error shader can be looked up and registered under the id the table gives. The queues are
    // emptied last, so that a test starts without ids left from earlier work.
    void SetUp() override
    {
        CleanupBuiltinShaders();
        m_MadeStore = GetObjectStorePtr() == nullptr;
        if (m_MadeStore)
            CreateObjectStore();
        GetBuiltinResourceTable()->Initialize();
        const InstanceID id = GetBuiltinResourceTable()->FindInstanceID(Shader::GetStaticTypeRecord(), String("Internal-ErrorShader.shader"));
        // A failed ASSERT ends SetUp early and skips the test body, but TearDown still runs, which
        // is why it tests the pass and the shader for null.
        ASSERT_NE(id, 0);
        m_ErrorShader = static_cast<Shader*>(
            ProduceObject(Shader::GetStaticTypeRecord(), Shader::GetStaticTypeRecord(), id, kMemBaseObject, CreationMode::kRegister));
        m_ErrorPass = MORIX_NEW(ShaderPass, kMemShader, kShaderPassNormal);
        // Stages 1 and 2 alone get a set. Its variant has no keywords, so it never counts an
        // unwanted one and can serve for whatever a test asks. ExpectErrorPassPrograms relies on
        // these two slots being filled and the later ones being empty.
        for (int stage = 1; stage <= 2; ++stage)
        {
            SubProgramSet* set = MakeStageSet(stage, "error", {Keywords({})});
            m_ErrorPass->GetState().SetStageProgramSet(stage, set, nullptr);
            set->Release();
        }
        s_ErrorPass = m_ErrorPass;
        SetShaderFallbackHooks(&s_Hooks);
        m_Shader = static_cast<Shader*>(
            ProduceObject(Shader::GetStaticTypeRecord(), Shader::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        dynamic_array<int32_t> drained;
        TakeShadersQueuedForErrorShader(drained);
        TakeShadersQueuedForRevalidation(drained);
    }
    void TearDown() override
    {
        // The hooks go first, so that nobody is handed the error pass once it is released. The
        // store goes last, because the shader has to be deleted while the store still exists.
        SetShaderFallbackHooks(nullptr);
        if (m_ErrorPass != nullptr)
            m_ErrorPass->Release();
        if (m_Shader != nullptr)
            Object::Delete(m_Shader);
        CleanupBuiltinShaders();
        GetBuiltinResourceTable()->UnloadAll();
        if (m_MadeStore)
            DestroyObjectStore();
    }

    // The hook is a plain function and knows no fixture, so it takes the pass from a static member
    // that SetUp fills. The shader argument is ignored.
    static ShaderPass* FirstPass(Shader*) { return s_ErrorPass; }

    // Compares variants by address and not by keywords, because the pass under test may own
    // variants with the same empty set. A failed ASSERT in here leaves this helper only; the
    // calling test goes on.
    void ExpectErrorPassPrograms(RuntimeSubProgram* (&programs)[kShaderStageSlotCount])
    {
        EXPECT_EQ(programs[0], nullptr);
        EXPECT_EQ(programs[1], m_ErrorPass->GetState().GetStageProgramSet(1)->GetVariant(0));
        EXPECT_EQ(programs[2], m_ErrorPass->GetState().GetStageProgramSet(2)->GetVariant(0));
        ASSERT_NE(programs[1], nullptr);
        EXPECT_NE(programs[1]->GetGpuProgram(), nullptr) << "the stand-in's program is made when needed";
        for (int stage = 3; stage < kShaderStageSlotCount; ++stage)
            EXPECT_EQ(programs[stage], nullptr);
    }

    static inline ShaderPass* s_ErrorPass = nullptr;
    static inline ShaderFallbackHooks s_Hooks{&ErrorShaderFallbackTest::FirstPass};
    bool m_MadeStore = false;
    Shader* m_ErrorShader = nullptr;
    ShaderPass* m_ErrorPass = nullptr;
    Shader* m_Shader = nullptr;
    // As a member, the device is in place before SetUp and goes after TearDown, so what TearDown
    // releases still has a device.
    ScopedPassTestDevice m_Scoped;
};

TEST_F(ErrorShaderFallbackTest, TenFailedRetriesDrawTheErrorShadersFirstPass)
{
    m_Scoped.device.rejects.push_back(RejectedProgram{"failing", ShaderKeywordSet(), true});
    std::vector<ShaderKeywordSet> variants;
    // The variants {A, 110} to {A, 121} each have one match and one unwanted keyword for {A}, so
    // all score 1 - 16 = -15 and the earliest one left is tried each time. There must be more than
    // ten, or the stage would run empty before the retry limit is reached.
    for (int i = 0; i < 12; ++i)
        variants.push_back(Keywords({kA, 110 + i}));
    ShaderPassState state;
    SubProgramSet* set = MakeStageSet(1, "failing", variants);
    state.SetStageProgramSet(1, set, m_Shader);
    set->Release();
    ShaderPassContext context(kMemShader);
    context.keywords = Keywords({kA});
    RuntimeSubProgram* programs[kShaderStageSlotCount] = {};
    state.ChooseSubPrograms(m_Shader, nullptr, programs, context);
    ExpectErrorPassPrograms(programs);
    dynamic_array<int32_t> revalidate;
    dynamic_array<int32_t> error;
    TakeShadersQueuedForRevalidation(revalidate);
    TakeShadersQueuedForErrorShader(error);
    // The shader is queued once for the whole choice, not once for each variant removed.
    ASSERT_EQ(revalidate.size(), 1u);
    EXPECT_EQ(revalidate[0], int32_t(m_Shader->GetInstanceID()));
    EXPECT_TRUE(error.empty());
    // Ten variants were tried and removed; the two never tried stay.
    EXPECT_EQ(state.GetStageProgramSet(1)->GetVariantCount(), 2u);
}

TEST_F(ErrorShaderFallbackTest, AStageLeftWithoutVariantsMakesThePassUnsupported)
{
    m_Scoped.device.rejects.push_back(RejectedProgram{"failing", ShaderKeywordSet(), true});
    ShaderPassState state;
    // {A} matches best and fails first, then {} fails. After two tries, well short of ten, the
    // stage is empty, so it is the lack of variants and not the limit that ends the retries.
    SubProgramSet* set = MakeStageSet(1, "failing", {Keywords({}), Keywords({kA})});
    state.SetStageProgramSet(1, set, m_Shader);
    set->Release();
    ShaderPassContext context(kMemShader);
    context.keywords = Keywords({kA});
    RuntimeSubProgram* programs[kShaderStageSlotCount] = {};
    state.ChooseSubPrograms(m_Shader, nullptr, programs, context);
    ExpectErrorPassPrograms(programs);
    EXPECT_TRUE(state.IsUnsupported());
    dynamic_array<int32_t> revalidate;
    TakeShadersQueuedForRevalidation(revalidate);
    EXPECT_EQ(revalidate.size(), 1u);
}

// Once a stage has lost all its variants the pass has nothing of its own to draw with: every
// later choice, for any keywords, draws the error shader's pass too, whether the device's
// program was unsupported or never made.
TEST_F(ErrorShaderFallbackTest, APassThatLostAStageDrawsTheErrorShaderOnEveryLaterChoice)
{
    for (const bool made : {true, false})
    {
        SCOPED_TRACE(made ? "unsupported program" : "no program");
        // Assigned rather than appended, because both rounds share the device and the first entry
        // would still apply in the second. The last field is true when the device is to make no
        // program at all, and false when it makes one that reports itself unsupported.
        m_Scoped.device.rejects = {RejectedProgram{"failing", ShaderKeywordSet(), true, !made}};
        ShaderPassState state;
        for (int stage = 1; stage <= 2; ++stage)
        {
            SubProgramSet* set = MakeStageSet(stage, "failing", {Keywords({}), Keywords({kA})});
            state.SetStageProgramSet(stage, set, m_Shader);
            set->Release();
        }
        // The first choice uses up the variants, and the other three start from a pass that is
        // already unsupported: the same keywords again, keywords no variant had, and none at all.
        for (const ShaderKeywordSet& wanted : {Keywords({kA}), Keywords({kA}), Keywords({kB}), Keywords({})})
        {
            ShaderPassContext context(kMemShader);
            context.keywords = wanted;
            RuntimeSubProgram* programs[kShaderStageSlotCount] = {};
            state.ChooseSubPrograms(m_Shader, nullptr, programs, context);
            ExpectErrorPassPrograms(programs);
        }
        EXPECT_TRUE(state.IsUnsupported());
        dynamic_array<int32_t> revalidate;
        dynamic_array<int32_t> error;
        TakeShadersQueuedForRevalidation(revalidate);
        TakeShadersQueuedForErrorShader(error);
        EXPECT_EQ(revalidate.size(), 4u) << "each choice queues the shader for the repair";
        EXPECT_TRUE(error.empty());
    }
}

// A material's shadow-caster hash chooses each stage's variant without the pass's retries: a
// variant found unusable there is rejected for those keywords but stays in the stage. The pass
// choice for the same keywords then finds no variant; it draws the error shader's pass and
// queues the shader to take the error shader.
TEST_F(ErrorShaderFallbackTest, VariantsRejectedOutsideThePassChoiceDrawTheErrorShader)
{
    m_Scoped.device.rejects.push_back(RejectedProgram{"caster", ShaderKeywordSet(), true, true});
    ShaderPass* pass = MORIX_NEW(ShaderPass, kMemShader, kShaderPassNormal);
    for (int stage = 1; stage <= 2; ++stage)
    {
        SubProgramSet* set = MakeStageSet(stage, "caster", {Keywords({})});
        pass->GetState().SetStageProgramSet(stage, set, m_Shader);
        set->Release();
    }
    // Has to run before the pass choice, since this is what gets the variants rejected. If the
    // choice came first, its own retries would remove them and queue the shader for revalidation
    // instead.
    pass->ComputeProgramParamsHash(Keywords({}), nullptr, m_Shader);
    ShaderPassContext context(kMemShader);
    RuntimeSubProgram* programs[kShaderStageSlotCount] = {};
    pass->GetState().ChooseSubPrograms(m_Shader, pass, programs, context);
    ExpectErrorPassPrograms(programs);
    dynamic_array<int32_t> error;
    TakeShadersQueuedForErrorShader(error);
    ASSERT_EQ(error.size(), 1u);
    EXPECT_EQ(error[0], int32_t(m_Shader->GetInstanceID()));
    pass->Release();
}

TEST_F(ErrorShaderFallbackTest, ALinkedFragmentProgramWithoutAVertexProgramFallsBack)
{
    ShaderPassState state;
    SubProgramSet* set = MakeStageSet(2, "fragment", {Keywords({})});
    state.SetStageProgramSet(2, set, m_Shader);
    set->Release();
    ShaderPassContext context(kMemShader);
    RuntimeSubProgram* programs[kShaderStageSlotCount] = {};
    state.ChooseSubPrograms(m_Shader, nullptr, programs, context);
    ASSERT_NE(programs[2], nullptr) << "an unlinked fragment program draws on its own";
    EXPECT_EQ(programs[2]->GetKeywords(), Keywords({}));
    EXPECT_NE(programs[2], m_ErrorPass->GetState().GetStageProgramSet(2)->GetVariant(0));

    // A new state and set, so that their program is made while the device reports the linked kind.
    // The first set's variant already has a program from before.
    ShaderPassState linked;
    m_Scoped.device.stageKind = kGpuProgramStageKindLinked;
    SubProgramSet* linkedSet = MakeStageSet(2, "fragment", {Keywords({})});
    linked.SetStageProgramSet(2, linkedSet, m_Shader);
    linkedSet->Release();
    linked.ChooseSubPrograms(m_Shader, nullptr, programs, context);
    m_Scoped.device.stageKind = kGpuProgramStageKindUnset;
    ExpectErrorPassPrograms(programs);
    dynamic_array<int32_t> error;
    dynamic_array<int32_t> revalidate;
    TakeShadersQueuedForErrorShader(error);
    TakeShadersQueuedForRevalidation(revalidate);
    // The device rejects nothing in this test; the stage merely cannot draw without a vertex
    // program. So the shader goes to the error queue and not to revalidation.
    ASSERT_EQ(error.size(), 1u);
    EXPECT_EQ(error[0], int32_t(m_Shader->GetInstanceID()));
    EXPECT_TRUE(revalidate.empty());
}

TEST(SubProgramChoice, ThreadsChoosingOneUncreatedVariantShareOneProgram)
{
    ScopedPassTestDevice scoped;
    for (int round = 0; round < 20; ++round)
    {
        // Each round needs a new set, since the race is about creating the program for the first
        // time and a chosen variant keeps the one it has.
        SubProgramSet* set = MakeStageSet(1, "v", {Keywords({}), Keywords({kA})});
        constexpr int kThreads = 8;
        RuntimeSubProgram* chosen[kThreads] = {};
        GpuProgram* programs[kThreads] = {};
        const int createdBefore = scoped.device.created.load();
        const int destroyedBefore = scoped.device.destroyed.load();
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([set, &chosen, &programs, i] {
                // Each thread writes its own element of the two arrays, which needs no lock, and
                // the joins make the writes visible to the checks below.
                int32_t status = -1;
                chosen[i] = set->ChooseSubProgram(Keywords({kA}), nullptr, status);
                programs[i] = chosen[i] != nullptr ? chosen[i]->GetGpuProgram() : nullptr;
            });
        for (std::thread& thread : threads)
            thread.join();
        const int created = scoped.device.created.load() - createdBefore;
        const int destroyed = scoped.device.destroyed.load() - destroyedBefore;
        for (int i = 0; i < kThreads; ++i)
        {
            EXPECT_EQ(chosen[i], chosen[0]);
            EXPECT_EQ(programs[i], programs[0]);
        }
        ASSERT_NE(programs[0], nullptr);
        // Several threads may find no program and create one each. If three do, one program is
        // installed and the other two are destroyed, so created is 3 and destroyed is 2.
        EXPECT_GE(created, 1);
        EXPECT_EQ(destroyed, created - 1) << "every program but the installed one is destroyed";
        set->Release();
    }
}

// Threads that alternate between keyword sets each get the variant of the set they asked
// for, every time: the last choice in front of the cache answers only its own keywords, also
// while another thread is rewriting it.
TEST(SubProgramChoice, ThreadsAlternatingKeywordSetsEachGetTheirOwnVariant)
{
    ScopedPassTestDevice scoped;
    SubProgramSet* set = MakeStageSet(1, "v", {Keywords({kA}), Keywords({kB}), Keywords({kC}), Keywords({})});
    int32_t status = -1;
    const int wantedKeywords[] = {kA, kB, kC};
    RuntimeSubProgram* expected[3] = {};
    for (int i = 0; i < 3; ++i)
    {
        expected[i] = set->ChooseSubProgram(Keywords({wantedKeywords[i]}), nullptr, status);
        ASSERT_NE(expected[i], nullptr);
        EXPECT_EQ(expected[i]->GetKeywords(), Keywords({wantedKeywords[i]}));
    }
    // One thread: the answer follows each change of keywords, and a repeat gets the same.
    for (int i : {0, 0, 1, 0, 2, 2, 1})
        EXPECT_EQ(set->ChooseSubProgram(Keywords({wantedKeywords[i]}), nullptr, status), expected[i]) << i;

    constexpr int kThreads = 6;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            int32_t threadStatus = -1;
            for (int n = 0; n < 20000; ++n)
            {
                // Shifted by the thread number: at n = 0 threads 0, 1 and 2 ask for A, B and C, at
                // n = 1 for B, C and A. No thread asks for the same set twice running, which keeps
                // the last choice changing.
                const int i = (n + t) % 3;
                if (set->ChooseSubProgram(Keywords({wantedKeywords[i]}), nullptr, threadStatus) != expected[i])
                    wrong.fetch_add(1);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    set->Release();
}

// A spy that frees the variants released on it, as the null device does (the plain spy takes
// any pointer, the made-up ones of the operation-table tests included, and frees nothing).
class FreeingSpyGfxDevice : public test::SpyGfxDevice
{
public:
    void DestroySubProgram(SubProgram* subProgram) override
    {
        // The call is recorded while the pointer is still valid; the test counts these records.
        test::SpyGfxDevice::DestroySubProgram(subProgram);
        if (subProgram != nullptr)
            MORIX_DELETE(subProgram, kMemShader);
    }
};

// A set made and released on a device that frees its variants leaves no block of the memory
// system behind: each variant is released once. The round runs twice and the spy's log is
// emptied before each count, so that warmed caches and the log's own strings are not counted.
TEST(SubProgramChoice, ASetReleasedLeavesNothingBehind)
{
    FreeingSpyGfxDevice spy;
    // The spy lives on the stack, so both device pointers are set back to null before it goes out
    // of scope.
    SetMainGfxDevice(&spy);
    SetCurrentGfxDevice(&spy);
    auto round = [] {
        SubProgramSet* set = MakeStageSet(1, "v", {Keywords({kA}), Keywords({kB}), Keywords({})});
        int32_t status = -1;
        EXPECT_NE(set->ChooseSubProgram(Keywords({kA}), nullptr, status), nullptr);
        set->Release();
    };
    round();
    const std::vector<std::string> names = spy.Names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "DestroySubProgram"), 3);
    spy.ClearCalls();
    const int64_t before = test::LiveAllocationCount();
    round();
    spy.ClearCalls();
    EXPECT_EQ(test::LiveAllocationCount(), before);
    SetCurrentGfxDevice(nullptr);
    SetMainGfxDevice(nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

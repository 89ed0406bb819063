/*
 * Exercises ShaderRuntime on sub shaders built in memory: which one becomes active, which one
 * serves each render path, and what queue, flags and tags follow from that. A test adds sub
 * shaders in priority order, triggers a choice through ChooseSubShaders or SetMaximumLOD, and
 * reads back indices into that order, with -1 for a path nothing serves. The global LOD and
 * pipeline name feed the choice, so the fixture saves and restores them. The fallback tests
 * resolve names through a list of live shaders, which has to be filled first.
 */
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GraphicsAssets/Shaders/SerializedShader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderRuntimeTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::MakeTestRuntime;
using test::MakeTestShader;
using test::MakeTestSubShader;
using test::TestPassDesc;

const TestPassDesc kForward{.lightMode = "ForwardBase"};
const TestPassDesc kVertexLit{.lightMode = "Vertex"};
const TestPassDesc kDeferred{.lightMode = "Deferred"};
const TestPassDesc kPrepass{.lightMode = "PrepassBase"};

// Puts the global settings back after each test.
class ShaderRuntimeTest : public testing::Test
{
protected:
    // googletest runs TearDown even after a failed assertion, so a failing test cannot leak its
    // LOD or pipeline name into the next one.
    void SetUp() override
    {
        m_SavedLOD = GetGlobalMaximumShaderLOD();
        m_SavedPipeline = GetGlobalRenderPipelineName();
    }
    void TearDown() override
    {
        StoreGlobalMaximumShaderLOD(m_SavedLOD);
        StoreGlobalRenderPipelineName(m_SavedPipeline);
    }

    int32_t m_SavedLOD = kUnlimitedShaderLOD;
    String m_SavedPipeline;
};

struct ChoiceCase
{
    const char* name;
    int32_t globalLOD;
    const char* pipeline;
    std::vector<SubShader*> subShaders;
    // Index into subShaders. It is 0 even when nothing qualifies, so only the slots, then all -1,
    // tell that case from a real choice of the first.
    int32_t active;
    // Slots 0 to 5.
    std::vector<int32_t> slots;
};

TEST_F(ShaderRuntimeTest, ChoosesPerPathUnderTheLODAndTheRenderPipeline)
{
    // Order matters as much as LOD. Deferred at 0 followed by Forward fills both, slot 4 with 0
    // and slot 2 with 1, but with Forward first the later Deferred is dropped. The LOD limit is
    // inclusive: under 150, the sub shader of LOD 200 is skipped and the one of LOD 150 is taken.
    // A RenderPipeline tag has to match the global name, while an untagged sub shader qualifies
    // under OtherPipeline too.
    const ChoiceCase cases[] = {
        {"LOD 200", 200, "", {MakeTestSubShader(300, {kForward}), MakeTestSubShader(100, {kVertexLit, kForward})}, 1, {1, -1, 1, -1, -1, -1}},
        {"LOD unlimited", kUnlimitedShaderLOD, "", {MakeTestSubShader(300, {kForward}), MakeTestSubShader(100, {kVertexLit, kForward})}, 0,
         {1, -1, 0, -1, -1, -1}},
        {"deferred first", kUnlimitedShaderLOD, "", {MakeTestSubShader(0, {kDeferred}), MakeTestSubShader(0, {kForward})}, 0,
         {-1, -1, 1, -1, 0, -1}},
        {"forward first clears deferred", kUnlimitedShaderLOD, "", {MakeTestSubShader(0, {kForward}), MakeTestSubShader(0, {kDeferred})}, 0,
         {-1, -1, 0, -1, -1, -1}},
        {"vertex lit first clears forward and prepass", kUnlimitedShaderLOD, "",
         {MakeTestSubShader(0, {kVertexLit}), MakeTestSubShader(0, {kForward, kPrepass})}, 0, {0, -1, -1, -1, -1, -1}},
        {"no passes and too high skipped", 150, "", {MakeTestSubShader(0, {}), MakeTestSubShader(200, {kForward}), MakeTestSubShader(150, {kDeferred})},
         2, {-1, -1, -1, -1, 2, -1}},
        {"nothing qualifies", 50, "", {MakeTestSubShader(100, {kForward})}, 0, {-1, -1, -1, -1, -1, -1}},
        {"tagged needs the global name", kUnlimitedShaderLOD, "",
         {MakeTestSubShader(0, {kForward}, {{"RenderPipeline", "TestPipeline"}}), MakeTestSubShader(0, {kForward})}, 1, {-1, -1, 1, -1, -1, -1}},
        {"tagged with the global name", kUnlimitedShaderLOD, "TestPipeline",
         {MakeTestSubShader(0, {kForward}, {{"RenderPipeline", "TestPipeline"}}), MakeTestSubShader(0, {kForward})}, 0, {-1, -1, 0, -1, -1, -1}},
        {"tagged with another name", kUnlimitedShaderLOD, "OtherPipeline",
         {MakeTestSubShader(0, {kForward}, {{"RenderPipeline", "TestPipeline"}}), MakeTestSubShader(0, {kDeferred})}, 1, {-1, -1, -1, -1, 1, -1}},
    };
    for (const ChoiceCase& c : cases)
    {
        // Both globals must be stored before ChooseSubShaders, which reads them. A new runtime per
        // row makes the indices start at 0 again.
        StoreGlobalMaximumShaderLOD(c.globalLOD);
        StoreGlobalRenderPipelineName(String(c.pipeline));
        ShaderRuntime runtime;
        for (SubShader* subShader : c.subShaders)
            runtime.AddSubShader(subShader);
        runtime.ChooseSubShaders(nullptr);
        EXPECT_EQ(runtime.GetActiveSubShaderIndex(), c.active) << c.name;
        std::vector<int32_t> slots;
        for (int path = 0; path < kShaderRenderPathCount; ++path)
            slots.push_back(runtime.GetRenderPathSlot(static_cast<ShaderRenderPath>(path)));
        EXPECT_EQ(slots, c.slots) << c.name;
    }
}

TEST_F(ShaderRuntimeTest, TheFormsOwnLODCapsBeforeTheGlobalOne)
{
    StoreGlobalMaximumShaderLOD(kUnlimitedShaderLOD);
    ShaderRuntime runtime;
    runtime.AddSubShader(MakeTestSubShader(300, {kForward}));
    runtime.AddSubShader(MakeTestSubShader(100, {kForward}));
    runtime.ChooseSubShaders(nullptr);
    EXPECT_EQ(runtime.GetActiveSubShaderIndex(), 0);
    // 299 is one below the LOD of the first sub shader, so the second takes over. SetMaximumLOD
    // chooses again by itself, without a call to ChooseSubShaders; -1 lifts the form's limit and
    // the first returns.
    runtime.SetMaximumLOD(nullptr, 299);
    EXPECT_EQ(runtime.GetActiveSubShaderIndex(), 1);
    runtime.SetMaximumLOD(nullptr, -1);
    EXPECT_EQ(runtime.GetActiveSubShaderIndex(), 0);
}

TEST_F(ShaderRuntimeTest, SettingTheSameMaximumLODChoosesOnce)
{
    ShaderRuntime runtime;
    // "Opaque" is not a queue name, so a choice logs a message about it. The log thus counts
    // choices: the first SetMaximumLOD adds records, the second with the same 200 must add none.
    runtime.AddSubShader(MakeTestSubShader(100, {kForward}, {{"Queue", "Opaque"}}));
    test::LogCapture log;
    runtime.SetMaximumLOD(nullptr, 200);
    const size_t afterFirst = log.Records().size();
    EXPECT_GT(afterFirst, 0u);
    runtime.SetMaximumLOD(nullptr, 200);
    EXPECT_EQ(log.Records().size(), afterFirst);
}

struct QueueCase
{
    const char* text;
    bool parsed;
    // Compared only when parsed is true; the 0 in rejected rows is a filler.
    int32_t queue;
};

TEST(ParseRenderQueue, NamesWithOffsetsAsStrtolReadsThem)
{
    // The name ignores letter case and a signed decimal offset may follow: AlphaTest is 2450, so
    // "AlphaTest 5" gives 2455. Text after the digits is ignored, but a sign needs a digit right
    // behind it, so "Geometry+ 7" fails. The range check applies to the sum: 4000 + 2147479647 is
    // exactly 2147483647 and one more is rejected, while 1000 - 2147484648 still fits although
    // that offset alone is below the int32_t range.
    const QueueCase cases[] = {
        {"Transparent+100", true, 3100},
        {"Geometry-1", true, 1999},
        {"overlay", true, 4000},
        {"AlphaTest 5", true, 2455},
        {"transparent-1", true, 2999},
        {"Background", true, 1000},
        {"GEOMETRY", true, 2000},
        {"Geometry +7xyz", true, 2007}, {"Geometry+ 7", false, 0},
        {"Transparent\t+12", true, 3012},
        {"2500", false, 0},
        {"Geometry+", false, 0},
        {"Geometryx", false, 0},
        {"Opaque", false, 0},
        {"", false, 0},
        {"Geometry+99999999999", false, 0},
        {"Overlay+107373982300000000000000000000000000000000000000000", false, 0},
        {"Background-99999999999999999999999", false, 0},
        {"Overlay+2147479647", true, 2147483647},
        {"Overlay+2147479648", false, 0},
        {"Background-2147484648", true, -2147483647 - 1},
    };
    for (const QueueCase& c : cases)
    {
        // No row expects 12345, so finding it afterwards proves that a rejected text leaves the
        // output untouched.
        int32_t queue = 12345;
        EXPECT_EQ(ParseRenderQueue(c.text, queue), c.parsed) << c.text;
        EXPECT_EQ(queue, c.parsed ? c.queue : 12345) << c.text;
    }
}

TEST_F(ShaderRuntimeTest, TheQueueAndFlagsComeFromTheActiveSubShader)
{
    ShaderRuntime runtime;
    runtime.AddSubShader(MakeTestSubShader(100, {kForward}, {{"Queue", "Transparent+1"}, {"IgnoreProjector", "True"}, {"DisableBatching", "LODFading"}}));
    // Has neither a Queue nor an IgnoreProjector tag. While index 0 is active, its queue query
    // reports the form's 3001; once it is active itself, the form goes back to 2000 and stops
    // ignoring projectors, so nothing lingers from the earlier choice.
    runtime.AddSubShader(MakeTestSubShader(50, {kForward}, {{"DisableBatching", "true"}}));
    runtime.ChooseSubShaders(nullptr);
    EXPECT_EQ(runtime.GetRenderQueue(), 3001);
    EXPECT_TRUE(runtime.IgnoresProjector());
    EXPECT_EQ(runtime.GetDisableBatching(), kShaderDisableBatchingWhenLODFading);
    EXPECT_EQ(runtime.GetSubShaderQueue(0), 3001);
    EXPECT_EQ(runtime.GetSubShaderQueue(1), 3001) << "no queue of its own: the form's";
    runtime.SetMaximumLOD(nullptr, 60);
    EXPECT_EQ(runtime.GetActiveSubShaderIndex(), 1);
    EXPECT_EQ(runtime.GetRenderQueue(), 2000);
    EXPECT_FALSE(runtime.IgnoresProjector());
    EXPECT_EQ(runtime.GetDisableBatching(), kShaderDisableBatchingAlways);
    EXPECT_EQ(runtime.GetSubShaderQueue(0), 3001);
}

TEST_F(ShaderRuntimeTest, AnUndefinedQueueIsReportedBySummaryAndChoiceAndKeeps2000)
{
    test::ErrorShaderEnvironment environment;
    Shader* shader = MakeTestShader("Custom/Q", nullptr);
    ShaderRuntime runtime;
    runtime.AddSubShader(MakeTestSubShader(0, {kForward}, {{"Queue", "Opaque"}}));
    // Capturing starts after AddSubShader, so the reports counted below come from
    // ChooseSubShaders.
    test::LogCapture log;
    runtime.ChooseSubShaders(shader);
    EXPECT_EQ(runtime.GetRenderQueue(), 2000);
    int reports = 0;
    for (const test::CapturedRecord& record : log.Records())
        if (record.message == "Shader Custom/Q uses undefined Queue: 'Opaque'" && record.instanceID == shader->GetInstanceID())
            ++reports;
    EXPECT_EQ(reports, 2);
    Object::Delete(shader);
}

TEST_F(ShaderRuntimeTest, FindsTagsInTheActiveOrTheFirstSubShaderHavingThem)
{
    ShaderRuntime runtime;
    runtime.AddSubShader(MakeTestSubShader(300, {kForward}, {{"RenderType", "Opaque"}}));
    runtime.AddSubShader(MakeTestSubShader(100, {kForward}, {{"Custom", "Value"}}));
    // The limit is inclusive, so 100 activates the second sub shader and leaves the first, which
    // holds RenderType, inactive.
    runtime.SetMaximumLOD(nullptr, 100);
    const ShaderTagID custom = ShaderTagToID("Custom");
    const ShaderTagID renderType = ShaderTagToID("RenderType");
    EXPECT_EQ(runtime.FindTagValue(custom, true), ShaderTagToID("Value"));
    // With true the search stays in the active sub shader and yields 0 for a tag it lacks; with
    // false it also reaches the inactive one.
    EXPECT_EQ(runtime.FindTagValue(renderType, true), 0);
    EXPECT_EQ(runtime.FindTagValue(renderType, false), ShaderTagToID("Opaque"));
    EXPECT_EQ(runtime.FindTagValue(ShaderTagToID("Absent"), false), 0);
}

TEST(ShaderRuntimeDependencies, AreFoundByExactName)
{
    ShaderRuntime runtime;
    runtime.AddDependency(String("BaseMapShader"), String("Hidden/Base"));
    runtime.AddDependency(String("Empty"), String(""));
    ASSERT_NE(runtime.FindDependency(String("BaseMapShader")), nullptr);
    EXPECT_EQ(*runtime.FindDependency(String("BaseMapShader")), String("Hidden/Base"));
    // Unlike tag texts, dependency names are case-sensitive, and a prefix such as "BaseMap" does
    // not match either.
    EXPECT_EQ(runtime.FindDependency(String("basemapshader")), nullptr);
    EXPECT_EQ(runtime.FindDependency(String("BaseMap")), nullptr);
}

TEST(ShaderRuntimeDefaults, ACopyOfTheDefaultsIsANewStore)
{
    ShaderRuntime runtime;
    ShaderPropertyStore* defaults = ShaderPropertyStore::Create(kMemShader);
    const int32_t glossiness = FastPropertyName("_Glossiness").GetId();
    defaults->SetFloat(glossiness, kShaderPropertyFlagsNone, 0.25f);
    // The runtime takes its own reference, raising the count from 1 to 2. It keeps the store alive
    // after the test's Release, so the pointer can still be compared with the copy, which the
    // caller releases separately.
    runtime.SetDefaultProperties(defaults);
    EXPECT_EQ(defaults->GetRefCount(), 2);
    defaults->Release();
    ShaderPropertyStore* copy = runtime.CreateDefaultProperties(kMemShader);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, defaults);
    const int32_t entry = copy->FindEntry(glossiness, kShaderPropertyFloat);
    ASSERT_GE(entry, 0);
    EXPECT_EQ(copy->GetFloatAt(entry), 0.25f);
    copy->Release();
    EXPECT_EQ(runtime.ComputeStateKey(nullptr, nullptr), 0u) << "no state properties";
}

// Shaders named by a baked shader's list, so no name map is needed.
class ShaderFallbackTest : public ShaderRuntimeTest
{
protected:
    void SetUp() override { ShaderRuntimeTest::SetUp(); }
    void TearDown() override
    {
        for (Shader* shader : m_Shaders)
            Object::Delete(shader);
        ShaderRuntimeTest::TearDown();
    }
    // Records a shader twice: in m_Shaders for deletion in TearDown, and in m_List so that
    // ApplyFallback and ResolveDependencies can find it by name. It has to be kept before another
    // shader resolves its name.
    Shader* Keep(Shader* shader)
    {
        m_Shaders.push_back(shader);
        m_List.push_back(PPtr<Shader>(shader));
        return shader;
    }

    SerializedShader m_Parsed;
    dynamic_array<PPtr<Shader>> m_List{kMemShader};
    std::vector<Shader*> m_Shaders;
};

TEST_F(ShaderFallbackTest, AChainOfFallbacksIsFlattenedInOrder)
{
    ShaderPass* cPass = nullptr;
    {
        ShaderRuntime* c = MakeTestRuntime("Test/C", {MakeTestSubShader(100, {TestPassDesc{.lightMode = "Vertex", .name = "C"}})});
        cPass = c->GetSubShader(0).GetPass(0);
        Keep(MakeTestShader("Test/C", c));
    }
    ShaderRuntime* b = MakeTestRuntime("Test/B", {MakeTestSubShader(200, {TestPassDesc{.lightMode = "ForwardBase", .name = "B"}})});
    b->SetFallbackName(String("Test/C"));
    // C is kept before this call and B before A's, because ApplyFallback takes over the sub
    // shaders the named shader holds at that moment. B then has LODs 200 and 100, and A appends
    // both after its own 300.
    b->ApplyFallback(m_Parsed, m_List, true);
    Keep(MakeTestShader("Test/B", b));
    ShaderRuntime* a = MakeTestRuntime("Test/A", {MakeTestSubShader(300, {TestPassDesc{.lightMode = "Deferred", .name = "A"}})});
    a->SetFallbackName(String("Test/B"));
    a->ApplyFallback(m_Parsed, m_List, true);
    Keep(MakeTestShader("Test/A", a));

    ASSERT_EQ(a->GetSubShaderCount(), 3);
    const char* names[] = {"A", "B", "C"};
    const int32_t lods[] = {300, 200, 100};
    for (int32_t index = 0; index < 3; ++index)
    {
        EXPECT_EQ(a->GetSubShader(index).GetPass(0)->GetName(), String(names[index]));
        EXPECT_EQ(a->GetSubShader(index).GetLOD(), lods[index]);
    }
    EXPECT_EQ(a->GetSubShader(2).GetPass(0), cPass) << "copies share the passes";
    // The sub shaders of C, B and A hold one reference each; cPass is a plain pointer and adds
    // none.
    EXPECT_EQ(cPass->GetRefCount(), 3);
    a->SetMaximumLOD(nullptr, 150);
    EXPECT_EQ(a->GetActiveSubShaderIndex(), 2);
    EXPECT_EQ(a->GetRenderPathSlot(kShaderRenderPathVertexLit), 2);
}

TEST_F(ShaderFallbackTest, MissingAndUnbuiltFallbacksAndMissingDependenciesAreLogged)
{
    Shader* unbuilt = Keep(MakeTestShader("Test/Unbuilt", nullptr));
    // The shader stays in m_List but has no runtime, so it is found by name yet cannot be
    // attached. That separates "failed to set" from "not found".
    unbuilt->SetRuntime(nullptr, false);
    test::ConsoleCapture console(true);

    ShaderRuntime* self = MakeTestRuntime("Test/Self", {MakeTestSubShader(0, {kForward})});
    self->SetFallbackName(String("Test/Self"));
    self->ApplyFallback(m_Parsed, m_List, true);
    EXPECT_EQ(self->GetSubShaderCount(), 1);
    EXPECT_EQ(console.Take(), "") << "a fallback naming the shader itself is none";

    self->SetFallbackName(String("Test/Nowhere"));
    self->ApplyFallback(m_Parsed, m_List, true);
    EXPECT_EQ(console.Take(), "Shader 'Test/Self': fallback shader 'Test/Nowhere' not found\n");
    self->SetFallbackName(String("Test/Unbuilt"));
    self->ApplyFallback(m_Parsed, m_List, true);
    EXPECT_EQ(console.Take(), "Shader 'Test/Self': failed to set fallback shader 'Test/Unbuilt'\n");
    EXPECT_EQ(self->GetSubShaderCount(), 1);

    // A dependency only needs to be found, so the unbuilt shader draws no message here, although
    // it failed as a fallback.
    self->AddDependency(String("BaseMapShader"), String("Test/Unbuilt"));
    self->AddDependency(String("AddPassShader"), String("Test/Missing"));
    self->ResolveDependencies(m_Parsed, m_List, true);
    EXPECT_EQ(console.Take(), "Shader 'Test/Self': dependency 'AddPassShader' shader 'Test/Missing' not found\n");
    EXPECT_EQ(self->GetSubShaderCount(), 1);
    // self was never handed to MakeTestShader, so the test deletes it directly.
    MORIX_DELETE(self, kMemShader);
}

TEST_F(ShaderFallbackTest, ResolvingDropsUnusableSubShadersKeepingTheOrder)
{
    // The sub shaders of LOD 300 and 100 are unusable because their passes lack a fragment or a
    // vertex part. The survivors close up, moving LOD 200 from index 2 to 1, so indices taken
    // before ResolveDependencies do not hold afterwards.
    ShaderRuntime* runtime = MakeTestRuntime("Test/Drop", {MakeTestSubShader(400, {kForward}), MakeTestSubShader(300, {TestPassDesc{.fragment = false}}),
                                                           MakeTestSubShader(200, {kDeferred}), MakeTestSubShader(100, {TestPassDesc{.lightMode = "Vertex", .vertex = false}})});
    test::ConsoleCapture console(true);
    runtime->ResolveDependencies(m_Parsed, m_List, true);
    ASSERT_EQ(runtime->GetSubShaderCount(), 2);
    EXPECT_EQ(runtime->GetSubShader(0).GetLOD(), 400);
    EXPECT_EQ(runtime->GetSubShader(1).GetLOD(), 200);
    EXPECT_TRUE(runtime->GetRemovedSubShaders().empty()) << "destroyed once resolved";
    MORIX_DELETE(runtime, kMemShader);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

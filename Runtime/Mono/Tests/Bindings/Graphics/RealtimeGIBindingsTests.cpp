// MorixEngine.DynamicGI and MorixEngineInternal.GIDebugVisualisation from C# scripts
// (RealtimeGIScripts.cs) on real Mono: the indirect scale's clamp and message, the GI settings
// written through the lightmap settings, every call without realtime GI running, and with a
// test module of face size 8 the environment data's size check, the module's refusal, the
// emissive colours, the environment identifiers, and the debug view's calls reaching the record
// the GI layer installs for its debug state.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/ObjectModelTestSupport.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Rendering/Camera/GIDebugVisualisationHooks.h"
#include "Runtime/Rendering/LightingData/GISettings.h"
#include "Runtime/Rendering/LightingData/LightmapSettings.h"
#include "Runtime/Rendering/Settings/RenderSettings.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A realtime GI module that records what scripts ask of it.
struct TestGI
{
    bool synchronous = false;
    bool converged = true;
    bool refuse = false;
    // The element count of the last environment data call. It is written even when the module then
    // refuses the data.
    size_t received = 0;
    int32_t environmentResets = 0;
    int32_t inputResets = 0;
    Object* emissiveRenderer = nullptr;
    float emissive[4] = {};
    // The debug state behind the record: its texture type and cycle flags, and the calls made.
    int32_t texType = 3;
    bool cycleMode = false;
    bool paused = false;
    std::string calls;
};
// The lambdas below capture nothing and reach their state through this pointer. It points at the
// fixture's record from SetUp until TearDown, and the hooks may be called only in between, since
// none of them checks it for null.
TestGI* g_GI = nullptr;

// Appends to one line with single spaces between the calls, so that a whole sequence, order
// included, can be compared as one string such as "play pause".
void Called(const std::string& call) { g_GI->calls += (g_GI->calls.empty() ? "" : " ") + call; }

// A small working model of the debug view's state. Actions are written to the call list, while
// getters and the texture type setter leave no trace there, so a test sees those only through the
// values read back.
GIDebugVisualisationHooks MakeDebugHooks()
{
    GIDebugVisualisationHooks hooks;
    hooks.Render = [] { Called("render"); };
    hooks.GetTextureType = [] { return g_GI->texType; };
    hooks.SetTextureType = [](int32_t type) { g_GI->texType = type; };
    hooks.GetCycleMode = [] { return g_GI->cycleMode; };
    hooks.GetCyclePaused = [] { return g_GI->paused; };
    hooks.PlayCycleMode = [] {
        g_GI->cycleMode = true;
        g_GI->paused = false;
        Called("play");
    };
    // Pausing leaves the cycle mode on, so play then pause reads as True True. Stopping clears
    // both flags, and playing again clears the pause.
    hooks.PauseCycleMode = [] {
        g_GI->paused = true;
        Called("pause");
    };
    hooks.StopCycleMode = [] {
        g_GI->cycleMode = false;
        g_GI->paused = false;
        Called("stop");
    };
    hooks.CycleSkipInstances = [](int32_t count) { Called("instances " + std::to_string(count)); };
    hooks.CycleSkipSystems = [](int32_t count) { Called("systems " + std::to_string(count)); };
    // The count is taken at the moment of the call, which makes the order visible: it reads 1 only
    // if the module's input textures were reset before this hook ran, and 0 the other way round.
    hooks.ResetTexture = [] { Called("reset after " + std::to_string(g_GI->inputResets) + " input reset"); };
    return hooks;
}

RealtimeGIModuleInterface MakeInterface()
{
    RealtimeGIModuleInterface gi;
    gi.IsConverged = [] { return g_GI->converged; };
    gi.GetSynchronousMode = [] { return g_GI->synchronous; };
    gi.SetSynchronousMode = [](bool value) { g_GI->synchronous = value; };
    // The face size sets the length that scripts must supply: 6 faces of 8 x 8 texels with 4
    // floats each make 1536 elements.
    gi.GetEnvironmentFaceResolution = [] { return 8; };
    // Notes the count before answering, so a refused call can still be told from one that never
    // arrived. The data itself is not looked at.
    gi.SetEnvironmentData = [](const float*, size_t count) {
        g_GI->received = count;
        return !g_GI->refuse;
    };
    // The four floats are copied out during the call, and the renderer is kept as given, null
    // included.
    gi.SetEmissive = [](Object* renderer, const float* rgba) {
        g_GI->emissiveRenderer = renderer;
        for (int i = 0; i < 4; ++i)
            g_GI->emissive[i] = rgba[i];
    };
    gi.ResetEnvironmentIdentifiers = [] { ++g_GI->environmentResets; };
    gi.ResetRuntimeInputTextures = [] { ++g_GI->inputResets; };
    return gi;
}

class RealtimeGIBindingsTest : public test::ObjectModelBindingTest
{
protected:
    // Puts fresh lightmap and render settings in the manager slots and keeps the old ones for
    // TearDown. The GI interface and the debug hooks start out as null, so each test begins
    // without realtime GI and opts in through RunWithModule.
    void SetUp() override
    {
        m_SavedLightmaps = GetGameManagerByIndexUnchecked(kManagerSlotLightmapSettings);
        m_Lightmaps = Produce<LightmapSettings>();
        SetGameManagerByIndex(kManagerSlotLightmapSettings, m_Lightmaps);
        m_SavedRender = GetGameManagerByIndexUnchecked(kManagerSlotRenderSettings);
        m_Render = Produce<RenderSettings>();
        m_Render->Reset();
        SetGameManagerByIndex(kManagerSlotRenderSettings, m_Render);
        m_SavedInterface = GetRealtimeGIInterface();
        SetRealtimeGIInterface(nullptr);
        g_GI = &m_GI;
        m_SavedDebugHooks = GetGIDebugVisualisationHooks();
        SetGIDebugVisualisationHooks(nullptr);
    }
    void TearDown() override
    {
        // The hooks and the interface go first because their lambdas read g_GI, which is cleared
        // right after. The old managers return to their slots before the test's own are deleted,
        // so a slot does not point at a deleted object.
        SetGIDebugVisualisationHooks(m_SavedDebugHooks);
        SetRealtimeGIInterface(m_SavedInterface);
        g_GI = nullptr;
        SetGameManagerByIndex(kManagerSlotLightmapSettings, m_SavedLightmaps);
        SetGameManagerByIndex(kManagerSlotRenderSettings, m_SavedRender);
        Object::Delete(m_Lightmaps);
        Object::Delete(m_Render);
        for (size_t i = m_Made.size(); i-- > 0;)
            if (Object* gameObject = FindInInstanceIDMap(m_Made[i], false))
                DestroyObjectImmediate(gameObject);
        m_Made.clear();
    }
    // Makes a registered object that belongs to the caller. The two managers made with it are
    // deleted in TearDown.
    template<class T>
    static T* Produce()
    {
        return static_cast<T*>(ProduceObject(T::GetStaticTypeRecord(), T::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    }
    void RunWithModule() { SetRealtimeGIInterface(&m_Interface); }
    template<class... Arguments>
    static std::string Scripts(const char* method, Arguments... arguments)
    {
        return test::ScriptText("RealtimeGIScripts", method, arguments...);
    }
    // Each character of steps is one action: t sets the texture type, p plays, u pauses, s stops,
    // i and y skip instances and systems, r resets. The count serves t, i and y. The answer holds
    // one "type cycling paused" group per step, joined by "; ".
    static std::string Debug(const char* steps, int32_t count) { return Scripts("Debug", S(steps), &count); }

    TestGI m_GI;
    // Installed by address, so it has to live as long as it is installed. As a member it outlasts
    // the test body, and TearDown puts the former interface back before it goes.
    RealtimeGIModuleInterface m_Interface = MakeInterface();
    const RealtimeGIModuleInterface* m_SavedInterface = nullptr;
    GIDebugVisualisationHooks m_DebugHooks = MakeDebugHooks();
    const GIDebugVisualisationHooks* m_SavedDebugHooks = nullptr;
    LightmapSettings* m_Lightmaps = nullptr;
    RenderSettings* m_Render = nullptr;
    Object* m_SavedLightmaps = nullptr;
    Object* m_SavedRender = nullptr;
};

TEST_F(RealtimeGIBindingsTest, IndirectScaleIsClampedToFiveWithAWarningAndNaNIsStoredSilently)
{
    struct Case
    {
        float given;
        const char* read;
        const char* warning;
    };
    // The limit 5 itself passes without a warning. NaN is neither below 0 nor above 5 and comes
    // back as it went in. It has to stay the last case, because the stored scale is checked for
    // NaN after the loop.
    for (const Case& c : {Case{7.0f, "5", "Clamping DynamicGI.indirectScale to 0-5 range, was set to 7.000000."},
                          Case{-1.0f, "0", "Clamping DynamicGI.indirectScale to 0-5 range, was set to -1.000000."},
                          Case{3.0f, "3", nullptr}, Case{5.0f, "5", nullptr}, Case{NAN, "NaN", nullptr}})
    {
        // A new capture for each case keeps the warning of an earlier one from being counted here.
        test::LogCapture log;
        float value = c.given;
        EXPECT_EQ(Scripts("SetIndirectScale", &value), c.read) << c.given;
        if (c.warning != nullptr)
            EXPECT_TRUE(log.Contains(c.warning)) << c.given;
        else
            EXPECT_TRUE(log.Messages().empty()) << c.given;
    }
    float threshold = 0.125f;
    EXPECT_EQ(Scripts("SetUpdateThreshold", &threshold), "0.125");
    const GISettings& stored = m_Lightmaps->GetSharedData().GetGISettings();
    EXPECT_TRUE(std::isnan(stored.m_IndirectOutputScale));
    EXPECT_EQ(stored.m_TemporalCoherenceThreshold, 0.125f);
}

TEST_F(RealtimeGIBindingsTest, WithoutRealtimeGIOnlyTheSettingsAndTheEnvironmentLightingChange)
{
    bool synchronous = true;
    // The script asks for synchronous mode, yet both flags read False: without a module there is
    // nothing to hold the setting or to report convergence.
    EXPECT_EQ(Scripts("Flags", &synchronous), "False False");
    // Wrong lengths pass too, as the size check needs the module's face resolution. The length -1
    // stands for a null array.
    for (int32_t length : {-1, 0, 1535, 1536})
        EXPECT_EQ(Scripts("SetEnvironmentData", &length), "returned") << length;
    float r = 1, g = 0.5f, b = 0.25f, a = 1;
    EXPECT_EQ(Scripts("SetEmissive", static_cast<MonoObject*>(nullptr), &r, &g, &b, &a), "returned");
    EXPECT_EQ(Debug("ptiyur", 2), "0 False False; 0 False False; 0 False False; 0 False False; 0 False False; 0 False False");

    // The environment lighting is recomputed from the present settings even so.
    m_Render->SetAmbientMode(kAmbientModeFlat);
    const ColorRGBA sky(0.5f, 0.25f, 0.125f, 1.0f);
    m_Render->SetAmbientSkyColor(sky);
    const float before = m_Render->GetAmbientProbeForRendering().sh[0];
    // With a zero here the check below would pass even if nothing were recomputed.
    ASSERT_NE(before, 0.0f);
    // Wiped in place through the const reference. The probe can then match its earlier value only
    // if the script's call computed it again.
    const_cast<SphericalHarmonicsL2&>(m_Render->GetAmbientProbeForRendering()).SetZero();
    EXPECT_EQ(Scripts("UpdateEnvironment"), "returned");
    EXPECT_EQ(m_Render->GetAmbientProbeForRendering().sh[0], before);
    EXPECT_EQ(m_GI.environmentResets, 0);
}

TEST_F(RealtimeGIBindingsTest, EnvironmentDataMustHoldSixFacesOfTheModulesResolution)
{
    RunWithModule();
    const std::string sizeMessage =
        "System.ArgumentException|Array size is wrong. It must have 1536 elements. The resolution of each face is 8x8 texels.";
    struct Case
    {
        int32_t length;
        const char* outcome;
        size_t received;
    };
    // A null array is handed on as an empty list, without the size check.
    for (const Case& c : {Case{1536, "returned", 1536}, Case{1535, sizeMessage.c_str(), 0}, Case{1537, sizeMessage.c_str(), 0},
                          Case{0, sizeMessage.c_str(), 0}, Case{-1, "returned", 0}})
    {
        // A marker that no case uses as a length. If it is still there afterwards, the module was
        // not called, while a null array overwrites it with 0.
        m_GI.received = 12345;
        int32_t length = c.length;
        EXPECT_EQ(Scripts("SetEnvironmentData", &length), c.outcome) << c.length;
        // Compares addresses, not text. This works because the refused cases hold the very pointer
        // that sizeMessage.c_str() returns, and the string is not changed in between. For those
        // cases the marker is expected and the case's own received value is not used.
        EXPECT_EQ(m_GI.received, c.outcome == sizeMessage.c_str() ? 12345u : c.received) << c.length;
    }
    m_GI.refuse = true;
    // The length has to be right here, otherwise the size check would throw first and the module's
    // refusal would not be reached.
    int32_t length = 1536;
    EXPECT_EQ(Scripts("SetEnvironmentData", &length), "System.ArgumentException|Failed setting GI environment data: Memory allocation failure.");
}

TEST_F(RealtimeGIBindingsTest, WithRealtimeGITheModuleAnswersAndIsTold)
{
    RunWithModule();
    bool synchronous = true;
    EXPECT_EQ(Scripts("Flags", &synchronous), "True True");
    m_GI.converged = false;
    synchronous = false;
    EXPECT_EQ(Scripts("Flags", &synchronous), "False False");

    GameObject* holder = Make("Emitter");
    Object* renderer = AddComponent(*holder, FindTypeByName("MeshRenderer"));
    ASSERT_NE(renderer, nullptr);
    float r = 1, g = 0.5f, b = 0.25f, a = 0.75f;
    EXPECT_EQ(Scripts("SetEmissive", M(renderer), &r, &g, &b, &a), "returned");
    EXPECT_EQ(m_GI.emissiveRenderer, renderer);
    // Exact comparison is fine: 0.5 and 0.75 have exact float forms and the colour is passed on
    // without conversion.
    EXPECT_EQ(m_GI.emissive[1], 0.5f);
    EXPECT_EQ(m_GI.emissive[3], 0.75f);
    EXPECT_EQ(Scripts("SetEmissive", static_cast<MonoObject*>(nullptr), &r, &g, &b, &a), "returned");
    EXPECT_EQ(m_GI.emissiveRenderer, nullptr) << "a null renderer is passed on";

    EXPECT_EQ(Scripts("UpdateEnvironment"), "returned");
    EXPECT_EQ(m_GI.environmentResets, 1);
}

TEST_F(RealtimeGIBindingsTest, TheDebugViewsCallsReachTheDebugStatesRecord)
{
    RunWithModule();
    SetGIDebugVisualisationHooks(&m_DebugHooks);
    // The state lives in the fixture's record and carries over from one call to the next, so the 7
    // set here is still read in the groups below. The negative count further down arrives at the
    // hooks unchanged, without a clamp.
    EXPECT_EQ(Debug("t", 7), "7 False False");
    EXPECT_EQ(Debug("pu", 0), "7 True False; 7 True True");
    EXPECT_EQ(Debug("iy", -4), "7 True True; 7 True True");
    EXPECT_EQ(Debug("s", 0), "7 False False");
    EXPECT_EQ(Debug("r", 0), "7 False False");
    EXPECT_EQ(m_GI.inputResets, 1);
    EXPECT_EQ(m_GI.calls, "play pause instances -4 systems -4 stop reset after 1 input reset")
        << "the runtime input textures are rebuilt before the view's texture is let go";
}

TEST_F(RealtimeGIBindingsTest, WithoutTheDebugStateTheDebugViewDoesNothing)
{
    // GI running, but no debug state: nothing reaches the module either.
    RunWithModule();
    EXPECT_EQ(Debug("ptiyur", 2), "0 False False; 0 False False; 0 False False; 0 False False; 0 False False; 0 False False");
    // The steps include r, but without the debug record it does not reach the module's reset
    // either.
    EXPECT_EQ(m_GI.inputResets, 0);
    // A record without members answers the same.
    const GIDebugVisualisationHooks empty;
    SetGIDebugVisualisationHooks(&empty);
    EXPECT_EQ(Debug("ptr", 5), "0 False False; 0 False False; 0 False False");
    // The record is a local and is installed by address, so it is taken out before it goes out of
    // scope. TearDown would come too late for that.
    SetGIDebugVisualisationHooks(nullptr);
}

TEST_F(RealtimeGIBindingsTest, ProbeGroupsHaveNoPositions)
{
    Object* group = AddComponent(*Make("Probes"), FindTypeByName("LightProbeGroup"));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(test::Unboxed<int32_t>(test::ScriptResult("RealtimeGIScripts", "ProbePositions", M(group))), 0);
}

TEST(RealtimeGIBindings, EveryInternalCallIsRegisteredOnce)
{
    test::ExpectDeclaredCallsRegisteredOnce("DynamicGI");
    // Names are given in full, as this class lives in the MorixEngineInternal namespace. Their
    // order counts in the check below, so a new call has to be added at its place in the sequence.
    std::vector<std::string> debug;
    for (const char* name : {"get_texType", "set_texType", "get_cycleMode", "PlayCycleMode", "PauseCycleMode", "StopCycleMode",
                             "get_pauseCycleMode", "CycleSkipInstances", "CycleSkipSystems", "ResetRuntimeInputTextures"})
        debug.push_back(std::string("MorixEngineInternal.GIDebugVisualisation::") + name);
    test::ExpectRegisteredOnceInOrder(debug);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

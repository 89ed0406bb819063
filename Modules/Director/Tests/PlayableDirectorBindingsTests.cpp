// The director's internal calls as C# scripts make them: registered once each in their order,
// their values, playback, references and bindings through the managed PlayableDirector, and the
// exception of every call on a destroyed director.
#include "Modules/Director/PlayableDirectorBindings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Tests/Fixtures/ObjectModelTestSupport.h"
#include "Modules/Director/PlayableDirector.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The replacement for mono_add_internal_call must convert to a plain function pointer, so it
// cannot capture anything. It reaches the test's vector through this global.
std::vector<std::string>* s_Recorded = nullptr;

TEST(PlayableDirectorBindings, TheGroupOfSevenComesFirstThenTheOtherCallsInOrder)
{
    std::vector<std::string> recorded;
    s_Recorded = &recorded;
    const auto original = g_ScriptingRuntime.mono_add_internal_call;
    g_ScriptingRuntime.mono_add_internal_call = [](const char* name, const void*) { s_Recorded->emplace_back(name); };
    RegisterPlayableDirectorBindings();
    // Put back before s_Recorded is cleared: a registration through the lambda after that would
    // write through a null pointer.
    g_ScriptingRuntime.mono_add_internal_call = original;
    s_Recorded = nullptr;
    const char* const names[] = {
        "SetPlayableAssetInternal", "GetPlayableAssetInternal", "INTERNAL_CALL_SetReferenceValue", "INTERNAL_CALL_GetReferenceValue",
        "SetGenericBinding", "GetGenericBinding", "HasGenericBinding", "set_timeUpdateMode", "get_timeUpdateMode", "set_time", "get_time",
        "set_initialTime", "get_initialTime", "get_duration", "Evaluate", "Play", "Stop", "Pause", "Resume", "RebuildGraph",
        "ClearReferenceValue_Injected", "ProcessPendingGraphChanges", "GetPlayState", "SetWrapMode", "GetWrapMode", "EvaluateNextFrame",
        "GetGraphHandle_Injected", "SetPlayOnAwake", "GetPlayOnAwake",
    };
    std::vector<std::string> expected;
    for (const char* name : names)
        expected.push_back(std::string("MorixEngine.Playables.PlayableDirector::") + name);
    // Comparing whole sequences makes a missing, repeated or moved registration fail, not only a
    // misspelled one.
    EXPECT_EQ(recorded, expected);
}

// A quarter of a second is exact in binary, so the times the scripts print, such as 0.25 and 0.75,
// carry no rounding.
constexpr float kDelta = 0.25f;
const DirectorFrameServices kFrameServices = {[] { return kDelta; }, [] { return 0.02f; }, [] { return kDelta; }, [] { return 1.0f; },
                                              [] { return true; },   [] { return true; },  [] { return true; }};

class PlayableDirectorBindingsTest : public test::ObjectModelBindingTest
{
protected:
    void SetUp() override
    {
        RegisterPlayableDirectorBindings();
        SetDirectorFrameServices(&kFrameServices);
    }
    void TearDown() override
    {
        // Ids are kept instead of pointers because a test may already have destroyed an object;
        // its lookup then gives null and it is skipped.
        for (size_t i = m_Objects.size(); i-- > 0;)
            if (Object* object = FindInInstanceIDMap(m_Objects[i], false))
                DestroyObjectImmediate(object);
        test::LogCapture quiet;
        // Carries out the commands that destroying the directors left with the manager, while the
        // frame services are still set.
        GetDirectorManager()->ProcessPendingCommands();
        SetDirectorFrameServices(nullptr);
    }

    // The asset is set after the component was added and has awoken, so the director does not
    // start by itself: with or without an asset it begins paused at time 0. A null kind gives a
    // director without an asset.
    PlayableDirector* MakeDirector(const char* assetKind)
    {
        GameObject* gameObject = Make("director");
        auto* director = static_cast<PlayableDirector*>(AddComponent(*gameObject, PlayableDirector::GetStaticTypeRecord()));
        if (assetKind != nullptr)
        {
            MonoObject* kind = S(assetKind);
            const int32_t id = test::Unboxed<int32_t>(test::ScriptResult("DirectorAssets", "Make", kind));
            m_Objects.push_back(id);
            director->SetPlayableAsset(DereferenceInstanceID(id));
        }
        return director;
    }
    template<class... Arguments>
    std::string Call(const char* method, Arguments... arguments)
    {
        return ScriptOf("DirectorScripts", method, arguments...);
    }
    // Runs the frame start and two phases only. The animation phases and the components' own
    // LateUpdate pass are left out.
    void Frame()
    {
        DirectorManager* manager = GetDirectorManager();
        manager->BeginFrame();
        manager->RunPhaseSlot(static_cast<int32_t>(DirectorPhase::Update));
        manager->RunPhaseSlot(static_cast<int32_t>(DirectorPhase::LateUpdate));
    }

    std::vector<InstanceID> m_Objects;
};

TEST_F(PlayableDirectorBindingsTest, ValuesGoThroughTheCalls)
{
    PlayableDirector* director = MakeDirector(nullptr);
    EXPECT_EQ(Call("Describe", M(director)),
              "time=0 initial=0 duration=0 state=Paused wrap=None mode=GameTime awake=True graph=False asset=null");
    // No graph exists here, so the 1.5 comes from the director itself: a time can be set and read
    // back before anything plays.
    EXPECT_EQ(Call("SetValues", M(director)),
              "time=1.5 initial=0.25 duration=0 state=Paused wrap=Loop mode=UnscaledGameTime awake=False graph=False asset=null");
    // The same values are read natively as numbers, which ties the managed names to them:
    // UnscaledGameTime is 2 and Loop is 1.
    EXPECT_EQ(director->GetTimeUpdateMode(), 2);
    EXPECT_EQ(director->GetWrapMode(), 1);
    EXPECT_EQ(director->GetInitialState(), 0);
    EXPECT_EQ(director->GetInitialTime(), 0.25);

    // The duration of 4 is already known with graph=False, so it comes from the asset and not from
    // a root playable.
    PlayableDirector* withAsset = MakeDirector("output");
    EXPECT_EQ(Call("Describe", M(withAsset)),
              "time=0 initial=0 duration=4 state=Paused wrap=None mode=GameTime awake=True graph=False asset=OutputAsset");
}

TEST_F(PlayableDirectorBindingsTest, ScriptsPlayPauseResumeSeekAndStop)
{
    PlayableDirector* director = MakeDirector("output");
    const std::string started = Call("Run", M(director), S("play"));
    EXPECT_EQ(started, "play:Playing@0");
    // A graph played now moves from its second frame on, so two frames of 0.25 bring the time to
    // 0.25 and not to 0.5.
    Frame();
    Frame();
    EXPECT_EQ(Call("Run", M(director), S("pause seek resume")), "pause:Paused@0.25 seek:Paused@0.75 resume:Playing@0.75");
    EXPECT_NE(Call("Describe", M(director)).find("graph=True"), std::string::npos);
    // Rebuilding keeps both the time and the playing state, and Evaluate moves no time, so 0.75
    // stays until Stop returns to the initial time of 0.
    EXPECT_EQ(Call("Run", M(director), S("rebuild pending evaluate stop")),
              "rebuild:Playing@0.75 pending:Playing@0.75 evaluate:Playing@0.75 stop:Paused@0");
    // Stop takes the play-on-awake flag as the state.
    EXPECT_EQ(Call("Run", M(director), S("awakeOff play stop")), "awakeOff:Paused@0 play:Playing@0 stop:Paused@0");
    EXPECT_EQ(director->GetStoredPlayState(), 0);
    EXPECT_NE(Call("Describe", M(director)).find("graph=False"), std::string::npos);
}

TEST_F(PlayableDirectorBindingsTest, ReferencesAndBindings)
{
    PlayableDirector* director = MakeDirector(nullptr);
    GameObject* first = Make("first");
    GameObject* second = Make("second");
    EXPECT_EQ(Call("References", M(director), M(first), M(second)), "True/True True/True True/False cleared=True");
    bool found = false;
    // Read natively to show that the negative id passed through the by-reference argument
    // unchanged.
    EXPECT_EQ(director->GetReferenceValue(-3, found), second->GetInstanceID());

    // An entry whose object was destroyed is found, its object null.
    DestroyObjectImmediate(second);
    // The address of a plain int32_t can serve as the property name, because the binding reads
    // only the first field behind the pointer.
    int32_t id = -3;
    EXPECT_EQ(Call("LookUp", M(director), &id), "null/True");
    id = 11;
    EXPECT_EQ(Call("LookUp", M(director), &id), "null/False");

    EXPECT_EQ(Call("Bindings", M(director), M(first), M(director)), "False True True False True");
    EXPECT_EQ(director->GetSceneBindings().size(), 1u);
}

TEST_F(PlayableDirectorBindingsTest, EveryCallOnADestroyedDirectorThrowsAndChangesNothing)
{
    PlayableDirector* director = MakeDirector("output");
    MonoObject* managed = M(director);
    // The live run comes first and must be free of exceptions, so those expected below can only be
    // due to the destruction. The 29 equals the number of entries in the binding table.
    const std::string live = Call("CallAll", managed);
    EXPECT_EQ(live.substr(0, 3), "29:");
    EXPECT_EQ(live.find("Exception"), std::string::npos) << live;

    // Destroying the game object takes its component with it. The managed wrapper stays and no
    // longer has a native object behind it.
    DestroyObjectImmediate(&director->GetGameObject());
    std::string expected = "29:";
    for (int i = 0; i < 29; ++i)
        expected += "NullReferenceException()";
    EXPECT_EQ(Call("CallAll", managed), expected);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

// Script filters on the real runtime and the real sound engine: a behaviour whose class has
// "OnAudioFilterRead" gets a unit through the behaviour's own hooks; the unit is put on the
// master group behind a generator, and the output is pulled on a thread of its own (the
// mixer thread). The generator writes the same block every time, so a block the script left
// alone equals one pulled with the unit bypassed.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "PlatformLayers/SoundEngine/SoundEngine.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"
#include "Runtime/Mono/Runtime/ManagedRuntime.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/TestObjects.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Modules/Audio/AudioModule.h"
#include "Modules/Audio/Public/AudioCustomFilter.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/ScriptSampleArrays.h"
#include "Modules/Audio/Tests/AudioTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Sample i of every block: a pattern of both signs with no zero.
float Pattern(size_t i) { return 0.25f + 0.5f * static_cast<float>(i % 7) / 7.0f - (i % 2 == 0 ? 0.6f : 0.0f); }

// The index restarts at zero on each call and no state is kept, which makes successive blocks
// identical. Length counts frames, so the callback fills length times outChannels interleaved
// floats; the input buffer is ignored.
FMOD_RESULT PatternRead(FMOD_DSP_STATE*, float*, float* out, uint32_t length, int32_t, int32_t outChannels)
{
    for (size_t i = 0; i < static_cast<size_t>(length) * outChannels; ++i)
        out[i] = Pattern(i);
    return FMOD_OK;
}

// Looks the class up in the image held in the test scripts slot and gives null when that slot has
// no image, so callers must allow for null.
MonoClass* AudioScriptClass(const char* name)
{
    MonoImage* image = test::BootManager().GetAssemblyImage(test::kAudioTestScriptsSlot);
    return image != nullptr ? g_ScriptingRuntime.mono_class_from_name(image, "Morix.AudioTests", name) : nullptr;
}

// Any argument of zero or more is passed as the method's single int; a negative one, the default,
// means a method without parameters. The argument count takes part in the lookup, so the script
// method must be declared with exactly that many parameters.
int32_t CallStatic(const char* className, const char* method, int32_t argument = -1)
{
    MonoClass* klass = AudioScriptClass(className);
    MonoMethod* found = klass != nullptr ? g_ScriptingRuntime.mono_class_get_method_from_name(klass, method, argument >= 0 ? 1 : 0) : nullptr;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
    // returning void. The early return below then keeps a missing method from being invoked.
    EXPECT_NE(found, nullptr) << className << "." << method;
    if (found == nullptr)
        return -1;
    ManagedMethodCall call;
    call.InitStatic(found);
    if (argument >= 0)
        call.Arguments().AddInt(argument);
    return call.InvokeForInt();
}

// Each test gets a playing generator and an empty root object to hang a script component on. The
// members are destroyed in reverse order after TearDown, so the sound system goes away before the
// scripting manager does.
class AudioCustomFilterTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(audio.started);
        previous = GetAudioInterface();
        SetAudioInterface(&GetAudioModuleInterface());
        // The arrays must exist before any block is pulled through a filter. The last test also
        // derives its block size from their capacity, hence the check that it is above zero.
        GetAudioManager().GetScriptSampleArrays().Allocate();
        ASSERT_GT(GetAudioManager().GetScriptSampleArrays().GetFilterCapacity(), 0);
        FMOD_DSP_DESCRIPTION description = {};
        description.read = &PatternRead;
        ASSERT_EQ(audio.System()->createDSP(&description, &generator), FMOD_OK);
        ASSERT_EQ(audio.System()->playDSP(FMOD_CHANNEL_FREE, generator, false, &channel), FMOD_OK);
        root = test::MakeHierarchyNode("Filtered", nullptr);
    }
    void TearDown() override
    {
        // gtest runs TearDown even after a failed ASSERT in SetUp, so each pointer may still be
        // null. The scripted object goes first, while the generator and the arrays still exist;
        // the channel is stopped before its generator is released, since FMOD won't release a unit
        // that is still in use.
        if (root != nullptr)
            DestroyGameObjectHierarchy(*root);
        if (channel != nullptr)
            channel->stop();
        if (generator != nullptr)
            generator->release();
        GetAudioManager().GetScriptSampleArrays().Release();
        SetAudioInterface(previous);
    }

    // The behaviour's unit, placed on the master group.
    FMOD::DSP* Place(MonoBehaviour* behaviour)
    {
        // The unit belongs to the behaviour: the fixture attaches it but never releases it. Null
        // is handed back to the caller, which asserts on it.
        FMOD::DSP* unit = static_cast<FMOD::DSP*>(behaviour->GetAudioFilterDSP());
        FMOD::ChannelGroup* master = nullptr;
        EXPECT_EQ(audio.System()->getMasterChannelGroup(&master), FMOD_OK);
        if (unit != nullptr && master != nullptr)
        {
            EXPECT_EQ(master->addDSP(unit, nullptr), FMOD_OK);
        }
        return unit;
    }
    // One block, pulled on another thread.
    std::vector<float> PullOnMixerThread()
    {
        std::vector<float> out;
        std::thread mixer([&] { out = audio.Pull(1); });
        // Joining before the return means the block is complete, and that script counters read
        // afterwards are not racing with a callback.
        mixer.join();
        return out;
    }

    test::ScopedScriptingManager scripting;
    test::PulledAudio audio;
    test::TestObjects objects;
    const AudioModuleInterface* previous = nullptr;
    FMOD::DSP* generator = nullptr;
    FMOD::Channel* channel = nullptr;
    GameObject* root = nullptr;
};

TEST_F(AudioCustomFilterTest, TheScriptGetsEachStereoBlockAndItsOutputIsTheUnitsOutput)
{
    // The counters are static in the script class and can outlive a test, so they are cleared
    // before the counts below are checked.
    CallStatic("NegatingFilter", "Clear");
    MonoBehaviour* behaviour = test::AddScriptComponent(objects, root, AudioScriptClass("NegatingFilter"));
    ASSERT_TRUE(behaviour->HasAudioFilterRead());
    FMOD::DSP* unit = Place(behaviour);
    ASSERT_NE(unit, nullptr);
    // The unit's user data is the filter, made for this behaviour, enabled: bypass off.
    void* userData = nullptr;
    ASSERT_EQ(unit->getUserData(&userData), FMOD_OK);
    ASSERT_NE(userData, nullptr);
    EXPECT_EQ(static_cast<AudioCustomFilter*>(userData)->GetOwnerBehaviour(), behaviour);
    // Starts at the opposite of the expected value, so a getBypass that wrote nothing would fail
    // the check.
    bool bypass = true;
    unit->getBypass(&bypass);
    EXPECT_FALSE(bypass);

    unit->setBypass(true);
    const std::vector<float> dry = PullOnMixerThread();
    EXPECT_EQ(CallStatic("NegatingFilter", "Calls"), 0);
    unit->setBypass(false);
    const std::vector<float> wet = PullOnMixerThread();
    EXPECT_EQ(CallStatic("NegatingFilter", "Calls"), 1);
    // The script is given the sample count over both channels: 1024 frames times 2 channels make
    // 2048.
    EXPECT_EQ(CallStatic("NegatingFilter", "LastLength"), 2048);
    EXPECT_EQ(CallStatic("NegatingFilter", "LastChannels"), 2);
    ASSERT_EQ(wet.size(), dry.size());
    size_t sounding = 0;
    for (size_t i = 0; i < wet.size(); ++i)
    {
        // Exact comparison is fine here because negating a float loses nothing.
        ASSERT_EQ(wet[i], -dry[i]) << i;
        sounding += dry[i] != 0.0f ? 1 : 0;
    }
    // Silence would satisfy the loop above, since zero equals minus zero, so more than half of the
    // samples must be non-zero.
    EXPECT_GT(sounding, wet.size() / 2);
}

TEST_F(AudioCustomFilterTest, ADisabledBehaviourIsNotCalledAndItsUnitIsBypassed)
{
    CallStatic("NegatingFilter", "Clear");
    MonoBehaviour* behaviour = test::AddScriptComponent(objects, root, AudioScriptClass("NegatingFilter"));
    FMOD::DSP* unit = Place(behaviour);
    ASSERT_NE(unit, nullptr);
    // The reference block is taken while the behaviour is still enabled, with bypass set by hand.
    // That way it does not depend on the disabling under test.
    unit->setBypass(true);
    const std::vector<float> dry = PullOnMixerThread();
    behaviour->SetEnabled(false);
    bool bypass = false;
    unit->getBypass(&bypass);
    EXPECT_TRUE(bypass);
    // Even run by the engine, the callback refuses a disabled behaviour: the block passes as it came.
    unit->setBypass(false);
    EXPECT_EQ(PullOnMixerThread(), dry);
    EXPECT_EQ(CallStatic("NegatingFilter", "Calls"), 0);
}

TEST_F(AudioCustomFilterTest, AThrowingScriptLeavesThatBlockAloneAndTheNextBlockRuns)
{
    MonoBehaviour* behaviour = test::AddScriptComponent(objects, root, AudioScriptClass("ThrowingFilter"));
    FMOD::DSP* unit = Place(behaviour);
    ASSERT_NE(unit, nullptr);
    unit->setBypass(true);
    const std::vector<float> dry = PullOnMixerThread();
    unit->setBypass(false);
    // Armed only after the dry block has been pulled, so the throw falls on the first block that
    // reaches the script.
    CallStatic("ThrowingFilter", "ThrowNext", 1);
    test::LogCapture log;
    EXPECT_EQ(PullOnMixerThread(), dry);
    EXPECT_TRUE(log.ContainsFor("filter refused the block", behaviour->GetInstanceID())) << testing::PrintToString(log.Messages());
    const std::vector<float> next = PullOnMixerThread();
    // Two calls: the one that threw and the one for the following block. The exception does not
    // switch the filter off.
    EXPECT_EQ(CallStatic("ThrowingFilter", "Calls"), 2);
    // This script doubles its input, which is exact in floating point.
    for (size_t i = 0; i < next.size(); ++i)
        ASSERT_EQ(next[i], 2.0f * dry[i]) << i;
}

TEST_F(AudioCustomFilterTest, DestroyingTheBehaviourReleasesItsUnitAndTheMixKeepsRunning)
{
    MonoBehaviour* behaviour = test::AddScriptComponent(objects, root, AudioScriptClass("NegatingFilter"));
    ASSERT_NE(Place(behaviour), nullptr);
    std::atomic<bool> stop{false};
    std::thread mixer([&] {
        std::vector<float> out(static_cast<size_t>(test::kAudioTestBlock) * 2);
        // Pulls without pause, so the destruction below happens while the mix is running.
        while (!stop.load())
            audio.System()->pullOutput(out.data(), 1);
    });
    // Gives the other thread time to get going before the object is destroyed; the second sleep
    // lets it mix on for a while without the unit.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    DestroyGameObjectHierarchy(*root);
    // Cleared so that TearDown does not destroy the hierarchy a second time.
    root = nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop = true;
    mixer.join();
    // Sample 1 of the pattern is about 0.32; a negating unit still in the chain would turn it into
    // about -0.32.
    const std::vector<float> after = PullOnMixerThread();
    // Only the generator is left on the master group.
    EXPECT_EQ(after[1], Pattern(1));
}

TEST_F(AudioCustomFilterTest, ABlockLongerThanTheArrayIsProcessedInArraySizedPieces)
{
    CallStatic("NegatingFilter", "Clear");
    MonoBehaviour* behaviour = test::AddScriptComponent(objects, root, AudioScriptClass("NegatingFilter"));
    // Not placed on the master group, since the callback is called directly with buffers made
    // here.
    FMOD::DSP* unit = static_cast<FMOD::DSP*>(behaviour->GetAudioFilterDSP());
    ASSERT_NE(unit, nullptr);
    // Two and a half arrays of stereo frames, handed to the callback as the engine would.
    const int32_t capacity = GetAudioManager().GetScriptSampleArrays().GetFilterCapacity();
    // With a capacity of 4096, for example, this gives 5120 frames, or 10240 samples: two full
    // pieces of 4096 and a last one of 2048. That is why three calls are expected, with the
    // remainder as the last length.
    const uint32_t frames = static_cast<uint32_t>(capacity) * 5 / 4;
    std::vector<float> in(static_cast<size_t>(frames) * 2);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = Pattern(i);
    // Guard samples past the block stay as they were.
    std::vector<float> out(in.size() + 16, 7.0f);
    FMOD_DSP_STATE state = {};
    // The instance is the only field filled in, so it is all the callback has for finding its
    // filter.
    state.instance = reinterpret_cast<FMOD_DSP*>(unit);
    std::thread mixer([&] { AudioCustomFilter::ReadCallback(&state, in.data(), out.data(), frames, 2, 2); });
    mixer.join();
    EXPECT_EQ(CallStatic("NegatingFilter", "Calls"), 3);
    EXPECT_EQ(CallStatic("NegatingFilter", "LastLength"), static_cast<int32_t>(in.size()) - 2 * capacity);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ(out[i], -in[i]) << i;
    // Pattern values stay between -0.35 and about 0.68, so neither a copied nor a negated sample
    // could pass for the 7.0 guard.
    for (size_t i = in.size(); i < out.size(); ++i)
        ASSERT_EQ(out[i], 7.0f) << i;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

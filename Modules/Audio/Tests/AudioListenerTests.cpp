// The listener on the pull output: what it hands the sound system's listener 0 each frame, which
// of two listeners the system follows, where its filters' units go, and its extension properties.
#include "Modules/Audio/Public/AudioListener.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Audio/Public/AudioHighPassFilter.h"
#include "Modules/Audio/Public/AudioLowPassFilter.h"
#include "Modules/Audio/Tests/AudioSourceTestSupport.h"

namespace morix::test
{
namespace
{
// Places listeners in a scene, runs frames and reads back what the sound system then holds for its
// listener 0. A test moves the transform, steps the clock with time.Frame and then calls
// audio.Frames, in that order, because the velocity is the distance moved divided by the step of
// the clock. Other tests follow which listener is active, which group holds the units of its
// filters, and how its extension properties are stored and cleared.
class AudioListenerTest : public AudioSourceTest
{
protected:
    // The object is activated last, with its position set and its listener added, so the listener
    // starts from the given place. The order of the calls matters too: of two listeners made this
    // way, the later one becomes the active one.
    AudioListener& MakeListener(const char* name, const Vector3f& position)
    {
        GameObject& gameObject = MakeObject(name);
        gameObject.QueryTransform()->SetPosition(position);
        AudioListener& listener = Add<AudioListener>(gameObject);
        gameObject.SetActive(true);
        return listener;
    }
    // The ASSERT leaves only this helper; the calling test goes on with whatever its four vectors
    // held.
    void ReadListener(FMOD_VECTOR& position, FMOD_VECTOR& velocity, FMOD_VECTOR& forward, FMOD_VECTOR& up)
    {
        ASSERT_EQ(audio.System()->get3DListenerAttributes(0, &position, &velocity, &forward, &up), FMOD_OK);
    }
    AudioTestTime time;
};

TEST_F(AudioListenerTest, SendsPositionVelocityAndUnitDirectionsOfItsTransformEachFrame)
{
    AudioListener& listener = MakeListener("ear", Vector3f(1.0f, 2.0f, 3.0f));
    Transform& transform = *listener.GetGameObjectPtr()->QueryTransform();
    // A quarter turn about +Y: forward (0, 0, 1) turns to (1, 0, 0); a scale of 3 must not reach the directions.
    const float half = static_cast<float>(M_PI) / 4.0f;
    // A quaternion takes half the turn's angle: for 90 degrees about Y, half is 45 degrees and
    // both y and w are about 0.7071.
    transform.SetRotation(Quaternionf(0.0f, std::sin(half), 0.0f, std::cos(half)));
    transform.SetLocalScale(Vector3f(3.0f, 3.0f, 3.0f));
    time.Frame(0.02);
    ASSERT_NEAR(time.Get().GetDeltaTime(), 0.02f, 1e-6f);
    // This first frame records the position (1, 2, 3); without it the next frame would have no
    // known place to measure the move from.
    audio.Frames(1);
    transform.SetPosition(Vector3f(3.0f, 2.0f, 3.0f));
    time.Frame(0.02);
    audio.Frames(1);

    FMOD_VECTOR position, velocity, forward, up;
    ReadListener(position, velocity, forward, up);
    EXPECT_FLOAT_EQ(position.x, 3.0f);
    EXPECT_NEAR(velocity.x, 100.0f, 1e-2f) << "2 units in 0.02 s";
    EXPECT_NEAR(velocity.y, 0.0f, 1e-3f);
    EXPECT_NEAR(velocity.z, 0.0f, 1e-3f);
    EXPECT_NEAR(forward.x, 1.0f, 1e-5f);
    EXPECT_NEAR(forward.z, 0.0f, 1e-5f);
    EXPECT_NEAR(up.y, 1.0f, 1e-5f);
    EXPECT_EQ(listener.GetVelocityUpdateMode(), kAudioVelocityUpdateDynamic) << "no Rigidbody: the frame update";
    // The world-to-local matrix takes the listener's own position to its origin.
    const Matrix4x4f& toLocal = listener.GetWorldToLocal();
    // Each row is multiplied by the position (3, 2, 3) and its fourth column, the translation,
    // added. All three sums must be 0, which a matrix left from the earlier position would not
    // give.
    for (int row = 0; row < 3; ++row)
        EXPECT_NEAR(toLocal.Get(row, 0) * 3.0f + toLocal.Get(row, 1) * 2.0f + toLocal.Get(row, 2) * 3.0f + toLocal.Get(row, 3), 0.0f,
                    1e-5f);
    EXPECT_FLOAT_EQ(listener.GetLastPosition().x, 3.0f);

    // Standing still: no velocity in the next frame.
    time.Frame(0.02);
    // The clock has moved on but the transform has not, so the distance is 0; a velocity kept from
    // the last frame would still read 100.
    audio.Frames(1);
    ReadListener(position, velocity, forward, up);
    EXPECT_FLOAT_EQ(velocity.x, 0.0f);
}

TEST_F(AudioListenerTest, TheListenerEnabledLastIsActiveAndWritesTheSystemsListener)
{
    AudioListener& first = MakeListener("first", Vector3f(5.0f, 0.0f, 0.0f));
    AudioListener& second = MakeListener("second", Vector3f(-7.0f, 0.0f, 0.0f));
    EXPECT_EQ(GetActiveAudioListener(), &second);
    audio.Frames(2);
    FMOD_VECTOR position, velocity, forward, up;
    ReadListener(position, velocity, forward, up);
    EXPECT_FLOAT_EQ(position.x, -7.0f);

    // Enabled again, the first is linked last and wins.
    first.SetEnabled(false);
    // Disabling the listener that is not active leaves the active one as it was.
    EXPECT_EQ(GetActiveAudioListener(), &second);
    first.SetEnabled(true);
    EXPECT_EQ(GetActiveAudioListener(), &first);
    audio.Frames(2);
    ReadListener(position, velocity, forward, up);
    EXPECT_FLOAT_EQ(position.x, 5.0f);

    second.SetEnabled(false);
    first.SetEnabled(false);
    // With no listener enabled the result is null, so callers have to check it.
    EXPECT_EQ(GetActiveAudioListener(), nullptr);
}

TEST_F(AudioListenerTest, ItsFiltersRunInTheListenerEffectsGroupInComponentOrder)
{
    GameObject& gameObject = MakeObject("ear");
    Add<AudioListener>(gameObject);
    AudioHighPassFilter& high = Add<AudioHighPassFilter>(gameObject);
    gameObject.SetActive(true);
    FMOD::ChannelGroup* effects = GetAudioManager().GetChannelGroupFXIgnoreVolume();
    ASSERT_NE(high.GetDSP(), nullptr);
    EXPECT_EQ(UnitsOf(effects, {high.GetDSP()}), std::vector<FMOD::DSP*>({high.GetDSP()}));

    // A filter added later joins at once, after those before it in the component list.
    AudioLowPassFilter& low = Add<AudioLowPassFilter>(gameObject);
    ASSERT_NE(low.GetDSP(), nullptr);
    EXPECT_EQ(UnitsOf(effects, {high.GetDSP(), low.GetDSP()}), std::vector<FMOD::DSP*>({high.GetDSP(), low.GetDSP()}));

    // Disabled, the listener leaves its units where they are.
    gameObject.QueryComponent<AudioListener>()->SetEnabled(false);
    // The units stay in the group, so enabling the listener again must not add them a second time.
    EXPECT_EQ(UnitsOf(effects, {high.GetDSP(), low.GetDSP()}).size(), 2u);

    // The listener's low-pass keeps the cutoff of its own curve whatever the distances.
    gameObject.QueryComponent<AudioListener>()->SetEnabled(true);
    low.SetCutoffFrequency(1234.0f);
    // The cutoff reaches the unit with the listener's update, so a frame has to run before it is
    // read back.
    audio.Frames(1);
    float cutoff = 0.0f;
    ASSERT_EQ(low.GetDSP()->getParameter(0, &cutoff, nullptr, 0), FMOD_OK);
    EXPECT_NEAR(cutoff, 1234.0f, 0.01f);
}

TEST_F(AudioListenerTest, ExtensionPropertiesClearFromTheLastEntryWithTheLastTakingTheFreedPlace)
{
    AudioListener& listener = MakeListener("ear", Vector3f(0.0f, 0.0f, 0.0f));
    constexpr int32_t A = 11, B = 22, C = 33;
    listener.WriteExtensionProperty(A, 1, 0.5f);
    listener.WriteExtensionProperty(B, 1, 1.5f);
    listener.WriteExtensionProperty(A, 2, 2.5f);
    listener.WriteExtensionProperty(C, 1, 3.5f);
    // Counts the entries of one extension; GetNumExtensionProperties below counts those of all.
    EXPECT_EQ(listener.GetNumExtensionPropertiesForThisExtension(A), 2);
    float value = -1.0f;
    EXPECT_TRUE(listener.ReadExtensionProperty(A, 2, value));
    EXPECT_EQ(value, 2.5f);
    // Extension and property must match in the same entry: B has property 1 and A has property 2,
    // but no entry has B with 2.
    EXPECT_FALSE(listener.ReadExtensionProperty(B, 2, value));
    EXPECT_EQ(value, 2.5f) << "untouched when nothing matches";

    listener.ClearExtensionProperties(99);
    EXPECT_EQ(listener.GetNumExtensionProperties(), 4);
    // The entries are A1, B1, A2, C1. From the back, C1 stays, A2 is replaced by C1, B1 stays and
    // A1 is again replaced by C1, which leaves C1, B1. Going backwards, the entry moved into a gap
    // has already been checked; callers must not rely on the order after a clear.
    listener.ClearExtensionProperties(A);
    ASSERT_EQ(listener.GetNumExtensionProperties(), 2);
    EXPECT_EQ(listener.ReadExtensionName(0), C);
    EXPECT_EQ(listener.ReadExtensionPropertyValue(0), 3.5f);
    EXPECT_EQ(listener.ReadExtensionName(1), B);
    EXPECT_EQ(listener.ReadExtensionPropertyValue(1), 1.5f);
    // One below the first index and one past the last, as two entries are left: both give zeros
    // and no error, so a 0 alone does not prove that an entry exists.
    for (int32_t outside : {-1, 2})
    {
        EXPECT_EQ(listener.ReadExtensionName(outside), 0);
        EXPECT_EQ(listener.ReadExtensionPropertyName(outside), 0);
        EXPECT_EQ(listener.ReadExtensionPropertyValue(outside), 0.0f);
    }
}
} // namespace
} // namespace morix::test

// The audio source's data: defaults, setter clamps, the consistency check, the custom curves and
// the stored form, read from bytes written out by hand from the layout (the current version and
// the two older ones it converts; the oldest's rolloff keys against numpy's computation).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioMixerGroup.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Stands for a NaN both as input and as expected result. NaN compares unequal even to itself, so
// the setter test checks such cases with std::isnan rather than an equality.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Appends the object representation of the value, so multi-byte numbers land in the host's byte
// order. Name T at each call where the literal's own type has another width: Put<uint8_t>(bytes,
// 1) adds one byte, while a deduced int would add four. No alignment is added, so padding has to
// be put by the caller.
template<class T>
void Put(dynamic_array<uint8_t>& bytes, T value)
{
    const auto* raw = reinterpret_cast<const uint8_t*>(&value);
    for (size_t i = 0; i < sizeof(T); ++i)
        bytes.push_back(raw[i]);
}

// Twelve bytes: the given four-byte number, then an eight-byte zero. Zero in the first number
// makes an empty reference; the clip test passes the clip's instance ID there instead.
void PutReference(dynamic_array<uint8_t>& bytes, int32_t fileID)
{
    Put<int32_t>(bytes, fileID);
    Put<int64_t>(bytes, 0);
}

// An aggregate in the order PutCurve writes the floats, so expectations can be braced lists:
// {0.5f, 0.25f, -1, -1} is time 0.5, value 0.25 and both slopes -1.
struct Key
{
    float time, value, inSlope, outSlope;
};

// A key count, sixteen bytes for each key, then three integers that are the same for every curve
// written here. One key takes 4 + 16 + 12 = 32 bytes and three keys take 64, so a curve always
// ends on a four-byte boundary if it began on one.
void PutCurve(dynamic_array<uint8_t>& bytes, const std::vector<Key>& keys)
{
    Put<int32_t>(bytes, static_cast<int32_t>(keys.size()));
    for (const Key& key : keys)
        for (float v : {key.time, key.value, key.inSlope, key.outSlope})
            Put<float>(bytes, v);
    Put<int32_t>(bytes, 2);
    Put<int32_t>(bytes, 2);
    Put<int32_t>(bytes, 4);
}

// The Behaviour part: no game object, enabled, padded to four bytes.
void PutBehaviour(dynamic_array<uint8_t>& bytes)
{
    // The reference's 12 bytes, the one-byte flag and three bytes of padding make 16, which the
    // sizes checked by the tests below build on.
    PutReference(bytes, 0);
    Put<uint8_t>(bytes, 1);
    for (int i = 0; i < 3; ++i)
        Put<uint8_t>(bytes, 0);
}

// Compares within gtest's float tolerance of four units in the last place, since normalised times
// and slopes come out of a division or multiplication. The streamed index tells which key differs.
void ExpectKeys(const AnimationCurve& curve, const std::vector<Key>& keys)
{
    // The count is asserted before the loop so that GetKey is not asked for a key past the end. A
    // failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(curve.GetKeyCount(), static_cast<int>(keys.size()));
    for (size_t i = 0; i < keys.size(); ++i)
    {
        const Keyframe& key = curve.GetKey(static_cast<int>(i));
        EXPECT_FLOAT_EQ(key.time, keys[i].time) << i;
        EXPECT_FLOAT_EQ(key.value, keys[i].value) << i;
        EXPECT_FLOAT_EQ(key.inSlope, keys[i].inSlope) << i;
        EXPECT_FLOAT_EQ(key.outSlope, keys[i].outSlope) << i;
    }
}

TEST(AudioSourceClass, RegistersAsClass82UnderAudioOnTheBehaviourBase)
{
    const TypeRecord* type = GetTypeRegistry().FindTypeByName("AudioSource", false);
    // Asserted, as the next lines read through the pointer; a null would end the run instead of
    // failing one test.
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->classID, 82);
    EXPECT_STREQ(type->module, "Audio");
    const TypeRecord* base = GetTypeRegistry().FindTypeByName("AudioBehaviour", false);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(type->base, base);
    // Made from the type record rather than by a constructor, so that creation through the
    // registry is covered too. The test owns the result and deletes it.
    Object* made = ProduceObject(type, type, 0, kMemBaseObject, CreationMode::kRegister);
    ASSERT_NE(made, nullptr);
    Object::Delete(made);
}

TEST(AudioSourceDefaults, ResetMakesA2DSourceAndTheConstructorDiffersOnlyInItsCurves)
{
    // Left without Reset on purpose, to show what a source holds between construction and Reset.
    AudioSource constructed(kMemAudio);
    // Before Reset: a 3D blend, reverb mix 1, spread 0, no rolloff curve; the user pause set.
    EXPECT_EQ(constructed.GetSpatialBlend(), 1.0f);
    EXPECT_EQ(constructed.GetReverbZoneMix(), 1.0f);
    EXPECT_EQ(constructed.GetSpread(), 0.0f);
    EXPECT_EQ(constructed.GetCurve(kAudioSourceCurveCustomRolloff).GetKeyCount(), 0);
    EXPECT_TRUE(constructed.IsPaused());
    EXPECT_TRUE(constructed.GetPlayOnAwake());

    // A second source, so that the values Reset gives are not mixed up with the checks on the
    // untouched one.
    AudioSource source(kMemAudio);
    source.Reset();
    EXPECT_EQ(source.GetVolume(), 1.0f);
    EXPECT_EQ(source.GetPitch(), 1.0f);
    EXPECT_EQ(source.GetPriority(), 128);
    EXPECT_EQ(source.GetDopplerLevel(), 1.0f);
    EXPECT_EQ(source.GetMinDistance(), 1.0f);
    EXPECT_EQ(source.GetMaxDistance(), 500.0f);
    EXPECT_EQ(source.GetPanStereo(), 0.0f);
    EXPECT_EQ(source.GetRolloffMode(), kAudioRolloffLogarithmic);
    for (bool flag :
         {source.GetLoop(), source.GetMute(), source.GetSpatialize(), source.GetSpatializePostEffects(), source.GetBypassEffects(),
          source.GetBypassListenerEffects(), source.GetBypassReverbZones(), source.GetIgnoreListenerPause()})
        EXPECT_FALSE(flag);
    EXPECT_TRUE(source.GetPlayOnAwake());
    // This single key of value 0 is what makes the source 2D: the constructed source above read a
    // blend of 1, and Reset takes it to 0.
    ExpectKeys(source.GetCurve(kAudioSourceCurveSpatialBlend), {{0, 0, 0, 0}});
    ExpectKeys(source.GetCurve(kAudioSourceCurveReverbZoneMix), {{0, 1, 0, 0}});
    ExpectKeys(source.GetCurve(kAudioSourceCurveSpread), {{0, 0, 0, 0}});
    // Rolloff times run from 0 to 1 as a fraction of the maximum distance, so this default falls
    // from full level at the source to silence at that distance.
    ExpectKeys(source.GetCurve(kAudioSourceCurveCustomRolloff), {{0, 1, 0, 0}, {1, 0, 0, 0}});
}

// A table of member function pointers drives the float setters, each case on a source of its own,
// so no case sees a value that another one set.
TEST(AudioSourceSetters, EachClampsToItsRangeAndKeepsANaN)
{
    // One call: the value passed to the setter and the value its getter must return afterwards,
    // with a name for the failure trace.
    struct Case
    {
        const char* name;
        void (AudioSource::*set)(float);
        float (AudioSource::*get)() const;
        float given;
        float stored;
    };
    // Some limits are not the obvious ones. The maximum distance is bounded by the minimum, which
    // Reset leaves at 1, so 0.5 is stored as 1; the reverb mix may go up to 1.1 rather than 1. A
    // NaN has to come back as NaN and not as one of the bounds.
    const Case cases[] = {
        {"volume high", &AudioSource::SetVolume, &AudioSource::GetVolume, 1.5f, 1.0f},
        {"volume low", &AudioSource::SetVolume, &AudioSource::GetVolume, -0.5f, 0.0f},
        {"volume NaN", &AudioSource::SetVolume, &AudioSource::GetVolume, kNaN, kNaN},
        {"doppler", &AudioSource::SetDopplerLevel, &AudioSource::GetDopplerLevel, 7.0f, 5.0f},
        {"doppler low", &AudioSource::SetDopplerLevel, &AudioSource::GetDopplerLevel, -1.0f, 0.0f},
        {"min distance", &AudioSource::SetMinDistance, &AudioSource::GetMinDistance, -3.0f, 0.0f},
        {"max below min", &AudioSource::SetMaxDistance, &AudioSource::GetMaxDistance, 0.5f, 1.0f},
        {"pan", &AudioSource::SetPanStereo, &AudioSource::GetPanStereo, -2.0f, -1.0f},
        {"pan NaN", &AudioSource::SetPanStereo, &AudioSource::GetPanStereo, kNaN, kNaN},
        {"spatial blend", &AudioSource::SetSpatialBlend, &AudioSource::GetSpatialBlend, 1.5f, 1.0f},
        {"reverb mix", &AudioSource::SetReverbZoneMix, &AudioSource::GetReverbZoneMix, 2.0f, 1.1f},
        {"spread", &AudioSource::SetSpread, &AudioSource::GetSpread, 400.0f, 360.0f},
        {"spread low", &AudioSource::SetSpread, &AudioSource::GetSpread, -10.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Reset first: the maximum distance case relies on the default minimum distance of 1.
        AudioSource source(kMemAudio);
        source.Reset();
        (source.*c.set)(c.given);
        const float stored = (source.*c.get)();
        // An expected NaN needs its own branch, because a float comparison would fail even when
        // the setter kept it.
        if (std::isnan(c.stored))
            EXPECT_TRUE(std::isnan(stored)) << stored;
        else
            EXPECT_FLOAT_EQ(stored, c.stored);
    }
    AudioSource source(kMemAudio);
    source.Reset();
    // The priority is an integer and does not fit the table's float signatures, so its two bounds,
    // 0 and 256, are checked here.
    source.SetPriority(300);
    EXPECT_EQ(source.GetPriority(), 256);
    source.SetPriority(-4);
    EXPECT_EQ(source.GetPriority(), 0);
    // The three curve setters replace their curve by one key; the spread is kept as a fraction.
    source.SetSpread(90.0f);
    // 90 of 360 degrees is stored as 0.25; GetSpread multiplies by 360 again, so the getter and
    // the curve show different numbers for one setting.
    ExpectKeys(source.GetCurve(kAudioSourceCurveSpread), {{0, 0.25f, 0, 0}});
    source.SetSpatialBlend(0.5f);
    ExpectKeys(source.GetCurve(kAudioSourceCurveSpatialBlend), {{0, 0.5f, 0, 0}});
}

TEST(AudioSourceConsistency, MaxStaysAboveMinAndCurvesGetDefaultsAndClamps)
{
    AudioSource source(kMemAudio);
    source.Reset();
    source.SetMinDistance(5.0f);
    source.SetMaxDistance(2.0f);
    // The setter only raises the maximum to the minimum, so both can be 5 at this point. It is
    // CheckConsistency that makes the maximum strictly greater.
    EXPECT_EQ(source.GetMaxDistance(), 5.0f);
    source.CheckConsistency();
    // The step of 0.000001 is large enough for a float to hold at 5, so this exact comparison does
    // tell the two states apart.
    EXPECT_EQ(source.GetMaxDistance(), 5.0f + 0.000001f);

    // Empty curves get their defaults, one-key curves are clamped, longer curves are kept.
    AnimationCurve loud(kMemAudio);
    const Keyframe high(0.0f, 3.0f);
    // Assign takes a half-open range; one past a single object is a valid end pointer, so this
    // gives a curve of one key with value 3, above the limit of each curve it is set on.
    loud.Assign(&high, &high + 1);
    AudioSource curves(kMemAudio);
    curves.SetCustomCurve(kAudioSourceCurveReverbZoneMix, loud);
    curves.SetCustomCurve(kAudioSourceCurveSpread, loud);
    curves.SetCustomCurve(kAudioSourceCurveCustomRolloff, loud);
    curves.CheckConsistency();
    // The same stored 3 is cut to a limit that depends on the curve: 1.1 for the reverb mix, a
    // fraction of 1 for the spread, which reads as 360 degrees, and 1 for the rolloff. The rolloff
    // keeps its single key and is not replaced by the two-key default.
    EXPECT_FLOAT_EQ(curves.GetReverbZoneMix(), 1.1f);
    EXPECT_FLOAT_EQ(curves.GetSpread(), 360.0f);
    ExpectKeys(curves.GetCurve(kAudioSourceCurveCustomRolloff), {{0, 1, 0, 0}});
    AudioSource empty(kMemAudio);
    // The argument is a temporary that is gone after this statement, so the source has to hold a
    // curve of its own and not a pointer to the one given.
    empty.SetCustomCurve(kAudioSourceCurveCustomRolloff, AnimationCurve(kMemAudio));
    empty.CheckConsistency();
    ExpectKeys(empty.GetCurve(kAudioSourceCurveCustomRolloff), {{0, 1, 0, 0}, {1, 0, 0, 0}});
}

TEST(AudioSourceCurves, SettingNormalisesKeyTimesToTheLastKeyUnlessEqualOrWithoutSpan)
{
    AudioSource source(kMemAudio);
    source.Reset();
    AnimationCurve curve(kMemAudio);
    Keyframe keys[] = {Keyframe(0.0f, 1.0f), Keyframe(2.0f, 0.5f), Keyframe(4.0f, 0.0f)};
    // Slopes are set on the middle key because normalising must scale them as well: dividing the
    // times by the last time, 4, means multiplying the slopes by 4, or the curve would change
    // shape.
    keys[1].inSlope = -0.25f;
    keys[1].outSlope = -0.125f;
    curve.Assign(keys, keys + 3);
    // Taken after Reset and compared relatively, so the test does not depend on how many changes
    // were counted before.
    const int32_t version = source.GetParameterCache().effectChainVersion;
    source.SetCustomCurve(kAudioSourceCurveCustomRolloff, curve);
    // Time 2 / 4 gives 0.5, and the slopes -0.25 and -0.125 times 4 give -1 and -0.5. Values are
    // not touched.
    ExpectKeys(source.GetCurve(kAudioSourceCurveCustomRolloff), {{0, 1, 0, 0}, {0.5f, 0.5f, -1.0f, -0.5f}, {1, 0, 0, 0}});
    EXPECT_EQ(source.GetParameterCache().effectChainVersion, version + 1);

    // The stored curve given back: nothing moves, the version stays.
    AnimationCurve same(source.GetCurve(kAudioSourceCurveCustomRolloff));
    source.SetCustomCurve(kAudioSourceCurveCustomRolloff, same);
    ExpectKeys(source.GetCurve(kAudioSourceCurveCustomRolloff), {{0, 1, 0, 0}, {0.5f, 0.5f, -1.0f, -0.5f}, {1, 0, 0, 0}});
    EXPECT_EQ(source.GetParameterCache().effectChainVersion, version + 1);

    // Other curves leave the version alone; a last key at or before 0, or NaN, keeps the times.
    for (float last : {0.0f, -2.0f, kNaN})
    {
        SCOPED_TRACE(last);
        // The first key at -4 shows whether scaling took place. With a last key at -2 a division
        // would move it to 2, and with 0 it would have no finite result; in each case it has to
        // stay at -4.
        Keyframe flat[] = {Keyframe(-4.0f, 0.25f), Keyframe(last, 0.75f)};
        AnimationCurve odd(kMemAudio);
        odd.Assign(flat, flat + 2);
        source.SetCustomCurve(kAudioSourceCurveSpread, odd);
        EXPECT_EQ(source.GetCurve(kAudioSourceCurveSpread).GetKey(0).time, -4.0f);
        EXPECT_EQ(source.GetParameterCache().effectChainVersion, version + 1);
    }

    // A copy clamps at both ends in rotation order 4, whatever the stored curve says.
    AnimationCurve wrapped(curve);
    // Both modes differ from clamp, so the clamps expected below can only come from GetCustomCurve
    // and not from the input.
    wrapped.SetPreInfinity(kCurveWrapRepeat);
    wrapped.SetPostInfinity(kCurveWrapPingPong);
    source.SetCustomCurve(kAudioSourceCurveSpatialBlend, wrapped);
    AnimationCurve* copy = source.GetCustomCurve(kAudioSourceCurveSpatialBlend);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetKeyCount(), 3);
    EXPECT_EQ(copy->GetPreInfinity(), kCurveWrapClamp);
    EXPECT_EQ(copy->GetPostInfinity(), kCurveWrapClamp);
    EXPECT_EQ(copy->GetRotationOrder(), 4);
    // GetCustomCurve hands out a new curve that the caller owns; it is freed with the memory label
    // the source works with.
    MORIX_DELETE(copy, kMemAudio);
    // The clamping belongs to the copy alone: the source's own curve still has the wrap mode it
    // was given.
    EXPECT_EQ(source.GetCurve(kAudioSourceCurveSpatialBlend).GetPreInfinity(), kCurveWrapRepeat);
}

// Pins the names, types and order of the stored fields. Names are part of the data: the blend is
// stored as panLevelCustomCurve and the pan as Pan2D, although the accessors are called otherwise,
// so renaming a member to match its accessor would change the format.
TEST(AudioSourceStoredForm, TheFieldsFollowTheBehaviourInTheirStoredOrder)
{
    AudioSource source(kMemAudio);
    TypeTree tree;
    test::BuildObjectTypeTree(source, tree);
    EXPECT_EQ(tree.Root().Node().version, 4);
    std::vector<test::NodeRow> rows;
    test::Flatten(tree.Root(), 0, rows);
    std::vector<std::pair<std::string, std::string>> fields;
    // Depth 1 holds the object's direct fields; the insides of references and curves lie deeper
    // and are left out.
    for (const test::NodeRow& row : rows)
        if (row.depth == 1)
            fields.emplace_back(row.name, row.type);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"m_GameObject", "PPtr<GameObject>"},
        {"m_Enabled", "UInt8"},
        {"OutputAudioMixerGroup", "PPtr<AudioMixerGroup>"},
        {"m_audioClip", "PPtr<AudioClip>"},
        {"m_PlayOnAwake", "bool"},
        {"m_Volume", "float"},
        {"m_Pitch", "float"},
        {"Loop", "bool"},
        {"Mute", "bool"},
        {"Spatialize", "bool"},
        {"SpatializePostEffects", "bool"},
        {"Priority", "int"},
        {"DopplerLevel", "float"},
        {"MinDistance", "float"},
        {"MaxDistance", "float"},
        {"Pan2D", "float"},
        {"rolloffMode", "int"},
        {"BypassEffects", "bool"},
        {"BypassListenerEffects", "bool"},
        {"BypassReverbZones", "bool"},
        {"rolloffCustomCurve", "AnimationCurve"},
        {"panLevelCustomCurve", "AnimationCurve"},
        {"spreadCustomCurve", "AnimationCurve"},
        {"reverbZoneMixCustomCurve", "AnimationCurve"},
    };
    // Compared as ordered pairs, so a field that is moved, renamed, retyped, added or dropped
    // fails the test.
    EXPECT_EQ(fields, expected);
}

// Version 4, written out by hand: read, the fields checked, then written back byte for byte.
TEST(AudioSourceStoredForm, CurrentBytesReadIntoTheFieldsAndWriteBackEqual)
{
    // The values differ from the defaults where possible and from their neighbours, so that two
    // swapped fields of one type show up. The whole image is 16 bytes of Behaviour, 68 of plain
    // fields, 64 for the three-key curve and 3 * 32 for the others: 244.
    dynamic_array<uint8_t> bytes;
    PutBehaviour(bytes);
    PutReference(bytes, 0); // output group
    PutReference(bytes, 0); // clip
    Put<uint8_t>(bytes, 0); // play on awake off
    for (int i = 0; i < 3; ++i)
        Put<uint8_t>(bytes, 0);
    Put<float>(bytes, 0.75f);
    Put<float>(bytes, -1.5f);
    // Four one-byte flags fill a four-byte unit, so unlike the lone flag before the volume they
    // need no padding.
    for (uint8_t flag : {1, 0, 1, 1}) // loop, mute, spatialize, post effects
        Put<uint8_t>(bytes, flag);
    Put<int32_t>(bytes, 17);
    // Doppler level, minimum distance, maximum distance and stereo pan, in that order.
    for (float value : {2.5f, 3.0f, 40.0f, -0.25f})
        Put<float>(bytes, value);
    // The rolloff mode, which reads back as kAudioRolloffCustom.
    Put<int32_t>(bytes, 2);
    for (uint8_t flag : {0, 1, 1, 0}) // bypass effects, listener effects, reverb zones, padding
        Put<uint8_t>(bytes, flag);
    PutCurve(bytes, {{0, 1, 0, -2}, {0.5f, 0.25f, -1, -1}, {1, 0, 0, 0}});
    // The one-key curves follow in stored order: spatial blend, spread, reverb-zone mix.
    PutCurve(bytes, {{0, 0.5f, 0, 0}});
    PutCurve(bytes, {{0, 0.125f, 0, 0}});
    PutCurve(bytes, {{0, 0.9f, 0, 0}});

    AudioSource source(kMemAudio);
    // The reader returns how much it consumed; a match with the full size shows that no field was
    // skipped or read at the wrong width.
    ASSERT_EQ(test::ReadObjectBytes(bytes, source), bytes.size());
    EXPECT_FALSE(source.GetPlayOnAwake());
    EXPECT_EQ(source.GetVolume(), 0.75f);
    EXPECT_EQ(source.GetPitch(), -1.5f);
    EXPECT_TRUE(source.GetLoop());
    EXPECT_FALSE(source.GetMute());
    EXPECT_TRUE(source.GetSpatialize());
    EXPECT_TRUE(source.GetSpatializePostEffects());
    EXPECT_EQ(source.GetPriority(), 17);
    EXPECT_EQ(source.GetDopplerLevel(), 2.5f);
    EXPECT_EQ(source.GetMinDistance(), 3.0f);
    EXPECT_EQ(source.GetMaxDistance(), 40.0f);
    EXPECT_EQ(source.GetPanStereo(), -0.25f);
    EXPECT_EQ(source.GetRolloffMode(), kAudioRolloffCustom);
    EXPECT_FALSE(source.GetBypassEffects());
    EXPECT_TRUE(source.GetBypassListenerEffects());
    EXPECT_TRUE(source.GetBypassReverbZones());
    ExpectKeys(source.GetCurve(kAudioSourceCurveCustomRolloff), {{0, 1, 0, -2}, {0.5f, 0.25f, -1, -1}, {1, 0, 0, 0}});
    EXPECT_EQ(source.GetSpatialBlend(), 0.5f);
    // The stored number is the fraction, the getter's is in degrees: 0.125 * 360 = 45.
    EXPECT_EQ(source.GetSpread(), 0.125f * 360.0f);
    EXPECT_EQ(source.GetReverbZoneMix(), 0.9f);
    EXPECT_FALSE(source.WasLoadedFromOlderVersion());

    const dynamic_array<uint8_t> written = test::WriteObjectBytes(source);
    // The sizes must agree first, since the three-iterator std::equal reads as many bytes from the
    // second range as the first one has.
    ASSERT_EQ(written.size(), bytes.size());
    EXPECT_TRUE(std::equal(written.begin(), written.end(), bytes.begin()));
}

// The oldest layout: its own few fields (each may be missing) under version 1.
struct Version1Layout
{
    // Used for its Behaviour part only, which Transfer below runs ahead of the old fields.
    AudioSource fields{kMemAudio};
    float volume = 0.0f;
    float minVolume = 0.0f;
    float maxVolume = 0.0f;
    float rolloffFactor = 0.0f;
    // When false, the three level fields are absent from the stored tree altogether, which is not
    // the same as being stored as zero.
    bool withLevels = true;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version goes into the tree built from this layout, and it is what makes the reader
        // convert instead of taking the fields as current.
        transfer.SetVersion(1);
        fields.Behaviour::Transfer(transfer);
        PPtr<AudioClip> clip;
        transfer.Transfer(clip, "m_audioClip");
        bool playOnAwake = false, loop = false;
        float pitch = 0.0f;
        // No Align follows the flag in this layout, so the volume starts right after one byte.
        // With the levels the image is 16 + 12 + 1 + 8 + 12 + 1 = 50 bytes, without them 38.
        transfer.Transfer(playOnAwake, "m_PlayOnAwake");
        transfer.Transfer(volume, "m_Volume");
        transfer.Transfer(pitch, "m_Pitch");
        if (withLevels)
        {
            transfer.Transfer(minVolume, "m_MinVolume");
            transfer.Transfer(maxVolume, "m_MaxVolume");
            transfer.Transfer(rolloffFactor, "m_RolloffFactor");
        }
        transfer.Transfer(loop, "Loop");
    }
};

// The conversion's keys as numpy computes them in single precision from the formulas.
std::vector<Key> Version1KeysFromNumpy(float volume, float vmin, float vmax, float factor, float distance)
{
    // The level at distance d is volume / ((d - 1) * factor + 1), held between minimum and
    // maximum. A divisor of 0 or less counts as a ratio of 1. Keys lie at 0, then at 0.1 and its
    // doublings below the distance, then at the distance itself: for 500 the last doubling is
    // 409.6, which makes 15 keys. Inner slopes are one-sided differences over a tenth of the key's
    // time; the end keys have slope 0.
    std::ostringstream script;
    script
        << "import numpy as np\n"
           "f32=np.float32\n"
           "v,lo,hi,f,D=f32("
        << volume << "),f32(" << vmin << "),f32(" << vmax << "),f32(" << factor << "),f32(" << distance
        << ")\n"
           "def g(d):\n"
           "  h=(d-f32(1))*f+f32(1)\n"
           "  r=f32(1)/h if h>0 else f32(1)\n"
           "  return max(lo,min(hi,f32(v*r)))\n"
           "s=f32(1)/(f32(1)-f) if f32(1)-f>0 else f32(1)\n"
           "print(repr(float(f32(0))),repr(float(max(lo,min(hi,f32(v*s))))),0.0,0.0)\n"
           "d=f32(0.1)\n"
           "while d<D:\n"
           "  st=f32(d/f32(10))\n"
           "  print(repr(float(d)),repr(float(g(d))),repr(float(f32((g(d)-g(f32(d-st)))/st))),repr(float(f32((g(f32(d+st))-g(d))/st))))\n"
           "  d=f32(d*f32(2))\n"
           "print(repr(float(D)),repr(float(g(D))),0.0,0.0)\n";
    // The script stands between single quotes for the shell, so it must not contain one itself.
    // Error output is merged in, so that a missing interpreter or numpy shows up in the failure
    // message below.
    const std::string output = test::CommandOutput("/usr/bin/python3 -c '" + script.str() + "' 2>&1");
    std::vector<Key> keys;
    std::istringstream lines(output);
    Key key{};
    // Extraction stops at the first token that is not a number, so an error text yields no keys
    // and the check below prints it.
    while (lines >> key.time >> key.value >> key.inSlope >> key.outSlope)
        keys.push_back(key);
    EXPECT_FALSE(keys.empty()) << output;
    return keys;
}

TEST(AudioSourceStoredForm, TheOldestLayoutBuildsACustomRolloffCurveFromItsLevels)
{
    struct Case
    {
        float volume, vmin, vmax, factor;
    };
    // The factors lie on both sides of 1. With 0.5 the key at 0 has ratio 1 / (1 - 0.5) = 2, so
    // 0.8 becomes 1.6 and is cut to 0.9. With 2 the divisor is negative there and the ratio falls
    // back to 1.
    for (const Case& c : {Case{0.8f, 0.05f, 0.9f, 0.5f}, Case{1.0f, 0.0f, 1.0f, 2.0f}})
    {
        SCOPED_TRACE(c.factor);
        Version1Layout layout;
        // Gives the stored tree the reader follows. The data itself is written by hand below, and
        // the image's size only checks that both describe the same layout.
        test::StoredLayoutImage<Version1Layout> image(layout, "AudioSource");
        dynamic_array<uint8_t> bytes;
        PutBehaviour(bytes);
        PutReference(bytes, 0);
        Put<uint8_t>(bytes, 1); // play on awake
        Put<float>(bytes, c.volume);
        Put<float>(bytes, 1.25f); // pitch
        Put<float>(bytes, c.vmin);
        Put<float>(bytes, c.vmax);
        Put<float>(bytes, c.factor);
        Put<uint8_t>(bytes, 1); // loop
        ASSERT_EQ(bytes.size(), image.bytes.size());
        AudioSource source(kMemAudio);
        // Read by way of the version 1 tree, not the current layout, so the conversion runs.
        EXPECT_EQ(test::ReadObjectWithStoredTree(image.tree, bytes, source), bytes.size());
        EXPECT_TRUE(source.WasLoadedFromOlderVersion());
        EXPECT_EQ(source.GetRolloffMode(), kAudioRolloffCustom);
        EXPECT_EQ(source.GetPitch(), 1.25f);
        EXPECT_TRUE(source.GetLoop());
        // Version 1 stores no maximum distance, so the keys are expected to reach 500, the
        // distance a source has by default.
        const std::vector<Key> expected = Version1KeysFromNumpy(c.volume, c.vmin, c.vmax, c.factor, 500.0f);
        const AnimationCurve& curve = source.GetCurve(kAudioSourceCurveCustomRolloff);
        ASSERT_EQ(curve.GetKeyCount(), static_cast<int>(expected.size()));
        for (size_t i = 0; i < expected.size(); ++i)
        {
            const Keyframe& key = curve.GetKey(static_cast<int>(i));
            EXPECT_FLOAT_EQ(key.time, expected[i].time) << i;
            EXPECT_NEAR(key.value, expected[i].value, 1e-6f) << i;
            // Slopes divide a small difference by a small step, which magnifies rounding: an error
            // of 6e-8 in a value over the first step of 0.01 is already 6e-6. The tolerance is
            // therefore wider than for values and grows with slopes steeper than 1.
            EXPECT_NEAR(key.inSlope, expected[i].inSlope, 1e-4f * std::max(1.0f, std::fabs(expected[i].inSlope))) << i;
            EXPECT_NEAR(key.outSlope, expected[i].outSlope, 1e-4f * std::max(1.0f, std::fabs(expected[i].outSlope))) << i;
        }
    }
}

TEST(AudioSourceStoredForm, MissingOldLevelsReadAsSilentMinimumFullMaximumAndFactorOne)
{
    Version1Layout layout;
    // Must be set before the image is built, since the tree is made from what Transfer visits.
    layout.withLevels = false;
    test::StoredLayoutImage<Version1Layout> image(layout, "AudioSource");
    dynamic_array<uint8_t> bytes;
    PutBehaviour(bytes);
    PutReference(bytes, 0);
    Put<uint8_t>(bytes, 1);
    Put<float>(bytes, 0.5f);
    Put<float>(bytes, 1.0f);
    Put<uint8_t>(bytes, 0);
    ASSERT_EQ(bytes.size(), image.bytes.size());
    AudioSource source(kMemAudio);
    EXPECT_EQ(test::ReadObjectWithStoredTree(image.tree, bytes, source), bytes.size());
    // Minimum 0, maximum 1 and factor 1 stand in for the absent fields. The divisor is then the
    // distance itself: volume 0.5 at 0.8 gives 0.625, and at 0.4 it gives 1.25, cut to 1.
    const std::vector<Key> expected = Version1KeysFromNumpy(0.5f, 0.0f, 1.0f, 1.0f, 500.0f);
    const AnimationCurve& curve = source.GetCurve(kAudioSourceCurveCustomRolloff);
    ASSERT_EQ(curve.GetKeyCount(), static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(curve.GetKey(static_cast<int>(i)).value, expected[i].value, 1e-6f) << i;
}

// Versions 2 and 3 store the current fields; version 2's curves ran over distance.
struct Version23Layout
{
    // The clip test also passes 4, to run the same fields through the reader as current data.
    explicit Version23Layout(int storedVersion) : version(storedVersion) {}
    int version;
    PPtr<AudioClip> clip;
    float maxDistance = 500.0f;
    AudioSource fields{kMemAudio};
    // The curves serve only for their key counts: each must be resized to the number of keys in
    // the handwritten bytes, or the two sizes would not match.
    AnimationCurve rolloff{kMemAudio};
    AnimationCurve blend{kMemAudio};
    AnimationCurve spread{kMemAudio};
    AnimationCurve mix{kMemAudio};

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        fields.Behaviour::Transfer(transfer);
        PPtr<AudioMixerGroup> group;
        // Scratch values shared by many fields. The tree takes its names, types and order from
        // these calls, while the values under test come from Version23Bytes.
        bool flag = false;
        int32_t integer = 0;
        float number = 0.0f;
        transfer.Transfer(group, "OutputAudioMixerGroup");
        transfer.Transfer(clip, "m_audioClip");
        transfer.Transfer(flag, "m_PlayOnAwake");
        // The Align calls here and below match the zero bytes that Version23Bytes puts after its
        // flags; the two have to change together.
        transfer.Align();
        transfer.Transfer(number, "m_Volume");
        transfer.Transfer(number, "m_Pitch");
        for (const char* name : {"Loop", "Mute", "Spatialize", "SpatializePostEffects"})
            transfer.Transfer(flag, name);
        transfer.Align();
        transfer.Transfer(integer, "Priority");
        transfer.Transfer(number, "DopplerLevel");
        transfer.Transfer(number, "MinDistance");
        transfer.Transfer(maxDistance, "MaxDistance");
        transfer.Transfer(number, "Pan2D");
        transfer.Transfer(integer, "rolloffMode");
        for (const char* name : {"BypassEffects", "BypassListenerEffects", "BypassReverbZones"})
            transfer.Transfer(flag, name);
        transfer.Align();
        transfer.Transfer(rolloff, "rolloffCustomCurve");
        transfer.Transfer(blend, "panLevelCustomCurve");
        transfer.Transfer(spread, "spreadCustomCurve");
        transfer.Transfer(mix, "reverbZoneMixCustomCurve");
    }
};

// Bytes for Version23Layout, with fixed plain fields and the parts that the conversions depend on
// as arguments. The curves are written in the order of the parameters, which is also the stored
// order.
dynamic_array<uint8_t> Version23Bytes(InstanceID clip, float maxDistance, const std::vector<Key>& rolloff, const std::vector<Key>& blend,
                                      const std::vector<Key>& spread, const std::vector<Key>& mix)
{
    dynamic_array<uint8_t> bytes;
    PutBehaviour(bytes);
    PutReference(bytes, 0);
    PutReference(bytes, clip);
    for (uint8_t b : {1, 0, 0, 0})
        Put<uint8_t>(bytes, b);
    Put<float>(bytes, 1.0f);
    Put<float>(bytes, 1.0f);
    for (int i = 0; i < 4; ++i)
        Put<uint8_t>(bytes, 0);
    Put<int32_t>(bytes, 128);
    for (float value : {1.0f, 1.0f, maxDistance, 0.0f})
        Put<float>(bytes, value);
    Put<int32_t>(bytes, 2);
    for (int i = 0; i < 4; ++i)
        Put<uint8_t>(bytes, 0);
    PutCurve(bytes, rolloff);
    PutCurve(bytes, blend);
    PutCurve(bytes, spread);
    PutCurve(bytes, mix);
    return bytes;
}

TEST(AudioSourceStoredForm, VersionTwoCurvesAreNormalisedByTheMaximumDistance)
{
    Version23Layout layout(2);
    // The key counts of the four curves written below, in the same order.
    layout.rolloff.ResizeKeys(3);
    layout.blend.ResizeKeys(2);
    layout.spread.ResizeKeys(1);
    layout.mix.ResizeKeys(2);
    test::StoredLayoutImage<Version23Layout> image(layout, "AudioSource");
    const dynamic_array<uint8_t> bytes =
        Version23Bytes(0, 20.0f, {{0, 1, 0, -0.1f}, {10, 0.5f, -0.05f, -0.05f}, {20, 0, 0, 0}}, {{0, 0, 0, 0}, {20, 1, 0.05f, 0}},
                       {{4, 0.5f, 0, 0}}, {{0, 1, 0, 0}, {10, 0, 0, 0}});
    ASSERT_EQ(bytes.size(), image.bytes.size());
    AudioSource source(kMemAudio);
    EXPECT_EQ(test::ReadObjectWithStoredTree(image.tree, bytes, source), bytes.size());
    EXPECT_TRUE(source.WasLoadedFromOlderVersion());
    // Times are divided by the maximum distance of 20 and slopes multiplied by it: 10 becomes 0.5,
    // -0.1 becomes -2 and -0.05 becomes -1.
    ExpectKeys(source.GetCurve(kAudioSourceCurveCustomRolloff), {{0, 1, 0, -2}, {0.5f, 0.5f, -1, -1}, {1, 0, 0, 0}});
    ExpectKeys(source.GetCurve(kAudioSourceCurveSpatialBlend), {{0, 0, 0, 0}, {1, 1, 1, 0}});
    // This key tells the conversion from the scaling in SetCustomCurve: 4 / 20 is 0.2, while
    // dividing by the curve's own last key would give 1.
    ExpectKeys(source.GetCurve(kAudioSourceCurveSpread), {{0.2f, 0.5f, 0, 0}});
    // The reverb-zone mix is not converted.
    ExpectKeys(source.GetCurve(kAudioSourceCurveReverbZoneMix), {{0, 1, 0, 0}, {10, 0, 0, 0}});
}

TEST(AudioSourceStoredForm, AnOlderSourceWhoseClipWasNot3DBecomes2D)
{
    // Registered, because the sources find it through the instance ID written into their bytes.
    AudioClip* clip = static_cast<AudioClip*>(
        ProduceObject(AudioClip::GetStaticTypeRecord(), AudioClip::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    ASSERT_NE(clip, nullptr);
    // Version 4 runs with both kinds of clip as the control: there the clip's old flag must have
    // no influence.
    for (bool legacy3D : {false, true})
        for (int version : {3, 4})
        {
            SCOPED_TRACE(testing::Message() << "legacy 3D " << legacy3D << ", version " << version);
            clip->m_Legacy3D = legacy3D;
            Version23Layout layout(version);
            for (AnimationCurve* curve : {&layout.rolloff, &layout.blend, &layout.spread, &layout.mix})
                curve->ResizeKeys(1);
            test::StoredLayoutImage<Version23Layout> image(layout, "AudioSource");
            // Blend and reverb mix are both stored as 1, so a 0 in either afterwards can only come
            // from the conversion.
            const dynamic_array<uint8_t> bytes =
                Version23Bytes(clip->GetInstanceID(), 500.0f, {{0, 1, 0, 0}}, {{0, 1, 0, 0}}, {{0, 0, 0, 0}}, {{0, 1, 0, 0}});
            AudioSource source(kMemAudio);
            EXPECT_EQ(test::ReadObjectWithStoredTree(image.tree, bytes, source), bytes.size());
            // The results are checked after this call, so it has to stay between the read and the
            // getters.
            source.CheckConsistency();
            // Of the four combinations only version 3 with a clip that was not 3D loses its blend
            // and its reverb mix.
            const bool becomes2D = version != 4 && !legacy3D;
            EXPECT_EQ(source.GetSpatialBlend(), becomes2D ? 0.0f : 1.0f);
            EXPECT_EQ(source.GetReverbZoneMix(), becomes2D ? 0.0f : 1.0f);
        }
    // Deleted after the loop, when the sources that referred to it are gone.
    Object::Delete(clip);
}

TEST(AudioSourceExtensionProperties, EntriesAreFoundByPairAndClearedByExtension)
{
    AudioSource source(kMemAudio);
    const PropertyName a(1), b(2), x(10), y(11);
    source.WriteExtensionProperty(a, x, 0.5f);
    source.WriteExtensionProperty(b, x, 1.5f);
    source.WriteExtensionProperty(a, y, 2.5f);
    // Writes to a pair that already exists, so the value is replaced and the count stays at 3.
    source.WriteExtensionProperty(a, x, 3.5f);
    EXPECT_EQ(source.GetExtensionPropertyCount(), 3);
    EXPECT_EQ(source.GetExtensionPropertyCount(a), 2);
    float value = 0.0f;
    ASSERT_TRUE(source.ReadExtensionProperty(a, x, value));
    EXPECT_EQ(value, 3.5f);
    // Both names are in use, but not together: an entry is found only by the exact pair.
    EXPECT_FALSE(source.ReadExtensionProperty(b, y, value));
    // Indices outside the list, above or below, give a zero value or an empty name instead of
    // reading past the entries.
    EXPECT_EQ(source.GetExtensionPropertyValue(7), 0.0f);
    EXPECT_EQ(source.GetExtensionName(-1), PropertyName());
    source.ClearExtensionProperties(a);
    ASSERT_EQ(source.GetExtensionPropertyCount(), 1);
    // Clearing takes out both entries of the first extension, and the remaining one is then found
    // at index 0, so indices do not stay valid across a clear.
    EXPECT_EQ(source.GetExtensionName(0), b);
    EXPECT_EQ(source.GetExtensionPropertyValue(0), 1.5f);
}

// One number carries all three ways to start: 0 is now, a negative number is a delay in seconds
// and a positive one a scheduled time. A negative scheduled time must therefore become 0, as -1
// would otherwise read as a delay of one second; a negative delay would likewise turn into a
// scheduled time.
TEST(AudioSourcePlayTime, ScriptTimesMapOntoThePlayArgumentAndNaNCountsAsZero)
{
    EXPECT_EQ(AudioPlayTimeNow(), 0.0);
    EXPECT_EQ(AudioPlayTimeDelayed(0.5), -0.5);
    EXPECT_EQ(AudioPlayTimeDelayed(-2.0), 0.0);
    EXPECT_EQ(AudioPlayTimeDelayed(std::nan("")), 0.0);
    EXPECT_EQ(AudioPlayTimeScheduled(3.25), 3.25);
    EXPECT_EQ(AudioPlayTimeScheduled(-1.0), 0.0);
    EXPECT_EQ(AudioPlayTimeScheduled(std::nan("")), 0.0);
    // Samples are counted at 44100 a second here, so 22050 make half a second, with the delay's
    // negative sign.
    EXPECT_EQ(AudioPlayTimeDelayedSamples(22050), -0.5);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

/*
 * Builds a short stereo tone burst and the objects that play it through an audio mixer. The
 * samples are computed into an in-memory WAV, which goes into level0.res, and the clip points at
 * it by offset and size. A source on an inactive speaker object feeds a mixer group below the
 * master, and the listener sits on the camera. AddSound makes and links the objects;
 * WriteSoundObjects then stores them, so their order in the returned list fixes their path IDs.
 */
#include "Tools/SampleGame/Builder/FirstLevel.h"

#include <cmath>

#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioMixer.h"
#include "Modules/Audio/Public/AudioMixerGroup.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/mixer/Tests/MixerConstantBuilder.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/SampleGame/SampleSceneConstants.h"

namespace morix
{
namespace
{
// The nine objects take 900 to 908, so nothing else in the same file may use those IDs.
constexpr int64_t kFirstSoundPathID = 900;

// The clip's WAV: 16-bit PCM, one tone per channel, raised-cosine edges, silence after the burst.
std::vector<uint8_t> MakeSoundWav(const SceneSound& sound)
{
    const uint32_t rate = static_cast<uint32_t>(sound.sampleRate);
    // Rounded to whole frames: 0.5 s at 48000 Hz gives 24000 frames, and at 2 channels of 2 bytes
    // each, 96000 data bytes.
    const uint32_t frames = static_cast<uint32_t>(std::lround(sound.length * rate));
    const uint32_t burst = static_cast<uint32_t>(std::lround(sound.burst * rate));
    const uint32_t dataBytes = frames * 2 * 2;
    std::vector<uint8_t> wav;
    // Shifting writes the low byte first on any host, the byte order RIFF needs.
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            wav.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto put16 = [&](uint32_t v) {
        wav.push_back(static_cast<uint8_t>(v));
        wav.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto tag = [&](const char* four) { wav.insert(wav.end(), four, four + 4); };
    tag("RIFF");
    // The RIFF size leaves out its own tag and size field: the 44-byte header less 8 is 36.
    put32(36 + dataBytes);
    tag("WAVE");
    tag("fmt ");
    put32(16);
    put16(1);
    put16(2);
    put32(rate);
    // Bytes per second, from 4 bytes a frame; the block size that follows is the same 4.
    put32(rate * 4);
    put16(4);
    put16(16);
    tag("data");
    put32(dataBytes);
    const double pi = 3.14159265358979323846;
    for (uint32_t n = 0; n < frames; ++n)
    {
        const double t = static_cast<double>(n) / rate;
        double window = 0.0;
        if (n < burst)
        {
            window = 1.0;
            // The window rises from 0 at the start and falls again towards the burst's end: with
            // an edge of 0.01 s, t = 0.005 gives 0.5. An edge of 0 skips both divisions and leaves
            // a hard start and stop. Where the two edges overlap, the rise wins.
            const double fromEnd = static_cast<double>(sound.burst) - t;
            if (sound.edge > 0.0f && t < sound.edge)
                window = 0.5 - 0.5 * std::cos(pi * t / sound.edge);
            else if (sound.edge > 0.0f && fromEnd < sound.edge)
                window = 0.5 - 0.5 * std::cos(pi * fromEnd / sound.edge);
        }
        for (int c = 0; c < 2; ++c)
        {
            // The amplitude must stay within 1, or the value no longer fits the 16-bit sample.
            const double value = 32767.0 * sound.amplitude * window * std::sin(2.0 * pi * sound.frequencies[c] * t);
            put16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(value))));
        }
    }
    return wav;
}
} // namespace

SoundObjects AddSound(const BuilderOptions& options, const SceneConstants& constants, GameObject& cameraObject, Transform& driverTransform,
                      AssetFileWriter& writer)
{
    if (!constants.hasSound)
        return {};
    const SceneSound& sound = constants.sound;
    const std::vector<uint8_t> wav = MakeSoundWav(sound);
    // These bytes go in first so that the WAV cannot start at offset 0, which the check below
    // takes as failure.
    const uint8_t padding[16] = {};
    writer.AddResourceData(kAssetFileResourceImageRes, padding, sizeof(padding));
    const uint32_t offset = writer.AddResourceData(kAssetFileResourceImageRes, wav.data(), wav.size());
    if (offset == 0)
        Fail("cannot add the sound's WAV to level0.res");
    AudioClip* clip = Make<AudioClip>();
    clip->SetName(sound.clipName.c_str());
    clip->m_Channels = 2;
    clip->m_Frequency = sound.sampleRate;
    clip->m_BitsPerSample = 16;
    // The same rounding as in MakeSoundWav, so the stated length matches the frames stored.
    clip->m_Length = static_cast<float>(std::lround(sound.length * sound.sampleRate)) / static_cast<float>(sound.sampleRate);
    clip->m_LoadType = kAudioClipDecompressOnLoad;
    clip->m_PreloadAudioData = true;
    clip->m_Resource.m_Source = String("level0.res");
    clip->m_Resource.m_Offset = offset;
    clip->m_Resource.m_Size = wav.size();

    test::MixerConstantBuilder constant;
    // Added first, so that it has index 0, which the next group names as its parent and groups[0]
    // relies on.
    constant.AddGroup("Master");
    const uint32_t group = constant.AddGroup(sound.groupName, 0, options.unitFader ? 0.0f : sound.groupVolume);
    if (!options.noEcho)
    {
        const uint32_t echo = constant.AddEffect(FMOD_DSP_TYPE_ECHO, group);
        // The unit's parameters in its order: delay (ms), decay, channels (0: all), dry, wet.
        for (float value : {sound.echoDelay, sound.echoDecay, 0.0f, sound.echoDry, sound.echoWet})
            constant.AddEffectParameter(echo, value);
    }
    AudioMixer* mixer = Make<AudioMixer>();
    mixer->SetName(sound.mixerName.c_str());
    // Never suspended while idle: a suspended mixer's faders come up from silence over the block
    // that wakes it, which would shape the clip's start.
    mixer->SetEnableSuspend(false);
    std::vector<AudioMixerGroup*> groups;
    // One object per group in the constant's order, so an index from AddGroup also picks the
    // object, and the GUIDs agree.
    for (uint32_t g = 0; g < constant.GroupCount(); ++g)
    {
        AudioMixerGroup* made = Make<AudioMixerGroup>();
        made->SetName(constant.GroupName(g).c_str());
        made->SetGroupID(test::MixerConstantBuilder::GroupGUID(g));
        made->SetAudioMixer(mixer);
        groups.push_back(made);
    }
    groups[0]->GetChildren().push_back(groups[group]);
    mixer->SetMasterGroup(groups[0]);
    AudioMixerSnapshot* snapshot = Make<AudioMixerSnapshot>();
    snapshot->SetName(constant.SnapshotName(0).c_str());
    snapshot->SetAudioMixer(mixer);
    mixer->GetSnapshots().push_back(snapshot);
    mixer->SetStartSnapshot(snapshot);
    // Built last, once the groups and the echo are in the constant.
    mixer->SetConstant(constant.Build(mixer->GetBlobAllocator()));

    // Stored inactive: the driver activates it once the mixer has run (its faders come up from
    // silence over their first block after the mixer is made).
    GameObject* speaker = Make<GameObject>();
    speaker->SetName("Speaker");
    speaker->SetIsActiveInternal(false);
    Transform* speakerTransform = Make<Transform>();
    speaker->AppendComponentPair(speakerTransform);
    speakerTransform->SetLocalPosition(constants.cameraPosition);
    // The parent link and the child list are filled separately and must agree.
    speakerTransform->SetParentInternal(&driverTransform);
    driverTransform.GetChildrenInternal().push_back(speakerTransform);
    AudioSource* source = Make<AudioSource>();
    speaker->AppendComponentPair(source);
    source->SetClip(clip);
    source->SetOutputAudioMixerGroup(groups[group]->GetInstanceID());
    // Fully 2D, so the speaker's distance from the listener does not change the level.
    source->SetSpatialBlend(0.0f);
    source->SetVolume(sound.sourceVolume);
    source->SetPlayOnAwake(true);
    source->SetLoop(false);
    AudioListener* listener = Make<AudioListener>();
    cameraObject.AppendComponentPair(listener);

    // The position here decides the path ID: the clip gets 900, the listener 908.
    return {{clip, mixer, groups[0], groups[1], snapshot, speaker, speakerTransform, source, listener}};
}

void WriteSoundObjects(const SoundObjects& sound, AssetFileWriter& writer)
{
    for (size_t i = 0; i < sound.objects.size(); ++i)
    {
        AssetFileObjectOptions objectOptions;
        objectOptions.pathID = kFirstSoundPathID + static_cast<int64_t>(i);
        if (writer.AddObject(*sound.objects[i], objectOptions) != objectOptions.pathID)
            Fail("cannot add the sound's objects");
    }
}
} // namespace morix

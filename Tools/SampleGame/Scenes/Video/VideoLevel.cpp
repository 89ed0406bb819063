#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Video/VideoClip.h"
#include "Modules/Video/VideoPlayer.h"

#include "Tools/BuiltinShaders/VideoDecodeShaders.h"
#include "Tools/SampleGame/Builder/ListedLevel.h"
#include "Tools/SampleGame/Builder/SceneKindWriting.h"
#include "Tools/SampleGame/Builder/SharedAssets.h"
#include "Tools/SampleGame/Scenes/Video/VideoEntry.h"

namespace morix
{
namespace VideoLevel
{
namespace fs = std::filesystem;

constexpr int64_t kVideoDecodeShaderPathID = 350;

bool ShowsVideo(const ListedScene& listed)
{
    return std::any_of(listed.cubes.begin(), listed.cubes.end(), [](const ListedCube& cube) { return cube.kindTexture == "video"; });
}

// The clip, made by Debian's ffmpeg from its own pattern and sines with fixed options, so that
// every build writes the same bytes. ffmpeg prints errors only, which fail the build.
std::vector<char> MakeClip(const ListedVideo& video, const fs::path& path)
{
    const std::string size = std::to_string(video.width) + "x" + std::to_string(video.height);
    const std::string rate = std::to_string(video.audioRate);
    const std::string seconds = std::to_string(static_cast<double>(video.frames) / video.frameRate);
    const std::string command =
        "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=" + size + ":rate=" + std::to_string(video.frameRate) +
        " -f lavfi -i sine=frequency=" + std::to_string(video.frequencies[0]) + ":sample_rate=" + rate +
        " -f lavfi -i sine=frequency=" + std::to_string(video.frequencies[1]) + ":sample_rate=" + rate +
        " -filter_complex '[1:a][2:a]amerge=inputs=2[a]' -map 0:v -map '[a]' -frames:v " + std::to_string(video.frames) + " -t " + seconds +
        " -c:v libvpx -b:v 600k -g " + std::to_string(video.keyInterval) + " -keyint_min " + std::to_string(video.keyInterval) +
        " -auto-alt-ref 0 -threads 1 -c:a libvorbis -ac 2 -fflags +bitexact -flags +bitexact" + " -map_metadata -1 '" + path.string() + "'";
    if (std::system(command.c_str()) != 0)
        Fail("ffmpeg could not make the video clip " + path.string() + " (is Debian's ffmpeg installed?)");
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty())
        Fail("ffmpeg wrote no video clip " + path.string());
    return bytes;
}

// The decode shader the players convert and draw frames with, found by name.
void AddShaders(const BuilderOptions& options, SharedAssets& shared)
{
    (void)options;
    shared.AddShader(kVideoDecodeShaderPathID, &MakeVideoDecodeShaderAsset, kVideoDecodeShaderName);
}

void AddScripts(ListedLevel& level)
{
    if (ShowsVideo(level.listed))
        level.AddScript("SampleVideo", "video script");
}

// The render texture player A presents into, of the video's size so that frames go straight in.
void AddTexture(ListedLevel& level)
{
    const ListedVideo& video = *level.listed.Find<ListedVideo>();
    RenderTexture* target = Make<RenderTexture>();
    level.Own(*target);
    target->SetName("Video Target");
    target->SetWidth(video.width);
    target->SetHeight(video.height);
    target->SetDepthFormat(0);
    level.Add(*target, "the video's render texture");
    level.cubeTextures["video"] = target;
}

// The clip: its bytes in the level's resource file, player B's copy beside the data.
VideoClip* AddClip(ListedLevel& level, const ListedVideo& video)
{
    const fs::path copy = level.options.dataFolder / video.file;
    const std::vector<char> bytes = MakeClip(video, copy);
    const std::string resourceName = level.levelName + ".resource";
    std::ofstream out(level.options.dataFolder / resourceName, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        Fail("cannot write the video's resource file " + resourceName);
    VideoClip* clip = Make<VideoClip>();
    level.Own(*clip);
    clip->SetName("Sample Video");
    clip->m_OriginalPath = video.file.c_str();
    clip->m_Width = static_cast<uint32_t>(video.width);
    clip->m_Height = static_cast<uint32_t>(video.height);
    clip->m_FrameRate = video.frameRate;
    clip->m_FrameCount = static_cast<uint64_t>(video.frames);
    clip->m_AudioChannelCount.push_back(2);
    clip->m_AudioSampleRate.push_back(static_cast<uint32_t>(video.audioRate));
    clip->m_AudioLanguage.push_back(String(""));
    clip->m_ExternalResources.m_Source = resourceName.c_str();
    clip->m_ExternalResources.m_Offset = 0;
    clip->m_ExternalResources.m_Size = bytes.size();
    level.Add(*clip, "the video clip");
    return clip;
}

// Player A on the cube that shows the render texture (clip, render texture, its sound through
// the cube's AudioSource, looping); player B on the same object (URL, the camera's far plane,
// no sound); the script that drives both.
void AddPlayers(ListedLevel& level, size_t index, GameObject& cubeObject)
{
    if (level.listed.cubes[index].kindTexture != "video" || level.ScriptOf("SampleVideo") == nullptr ||
        !level.BehavioursOf("SampleVideo").empty())
        return;
    const ListedVideo& video = *level.listed.Find<ListedVideo>();
    VideoClip* clip = AddClip(level, video);

    AudioSource* source = Make<AudioSource>();
    cubeObject.AppendComponentPair(source);
    source->SetSpatialBlend(0.0f);
    source->SetVolume(1.0f);
    source->SetPlayOnAwake(false);

    VideoPlayer* clipPlayer = Make<VideoPlayer>();
    cubeObject.AppendComponentPair(clipPlayer);
    clipPlayer->m_DataSource = kVideoSourceClip;
    clipPlayer->m_VideoClip = clip;
    clipPlayer->m_RenderMode = kVideoRenderRenderTexture;
    clipPlayer->m_TargetTexture = static_cast<RenderTexture*>(level.cubeTextures["video"]);
    clipPlayer->m_AudioOutputMode = kVideoAudioOutputAudioSource;
    clipPlayer->m_ControlledAudioTrackCount = 1;
    clipPlayer->m_TargetAudioSources.push_back(PPtr<AudioSource>(source));
    clipPlayer->m_EnabledAudioTracks.push_back(true);
    clipPlayer->m_DirectAudioVolumes.push_back(1.0f);
    clipPlayer->m_DirectAudioMutes.push_back(false);
    clipPlayer->m_PlayOnAwake = false;
    clipPlayer->m_WaitForFirstFrame = true;
    clipPlayer->m_Looping = true;
    clipPlayer->m_FrameReadyEventEnabled = true;

    VideoPlayer* urlPlayer = Make<VideoPlayer>();
    cubeObject.AppendComponentPair(urlPlayer);
    urlPlayer->m_DataSource = kVideoSourceUrl;
    // The copy's name in the data folder, as the clip names its original: the folder the builder
    // wrote to is no part of the game (the script makes the URL from where the game runs).
    urlPlayer->m_Url = video.file.c_str();
    urlPlayer->m_RenderMode = kVideoRenderCameraFarPlane;
    urlPlayer->m_TargetCamera = level.camera;
    urlPlayer->m_AspectRatio = video.aspectRatio;
    urlPlayer->m_AudioOutputMode = kVideoAudioOutputNone;
    urlPlayer->m_PlayOnAwake = false;
    urlPlayer->m_WaitForFirstFrame = true;
    urlPlayer->m_Looping = true;
    urlPlayer->m_FrameReadyEventEnabled = true;

    MonoBehaviour* behaviour = level.AddBehaviour(cubeObject, "SampleVideo", "video script");
    std::string settings = std::to_string(video.pauseFrame);
    settings += ' ';
    settings += std::to_string(video.seekFrame);
    for (const std::array<int32_t, 2>& texel : video.texels)
    {
        settings += ' ';
        settings += std::to_string(texel[0]);
        settings += ',';
        settings += std::to_string(texel[1]);
    }
    ManagedMethodCall configure = ConfigurationCall("ConfigureVideo");
    configure.Arguments().AddObject(behaviour->GetInstance());
    configure.Arguments().AddString(settings.c_str());
    RunConfiguration(configure, "ConfigureVideo");
}
} // namespace VideoLevel

const SceneKindWriting kVideoWriting = {
    .scripts = VideoLevel::AddScripts,
    .textures = VideoLevel::AddTexture,
    .cube = VideoLevel::AddPlayers,
    .sharedAssets = VideoLevel::AddShaders,
    .assembly = "MorixEngine.VideoModule.dll",
};
} // namespace morix

// Writes the seed corpora of VideoClipReadFuzz (the clip's own binary write with defaults and
// as a stored two-track clip with every field set) and of WebMFuzz (the WebM fixtures that
// Debian's ffmpeg makes, Tests/Fixtures/make_webm_fixtures.sh) and of VideoPlayerReadFuzz (a
// stored two-track player with a URL source).
// Usage: morix_video_fuzz_seeds <corpus root>.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Mono/MonoLayer.h"
#include "Modules/Video/VideoClip.h"
#include "Modules/Video/VideoPlayer.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace
{
using namespace morix;

void InitializeLayers(int argc, const char* const* argv) { InitializeMonoLayer(argc, argv); }

VideoClip* Produce()
{
    return static_cast<VideoClip*>(
        ProduceObject(&VideoClip::s_TypeRecord, &VideoClip::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
}

bool Save(const String& root, const char* name, VideoClip& clip)
{
    const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(clip);
    return fuzz::SaveSeed(root, "VideoClipReadFuzz", name, bytes.data(), bytes.size());
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s <corpus root>\n", argv[0]);
        return 2;
    }
    fuzz::StartEngine(argc, argv, true, &InitializeLayers);
    const String root(argv[1]);
    VideoClip* clip = Produce();
    bool ok = Save(root, "defaults", *clip);
    clip->SetName("Intro");
    clip->m_OriginalPath = "Assets/Movies/intro.webm";
    clip->m_ProxyWidth = clip->m_Width = 320;
    clip->m_ProxyHeight = clip->m_Height = 240;
    clip->m_FrameRate = 30.0;
    clip->m_FrameCount = 90;
    clip->m_AudioChannelCount.push_back(1);
    clip->m_AudioChannelCount.push_back(2);
    clip->m_AudioSampleRate.push_back(44100);
    clip->m_AudioSampleRate.push_back(48000);
    clip->m_AudioLanguage.emplace_back("eng");
    clip->m_AudioLanguage.emplace_back("fra");
    clip->m_ExternalResources.m_Source = "sharedassets0.resource";
    clip->m_ExternalResources.m_Offset = 4096;
    clip->m_ExternalResources.m_Size = 65536;
    clip->m_HasSplitAlpha = true;
    ok = Save(root, "two_tracks", *clip) && ok;
    Object::Delete(clip);
    // A stored player: two tracks, a URL source and a set material property.
    auto* player = static_cast<VideoPlayer*>(
        ProduceObject(&VideoPlayer::s_TypeRecord, &VideoPlayer::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    player->ResetToDefaults();
    player->m_DataSource = 1;
    player->m_Url = "file:///movies/intro.webm";
    player->m_ControlledAudioTrackCount = 2;
    player->ResizeAudioTrackArrays(2);
    const dynamic_array<uint8_t> playerBytes = test::WriteObjectBytes(*player);
    ok = fuzz::SaveSeed(root, "VideoPlayerReadFuzz", "two_tracks", playerBytes.data(), playerBytes.size()) && ok;
    Object::Delete(player);
    // The fixtures are made in a scratch folder, which goes once their bytes are seeds: the
    // writer runs on every build.
    char folder[] = "/tmp/video_fuzz_seeds_XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return ok ? 0 : 1;
    if (std::system((std::string("sh '" MORIX_VIDEO_FIXTURES "/make_webm_fixtures.sh' '") + folder + "' >/dev/null 2>&1").c_str()) == 0)
        for (const char* name : {"clip", "long", "vp9", "opus", "audio", "alpha", "comment300", "norate"})
        {
            std::ifstream stream(std::string(folder) + "/" + name + ".webm", std::ios::binary);
            const std::vector<char> bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
            ok = fuzz::SaveSeed(root, "WebMFuzz", name, bytes.data(), bytes.size()) && ok;
        }
    std::error_code removeError;
    std::filesystem::remove_all(folder, removeError);
    return ok ? 0 : 1;
}

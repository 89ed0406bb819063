#include <algorithm>
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Tools/SampleGame/Scenes/Movie/SampleMovieAsset.h"

#include "Tools/SampleGame/Builder/ListedLevel.h"
#include "Tools/SampleGame/Builder/SceneKindWriting.h"
#include "Tools/SampleGame/Scenes/Movie/MovieEntry.h"

namespace morix
{
namespace MovieLevel
{

bool ShowsMovie(const ListedScene& listed)
{
    return std::any_of(listed.cubes.begin(), listed.cubes.end(), [](const ListedCube& cube) { return cube.kindTexture == "movie"; });
}

// The one that plays the movie texture of its cube and its sound when the scene starts.
void AddScripts(ListedLevel& level)
{
    if (ShowsMovie(level.listed))
        level.AddScript("SampleMovie", "movie", ScriptTypeIndex::kUnlisted);
}

// The scene's movie texture, written from its stored form (the builder has no movie class):
// its clip first, then the texture, which stands for the instance ID of a texture made
// here only to be named by the materials that show the movie.
void AddTexture(ListedLevel& level)
{
    const ListedMovie& movie = *level.listed.Find<ListedMovie>();
    AudioClip* clip = Make<AudioClip>();
    level.Own(*clip);
    clip->SetName("Movie Audio");
    clip->m_Channels = 2;
    clip->m_Frequency = movie.audioRate;
    clip->m_BitsPerSample = 16;
    clip->m_Length = static_cast<float>(movie.pictures) / static_cast<float>(movie.frameRate);
    // Its sound is the movie's, queued by the movie as it decodes: nothing of its own to load.
    clip->m_LoadType = kAudioClipStreaming;
    clip->m_PreloadAudioData = false;
    const int64_t clipPathID = level.Add(*clip, "the movie's audio clip");
    Texture2D* movieStandIn = Make<Texture2D>();
    level.Own(*movieStandIn);
    if (AddMovieTexture(level.writer, movie, "Movie", clipPathID, level.options.linearColorSpace ? 1 : 0, movieStandIn->GetInstanceID()) ==
        0)
        Fail("cannot write the movie texture of " + level.listed.name);
    level.cubeTextures["movie"] = movieStandIn;
}

// The movie's sound plays through a source of the cube's own, 2D, at full volume.
void AddPlayer(ListedLevel& level, size_t index, GameObject& cubeObject)
{
    if (level.listed.cubes[index].kindTexture != "movie" || level.ScriptOf("SampleMovie") == nullptr)
        return;
    AudioSource* source = Make<AudioSource>();
    cubeObject.AppendComponentPair(source);
    source->SetSpatialBlend(0.0f);
    source->SetVolume(1.0f);
    source->SetPlayOnAwake(false);
    source->SetLoop(level.listed.Find<ListedMovie>()->loop);
    level.AddBehaviour(cubeObject, "SampleMovie", "movie script");
}
} // namespace MovieLevel

const SceneKindWriting kMovieWriting = {
    .scripts = MovieLevel::AddScripts,
    .textures = MovieLevel::AddTexture,
    .cube = MovieLevel::AddPlayer,
};
} // namespace morix

#pragma once
// The video manager: the one object of the video module at run time. It lists the players that
// are in the behaviour update list, updates them every frame right before the behaviours'
// Update pass (frame position 59), keeps the internal reference clock that players with the
// internal time reference follow, pauses and resumes players with the whole player, and late in
// the frame (position 91) runs the players' render-texture pass. It is the video module's
// interface object: the player's pause handling and the render slot reach it only through the
// module interface record, which is installed while the manager exists.
//
// The manager is made by the VideoPlayer class's initialise callback (Create, at the end of
// engine initialisation) and destroyed by its clean-up callback (Destroy, at engine shutdown).
//
// Main thread only, no lock.

#include "Foundation/Containers/DynamicArray.h"
#include "Modules/Video/Playback/VideoClock.h"

namespace morix
{
class VideoPlayer;

// What the manager asks of the players it lists. The player sits above the manager, so its
// class installs the record before it makes the manager; without it the lists are kept but no
// player is stepped, paused or drawn.
struct VideoManagerPlayerHooks
{
    void (*update)(VideoPlayer& player);
    void (*renderToTargetTexture)(VideoPlayer& player);
    bool (*isPlaying)(const VideoPlayer& player);
    // Whether the player is in the behaviours' update list.
    bool (*isAddedToManager)(const VideoPlayer& player);
    void (*play)(VideoPlayer& player);
    void (*pause)(VideoPlayer& player);
};
void SetVideoManagerPlayerHooks(const VideoManagerPlayerHooks* hooks);
const VideoManagerPlayerHooks* GetVideoManagerPlayerHooks();

class alignas(16) VideoManager
{
public:
    VideoManager();
    ~VideoManager();
    VideoManager(const VideoManager&) = delete;
    VideoManager& operator=(const VideoManager&) = delete;

    // Class initialise callback: makes the manager, publishes it as the video module and
    // registers the decode clean-up on the engine's shutdown list (once).
    static void Create();
    // Class clean-up callback: withdraws the module, frees the manager, then stops the
    // playback service.
    static void Destroy();

    // A null player or one already listed is refused with the warning
    // "VideoManager::AddVideoPlayer() : Invalid VideoPlayer".
    void AddVideoPlayer(VideoPlayer* player);
    // Removes the first occurrence from both lists, keeping the others' order.
    void RemoveVideoPlayer(VideoPlayer* player);

    void Update();
    void SetPaused(bool paused);
    void RenderToTextures();

    const dynamic_array<VideoPlayer*>& GetPlayers() const { return m_Players; }
    const dynamic_array<VideoPlayer*>& GetPausedPlayers() const { return m_PausedPlayers; }
    // The internal time reference.
    const VideoClockSource& GetInternalClock() const { return m_InternalClock; }
    VideoClockSource& GetInternalClock() { return m_InternalClock; }
    double GetLastRealTime() const { return m_LastRealTime; }

private:
    dynamic_array<VideoPlayer*> m_Players;
    dynamic_array<VideoPlayer*> m_PausedPlayers;
    // Wall-clock seconds of the previous update; negative before the first and after a resume.
    double m_LastRealTime = -1.0;
    VideoClockSource m_InternalClock;
};

// The one manager; null before Create and after Destroy.
VideoManager* GetVideoManager();
} // namespace morix

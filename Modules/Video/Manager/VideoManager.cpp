/*
 * Keeps the list of video players and drives it through two static records. Calls arrive through
 * kVideoModule, whose slots forward to s_Manager, and go out to the players through the installed
 * hooks. Create publishes the manager and Destroy withdraws it. Update advances the internal clock
 * by elapsed wall time before it steps the playback service and then the players. SetPaused
 * remembers which players it stopped, so that the matching resume restarts just those.
 */
#include "Modules/Video/Manager/VideoManager.h"

#include <algorithm>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Callbacks/UpCallSlot.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Modules/Video/Conversion/VideoDecodeMaterial.h"
#include "Modules/Video/Playback/VideoPlaybackService.h"

namespace morix
{
namespace
{
constinit VideoManager* s_Manager = nullptr;
UpCallSlot<const VideoManagerPlayerHooks*> s_PlayerHooks;

// Reads 0.0 while there is no TimeManager, so an Update made then measures no elapsed time from a
// start of 0.0.
double WallClockSeconds()
{
    const TimeManager* time = TimeManagerInstance();
    return time != nullptr ? time->SecondsSinceStart() : 0.0;
}

float FrameDeltaTime()
{
    const TimeManager* time = TimeManagerInstance();
    return time != nullptr ? time->GetDeltaTime() : 0.0f;
}

// The module interface's five slots, each reaching the one manager.
void InterfaceRenderToTextures()
{
    if (s_Manager != nullptr)
        s_Manager->RenderToTextures();
}
void InterfaceSetPaused(bool paused)
{
    if (s_Manager != nullptr)
        s_Manager->SetPaused(paused);
}
void InterfaceUpdate()
{
    if (s_Manager != nullptr)
        s_Manager->Update();
}
void InterfaceUnused() {}
void InterfaceDestroy() { VideoManager::Destroy(); }

// This record is static and outlives the manager, which is why the forwarding slots test s_Manager
// before using it.
const VideoModuleInterface kVideoModule = {.RenderToTextures = &InterfaceRenderToTextures,
                                           .SetPaused = &InterfaceSetPaused,
                                           .Update = &InterfaceUpdate,
                                           .Unused = &InterfaceUnused,
                                           .Destroy = &InterfaceDestroy};

// A player that is not in the list leaves it unchanged, so callers need not check membership
// first.
void RemoveFirst(dynamic_array<VideoPlayer*>& players, VideoPlayer* player)
{
    auto at = std::find(players.begin(), players.end(), player);
    if (at != players.end())
        players.erase(at);
}
} // namespace

void SetVideoManagerPlayerHooks(const VideoManagerPlayerHooks* hooks) { s_PlayerHooks.Set(hooks); }
const VideoManagerPlayerHooks* GetVideoManagerPlayerHooks() { return s_PlayerHooks.Get(); }

VideoManager::VideoManager() : m_Players(kMemVideo), m_PausedPlayers(kMemVideo) {}

VideoManager::~VideoManager() = default;

VideoManager* GetVideoManager() { return s_Manager; }

// A repeated call returns at once and keeps the existing manager with its lists. The interface is
// installed only after the allocation has succeeded.
void VideoManager::Create()
{
    if (s_Manager != nullptr)
        return;
    s_Manager = MORIX_NEW(VideoManager, kMemVideo);
    if (s_Manager == nullptr)
        return;
    SetVideoInterface(&kVideoModule);
    GetEngineCallbacks().cleanupBeforeObjects.RegisterUnique(&VideoDecodeCleanup);
}

void VideoManager::Destroy()
{
    // The interface is cleared only if it is still this module's record, so one installed by
    // somebody else survives.
    if (GetVideoInterface() == &kVideoModule)
        SetVideoInterface(nullptr);
    VideoManager* manager = s_Manager;
    MORIX_DELETE(manager, kMemVideo);
    s_Manager = nullptr;
    VideoPlaybackService::Shutdown();
}

void VideoManager::AddVideoPlayer(VideoPlayer* player)
{
    // A duplicate entry would be updated and drawn twice per frame, and RemoveVideoPlayer would
    // take out only one of the two.
    if (player == nullptr || std::find(m_Players.begin(), m_Players.end(), player) != m_Players.end())
    {
        MORIX_LOG_WARNING("VideoManager::AddVideoPlayer() : Invalid VideoPlayer");
        return;
    }
    m_Players.push_back(player);
}

// The lists hold plain pointers, so a player must leave both: one left in the paused list would
// still be played on resume.
void VideoManager::RemoveVideoPlayer(VideoPlayer* player)
{
    RemoveFirst(m_Players, player);
    RemoveFirst(m_PausedPlayers, player);
}

void VideoManager::Update()
{
    // A negative time means there is no previous sample. Starting from the present makes the first
    // delta about zero: at 50.0 seconds the clock advances by roughly 0, not by 51 from the -1.0
    // marker.
    if (m_LastRealTime < 0.0)
        m_LastRealTime = WallClockSeconds();
    const double now = WallClockSeconds();
    const double delta = now - m_LastRealTime;
    m_LastRealTime = now;
    m_InternalClock.Advance(delta);
    VideoPlaybackService::Update();
    const VideoManagerPlayerHooks* hooks = s_PlayerHooks.Get();
    if (hooks == nullptr)
        return;
    // The count is read again at every step: a player's update may add or remove players.
    for (size_t i = 0; i < m_Players.size(); ++i)
        hooks->update(*m_Players[i]);
}

void VideoManager::SetPaused(bool paused)
{
    const VideoManagerPlayerHooks* hooks = s_PlayerHooks.Get();
    if (paused)
    {
        // Players that are not playing are skipped and not recorded, so one that was already
        // paused before this call stays paused after the resume.
        for (size_t i = 0; hooks != nullptr && i < m_Players.size(); ++i)
        {
            VideoPlayer* player = m_Players[i];
            if (!hooks->isPlaying(*player))
                continue;
            hooks->pause(*player);
            // A player outside the update list stays paused after the resume.
            if (hooks->isAddedToManager(*player))
                m_PausedPlayers.push_back(player);
        }
        VideoPlaybackService::Pause();
        m_InternalClock.SetTime(m_InternalClock.GetTime() + static_cast<double>(FrameDeltaTime()));
        return;
    }
    // Only players recorded by the pause are restarted. The list is emptied afterwards so that the
    // next pause starts a fresh record.
    for (size_t i = 0; hooks != nullptr && i < m_PausedPlayers.size(); ++i)
        hooks->play(*m_PausedPlayers[i]);
    m_PausedPlayers.ReleaseStorage();
    VideoPlaybackService::Resume();
    m_InternalClock.SetMode(VideoClockSource::kRunning);
    // The wall-clock time spent paused is not added by the next update.
    m_LastRealTime = -1.0;
}

void VideoManager::RenderToTextures()
{
    const VideoManagerPlayerHooks* hooks = s_PlayerHooks.Get();
    for (size_t i = 0; hooks != nullptr && i < m_Players.size(); ++i)
        hooks->renderToTargetTexture(*m_Players[i]);
}
} // namespace morix

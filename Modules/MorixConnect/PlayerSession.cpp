/*
 * Turns engine events into session states and announces each change. The static callbacks get the
 * session back as their user data, drop events that would change nothing, and pass the rest to
 * SetState, which updates the fields before any hook runs. One global pointer holds the session;
 * creating it registers the callbacks, and destroying it announces a stop before the destructor
 * unregisters them.
 */
#include "Modules/MorixConnect/PlayerSession.h"

#include <sys/time.h>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
namespace
{
// Constant-initialised, so code that runs during static initialisation can already register a
// hook.
constinit SessionStateHooks s_SessionStateHooks;
PlayerSession* s_Session = nullptr;

uint64_t WallClockMicroseconds()
{
    timeval now{};
    if (gettimeofday(&now, nullptr) != 0)
        return 0;
    return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_usec);
}
} // namespace

SessionStateHooks& GetSessionStateHooks() { return s_SessionStateHooks; }

uint64_t GenerateSessionId()
{
    // The first output of a xorshift128 generator seeded with the clock's nanoseconds.
    const uint32_t x = static_cast<uint32_t>(WallClockMicroseconds() * 1000u);
    // Three linear congruential steps spread the one seed over the generator's state. If the clock
    // fails, x is 0 and y is 1, so the state is still not all zero.
    const uint32_t y = x * 1812433253u + 1u;
    const uint32_t z = y * 1812433253u + 1u;
    const uint32_t w = z * 1812433253u + 1u;
    const uint32_t u = x ^ (x << 11);
    const uint32_t r = w ^ (w >> 19) ^ u ^ (u >> 8);
    // Example: r = 0x80000005 gives the id 0x0000000580000005, positive when read as a signed
    // 64-bit number.
    return (static_cast<uint64_t>(r & 0x7FFFFFFFu) << 32) | r;
}

PlayerSession::~PlayerSession() { UnregisterCallbacks(); }

void PlayerSession::RegisterCallbacks()
{
    if (m_CallbacksRegistered)
        return;
    m_CallbacksRegistered = true;
    EngineCallbacks& callbacks = GetEngineCallbacks();
    callbacks.engineInitializedNoGraphics.Register(&OnEngineInitialized, this);
    callbacks.playerPauseChanged.Register(&OnPauseChanged, this);
    callbacks.playerQuit.Register(&OnPlayerQuit, this);
}

void PlayerSession::UnregisterCallbacks()
{
    if (!m_CallbacksRegistered)
        return;
    m_CallbacksRegistered = false;
    EngineCallbacks& callbacks = GetEngineCallbacks();
    callbacks.engineInitializedNoGraphics.Unregister(&OnEngineInitialized, this);
    callbacks.playerPauseChanged.Unregister(&OnPauseChanged, this);
    callbacks.playerQuit.Unregister(&OnPlayerQuit, this);
}

// Does not compare with the current state: a repeated state would be announced again, so the
// callers filter first.
void PlayerSession::SetState(PlayerSessionState state)
{
    m_State = state;
    // The new id must be in place before the hooks run, since they are handed it; the other states
    // keep the id of the last start.
    if (state == kSessionStarted)
        m_SessionId = GenerateSessionId();
    s_SessionStateHooks.Invoke(state, m_SessionId);
    GetEngineCallbacks().connectSessionEvent.Invoke();
}

void PlayerSession::OnEngineInitialized(void* session)
{
    PlayerSession* self = static_cast<PlayerSession*>(session);
    if (self->m_State != kSessionStarted)
        self->SetState(kSessionStarted);
}

void PlayerSession::OnPauseChanged(void* session, bool paused)
{
    PlayerSession* self = static_cast<PlayerSession*>(session);
    const PlayerSessionState target = paused ? kSessionPaused : kSessionResumed;
    // A stopped session ignores pause changes, so one that arrives before the engine has
    // initialised cannot wake it.
    if (self->m_State == kSessionStopped || self->m_State == target)
        return;
    self->SetState(target);
}

void PlayerSession::OnPlayerQuit(void* session)
{
    PlayerSession* self = static_cast<PlayerSession*>(session);
    if (self->m_State != kSessionStopped)
        self->SetState(kSessionStopped);
}

void CreatePlayerSession()
{
    if (s_Session != nullptr)
        return;
    s_Session = MORIX_NEW(PlayerSession, kMemMorixConnect);
    s_Session->RegisterCallbacks();
}

void DestroyPlayerSession()
{
    if (s_Session == nullptr)
        return;
    // The stop is announced while the session still exists and s_Session still points to it, so a
    // hook may call GetPlayerSession.
    if (s_Session->GetState() != kSessionStopped)
        s_Session->SetState(kSessionStopped);
    MORIX_DELETE(s_Session, kMemMorixConnect);
    s_Session = nullptr;
}

PlayerSession* GetPlayerSession() { return s_Session; }
} // namespace morix

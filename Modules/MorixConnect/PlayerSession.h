#pragma once
// The cloud session of the player, in its least form: its state and its id, and the hooks
// that hear of every change. The session starts (1) once the engine has initialised, pauses
// (2) and resumes (3) with the player's pause and stops (0) when the player quits; each change
// calls every session-state hook with the new state and the session id, then fires
// EngineCallbacks::connectSessionEvent. A start makes a new session id.
//
// The connect module makes the session at its initialisation and destroys it (stopped first)
// at its clean-up.
//
// Threads: main thread.

#include <cstdint>

#include "Foundation/Callbacks/CallbackList.h"

namespace morix
{
enum PlayerSessionState : int32_t
{
    kSessionStopped = 0,
    kSessionStarted = 1,
    kSessionPaused = 2,
    kSessionResumed = 3,
};

using SessionStateHooks = CallbackList<void(int32_t state, uint64_t sessionId)>;
// The hooks the cloud session calls on each of its changes.
SessionStateHooks& GetSessionStateHooks();

class PlayerSession
{
public:
    PlayerSession() = default;
    ~PlayerSession();
    PlayerSession(const PlayerSession&) = delete;
    PlayerSession& operator=(const PlayerSession&) = delete;

    // Hooks the session to the engine's initialisation, pause and quit lists.
    void RegisterCallbacks();
    void UnregisterCallbacks();

    // Moves to the state and tells the hooks; a start (1) takes a new session id.
    void SetState(PlayerSessionState state);
    PlayerSessionState GetState() const { return m_State; }
    uint64_t GetSessionId() const { return m_SessionId; }

private:
    static void OnEngineInitialized(void* session);
    static void OnPauseChanged(void* session, bool paused);
    static void OnPlayerQuit(void* session);

    bool m_CallbacksRegistered = false;
    PlayerSessionState m_State = kSessionStopped;
    uint64_t m_SessionId = 0;
};

// Does nothing when the session exists.
void CreatePlayerSession();
// Stops a running session, then destroys it.
void DestroyPlayerSession();
PlayerSession* GetPlayerSession();

// A new 64-bit session id: never with its top bit set, its high 32 bits those of its low 32
// bits with bit 31 cleared.
uint64_t GenerateSessionId();
} // namespace morix

/*
 * Drives the session through the engine's own callback lists and checks what its hooks hear. The
 * fixture records each change and event in a log that the free hook functions reach through a
 * global pointer, and it registers them before the session is made. The remaining tests need no
 * session: they check the shape of generated ids and the identity getters.
 */
#include "Modules/MorixConnect/PlayerSession.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Runtime/Platform/Linux/DeviceIdentity.h"
#include "Modules/MorixConnect/CloudIdentity.h"
#include "Tools/TestSupport/PlayerSettingsTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
struct HookLog
{
    std::vector<std::pair<int32_t, uint64_t>> changes;
    int connectEvents = 0;
};
// The hooks are registered without user data, so this pointer is their one way to the current
// fixture's log.
HookLog* s_Log = nullptr;
void RecordChange(int32_t state, uint64_t sessionId) { s_Log->changes.emplace_back(state, sessionId); }
void RecordConnectEvent() { ++s_Log->connectEvents; }

class PlayerSessionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Set before the hooks are registered, because they dereference it without a check.
        s_Log = &m_Log;
        GetSessionStateHooks().Register(&RecordChange);
        GetEngineCallbacks().connectSessionEvent.Register(&RecordConnectEvent);
        CreatePlayerSession();
    }
    void TearDown() override
    {
        // The session goes first: destroying a running one still calls the hooks, which need the
        // log. After a test that has destroyed it already, this does nothing.
        DestroyPlayerSession();
        GetSessionStateHooks().Unregister(&RecordChange);
        GetEngineCallbacks().connectSessionEvent.Unregister(&RecordConnectEvent);
        s_Log = nullptr;
    }

    HookLog m_Log;
};

TEST_F(PlayerSessionTest, StartsAfterEngineInitialisationPausesResumesAndStopsAtQuit)
{
    PlayerSession* session = GetPlayerSession();
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->GetState(), kSessionStopped);
    // Pausing a stopped session does nothing.
    GetEngineCallbacks().playerPauseChanged.Invoke(true);
    EXPECT_TRUE(m_Log.changes.empty());

    GetEngineCallbacks().engineInitializedNoGraphics.Invoke();
    const uint64_t id = session->GetSessionId();
    // A start has to replace the initial id of 0.
    EXPECT_NE(id, 0u);
    GetEngineCallbacks().playerPauseChanged.Invoke(true);
    GetEngineCallbacks().playerPauseChanged.Invoke(true);
    GetEngineCallbacks().playerPauseChanged.Invoke(false);
    GetEngineCallbacks().playerQuit.Invoke();
    GetEngineCallbacks().playerQuit.Invoke();

    const std::vector<std::pair<int32_t, uint64_t>> expected = {
        {kSessionStarted, id}, {kSessionPaused, id}, {kSessionResumed, id}, {kSessionStopped, id}};
    // The six events after the first pause give four changes, since the second pause and the
    // second quit find their state already reached. The id stays the same throughout, as only a
    // start makes a new one.
    EXPECT_EQ(m_Log.changes, expected);
    EXPECT_EQ(m_Log.connectEvents, 4);
}

TEST_F(PlayerSessionTest, DestroyingARunningSessionStopsItFirst)
{
    GetEngineCallbacks().engineInitializedNoGraphics.Invoke();
    DestroyPlayerSession();
    EXPECT_EQ(GetPlayerSession(), nullptr);
    // Asserts rather than expects, so that a short log ends the test before changes[1] is read.
    ASSERT_EQ(m_Log.changes.size(), 2u);
    EXPECT_EQ(m_Log.changes[1].first, kSessionStopped);
    // No hook of the destroyed session is left behind.
    GetEngineCallbacks().engineInitializedNoGraphics.Invoke();
    // The count stays at 2 (start, stop): a callback left registered would have added a third
    // change or used the deleted session.
    EXPECT_EQ(m_Log.changes.size(), 2u);
}

TEST(PlayerSession, SessionIdsKeepTheirTopBitClearAndRepeatTheirLowWord)
{
    for (int i = 0; i < 50; ++i)
    {
        const uint64_t id = GenerateSessionId();
        EXPECT_EQ(id >> 63, 0u);
        // The mask drops bit 31 of the low word, the one bit in which the two halves may differ.
        EXPECT_EQ(id >> 32, (id & 0xFFFFFFFFu) & 0x7FFFFFFFu);
    }
}

TEST(CloudIdentity, ProjectIdUserIdAndTheKeyedDeviceIdentifier)
{
    {
        test::MadeManagers managers;
        // No player settings are installed yet, so this takes the null branch of the getter.
        EXPECT_EQ(GetCloudProjectId(), String(""));
        PlayerSettings* settings = managers.InstallPlayerSettings();
        settings->cloudProjectId = "abc-123";
        EXPECT_EQ(GetCloudProjectId(), String("abc-123"));
    }
    EXPECT_TRUE(GetCloudUserId().empty());
    EXPECT_EQ(GetCloudDeviceIdentifier(), String(GetDeviceUniqueIdentifier()));
    SetLimitUserTracking(true);
    EXPECT_EQ(GetCloudDeviceIdentifier(), String("unknown"));
    // The flag belongs to the process, so it is put back for tests that run later.
    SetLimitUserTracking(false);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

#pragma once
// The transport as scripts start and stop it: one process-wide TransportLibrary between Init and
// Shutdown, owning the manager every transport operation passes through, the reactor and worker
// threads, the operations of the scripting surface (TransportApi) and two tables of packet
// statistics scripts may set. While it runs the module holds the frame position
// kPlayerLoopNetworkIdentityStaticUpdate (the managed networking layer's update), a player-pause
// notice and the MNet module-interface slot; the module's static registration stops it at engine
// clean-up when scripts did not.
//
// Threads: main thread only. The hosts the library made are destroyed by whichever of the
// reactor and the workers lets go of a removed host last.

#include <cstdint>

#include "Modules/MNET/Api/TransportApi.h"
#include "Modules/MNET/Config/ConnectionConfig.h"
#include "Modules/MNET/Library/NetLibraryManager.h"
#include "Modules/MNET/Threads/NetTransportThreads.h"

namespace morix
{
// The transport's module interface: its two operations have nothing to do in this player, and
// nothing reads the registered record.
struct MNetModuleInterface
{
    virtual ~MNetModuleInterface() = default;
    virtual void Reserved0() const {}
    virtual void Reserved1() const {}
};
} // namespace morix

namespace morix::mnet
{
inline constexpr uint32_t kPacketStatCount = 255;

class TransportLibrary final : public MNetModuleInterface
{
public:
    // Starts the library with the configuration (null: the default one). Running already:
    // nothing, the first configuration kept. The count of broadcast addresses its manager
    // listed (-1 when they could not be listed).
    static int32_t Init(const GlobalConfig* config);
    // Stops it; stopped already: nothing.
    static void Shutdown();

    explicit TransportLibrary(const GlobalConfig& config);
    ~TransportLibrary() override;
    TransportLibrary(const TransportLibrary&) = delete;
    TransportLibrary& operator=(const TransportLibrary&) = delete;

    NetLibraryManager& GetManager() { return m_Manager; }
    TransportApi& GetApi() { return m_Api; }
    NetTransportThreads& GetThreads() { return m_Threads; }
    // Direction 0 or 1 and a statistic id 0 to 254 store the message count; anything else is
    // ignored. The byte count is not kept.
    void SetPacketStat(int32_t direction, int32_t statId, int32_t messageCount, int32_t byteCount);
    uint32_t GetPacketStat(int32_t direction, int32_t statId) const;

private:
    NetLibraryManager m_Manager;
    NetTransportThreads m_Threads;
    TransportApi m_Api;
    uint32_t m_Stats[2][kPacketStatCount] = {};
};

// The running library, or null.
TransportLibrary* FindTransportLibrary();
// The running library; stopped, it throws the scripts' NullReferenceException ("Before using
// the library you should call Init() and do not forget to call Shutdown() afterwards"), which
// does not return.
TransportLibrary& GetTransportLibrary();
// The library runs and its manager is ready.
bool IsTransportStarted();

// The frame position's work: while the world was playing at the frame's start, the static
// "MNetStaticUpdate" of MorixEngine.Networking.NetworkIdentity, when the scripts have it.
void TransportStaticUpdate();
// The player-pause notice: pausing with the library running logs that the network goes on.
void TransportPauseNotice(bool paused);
} // namespace morix::mnet

#include "Modules/MNET/Api/TransportLibrary.h"

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/Managers/ModuleFrameSlots.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedClassLookup.h"
#include "Runtime/Mono/Runtime/ManagedExceptions.h"
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"
#include "Modules/MNET/Host/NetHost.h"

namespace morix::mnet
{
namespace
{
TransportLibrary* g_TransportLibrary = nullptr;

// The managed networking layer's per-frame update, looked up quietly: scripts without that
// layer simply do not have it.
struct UpdateMethodCell
{
    MonoMethod* method = nullptr;
};
UpdateMethodCell* g_UpdateMethodCell = nullptr;

MonoMethod* FindUpdateMethod()
{
    return FindManagedMethodQuiet("MorixEngine.Networking.dll", "MorixEngine.Networking", "NetworkIdentity", "MNetStaticUpdate");
}

void RefillUpdateMethod()
{
    if (g_UpdateMethodCell != nullptr)
        g_UpdateMethodCell->method = FindUpdateMethod();
}

void ClearUpdateMethod()
{
    if (g_UpdateMethodCell != nullptr)
        g_UpdateMethodCell->method = nullptr;
}

UpdateMethodCell& GetUpdateMethodCell()
{
    if (g_UpdateMethodCell == nullptr)
    {
        // Lives to the end of the process, as the domain callbacks that refill and clear it.
        g_UpdateMethodCell = MORIX_NEW(UpdateMethodCell, kMemMnet);
        g_UpdateMethodCell->method = FindUpdateMethod();
        RegisterDomainCallbacks(&RefillUpdateMethod, &ClearUpdateMethod);
    }
    return *g_UpdateMethodCell;
}

void DestroyLibraryHost(NetHost* host) { MORIX_DELETE(host, kMemMnet); }

void SetFramePosition(PlayerLoopCallback callback)
{
    const ModuleFrameSlots* frame = GetFrameSlotsInterface();
    if (frame != nullptr && frame->SetFrameCallback != nullptr)
        frame->SetFrameCallback(kPlayerLoopNetworkIdentityStaticUpdate, callback);
}

void ShutdownAtCleanup(void*) { TransportLibrary::Shutdown(); }

// Scripts that never stopped the library have it stopped at engine clean-up.
RegisterRuntimeInitializeAndCleanup s_TransportCleanup(nullptr, &ShutdownAtCleanup, 0, nullptr);
} // namespace

TransportLibrary::TransportLibrary(const GlobalConfig& config) : m_Manager(config), m_Threads(m_Manager), m_Api(m_Manager)
{
    m_Manager.SetHostDestroyer(&DestroyLibraryHost);
    if (!m_Threads.Start())
        MORIX_LOG_ERROR("the transport's reactor and workers could not be started");
    m_Api.SetReceiveStatistics(&m_Threads.GetReactor().GetStatistics());
}

TransportLibrary::~TransportLibrary()
{
    // The web-socket host leaves while the reactor still runs the pass that detaches it; the
    // reactor and the workers are joined before anything else they use goes; then the hosts.
    m_Api.RemoveHost(kWebSocketHostId);
    m_Threads.Stop();
    m_Api.SetReceiveStatistics(nullptr);
    m_Api.DestroyRemainingHosts();
    m_Manager.SetHostDestroyer(nullptr);
}

int32_t TransportLibrary::Init(const GlobalConfig* config)
{
    if (g_TransportLibrary != nullptr)
        return g_TransportLibrary->m_Manager.GetBroadcastDiscovery().addressCount;
    const GlobalConfig defaults;
    g_TransportLibrary = MORIX_NEW(TransportLibrary, kMemMnet, config != nullptr ? *config : defaults);
    SetFramePosition(&TransportStaticUpdate);
    // A full list is logged by the list; the library then runs without the notice.
    GetEngineCallbacks().playerPauseChanged.Register(&TransportPauseNotice);
    SetMNetInterface(g_TransportLibrary);
    return g_TransportLibrary->m_Manager.GetBroadcastDiscovery().addressCount;
}

void TransportLibrary::Shutdown()
{
    if (g_TransportLibrary == nullptr)
        return;
    SetFramePosition(nullptr);
    SetMNetInterface(nullptr);
    GetEngineCallbacks().playerPauseChanged.Unregister(&TransportPauseNotice);
    TransportLibrary* library = g_TransportLibrary;
    g_TransportLibrary = nullptr;
    MORIX_DELETE(library, kMemMnet);
}

void TransportLibrary::SetPacketStat(int32_t direction, int32_t statId, int32_t messageCount, int32_t)
{
    if ((direction != 0 && direction != 1) || statId < 0 || statId >= int32_t(kPacketStatCount))
        return;
    m_Stats[direction][statId] = uint32_t(messageCount);
}

uint32_t TransportLibrary::GetPacketStat(int32_t direction, int32_t statId) const
{
    if ((direction != 0 && direction != 1) || statId < 0 || statId >= int32_t(kPacketStatCount))
        return 0;
    return m_Stats[direction][statId];
}

TransportLibrary* FindTransportLibrary() { return g_TransportLibrary; }

TransportLibrary& GetTransportLibrary()
{
    if (g_TransportLibrary == nullptr)
        ThrowNullReferenceException("Before using the library you should call Init() and do not forget to call Shutdown() afterwards");
    return *g_TransportLibrary;
}

bool IsTransportStarted() { return g_TransportLibrary != nullptr && g_TransportLibrary->GetManager().IsReady(); }

void TransportStaticUpdate()
{
    const ModuleFrameSlots* frame = GetFrameSlotsInterface();
    if (frame == nullptr || frame->WasPlayingAtFrameStart == nullptr || !frame->WasPlayingAtFrameStart())
        return;
    UpdateMethodCell& cell = GetUpdateMethodCell();
    if (cell.method == nullptr)
    {
        // Looked for again every playing frame; found, it runs from the next one.
        cell.method = FindUpdateMethod();
        return;
    }
    ManagedMethodCall call;
    call.InitStatic(cell.method);
    call.InvokeForObject();
}

void TransportPauseNotice(bool paused)
{
    if (paused && IsTransportStarted())
        MORIX_LOG_INFO("Network layer will still work after application suspends");
}
} // namespace morix::mnet

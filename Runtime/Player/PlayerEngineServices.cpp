/*
 * Forwards the player entry's requests to the record of function pointers held in one slot. Each
 * forwarder looks its member up anew through Find, so a null record and a null member end in the
 * same fallback. That fallback depends on the request: start-up calls answer false, the scene load
 * gives null and a quit answers true.
 */
#include "Runtime/Player/PlayerEngineServices.h"

#include "Runtime/Foundation/Callbacks/UpCallSlot.h"
#include "Runtime/Player/PlayerLoop.h"

namespace morix
{
namespace
{
constinit UpCallSlot<const PlayerEngineServices*> s_PlayerEngineServices;

// Member is deduced as the field's own function pointer type, so the result can be called
// directly. Only fields that nullptr converts to fit here.
template<class Member>
Member Find(Member PlayerEngineServices::*member)
{
    const PlayerEngineServices* services = s_PlayerEngineServices.Get();
    return services != nullptr ? services->*member : nullptr;
}
} // namespace

void SetPlayerEngineServices(const PlayerEngineServices* services) { s_PlayerEngineServices.Set(services); }
const PlayerEngineServices* GetPlayerEngineServices() { return s_PlayerEngineServices.Get(); }

bool PlayerInitEngineNoGraphics(const String& dataFolder)
{
    auto initialize = Find(&PlayerEngineServices::initializeEngineNoGraphics);
    return initialize != nullptr && initialize(dataFolder);
}

bool PlayerInitEngineGraphics(bool batchMode)
{
    auto initialize = Find(&PlayerEngineServices::initializeEngineGraphics);
    return initialize != nullptr && initialize(batchMode);
}

bool SetupInitialScreenResolution()
{
    auto setup = Find(&PlayerEngineServices::setupInitialScreenResolution);
    return setup != nullptr && setup();
}

AsyncOperation* PlayerLoadFirstScene(bool asynchronous)
{
    auto load = Find(&PlayerEngineServices::loadFirstScene);
    // Null also comes back from a load that is not asynchronous, so the result alone does not tell
    // a missing loader from a finished load.
    return load != nullptr ? load(asynchronous) : nullptr;
}

void ShowScreenSelector()
{
    if (auto show = Find(&PlayerEngineServices::showScreenSelector))
        show();
}

void SendInitialPauseAndFocus()
{
    if (auto send = Find(&PlayerEngineServices::sendInitialPauseAndFocus))
        send();
}

void SetPlayerPause(PlayerPauseState state, bool notify)
{
    // Without a handler the state is still passed on, but notify is dropped.
    if (auto setPause = Find(&PlayerEngineServices::setPlayerPause))
        setPause(state, notify);
    else
        SetPlayerPauseState(state);
}

bool PlayerQuit()
{
    auto quit = Find(&PlayerEngineServices::playerQuit);
    // The test is the reverse of the other bool forwarders: false means a handler cancelled, so a
    // missing member must give true.
    return quit == nullptr || quit();
}

void ShutdownEngineOnExit()
{
    if (auto shutdown = Find(&PlayerEngineServices::shutdownEngineOnExit))
        shutdown();
}
} // namespace morix

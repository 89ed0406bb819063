#include "PlatformLayers/PeerNetwork/PeerLibraries.h"

namespace peernet
{
namespace
{
constinit morix::FirstUseLibrary<EnetFunctions> s_Enet = EnetLibraryNamed("libenet.so.7");
constinit morix::FirstUseLibrary<SodiumFunctions> s_Sodium = SodiumLibraryNamed("libsodium.so.23");
// Every function null: what the callers see without ENet.
const EnetFunctions s_NoEnet{};
} // namespace

const EnetFunctions* EnetLibrary() { return s_Enet.Get(); }
const SodiumFunctions* SodiumLibrary() { return s_Sodium.Get(); }

const EnetFunctions& Enet()
{
    const EnetFunctions* functions = s_Enet.Get();
    return functions != nullptr ? *functions : s_NoEnet;
}
} // namespace peernet

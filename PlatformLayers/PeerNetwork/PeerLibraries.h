#pragma once
// ENet and libsodium as the peer network reaches them: opened at the first peer start-up (and
// the first key pair) rather than linked, so a game that never starts a peer maps neither.
// Private to the layer's sources (and its tests).
//
// Threads: the loaders from any thread (the first call opens the library); the tables are
// read-only afterwards.

#include <enet/enet.h>
#include <sodium.h>

#include "Foundation/Platform/FirstUseLibrary.h"

namespace peernet
{
struct EnetFunctions
{
#define MORIX_ENET_FUNCTION(name) decltype(&::name) name = nullptr;
#include "PlatformLayers/PeerNetwork/PeerEnetFunctions.inc"
#undef MORIX_ENET_FUNCTION
};

struct SodiumFunctions
{
#define MORIX_SODIUM_FUNCTION(name) decltype(&::name) name = nullptr;
#include "PlatformLayers/PeerNetwork/PeerSodiumFunctions.inc"
#undef MORIX_SODIUM_FUNCTION
};

// The loaders of the tables from the libraries of the given names (the layer opens
// "libenet.so.7" and "libsodium.so.23"; tests name others to see a missing library refused).
constexpr morix::FirstUseLibrary<EnetFunctions> EnetLibraryNamed(const char* libraryName)
{
    return morix::FirstUseLibrary<EnetFunctions>(libraryName, "The peer network",
                                                 {
#define MORIX_ENET_FUNCTION(name) MORIX_FIRST_USE_FUNCTION(EnetFunctions, name, name),
#include "PlatformLayers/PeerNetwork/PeerEnetFunctions.inc"
#undef MORIX_ENET_FUNCTION
                                                 });
}

constexpr morix::FirstUseLibrary<SodiumFunctions> SodiumLibraryNamed(const char* libraryName)
{
    return morix::FirstUseLibrary<SodiumFunctions>(libraryName, "Secured peer connections",
                                                   {
#define MORIX_SODIUM_FUNCTION(name) MORIX_FIRST_USE_FUNCTION(SodiumFunctions, name, name),
#include "PlatformLayers/PeerNetwork/PeerSodiumFunctions.inc"
#undef MORIX_SODIUM_FUNCTION
                                                   });
}

// The layer's tables; null without the library, logged once as an error with the loader's reason.
const EnetFunctions* EnetLibrary();
const SodiumFunctions* SodiumLibrary();
// The table once EnetLibrary has given it (every function null otherwise): for the calls made
// on a host, which exists only when the library opened.
const EnetFunctions& Enet();
} // namespace peernet

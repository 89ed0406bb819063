#pragma once
// Network instantiation and destruction. NetworkManager::Instantiate copies a listed prefab on
// every peer: it allocates one view ID per network view of the prefab's hierarchy, sends the
// buffered built-in call "__RPCNetworkInstantiate" (so players who join later get it too) and
// makes its own copy through the same receiving code, InstantiateFromStream. A receiver finds
// the prefab through its asset GUID in the manager's asset table, clones it at the same pose,
// gives its views the same IDs in view order and tells its scripts "OnNetworkInstantiate".
// NetworkManager::DestroyByViewID destroys a view's game object here and, through
// "__RPCNetworkDestroy", on every other peer; DestroyPlayerObjects destroys every listed view
// whose ID a player owns.
//
// View order: the root game object's views in component order, then each child's subtree in
// child order, depth first, each game object's own views before its children's.
//
// Instantiate parameter stream (packer without delta state): group (int), the asset GUID's four
// words (ints), component index (char, 255 for the game object itself), position (3 floats),
// rotation (x, y, z, w), view-ID count (int), that many packed view IDs. Destroy parameter
// stream: one packed view ID.
//
// The operations themselves are NetworkManager members (declared in NetworkManager.h, defined
// in NetworkInstantiate.cpp); this header adds the stream's record, its reader and writer, the
// asset table's order and the two built-in handlers.
//
// Threads: main thread only.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Utilities/GUID.h"
#include "Runtime/LegacyNetworking/NetworkManager.h"
#include "Runtime/LegacyNetworking/NetworkViewID.h"

namespace morix
{
// The component index that stands for the prefab's game object itself.
constexpr uint8_t kInstantiateWholeGameObject = 255;
// The most view IDs one instantiate call may carry; each packed ID takes at least 16 bits.
constexpr int32_t kMaxInstantiateViewIDs = 65536;
constexpr uint32_t kMinimumPackedViewIDBits = 16;

// The values of one instantiate parameter stream.
struct InstantiateCall
{
    int32_t group = 0;
    GUID asset;
    uint8_t componentIndex = kInstantiateWholeGameObject;
    Vector3f position;
    Quaternionf rotation;
    dynamic_array<NetworkViewID> viewIDs{kMemNetwork};
};

// The asset table's order: the four words compared unsigned, first word first.
bool AssetGUIDLess(const GUID& a, const GUID& b);

void WriteInstantiateCall(peernet::BitStream& stream, const InstantiateCall& call);
// What a reading outcome is; the call's fields read so far are kept.
enum class InstantiateReadResult : uint8_t
{
    kOk,
    // The stream ended before the view-ID count.
    kTruncated,
    // A count below 0, above the limit or above what the bits left can hold: no list was made.
    kBadCount,
    // Fewer packed IDs than the count said: the list holds those that were read.
    kShortIDList,
};
InstantiateReadResult ReadInstantiateCall(peernet::BitStream& stream, InstantiateCall& call);

// The handlers of the two built-in procedures, registered with every manager's peer.
void RPCNetworkInstantiate(RPCParameters* parameters);
void RPCNetworkDestroy(RPCParameters* parameters);
} // namespace morix

// The network manager's stored settings in every transfer kind: "m_DebugLevel", "m_Sendrate"
// and the "m_AssetToPrefab" map of GUIDs to prefab references.
#include "Foundation/Logging/Log.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/LegacyNetworking/NetworkManager.h"

namespace morix
{
namespace
{
// Picks its path at compile time from the transfer kind: describing the layout, reading binary,
// writing binary, or the generic map call for the rest. The binary form is a 32-bit count followed
// by that many pairs, so the read and write branches must change together.
template<class TransferFunction>
void TransferAssetTable(TransferFunction& transfer, dynamic_array<AssetToPrefabEntry>& table, const char* name)
{
    if constexpr (kIsTypeTreeBuildKind<TransferFunction>)
    {
        transfer.BeginTransfer(name, "map", &table, kMetaFlagNone);
        transfer.BeginArrayTransfer("Array", "Array", nullptr, kMetaFlagNone);
        // One default entry describes the element type; the table's own content plays no part, so
        // an empty table gives the same description.
        AssetToPrefabEntry entry;
        transfer.Transfer(entry, "data");
        transfer.EndArrayTransfer();
        transfer.EndTransfer();
    }
    else if constexpr (kIsBinaryReadKind<TransferFunction>)
    {
        // Reading replaces the table; a count the bytes left cannot hold reads as none.
        table.clear();
        // With 280 bytes left, for example, at most 280 / 28 = 10 entries can be real.
        const int32_t count = transfer.ReadCount(AssetToPrefabEntry::kMinimumStoredBytes);
        table.resize(static_cast<size_t>(count));
        if (table.size() != static_cast<size_t>(count))
        {
            table.clear();
            return;
        }
        for (AssetToPrefabEntry& entry : table)
            entry.Transfer(transfer);
    }
    else if constexpr (kIsBinaryWriteKind<TransferFunction>)
    {
        int32_t count = static_cast<int32_t>(table.size());
        transfer.TransferBasicData(count);
        for (AssetToPrefabEntry& entry : table)
            entry.Transfer(transfer);
    }
    else
    {
        if constexpr (kIsTypeTreeReadKind<TransferFunction>)
            table.clear();
        transfer.TransferWithTypeString(table, name, "map");
    }
}
} // namespace

template<class TransferFunction>
void NetworkManager::Transfer(TransferFunction& transfer)
{
    // The base class's fields come first. Binary data is matched by position, so the order of
    // these calls is part of the stored format and reordering them would load values into the
    // wrong fields.
    GlobalGameManager::Transfer(transfer);
    transfer.Transfer(m_DebugLevel, "m_DebugLevel");
    transfer.Transfer(sendRate, "m_Sendrate");
    TransferAssetTable(transfer, assetToPrefab, "m_AssetToPrefab");
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(NetworkManager);
} // namespace morix

#pragma once
// The option flags fixed when a transfer is made, and the meta flags given per field and
// stored in type-tree nodes (declared in the foundation, whose types have transfer routines
// too). Their values belong to the file format and to the class routines that test them.

#include <cstdint>

#include "Foundation/Utilities/EnumFlags.h"
#include "Foundation/Utilities/TransferMetaFlags.h"

namespace morix
{
enum TransferOptionFlags : uint32_t
{
    kTransferOptionNone = 0,
    // Object references travel as file-local {file index, path ID}; without it the
    // file-index field carries the instance ID and the path ID is 0.
    kTransferOptionFileLocalReferences = 0x1,
    // With a field's meta flag kMetaFlagSkipInJson, the JSON kinds skip the field.
    kTransferOptionSkipFlaggedFields = 0x2,
    // Type-tree build: nodes flagged kMetaFlagNoRunningIndex take index -1.
    kTransferOptionNoIndexForFlaggedNodes = 0x20,
    // Script classes' serialization callbacks are not called.
    kTransferOptionNoScriptCallbacks = 0x80,
    kTransferOptionObjectStoreRead = 0x100,
    // The stored data is big-endian.
    kTransferOptionSwapEndianess = 0x200,
    kTransferOptionAssetFileRead = 0x2000,
    // The links between game objects and components are left out.
    kTransferOptionNoComponentLinks = 0x4000,
    // References resolve through the object store's locked lookup (loading thread).
    kTransferOptionLockedReferenceLookup = 0x800000,
    kTransferOptionAssetFileObjectRead = 0x1000000,
    // The read of a copy made by cloning.
    kTransferOptionCloneRead = 0x10000000,
};
MORIX_ENUM_FLAGS(TransferOptionFlags);

// What every transfer kind starts with: the option flags, fixed when the transfer is made,
// and a user-data pointer for routines that need extra context.
class TransferBase
{
public:
    TransferOptionFlags GetFlags() const { return m_Flags; }
    bool HasFlag(TransferOptionFlags flag) const { return HasAnyFlag(m_Flags, flag); }
    void* GetUserData() const { return m_UserData; }
    void SetUserData(void* userData) { m_UserData = userData; }

protected:
    TransferBase(TransferOptionFlags flags, void* userData) : m_Flags(flags), m_UserData(userData) {}

private:
    TransferOptionFlags m_Flags;
    void* m_UserData;
};
} // namespace morix

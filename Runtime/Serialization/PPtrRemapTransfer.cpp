#include "Runtime/Serialization/PPtrRemapTransfer.h"

#include <algorithm>

#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/BaseObject/Object.h"

namespace morix
{
namespace
{
// Queues the followed references of one object; returns every ID unchanged.
class CollectReferencesFunctor : public PPtrRemapFunctor
{
public:
    explicit CollectReferencesFunctor(dynamic_array<InstanceID>& pending) : m_Pending(pending) {}

    InstanceID Remap(InstanceID instanceID, TransferMetaFlags metaFlags) override
    {
        if (instanceID != 0 && HasAnyFlag(metaFlags, kMetaFlagCollectedReference))
            m_Pending.push_back(instanceID);
        return instanceID;
    }

private:
    dynamic_array<InstanceID>& m_Pending;
};
} // namespace

PPtrRemapTransfer::PPtrRemapTransfer(TransferOptionFlags flags, PPtrRemapFunctor& functor, bool applyResults, void* userData)
    : TransferBase(flags, userData)
    , m_Functor(functor)
    , m_MetaFlagStack(kMemTempAlloc)
    , m_ApplyResults(applyResults)
{
    m_MetaFlagStack.reserve(4);
    m_MetaFlagStack.push_back(kMetaFlagNone);
}

void PPtrRemapTransfer::PushMetaFlags(TransferMetaFlags flags)
{
    m_MetaFlags |= flags;
    m_MetaFlagStack.push_back(m_MetaFlags);
}

void PPtrRemapTransfer::PopMetaFlags()
{
    // The bottom entry stays: an unbalanced routine must not take the stack below it.
    if (m_MetaFlagStack.size() <= 1)
    {
        MORIX_LOG_ERROR("Reference remapping: meta flags popped more often than pushed");
        return;
    }
    m_MetaFlagStack.pop_back();
    m_MetaFlags = m_MetaFlagStack.back();
}

void PPtrRemapTransfer::AddMetaFlags(TransferMetaFlags flags)
{
    m_MetaFlagStack.back() |= flags;
    m_MetaFlags = m_MetaFlagStack.back();
}

void PPtrRemapTransfer::VisitReference(InstanceID& instanceID, const TypeRecord* expectedType)
{
    const InstanceID remapped = m_Functor.Remap(instanceID, m_MetaFlags);
    if (!m_ApplyResults)
        return;
    if (remapped == 0)
    {
        instanceID = 0;
        return;
    }
    Object* object = DereferenceInstanceID(remapped);
    const bool fits = object != nullptr && (expectedType == nullptr || object->IsDerivedFrom(expectedType));
    instanceID = fits ? remapped : 0;
}

void TransferObjectReference(PPtrRemapTransfer& transfer, InstanceID& instanceID, const TypeRecord* expectedType)
{
    transfer.VisitReference(instanceID, expectedType);
}
} // namespace morix

namespace morix
{
void CollectReferencedObjects(InstanceID instanceID, dynamic_array<InstanceID>& set)
{
    // A work list rather than recursion: reference chains in scenes can be long.
    dynamic_array<InstanceID> pending(kMemTempAlloc);
    pending.push_back(instanceID);
    CollectReferencesFunctor functor(pending);
    while (!pending.empty())
    {
        const InstanceID current = pending.back();
        pending.pop_back();
        if (current == 0)
            continue;
        Object* object = DereferenceInstanceID(current);
        if (object == nullptr)
            continue;
        InstanceID* position = std::lower_bound(set.begin(), set.end(), current);
        if (position != set.end() && *position == current)
            continue;
        set.insert(position, current);
        PPtrRemapTransfer transfer(kTransferOptionNone, functor, false);
        object->VirtualTransfer(transfer);
    }
}
} // namespace morix

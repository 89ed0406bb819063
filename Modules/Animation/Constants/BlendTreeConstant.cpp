/*
 * Supplies the 1D record that a version 1 node's thresholds are read into, taking its storage from
 * the transfer's blob allocator.
 */
#include "Modules/Animation/Constants/BlendTreeConstant.h"

namespace morix
{
void ReadVersion1NodeThresholds(TypeTreeReadTransfer& transfer, BlendTreeNodeConstant& node)
{
    if (node.m_Blend1dData.IsNull())
    {
        BlobAllocator* allocator = GetTransferBlobAllocator(transfer);
        Blend1dDataConstant* data =
            allocator != nullptr ? allocator->Construct<Blend1dDataConstant>(alignof(Blend1dDataConstant)) : nullptr;
        if (data == nullptr)
        {
            // With no record there is no array to read into, so the failure is reported and the
            // node's 1D data stays null.
            ReportBlobReadWithoutStorage(transfer.GetCacheReader(), sizeof(Blend1dDataConstant), alignof(Blend1dDataConstant),
                                         allocator != nullptr);
            return;
        }
        node.m_Blend1dData = data;
    }
    transfer.Transfer(node.m_Blend1dData->m_ChildThresholdArray, "m_ChildThresholdArray");
}
} // namespace morix

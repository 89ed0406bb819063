#include "Modules/Animation/Constants/StateMachineConstant.h"

namespace morix
{
void RemapStateClipIDs(StateConstant& state, const LeafInfoConstant* leafInfo, uint32_t leafInfoCount)
{
    if (leafInfo == nullptr)
        return;
    for (const OffsetPtr<BlendTreeConstant>& tree : state.m_BlendTreeConstantArray)
    {
        if (tree.IsNull())
            continue;
        for (const OffsetPtr<BlendTreeNodeConstant>& node : tree->m_NodeArray)
        {
            if (node.IsNull())
                continue;
            const uint32_t storedID = node->m_ClipID;
            for (uint32_t k = 0; k < leafInfoCount; ++k)
            {
                const LeafInfoConstant& entry = leafInfo[k];
                for (uint32_t l = 0; l < entry.m_IDArray.size(); ++l)
                {
                    if (entry.m_IDArray[l] == storedID)
                        node->m_ClipID = l + entry.m_IndexOffset;
                }
            }
        }
    }
}

void ReadStateLeafInfo(TypeTreeReadTransfer& transfer, StateConstant& state)
{
    // The array record itself stays on the stack; its elements come from the blob's allocator
    // like every other array the read makes.
    BlobArray<LeafInfoConstant> leafInfo;
    transfer.Transfer(leafInfo, "m_LeafInfoArray");
    RemapStateClipIDs(state, leafInfo.data(), leafInfo.size());
}
} // namespace morix

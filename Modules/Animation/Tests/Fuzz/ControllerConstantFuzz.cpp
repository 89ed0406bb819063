// The reads of a stored controller blob over hostile bytes, then its check. The first byte
// picks the read: bit 0 the tolerant read (under the current layout's tree) instead of the
// binary one, bit 1 that tree with the states and nodes marked as version 1 (the old-data
// upgrades run). The rest is the stream of the stored size and the controller. A blob the check
// accepts is walked as the evaluation walks it, following every index it holds without a check
// of its own: the sanitizer stops on any that leaves its array.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Serialization/SerializationLayer.h"
#include "Runtime/Serialization/Tests/Fixtures/BlobFamily.h"
#include "Runtime/Serialization/TypeConversions.h"
#include "Modules/Animation/Constants/ControllerConstantValidation.h"
#include "Modules/Animation/Tests/Fixtures/ControllerDump.h"

namespace
{
using namespace morix;

// Both trees describe the same layout; they differ only in the version numbers that MarkVersion1
// sets on the old one.
TypeTree* g_CurrentTree = nullptr;
TypeTree* g_OldTree = nullptr;

// Edits the tree in place. It goes through all nodes and matches by type name, so each occurrence
// of the two types is marked, however deeply it is nested.
void MarkVersion1(TypeTree& tree)
{
    for (size_t i = 0; i < tree.NodeCount(); ++i)
    {
        const TypeTreeCursor node(&tree, static_cast<int32_t>(i));
        if (std::strcmp(node.TypeName(), "StateConstant") == 0 || std::strcmp(node.TypeName(), "BlendTreeNodeConstant") == 0)
            tree.MutableNode(node).version = 1;
    }
}

// Expects a tree from a blob that ValidateControllerConstant accepted: j, the child indices and
// the per-blend arrays are used with no bounds check.
float WalkNode(const BlendTreeConstant& tree, uint32_t j)
{
    const BlendTreeNodeConstant& node = *tree.m_NodeArray[j];
    float sum = 0.0f;
    for (uint32_t k = 0; k < node.m_ChildCount; ++k)
    {
        // A child index is a position in the whole tree's node array, whereas k is the position
        // among this node's children and indexes the blend data.
        const uint32_t child = node.m_ChildIndices[k];
        sum += static_cast<float>(tree.m_NodeArray[child]->m_ClipID);
        switch (node.m_BlendType)
        {
            case kBlendTreeSimple1D: sum += node.m_Blend1dData->m_ChildThresholdArray[k]; break;
            case kBlendTreeDirect: sum += static_cast<float>(node.m_BlendDirectData->m_ChildBlendEventIDArray[k]); break;
            case kBlendTreeSimpleDirectional2D: sum += node.m_Blend2dData->m_ChildPositionArray[k].x; break;
            // Freeform directional blending reads the magnitudes and also all that the cartesian
            // case reads, hence the fallthrough.
            case kBlendTreeFreeformDirectional2D: sum += node.m_Blend2dData->m_ChildMagnitudeArray[k]; [[fallthrough]];
            case kBlendTreeFreeformCartesian2D:
                sum += node.m_Blend2dData->m_ChildPositionArray[k].y;
                // The pair tables are square, flattened with one row per child k. With 3 children,
                // k = 1 and i = 2 read entry 2 + 3 * 1 = 5, and the last pair reads entry 8, so
                // each table needs 9 entries.
                for (uint32_t i = 0; i < node.m_ChildCount; ++i)
                    sum += node.m_Blend2dData->m_ChildPairVectorArray[i + node.m_ChildCount * k].x +
                           node.m_Blend2dData->m_ChildPairAvgMagInvArray[i + node.m_ChildCount * k];
                break;
            default: break;
        }
    }
    // A neighbour is a position among this node's children, so it is looked up in m_ChildIndices
    // and not in the tree's node array. The lists are walked whatever the blend type.
    for (const MotionNeighborList& list : node.m_Blend2dData->m_ChildNeighborListArray)
        for (uint32_t neighbour : list.m_NeighborArray)
            sum += static_cast<float>(node.m_ChildIndices[neighbour]);
    return sum;
}

// Makes three passes: each layer's entry into its default state, then every blend tree of every
// state, then the default of each value. It must run only after validation has succeeded.
float WalkAsEvaluation(const ControllerConstant& constant)
{
    float sum = 0.0f;
    for (const OffsetPtr<LayerConstant>& layer : constant.m_LayerArray)
    {
        const StateMachineConstant& machine = *constant.m_StateMachineArray[layer->m_StateMachineIndex];
        sum += static_cast<float>(layer->m_SkeletonMask->m_Data.size());
        // A machine without states has no default state to enter, so this test has to come before
        // m_DefaultState is used.
        if (machine.m_StateConstantArray.empty())
            continue;
        const StateConstant& entered = *machine.m_StateConstantArray[machine.m_DefaultState];
        // The lookup takes two steps: the layer's motion set gives an index, and that index gives
        // the blend tree. A negative index means the set has no tree in this state.
        const int32_t index = entered.m_BlendTreeConstantIndexArray[layer->m_StateMachineMotionSetIndex];
        if (index >= 0)
            sum += static_cast<float>(entered.m_BlendTreeConstantArray[index]->m_NodeArray.size());
    }
    // Covers the states and motion sets that no layer enters by default. Each state's index array
    // must hold at least m_MotionSetCount entries.
    for (const OffsetPtr<StateMachineConstant>& machine : constant.m_StateMachineArray)
        for (const OffsetPtr<StateConstant>& state : machine->m_StateConstantArray)
            for (uint32_t set = 0; set < machine->m_MotionSetCount; ++set)
            {
                const int32_t index = state->m_BlendTreeConstantIndexArray[set];
                if (index < 0)
                    continue;
                const BlendTreeConstant& tree = *state->m_BlendTreeConstantArray[index];
                for (uint32_t j = 0; j < tree.m_NodeArray.size(); ++j)
                    sum += WalkNode(tree, j);
            }
    // m_Index counts within the array of the value's own type, not across all values: a float with
    // index 2 reads m_FloatValues[2], an int with index 2 reads m_IntValues[2]. Triggers share the
    // bool array.
    const ValueArray& defaults = *constant.m_DefaultValues;
    for (const ValueConstant& value : constant.m_Values->m_ValueArray)
    {
        if (value.m_Type == kFloatType)
            sum += defaults.m_FloatValues[value.m_Index];
        else if (value.m_Type == kIntType)
            sum += static_cast<float>(defaults.m_IntValues[value.m_Index]);
        else if (value.m_Type == kBoolType || value.m_Type == kTriggerType)
            sum += defaults.m_BoolValues[value.m_Index] ? 1.0f : 0.0f;
        else if (value.m_Type == kPositionType)
            sum += defaults.m_PositionValues[value.m_Index].x;
        else if (value.m_Type == kQuaternionType)
            sum += defaults.m_QuaternionValues[value.m_Index].w;
        else if (value.m_Type == kScaleType)
            sum += defaults.m_ScaleValues[value.m_Index].z;
    }
    return sum;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeSerializationLayer);
    RegisterTypeConversions();
    static TypeTree current;
    static TypeTree old;
    test::ControllerBlobOwner description;
    test::BuildBlobTypeTree(description, current);
    // Built a second time rather than shared, because marking changes the tree and the current one
    // must keep its versions.
    test::BuildBlobTypeTree(description, old);
    MarkVersion1(old);
    g_CurrentTree = &current;
    g_OldTree = &old;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const dynamic_array<uint8_t> bytes(data + 1, data + size, kMemTempAlloc);
    test::ControllerBlobOwner owner;
    // As the controller asset bounds it: the stored size is only a hint.
    owner.m_ReservationLimit = 16 * bytes.size();
    // Bit 1 matters only with bit 0 set: a first byte of 1 reads under the current tree, 3 under
    // the old one, and 0 or 2 both take the binary read.
    if ((data[0] & 1) != 0)
        test::ReadBlobWithTypeTree((data[0] & 2) != 0 ? *g_OldTree : *g_CurrentTree, bytes, owner, owner.m_Allocator, kTransferOptionNone);
    else
    {
        MemoryStreamCacheReader cache(bytes);
        // The transfer gets the owner's allocator, the same one the validation is given later.
        BinaryReadTransfer transfer(kTransferOptionNone, kMemTempAlloc, &owner.m_Allocator);
        transfer.GetCacheReader().InitRead(cache, 0, bytes.size());
        owner.Transfer(transfer);
        transfer.GetCacheReader().EndReading();
    }
    // A read may end without a controller, and the calls below dereference the pointer.
    if (owner.m_Controller == nullptr)
        return 0;
    // The check guards both the walk and the dump; a rejected blob is an ordinary result and ends
    // the run with 0.
    if (ValidateControllerConstant(*owner.m_Controller, owner.m_Allocator, "fuzz"))
    {
        volatile float sum = WalkAsEvaluation(*owner.m_Controller);
        (void)sum;
        // The returned dump is not used; the call is made for its own pass over the accepted blob.
        test::DumpControllerConstant(*owner.m_Controller, owner.m_ControllerSize);
    }
    return 0;
}

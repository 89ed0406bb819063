/*
 * Turns a controller constant into a flat vector of text lines, one line per record, and wraps the
 * size, root and allocator that a transfer needs. DumpControllerConstant drives the walk: a
 * header, the layers, then each state machine with its states, any-state transitions and
 * selectors, then values and defaults, and a closing line. The smaller dump functions append to
 * the same vector, so the order of calls is the order of the text. Records are named by dotted
 * array indices, and a null slot is skipped without renumbering the ones after it. Floats appear
 * as their bit patterns, so two dumps compare exactly.
 */
#pragma once
// The controller constant as lines of text in the form ControllerStreamWriter.py dumps its own
// controllers (see there), and an owner of one blob pair as the controller asset holds it. Walking
// the dump touches every value a controller reaches, which the fuzz target relies on.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Serialization/LinearBlobAllocator.h"
#include "Modules/Animation/Constants/ControllerConstant.h"

namespace morix::test
{
// Gives the float's 32 bits as eight hex digits, so 1.0f becomes 3f800000. Rounding can't hide a
// difference, and 0.0f (00000000) stays distinct from -0.0f (80000000).
inline std::string FloatBits(float value)
{
    uint32_t word = 0;
    // Copying the bytes avoids the undefined behaviour of reading a float through an integer
    // pointer.
    std::memcpy(&word, &value, 4);
    char text[16];
    std::snprintf(text, sizeof(text), "%08x", word);
    return text;
}

// An empty list becomes "-", so a key in the dump is still followed by a visible value. Otherwise
// the separator goes before each item but the first: "1" and "2" give "1,2".
inline std::string Listed(const std::vector<std::string>& items, const char* separator = ",")
{
    if (items.empty())
        return "-";
    std::string text;
    for (size_t i = 0; i < items.size(); ++i)
        text += (i == 0 ? "" : separator) + items[i];
    return text;
}

// Formats each element and joins the results. A null pointer counts as an empty list whatever the
// count says, so it gives "-" rather than being read.
template<class T, class Format>
std::string ListOf(const T* items, uint32_t count, Format format, const char* separator = ",")
{
    std::vector<std::string> texts;
    for (uint32_t i = 0; i < count && items != nullptr; ++i)
        texts.push_back(format(items[i]));
    return Listed(texts, separator);
}

// Takes unsigned values only: an int32_t of -1 would widen to 18446744073709551615. Signed fields
// therefore go through std::to_string instead.
inline std::string Number(uint64_t value) { return std::to_string(value); }
inline std::string Flag(bool value) { return value ? "1" : "0"; }

// Takes a bare pointer and a count because transitions hold their conditions in a blob array,
// while selector transitions keep a pointer and a separate count.
inline void DumpConditions(std::vector<std::string>& lines, const std::string& prefix, const OffsetPtr<ConditionConstant>* conditions,
                           uint32_t count)
{
    for (uint32_t i = 0; i < count && conditions != nullptr; ++i)
    {
        // The index still advances past a null slot: with only slots 0 and 2 filled, the lines end
        // in ".0" and ".2", which shows where the gap was.
        if (conditions[i].IsNull())
            continue;
        const ConditionConstant& c = *conditions[i];
        lines.push_back("condition " + prefix + "." + Number(i) + " mode=" + Number(c.m_ConditionMode) + " event=" + Number(c.m_EventID) +
                        " threshold=" + FloatBits(c.m_EventThreshold) + " exit=" + FloatBits(c.m_ExitTime));
    }
}

inline void DumpTransition(std::vector<std::string>& lines, const std::string& prefix, const TransitionConstant& t)
{
    // The transition's own line goes in before its conditions, which carry the same prefix plus
    // their index.
    lines.push_back("transition " + prefix + " dest=" + Number(t.m_DestinationState) + " full=" + Number(t.m_FullPathID) +
                    " id=" + Number(t.m_ID) + " user=" + Number(t.m_UserID) + " dur=" + FloatBits(t.m_TransitionDuration) +
                    " off=" + FloatBits(t.m_TransitionOffset) + " exit=" + FloatBits(t.m_ExitTime) + " hasexit=" + Flag(t.m_HasExitTime) +
                    " fixed=" + Flag(t.m_HasFixedDuration) + " source=" + std::to_string(static_cast<int32_t>(t.m_InterruptionSource)) +
                    " ordered=" + Flag(t.m_OrderedInterruption) + " self=" + Flag(t.m_CanTransitionToSelf));
    DumpConditions(lines, prefix, t.m_ConditionConstantArray.data(), t.m_ConditionConstantArray.size());
}

// A slash joins the parts of a point, leaving the comma to part the points: (1, 0) and (0, 1) give
// "3f800000/00000000,00000000/3f800000".
inline std::string PointList(const BlobArray<BlendVector2f>& points)
{
    return ListOf(points.data(), points.size(), [](const BlendVector2f& p) { return FloatBits(p.x) + "/" + FloatBits(p.y); });
}

inline std::string FloatList(const BlobArray<float>& values) { return ListOf(values.data(), values.size(), FloatBits); }

inline std::string WordList(const uint32_t* words, uint32_t count, const char* separator = ",")
{
    return ListOf(
        words, count, [](uint32_t word) { return Number(word); }, separator);
}

// Writes one node as one line. Children are printed as indices and not followed, so the caller's
// loop over the node array is what reaches them, and child indices that form a loop can't make the
// dump run on.
inline void DumpNode(std::vector<std::string>& lines, const std::string& prefix, const BlendTreeNodeConstant& n)
{
    std::string line = "node " + prefix + " type=" + Number(n.m_BlendType) + " event=" + Number(n.m_BlendEventID) +
                       " eventy=" + Number(n.m_BlendEventYID) + " children=" + WordList(n.m_ChildIndices.Get(), n.m_ChildCount) +
                       " clip=" + Number(n.m_ClipID) + " dur=" + FloatBits(n.m_Duration) + " cycle=" + FloatBits(n.m_CycleOffset) +
                       " mirror=" + Flag(n.m_Mirror);
    // "null" means the blend data record is absent, while "-" means it is there with an empty
    // array. The other optional records below keep the same distinction.
    line += " t1=" + (n.m_Blend1dData.IsNull() ? std::string("null") : FloatList(n.m_Blend1dData->m_ChildThresholdArray));
    if (n.m_Blend2dData.IsNull())
        line += " pos=null";
    else
    {
        const Blend2dDataConstant& d = *n.m_Blend2dData;
        // Neighbour lists nest, so the inner numbers are joined by semicolons and the lists by
        // commas: {1, 2} followed by an empty list gives "1;2,-".
        line += " pos=" + PointList(d.m_ChildPositionArray) + " mag=" + FloatList(d.m_ChildMagnitudeArray) +
                " pair=" + PointList(d.m_ChildPairVectorArray) + " pairinv=" + FloatList(d.m_ChildPairAvgMagInvArray) + " neighbours=" +
                ListOf(d.m_ChildNeighborListArray.data(), d.m_ChildNeighborListArray.size(), [](const MotionNeighborList& list) {
                    return WordList(list.m_NeighborArray.data(), list.m_NeighborArray.size(), ";");
                });
    }
    if (n.m_BlendDirectData.IsNull())
        line += " direct=null";
    else
        line += " direct=" +
                WordList(n.m_BlendDirectData->m_ChildBlendEventIDArray.data(), n.m_BlendDirectData->m_ChildBlendEventIDArray.size()) +
                " normalized=" + Flag(n.m_BlendDirectData->m_NormalizedBlendValues);
    lines.push_back(line);
}

// The size is only echoed in the header; nothing here measures the constant or checks the size
// against it.
inline std::vector<std::string> DumpControllerConstant(const ControllerConstant& c, uint32_t size)
{
    std::vector<std::string> lines;
    // These counts include null slots, so they can exceed the number of layer and machine lines
    // that follow.
    lines.push_back("controller size=" + Number(size) + " layers=" + Number(c.m_LayerArray.size()) +
                    " machines=" + Number(c.m_StateMachineArray.size()));
    for (uint32_t i = 0; i < c.m_LayerArray.size(); ++i)
    {
        if (c.m_LayerArray[i].IsNull())
            continue;
        const LayerConstant& l = *c.m_LayerArray[i];
        std::string mask = "null";
        if (!l.m_SkeletonMask.IsNull())
            mask = ListOf(l.m_SkeletonMask->m_Data.data(), l.m_SkeletonMask->m_Data.size(),
                          [](const SkeletonMaskElement& e) { return Number(e.m_PathHash) + "/" + FloatBits(e.m_Weight); });
        lines.push_back("layer " + Number(i) + " sm=" + Number(l.m_StateMachineIndex) + " ms=" + Number(l.m_StateMachineMotionSetIndex) +
                        " body=" + Number(l.m_BodyMask.word0) + "," + Number(l.m_BodyMask.word1) + "," + Number(l.m_BodyMask.word2) +
                        " mask=" + mask + " binding=" + Number(l.m_Binding) +
                        " mode=" + std::to_string(static_cast<int32_t>(l.m_LayerBlendingMode)) + " weight=" + FloatBits(l.m_DefaultWeight) +
                        " ik=" + Flag(l.m_IKPass) + " synced=" + Flag(l.m_SyncedLayerAffectsTiming));
    }
    for (uint32_t m = 0; m < c.m_StateMachineArray.size(); ++m)
    {
        if (c.m_StateMachineArray[m].IsNull())
            continue;
        const StateMachineConstant& machine = *c.m_StateMachineArray[m];
        lines.push_back("machine " + Number(m) + " default=" + Number(machine.m_DefaultState) +
                        " motionsets=" + Number(machine.m_MotionSetCount));
        for (uint32_t s = 0; s < machine.m_StateConstantArray.size(); ++s)
        {
            if (machine.m_StateConstantArray[s].IsNull())
                continue;
            const StateConstant& st = *machine.m_StateConstantArray[s];
            const std::string prefix = Number(m) + "." + Number(s);
            // The order here fixes the order of the ids in the text. The length is passed as a
            // literal 8 below, so adding or removing an entry means changing that too.
            const uint32_t ids[] = {st.m_NameID,       st.m_PathID,        st.m_FullPathID,         st.m_TagID,
                                    st.m_SpeedParamID, st.m_MirrorParamID, st.m_CycleOffsetParamID, st.m_TimeParamID};
            // The tree indices are printed as signed numbers because -1 stands for a motion set
            // without a tree.
            lines.push_back("state " + prefix + " ids=" + WordList(ids, 8) + " speed=" + FloatBits(st.m_Speed) + " cycle=" +
                            FloatBits(st.m_CycleOffset) + " ik=" + Flag(st.m_IKOnFeet) + " wdv=" + Flag(st.m_WriteDefaultValues) +
                            " loop=" + Flag(st.m_Loop) + " mirror=" + Flag(st.m_Mirror) + " indices=" +
                            ListOf(st.m_BlendTreeConstantIndexArray.data(), st.m_BlendTreeConstantIndexArray.size(),
                                   [](int32_t index) { return std::to_string(index); }));
            for (uint32_t t = 0; t < st.m_TransitionConstantArray.size(); ++t)
                if (!st.m_TransitionConstantArray[t].IsNull())
                    DumpTransition(lines, prefix + "." + Number(t), *st.m_TransitionConstantArray[t]);
            // Here b counts stored trees, not motion sets; the indices on the state line link the
            // two. With indices 0,-1,1 the third motion set's nodes are found under b = 1.
            for (uint32_t b = 0; b < st.m_BlendTreeConstantArray.size(); ++b)
            {
                if (st.m_BlendTreeConstantArray[b].IsNull())
                    continue;
                const BlendTreeConstant& tree = *st.m_BlendTreeConstantArray[b];
                for (uint32_t j = 0; j < tree.m_NodeArray.size(); ++j)
                    if (!tree.m_NodeArray[j].IsNull())
                        DumpNode(lines, prefix + "." + Number(b) + "." + Number(j), *tree.m_NodeArray[j]);
            }
        }
        // The "any" part keeps these apart from state transitions: "0.any.1" is the machine's own,
        // "0.1.1" belongs to state 1.
        for (uint32_t t = 0; t < machine.m_AnyStateTransitionConstantArray.size(); ++t)
            if (!machine.m_AnyStateTransitionConstantArray[t].IsNull())
                DumpTransition(lines, Number(m) + ".any." + Number(t), *machine.m_AnyStateTransitionConstantArray[t]);
        for (uint32_t k = 0; k < machine.m_SelectorStateConstantArray.size(); ++k)
        {
            if (machine.m_SelectorStateConstantArray[k].IsNull())
                continue;
            const SelectorStateConstant& selector = *machine.m_SelectorStateConstantArray[k];
            lines.push_back("selector " + Number(m) + "." + Number(k) + " full=" + Number(selector.m_FullPathID) +
                            " entry=" + Flag(selector.m_IsEntry));
            for (uint32_t t = 0; t < selector.m_TransitionConstantArray.size(); ++t)
            {
                if (selector.m_TransitionConstantArray[t].IsNull())
                    continue;
                const SelectorTransitionConstant& transition = *selector.m_TransitionConstantArray[t];
                lines.push_back("selectortransition " + Number(m) + "." + Number(k) + "." + Number(t) +
                                " dest=" + Number(transition.m_Destination));
                DumpConditions(lines, Number(m) + ".sel" + Number(k) + "." + Number(t), transition.m_ConditionConstantArray.Get(),
                               transition.m_ConditionCount);
            }
        }
    }
    // Values are stored inline rather than behind offset pointers, so only the array record itself
    // needs a null check.
    if (!c.m_Values.IsNull())
        for (uint32_t i = 0; i < c.m_Values->m_ValueArray.size(); ++i)
        {
            const ValueConstant& v = c.m_Values->m_ValueArray[i];
            lines.push_back("value " + Number(i) + " id=" + Number(v.m_ID) + " type=" + Number(v.m_Type) + " index=" + Number(v.m_Index));
        }
    if (!c.m_DefaultValues.IsNull())
    {
        const ValueArray& d = *c.m_DefaultValues;
        const auto three = [](const float3& v) { return FloatBits(v.x) + "/" + FloatBits(v.y) + "/" + FloatBits(v.z); };
        const auto four = [](const float4& v) {
            return FloatBits(v.x) + "/" + FloatBits(v.y) + "/" + FloatBits(v.z) + "/" + FloatBits(v.w);
        };
        // All six typed arrays share one line, and an empty one shows as "-". If the record is
        // null, the whole line is left out.
        lines.push_back("defaults pos=" + ListOf(d.m_PositionValues.data(), d.m_PositionValues.size(), three) +
                        " quat=" + ListOf(d.m_QuaternionValues.data(), d.m_QuaternionValues.size(), four) +
                        " scale=" + ListOf(d.m_ScaleValues.data(), d.m_ScaleValues.size(), three) +
                        " float=" + ListOf(d.m_FloatValues.data(), d.m_FloatValues.size(), FloatBits) +
                        " int=" + ListOf(d.m_IntValues.data(), d.m_IntValues.size(), [](int32_t v) { return std::to_string(v); }) +
                        " bool=" + ListOf(d.m_BoolValues.data(), d.m_BoolValues.size(), Flag));
    }
    // Written even for an empty controller, whose dump is then just the header and this line when
    // it has no value records either.
    lines.push_back("end");
    return lines;
}

// The blob pair as the controller asset holds it: the stored size, the root and the allocator.
struct ControllerBlobOwner
{
    static const char* GetTypeString() { return "ControllerBlobOwner"; }

    uint32_t m_ControllerSize = 0;
    // A plain pointer that this struct never deletes. It may point into a different allocator from
    // the one below, as when ReadControllerObject sets it to a constant its caller built.
    ControllerConstant* m_Controller = nullptr;
    LinearBlobAllocator m_Allocator{kMemTempAlloc};
    // The default is 1,048,576. It is a member rather than a constant, so a test can set another
    // limit before calling Transfer.
    size_t m_ReservationLimit = 1u << 20;

    // As a template, it serves whichever transfer type is passed in. For writing, the size and
    // root must be set beforehand, as ReadControllerObject does.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferControllerConstantPair(transfer, m_ControllerSize, m_Controller, m_Allocator, m_ReservationLimit);
    }
};
} // namespace morix::test

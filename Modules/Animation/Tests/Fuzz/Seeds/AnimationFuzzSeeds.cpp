// Writes the seeds of ControllerConstantFuzz that our own writer makes (the checked-in corpus
// holds the Python stream writer's): a controller with a layer and its skeleton mask, a state
// machine of three states with transitions, conditions and an entry selector, blend trees of
// every node kind (1D, the three 2D kinds with their pair data and neighbours, direct, leaves),
// values with their defaults, and the empty controller, each for the binary read (0), the
// tolerant read (1) and the tolerant read with the old versions' upgrades (3). ControllerMemoryFuzz
// gets each controller followed by a memory made for it (the full one in a transition), for the
// binary (0) and the tolerant (1) read of the memory. AvatarConstantFuzz gets avatar constants
// built in place over the synthetic humanoid (its skeleton as the avatar's, with a root-motion
// node) and over a plain three-node rig with a root-motion skeleton, for the binary read (0),
// the tolerant read (1) and the tolerant read as versions 2 and 1 (3, 7); AvatarFuzz gets the
// avatar assets that hold those two constants, as the avatar writes itself; AvatarMaskFuzz a mask
// with parts off and paths, and a new one, for both reads.
// Usage: morix_animation_fuzz_seeds <corpus root>.

#include <cstdint>
#include <string>
#include <utility>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/HeapBlobAllocator.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/SceneContent/SceneContentLayer.h"
#include "Modules/Animation/Clips/AnimationClip.h"
#include "Modules/Animation/Assets/Avatar.h"
#include "Modules/Animation/Assets/AvatarMask.h"
#include "Modules/Animation/Constants/ControllerMemory.h"
#include "Modules/Animation/Evaluation/Clip.h"
#include "Modules/Animation/Evaluation/ClipMuscleConstantBuilder.h"
#include "Modules/Animation/Human/AvatarRecords.h"
#include "Modules/Animation/Tests/Fixtures/ClipCurveLists.h"
#include "Modules/Animation/Tests/Fixtures/ControllerBlobs.h"
#include "Modules/Animation/Tests/Fixtures/ControllerDump.h"
#include "Modules/Animation/Tests/Fixtures/SyntheticHumanoid.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace
{
// Copies the list into the allocator's memory, because the initializer list ends with the call
// while the node keeps the pointer. Pointer and count are set together so that they agree.
void Children(BlobAllocator& allocator, BlendTreeNodeConstant& node, std::initializer_list<uint32_t> children)
{
    uint32_t* indices = static_cast<uint32_t*>(allocator.Allocate(sizeof(uint32_t) * children.size(), 4));
    uint32_t i = 0;
    for (uint32_t child : children)
        indices[i++] = child;
    node.m_ChildIndices = indices;
    node.m_ChildCount = static_cast<uint32_t>(children.size());
}

// One tree per blending kind: the node at 0 blends the two leaves after it.
void FillTree(BlobAllocator& allocator, BlendTreeConstant& tree, BlendTreeType type)
{
    // Node 0 is the root and nodes 1 and 2 are its leaves. The arrays made below for the root
    // therefore have one entry per child, two in all, or one per ordered pair of children, which
    // is four.
    test::MakeRecords(allocator, tree.m_NodeArray, 3);
    BlendTreeNodeConstant& root = *tree.m_NodeArray[0];
    root.m_BlendType = type;
    // Both ids lie in the range 0x10 to 0x17 that BuildController gives to the controller's
    // values.
    root.m_BlendEventID = 0x11;
    root.m_BlendEventYID = 0x12;
    Children(allocator, root, {1, 2});
    if (type == kBlendTreeSimple1D)
    {
        root.m_Blend1dData = allocator.Construct<Blend1dDataConstant>(8);
        // Just the second threshold is written; the first stays as the allocation leaves it.
        float* thresholds = test::AllocateBlobElements(allocator, root.m_Blend1dData->m_ChildThresholdArray, 2);
        thresholds[1] = 1.0f;
    }
    else if (type == kBlendTreeDirect)
    {
        root.m_BlendDirectData = allocator.Construct<BlendDirectDataConstant>(8);
        uint32_t* ids = test::AllocateBlobElements(allocator, root.m_BlendDirectData->m_ChildBlendEventIDArray, 2);
        ids[0] = 0x21;
        ids[1] = 0x22;
        root.m_BlendDirectData->m_NormalizedBlendValues = true;
    }
    else
    {
        // The three 2D kinds share the child positions. The simple directional kind stops there,
        // both freeform kinds add pair data and neighbours, and the freeform directional kind also
        // gets child magnitudes.
        Blend2dDataConstant* data = allocator.Construct<Blend2dDataConstant>(8);
        root.m_Blend2dData = data;
        BlendVector2f* positions = test::AllocateBlobElements(allocator, data->m_ChildPositionArray, 2);
        positions[0] = BlendVector2f(1, 0);
        positions[1] = BlendVector2f(0, 1);
        if (type != kBlendTreeSimpleDirectional2D)
        {
            if (type == kBlendTreeFreeformDirectional2D)
                test::AllocateBlobElements(allocator, data->m_ChildMagnitudeArray, 2)[0] = 1.0f;
            // The four entries stand for two children times two. Entry 1 is child 0 paired with
            // child 1, and its vector is the difference of their positions: (0, 1) - (1, 0) = (-1,
            // 1).
            test::AllocateBlobElements(allocator, data->m_ChildPairVectorArray, 4)[1] = BlendVector2f(-1, 1);
            test::AllocateBlobElements(allocator, data->m_ChildPairAvgMagInvArray, 4)[1] = 0.5f;
            // With two children, each is the other's one neighbour: list 0 names child 1 and list
            // 1 names child 0.
            MotionNeighborList* lists = test::AllocateBlobElements(allocator, data->m_ChildNeighborListArray, 2);
            test::AllocateBlobElements(allocator, lists[0].m_NeighborArray, 1)[0] = 1;
            test::AllocateBlobElements(allocator, lists[1].m_NeighborArray, 1)[0] = 0;
        }
    }
    tree.m_NodeArray[1]->m_ClipID = 0;
    tree.m_NodeArray[2]->m_ClipID = 1;
}

// The records and arrays all come from the given allocator, so the controller lives as long as
// that allocator does and the caller must not use it afterwards.
ControllerConstant* BuildController(BlobAllocator& allocator)
{
    ControllerConstant* controller = allocator.Construct<ControllerConstant>(8);
    test::MakeRecords(allocator, controller->m_LayerArray, 1);
    LayerConstant& layer = *controller->m_LayerArray[0];
    layer.m_BodyMask.word1 = 0xF0F0F0F0u;
    layer.m_SkeletonMask = allocator.Construct<SkeletonMask>(8);
    SkeletonMaskElement* mask = test::AllocateBlobElements(allocator, layer.m_SkeletonMask->m_Data, 2);
    mask[0] = SkeletonMaskElement{0xAB, 1.0f};
    mask[1] = SkeletonMaskElement{0xCD, 0.5f};
    layer.m_DefaultWeight = 1.0f;
    test::MakeRecords(allocator, controller->m_StateMachineArray, 1);
    StateMachineConstant& machine = *controller->m_StateMachineArray[0];
    // Two motion sets match the two tree indices and the two trees that each state gets below.
    machine.m_MotionSetCount = 2;
    machine.m_DefaultState = 1;
    test::MakeRecords(allocator, machine.m_StateConstantArray, 3);
    // Read in pairs: state s takes entries 2s and 2s + 1, so state 1 gets the two freeform kinds.
    // Five kinds do not fill six places, which is why the 1D kind appears again at the end.
    const BlendTreeType kinds[] = {
        kBlendTreeSimple1D, kBlendTreeSimpleDirectional2D, kBlendTreeFreeformDirectional2D, kBlendTreeFreeformCartesian2D, kBlendTreeDirect,
        kBlendTreeSimple1D};
    for (uint32_t s = 0; s < 3; ++s)
    {
        StateConstant& state = *machine.m_StateConstantArray[s];
        state.m_NameID = 0x100 + s;
        test::MakeRecords(allocator, state.m_TransitionConstantArray, 1);
        // The destinations form a ring: 0 to 1, 1 to 2 and 2 back to 0. WritePairAndMemory relies
        // on the step from 1 to 2.
        state.m_TransitionConstantArray[0]->m_DestinationState = (s + 1) % 3;
        test::MakeRecords(allocator, state.m_TransitionConstantArray[0]->m_ConditionConstantArray, 2);
        // The first condition keeps its default mode, so the two conditions of a transition are
        // not set up alike.
        state.m_TransitionConstantArray[0]->m_ConditionConstantArray[1]->m_ConditionMode = kConditionGreater;
        int32_t* indices = test::AllocateBlobElements(allocator, state.m_BlendTreeConstantIndexArray, 2);
        // Entry k is the tree of motion set k. In the third state the second entry is -1, so that
        // set has no tree although a second tree record is still stored: the seed holds a tree
        // that no index names.
        indices[0] = 0;
        indices[1] = s == 2 ? -1 : 1;
        test::MakeRecords(allocator, state.m_BlendTreeConstantArray, 2);
        FillTree(allocator, *state.m_BlendTreeConstantArray[0], kinds[2 * s]);
        FillTree(allocator, *state.m_BlendTreeConstantArray[1], kinds[2 * s + 1]);
    }
    // This transition keeps the defaults of a new record, unlike those of the states, which get a
    // destination and conditions.
    test::MakeRecords(allocator, machine.m_AnyStateTransitionConstantArray, 1);
    test::MakeRecords(allocator, machine.m_SelectorStateConstantArray, 1);
    SelectorStateConstant& selector = *machine.m_SelectorStateConstantArray[0];
    selector.m_IsEntry = true;
    test::MakeRecords(allocator, selector.m_TransitionConstantArray, 1);
    // The kinds of value that WalkMemory tells apart all occur, with two floats so that one typed
    // array has more than one entry. The count 8 in the call and in the loop below must follow the
    // length of this list.
    const uint32_t types[] = {kFloatType, kFloatType, kIntType, kBoolType, kTriggerType, kPositionType, kQuaternionType, kScaleType};
    controller->m_Values = ValueArrayConstantAllocFromTypes(types, 8, allocator);
    // The ids run from 0x10 to 0x17 in the order of the types, so the trees' 0x11 is the second
    // float.
    for (uint32_t i = 0; i < 8; ++i)
        controller->m_Values->m_ValueArray[i].m_ID = 0x10 + i;
    // The default values are laid out from m_Values, so the value records have to exist first.
    controller->m_DefaultValues = ValueArrayAlloc(*controller->m_Values, allocator);
    return controller;
}

// Writes the size and the controller as one stream, without a selector byte; that is passed
// separately when the seed is saved. A null controller is allowed and is how WriteSeeds makes the
// empty seed.
dynamic_array<uint8_t> WritePair(ControllerConstant* controller)
{
    test::ControllerBlobOwner owner;
    // A fixed figure, not a measurement of the controller.
    owner.m_ControllerSize = 8192;
    owner.m_Controller = controller;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamCacheWriter cache(bytes);
    BinaryWriteTransfer transfer(kTransferOptionNone, &owner.m_Allocator);
    transfer.GetCacheWriter().InitWrite(cache);
    owner.Transfer(transfer);
    // The bytes are complete once the writer has been told to finish, so this must come before the
    // return.
    transfer.GetCacheWriter().CompleteWriting();
    return bytes;
}

// The controller's stream followed by the stream of a memory made for it.
dynamic_array<uint8_t> WritePairAndMemory(ControllerConstant& controller, bool inTransition)
{
    // The controller has to come first: the memory fuzz target reads it from the front and takes
    // whatever follows as the memory.
    dynamic_array<uint8_t> bytes = WritePair(&controller);
    HeapBlobAllocator heap(kMemTempAlloc);
    ControllerMemory* memory = CreateControllerMemory(controller, heap);
    // Without a memory the seed is still usable and holds the controller's stream alone.
    if (memory == nullptr)
        return bytes;
    if (inTransition && memory->m_StateMachineMemory.size() != 0)
    {
        // The numbers fit the states that BuildController makes. State 1 is the default state, and
        // its one transition, index 0, leads to state 2. A change to the ring of destinations
        // there has to be followed here.
        StateMachineMemory& machine = *memory->m_StateMachineMemory[0];
        machine.m_InTransition = true;
        machine.m_NextStateIndex = 2;
        machine.m_TransitionIndex = 0;
        machine.m_TransitionSourceStateIndex = 1;
        machine.m_TransitionTime = 0.25f;
        memory->m_FirstEval = kControllerFirstEvalDone;
    }
    const dynamic_array<uint8_t> memoryBytes = test::WriteBlobBinary(*memory, heap);
    bytes.insert(bytes.end(), memoryBytes.begin(), memoryBytes.end());
    // The memory was serialized into its own byte array above, so it can be released before the
    // result is returned.
    DestroyControllerMemory(memory, heap);
    return bytes;
}

// Both constants are made on the heap allocator, while the skeletons and poses built here come
// from the body's allocator, so body has to outlive the writing. Saves are collected with &=, so
// one failed save does not keep the later ones from being tried.
bool WriteAvatarSeeds(const String& root)
{
    HeapBlobAllocator heap(kMemTempAlloc);
    test::SyntheticHumanoid body;
    body.Setup();
    xform rootX = XformIdentity();
    rootX.t = float3(0.0f, 1.0f, 0.0f, 0.0f);
    AvatarConstant* humanoid = AvatarConstantCreate(body.skeleton, body.defaultPose, body.global, body.human, nullptr, 1, rootX, heap);
    Skeleton* rig = SkeletonCreate(3, 1, body.allocator);
    // The nodes form a chain with parents -1, 0 and 1 and the ids 0x100, 0x101 and 0x102.
    for (uint32_t i = 0; i < 3; ++i)
    {
        rig->m_Node[i].m_ParentId = int32_t(i) - 1;
        rig->m_ID[i] = 0x100 + i;
    }
    // The skeleton was created with one axes entry, and the last node is the one that uses it.
    rig->m_Node[2].m_AxesId = 0;
    SkeletonPose* rigPose = SkeletonPoseAlloc(*rig, body.allocator);
    Skeleton* rootSkeleton = SkeletonCreate(2, 0, body.allocator);
    rootSkeleton->m_Node[1].m_ParentId = 0;
    // The root-motion skeleton leaves out the rig's middle node: its two ids are those of rig
    // nodes 0 and 2, so its positions and those of the rig differ from the second node on.
    rootSkeleton->m_ID[0] = 0x100;
    rootSkeleton->m_ID[1] = 0x102;
    AvatarConstant* plain = AvatarConstantCreate(rig, rigPose, rigPose, nullptr, rootSkeleton, 2, rootX, heap);
    bool ok = humanoid != nullptr && plain != nullptr;
    if (ok)
    {
        plain->m_RootMotionSkeletonPose = SkeletonPoseAlloc(*rootSkeleton, body.allocator);
        const dynamic_array<uint8_t> humanoidBytes = test::WriteBlobBinary(*humanoid, heap);
        const dynamic_array<uint8_t> plainBytes = test::WriteBlobBinary(*plain, heap);
        // The stored form of a root-motion skeleton without a pose: a pose of no xforms.
        SkeletonPose* posed = plain->m_RootMotionSkeletonPose.Get();
        SkeletonPose emptyRootPose;
        // This points at a local that is gone when the block ends. The real pose must be put back
        // before the avatar assets are written and before the constant is destroyed.
        plain->m_RootMotionSkeletonPose = &emptyRootPose;
        const dynamic_array<uint8_t> emptyRootPoseBytes = test::WriteBlobBinary(*plain, heap);
        plain->m_RootMotionSkeletonPose = posed;
        // Three streams under five selectors give fifteen seeds. The same bytes are used for each
        // selector, so the variants differ in how they are read and not in content.
        for (uint8_t selector : {uint8_t(0), uint8_t(1), uint8_t(3), uint8_t(7), uint8_t(9)})
        {
            ok &= fuzz::SaveSelectedSeed(root, "AvatarConstantFuzz", "synthetic-humanoid", selector, humanoidBytes);
            ok &= fuzz::SaveSelectedSeed(root, "AvatarConstantFuzz", "plain-rig", selector, plainBytes);
            ok &= fuzz::SaveSelectedSeed(root, "AvatarConstantFuzz", "plain-rig-empty-root-pose", selector, emptyRootPoseBytes);
        }
        // AvatarFuzz: the avatar assets holding them, with a path table, for both reads.
        for (const auto& [name, constant] : {std::pair<const char*, AvatarConstant*>{"synthetic-humanoid", humanoid},
                                             {"older-humanoid", humanoid}, {"plain-rig", plain}})
        {
            // A new avatar is made for each name. Two of the names share the humanoid constant,
            // and the second differs by the shortened node map set below.
            Avatar avatar(kMemTempAlloc);
            avatar.SetName(name);
            AvatarTOS tos(kMemTempAlloc);
            AddTransformPathToTOS(tos, String("Rig"));
            AddTransformPathToTOS(tos, String("Rig/Hips"));
            AddTransformPathToTOS(tos, String("Rig/Hips/Spine"));
            avatar.SetAsset(*constant, tos);
            // Older data: a human node map of one entry, which the loader's repair rebuilds.
            if (std::string(name) == "older-humanoid" && avatar.GetAsset() != nullptr)
                const_cast<AvatarConstant*>(avatar.GetAsset())->m_HumanSkeletonIndexCount = 1;
            // Written after the change to the node map, so that the older form reaches the seed.
            dynamic_array<uint8_t> bytes(kMemTempAlloc);
            MemoryStreamCacheWriter cache(bytes);
            BinaryWriteTransfer transfer(kTransferOptionNone);
            transfer.GetCacheWriter().InitWrite(cache);
            avatar.VirtualTransfer(transfer);
            transfer.GetCacheWriter().CompleteWriting();
            for (uint8_t selector : {uint8_t(0), uint8_t(1)})
                ok &= fuzz::SaveSelectedSeed(root, "AvatarFuzz", name, selector, bytes);
        }
    }
    // Reached when a constant could not be made as well, so either pointer may be null here.
    AvatarConstantDestroy(plain, heap);
    AvatarConstantDestroy(humanoid, heap);
    return ok;
}

bool WriteAvatarMaskSeeds(const String& root)
{
    AvatarMask edited(kMemTempAlloc);
    AvatarMask fresh(kMemTempAlloc);
    edited.SetName("Upper");
    edited.SetHumanoidBodyPartActive(3, false);
    edited.SetHumanoidBodyPartActive(9, false);
    // The count comes before the entries, as the calls below fill entries 0 and 1. Entry 2 gets
    // neither path nor weight and entry 0 keeps its initial weight, so the seed mixes edited and
    // untouched entries.
    edited.SetTransformCount(3);
    edited.SetTransformPath(0, String("Hips"));
    edited.SetTransformPath(1, String("Hips/Spine"));
    edited.SetTransformWeight(1, 1.0f);
    bool ok = true;
    // The second mask is written exactly as constructed, which gives the target a mask without any
    // edits.
    for (const auto& [name, mask] : {std::pair<const char*, AvatarMask*>{"edited", &edited}, {"new", &fresh}})
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryStreamCacheWriter cache(bytes);
        BinaryWriteTransfer transfer(kTransferOptionNone);
        transfer.GetCacheWriter().InitWrite(cache);
        mask->VirtualTransfer(transfer);
        transfer.GetCacheWriter().CompleteWriting();
        for (uint8_t selector : {uint8_t(0), uint8_t(1)})
            ok &= fuzz::SaveSelectedSeed(root, "AvatarMaskFuzz", name, selector, bytes);
    }
    return ok;
}

// ClipCurvesFuzz: curves of every kind, and none, for both reads.
bool WriteClipCurveSeeds(const String& root)
{
    // Two extremes are enough here: lists filled by the shared fixture, and lists left as
    // constructed.
    test::ClipCurveLists full;
    test::FillClipCurveLists(full);
    test::ClipCurveLists empty;
    HeapBlobAllocator heap(kMemTempAlloc);
    bool ok = true;
    for (const uint8_t selector : {uint8_t(0), uint8_t(1)})
    {
        ok &= fuzz::SaveSelectedSeed(root, "ClipCurvesFuzz", "every-kind", selector, test::WriteBlobBinary(full, heap));
        ok &= fuzz::SaveSelectedSeed(root, "ClipCurvesFuzz", "empty", selector, test::WriteBlobBinary(empty, heap));
    }
    return ok;
}

// The clip is made as a registered object and not as a local, so whoever calls this must release
// it with Object::Delete.
AnimationClip* ProduceClip()
{
    return static_cast<AnimationClip*>(
        ProduceObject(&AnimationClip::s_TypeRecord, &AnimationClip::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
}

// AnimationClipFuzz: a clip of a rotation and a float curve, an event and a muscle clip of three
// constant curves named by a position binding, and a clip of nothing (written with the default
// muscle clip), for the binary (0) and the tolerant (2) read.
bool WriteClipObjectSeeds(const String& root)
{
    AnimationClip* full = ProduceClip();
    full->SetName("Seed");
    // Two keys one second apart. The second rotation is of unit length: 0.6 squared plus 0.8
    // squared is 0.36 + 0.64 = 1.
    QuaternionCurve& rotation = AppendClipCurve(full->GetRotationCurves());
    rotation.path = "Hips";
    rotation.curve.AddKey(KeyframeQuaternion(0.0f, Quaternionf(0, 0, 0, 1)));
    rotation.curve.AddKey(KeyframeQuaternion(1.0f, Quaternionf(0, 0.6f, 0, 0.8f)));
    FloatCurve& value = AppendClipCurve(full->GetFloatCurves());
    value.attribute = "m_Intensity";
    value.curve.AddKey(Keyframe(0.0f, 1.0f));
    full->GetEvents().emplace_back().functionName = "OnStep";
    // The muscle clip and its constants are taken from the clip's own block allocator, so they are
    // not released separately here; they have to live as long as the clip refers to them.
    BlockBlobAllocator& allocator = full->GetBlockAllocator();
    Clip* clip = CreateClip(allocator);
    float* constants = static_cast<float*>(allocator.Allocate(3 * sizeof(float), 4));
    constants[0] = 1.0f;
    constants[1] = 2.0f;
    constants[2] = 3.0f;
    clip->m_ConstantClip.data.Assign(constants, 3);
    full->SetMuscleClip(CreateClipMuscleConstant(clip, allocator), 4096);
    // One position binding covers the three constants, one for each component: x is 1, y is 2 and
    // z is 3.
    full->GetBindingConstant().genericBindings.push_back(GenericBinding{.path = 7, .attribute = kTransformPropertyPosition, .typeID = 4});
    AnimationClip* empty = ProduceClip();
    // Both clips are turned into bytes before they are deleted, and the loop below works on those
    // bytes alone.
    const dynamic_array<uint8_t> fullBytes = test::WriteObjectBytes(*full);
    const dynamic_array<uint8_t> emptyBytes = test::WriteObjectBytes(*empty);
    Object::Delete(full);
    Object::Delete(empty);
    bool ok = true;
    // The tolerant read is selector 2 for this target, not 1 as in the other seeds written here.
    for (const uint8_t selector : {uint8_t(0), uint8_t(2)})
    {
        ok &= fuzz::SaveSelectedSeed(root, "AnimationClipFuzz", "writer-full", selector, fullBytes);
        ok &= fuzz::SaveSelectedSeed(root, "AnimationClipFuzz", "writer-empty", selector, emptyBytes);
    }
    return ok;
}

bool WriteSeeds(const String& root)
{
    // Owns both controllers, so it stays alive until their streams have been made.
    LinearBlobAllocator allocator(kMemTempAlloc);
    ControllerConstant* controller = BuildController(allocator);
    const dynamic_array<uint8_t> full = WritePair(controller);
    const dynamic_array<uint8_t> empty = WritePair(nullptr);
    // A second kind of empty, different from the null controller above. The memory fuzz target
    // returns at once when the stream holds no controller, so its empty seed needs a real
    // controller without machines or values.
    ControllerConstant* emptyController = allocator.Construct<ControllerConstant>(8);
    // An array cannot have zero length in C++, so it holds one type, and the count of 0 passed
    // below leaves that type out.
    const uint32_t noTypes[] = {kFloatType};
    emptyController->m_Values = ValueArrayConstantAllocFromTypes(noTypes, 0, allocator);
    emptyController->m_DefaultValues = ValueArrayAlloc(*emptyController->m_Values, allocator);
    const dynamic_array<uint8_t> fullWithMemory = WritePairAndMemory(*controller, true);
    const dynamic_array<uint8_t> emptyWithMemory = WritePairAndMemory(*emptyController, false);
    bool ok = true;
    for (uint8_t selector : {uint8_t(0), uint8_t(1)})
    {
        ok &= fuzz::SaveSelectedSeed(root, "ControllerMemoryFuzz", "every-kind", selector, fullWithMemory);
        ok &= fuzz::SaveSelectedSeed(root, "ControllerMemoryFuzz", "empty", selector, emptyWithMemory);
    }
    for (uint8_t selector : {uint8_t(0), uint8_t(1), uint8_t(3)})
    {
        ok &= fuzz::SaveSelectedSeed(root, "ControllerConstantFuzz", "every-kind", selector, full);
        ok &= fuzz::SaveSelectedSeed(root, "ControllerConstantFuzz", "empty", selector, empty);
    }
    // The writers run from left to right and the first that fails stops those after it. The result
    // of the controller seeds comes last, so a failed save there does not keep the avatar, mask
    // and clip seeds from being written.
    return WriteAvatarSeeds(root) && WriteAvatarMaskSeeds(root) && WriteClipCurveSeeds(root) && WriteClipObjectSeeds(root) && ok;
}
} // namespace
} // namespace morix

// The engine layer's start and cleanup are handed over along with the writer, so WriteSeeds does
// not start or stop anything itself.
int main(int argc, char** argv)
{
    return morix::fuzz::RunSeedWriter(argc, argv, &morix::InitializeSceneContentLayer, &morix::CleanupSceneContentLayer,
                                      &morix::WriteSeeds);
}

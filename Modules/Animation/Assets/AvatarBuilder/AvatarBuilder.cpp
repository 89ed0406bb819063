/*
 * Turns a game object's transform hierarchy and a human description into the constant data of an
 * avatar. BuildAvatar checks the description, has PrepareTransforms walk the hierarchy into a
 * build list and, for a human, a pruned check list, and then passes the build list to
 * BuildAvatarConstant. There a node is a position in the build list, and that number is shared by
 * the skeleton, the poses and the name tables. The walk lists parents before their children, an
 * order the human and root-motion skeletons depend on. The records come from one allocator local
 * to the build and reach the avatar in a single last step, so a build that stops early leaves the
 * avatar as it was.
 */
#include "Modules/Animation/Assets/AvatarBuilder/AvatarBuilder.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>

#include "Foundation/Containers/StringHashMap.h"
#include "Foundation/Hashing/CRC32.h"
#include "Foundation/Strings/Formatting.h"
#include "Runtime/Serialization/LinearBlobAllocator.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Animation/Assets/AvatarBuilder/AvatarBuildMessages.h"
#include "Modules/Animation/Human/AvatarConstant.h"
#include "Modules/Animation/Human/AvatarRecords.h"
#include "Modules/Animation/Human/Hand.h"
#include "Modules/Animation/Human/HumanSetup.h"
#include "Modules/Animation/Human/HumanTrait.h"
#include "Modules/Animation/Human/HumanTraits.h"
#include "Modules/Animation/Human/SkeletonOperations.h"
#include "Modules/Animation/Human/SkeletonPose.h"

namespace morix
{
namespace
{
constexpr float kDegreesToRadians = 0.017453292f;

// The seven tuning floats travel as one block from the description into the human.
static_assert(offsetof(HumanDescription, feetSpacing) - offsetof(HumanDescription, armTwist) == 6 * sizeof(float));
// With six floats' distance between the first and the last field in both structs, the block copy
// of seven floats in BuildHuman fits. The asserts compare the ends alone, so the fields between
// must be kept in the same order by hand.
static_assert(offsetof(Human, m_FeetSpacing) - offsetof(Human, m_ArmTwist) == 6 * sizeof(float));

uint32_t PathID(const char* text, size_t length) { return ComputeCrc32(text, length); }

// The names of a list ordered by their hash, then by position: the first match or every match
// of a name in list order, as the build's lookups are specified, without a pass over the list
// for each name looked up. The names must outlive the index.
class NameIndex
{
public:
    // nameOf has to return a reference to a stored String: the entries keep its character pointer,
    // which would dangle if it came from a temporary.
    template<class NameOf>
    NameIndex(size_t count, NameOf nameOf) : m_Entries(kMemTempAlloc)
    {
        m_Entries.resize_uninitialized(count);
        for (size_t i = 0; i < count; ++i)
        {
            const String& name = nameOf(i);
            m_Entries[i] = Entry{HashStringKey(name.c_str(), name.length()), uint32_t(i), name.c_str(), name.length()};
        }
        // The position breaks ties between equal hashes; std::sort is not stable, and without it
        // matches could come out of list order.
        std::sort(m_Entries.begin(), m_Entries.end(),
                  [](const Entry& a, const Entry& b) { return a.hash != b.hash ? a.hash < b.hash : a.position < b.position; });
    }

    // Calls visit(position) for each position whose name is the text, in list order, until it
    // returns false.
    template<class Visit>
    void ForEachMatch(const char* text, size_t length, Visit visit) const
    {
        const uint32_t hash = HashStringKey(text, length);
        const Entry* at = std::lower_bound(m_Entries.begin(), m_Entries.end(), hash, [](const Entry& e, uint32_t h) { return e.hash < h; });
        // Different names can share a hash, so length and bytes are compared as well. visit runs
        // only on a true match, as the last term of the condition, and its false ends the search.
        for (; at != m_Entries.end() && at->hash == hash; ++at)
            if (at->length == length && (length == 0 || std::memcmp(at->characters, text, length) == 0) && !visit(at->position))
                return;
    }
    // The first position of the name, or -1.
    int32_t Find(const String& name) const
    {
        int32_t found = -1;
        ForEachMatch(name.c_str(), name.length(), [&](uint32_t position) {
            // Matches arrive in list order, so stopping at the first one yields the lowest
            // position.
            found = int32_t(position);
            return false;
        });
        return found;
    }

private:
    // One name of the list. The characters are borrowed from the caller's string, not copied.
    struct Entry
    {
        uint32_t hash;
        uint32_t position;
        const char* characters;
        size_t length;
    };
    dynamic_array<Entry> m_Entries;
};

// The unused fourth component is 0 for the translation and 1 for the scale.
xform ToXform(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    xform x;
    x.t = float3(position.x, position.y, position.z, 0.0f);
    x.q = float4(rotation.x, rotation.y, rotation.z, rotation.w);
    x.s = float3(scale.x, scale.y, scale.z, 1.0f);
    return x;
}

int32_t CountMarked(const dynamic_array<bool>& marks)
{
    int32_t count = 0;
    for (bool mark : marks)
        count += mark ? 1 : 0;
    return count;
}

// Every node named as the transform of the human bone of that name gets the bone; the number
// of nodes so marked.
int32_t MarkBoneNodes(const HumanDescription& description, const NameIndex& transformNames, const char* humanName, int32_t bone,
                      dynamic_array<int32_t>& boneOfNode)
{
    const HumanBoneMapping* entry = FindHumanBoneByHumanName(description.humanBones.begin(), description.humanBones.end(), humanName);
    if (entry == nullptr)
        return 0;
    int32_t marked = 0;
    transformNames.ForEachMatch(entry->boneName.c_str(), entry->boneName.length(), [&](uint32_t node) {
        // Tested before the node is overwritten. If two bones name the same transform, the first
        // call counts 1, the second counts 0, and the node ends up with the second bone.
        marked += boneOfNode[node] < 0 ? 1 : 0;
        boneOfNode[node] = bone;
        return true;
    });
    return marked;
}

// Overwrites the limits of the node's axes record with the entry's, turned from degrees to radians
// (90 becomes about 1.5708). A bone without an entry, without the custom flag, or without a node
// or axes record keeps the limits it has.
void SetCustomLimit(Skeleton& skeleton, int32_t node, const HumanBoneMapping* entry)
{
    if (entry == nullptr || !entry->limit.useCustomLimit || node < 0 || uint32_t(node) >= skeleton.m_Count)
        return;
    const int32_t axes = skeleton.m_Node[node].m_AxesId;
    if (axes < 0 || uint32_t(axes) >= skeleton.m_AxesCount)
        return;
    const Vector3f& low = entry->limit.min;
    const Vector3f& high = entry->limit.max;
    SkeletonLimit& limit = skeleton.m_AxesArray[axes].m_Limit;
    limit.m_Min = float3(low.x * kDegreesToRadians, low.y * kDegreesToRadians, low.z * kDegreesToRadians, 0.0f);
    limit.m_Max = float3(high.x * kDegreesToRadians, high.y * kDegreesToRadians, high.z * kDegreesToRadians, 0.0f);
}

// The human of a checked human build list, from the avatar skeleton and its rest pose; null
// when the list has no hips or the allocator refuses.
Human* BuildHuman(const HumanDescription& description, const NamedTransformList& transforms, const Skeleton& avatarSkeleton,
                  const SkeletonPose& restPose, SkeletonPose& globalWork, BlobAllocator& allocator)
{
    const size_t count = transforms.size();
    // Three separate tables, because one transform may be named by a body bone and by a finger of
    // either hand at once. -1 marks a node without a bone of that kind.
    dynamic_array<int32_t> bodyOfNode(kMemTempAlloc);
    dynamic_array<int32_t> leftOfNode(kMemTempAlloc);
    dynamic_array<int32_t> rightOfNode(kMemTempAlloc);
    bodyOfNode.resize_initialized(count, -1);
    leftOfNode.resize_initialized(count, -1);
    rightOfNode.resize_initialized(count, -1);
    const NameIndex transformNames(count, [&](size_t node) -> const String& { return transforms[node].name; });
    for (int32_t bone = 0; bone < HumanTrait::BodyBoneCount(); ++bone)
        MarkBoneNodes(description, transformNames, HumanTrait::BodyBoneName(bone), bone, bodyOfNode);
    int32_t leftMarked = 0;
    int32_t rightMarked = 0;
    for (int32_t finger = 0; finger < kHandBoneCount; ++finger)
    {
        leftMarked += MarkBoneNodes(description, transformNames, HumanTrait::LeftFingerBoneName(finger), finger, leftOfNode);
        rightMarked += MarkBoneNodes(description, transformNames, HumanTrait::RightFingerBoneName(finger), finger, rightOfNode);
    }
    // A hand exists once at least one of its finger bones was found among the transforms.
    const bool hasLeftHand = leftMarked > 0;
    const bool hasRightHand = rightMarked > 0;

    int32_t hips = -1;
    uint32_t boneNodes = 0;
    for (size_t node = 0; node < count; ++node)
    {
        // The loop does not stop at the first match, so with two transforms of that name the later
        // one becomes the hips, in line with the bone indices set further down.
        if (bodyOfNode[node] == kHips)
            hips = int32_t(node);
        // Counts bones rather than nodes: a node with both a body bone and a finger adds 2 but
        // takes one axes record below. The sum is therefore enough room for the axes, at times
        // more than is used.
        boneNodes += (bodyOfNode[node] >= 0 ? 1 : 0) + (leftOfNode[node] >= 0 ? 1 : 0) + (rightOfNode[node] >= 0 ? 1 : 0);
    }
    if (hips < 0)
        return nullptr;

    // The human skeleton: the marked chains below one extra top node.
    dynamic_array<bool> marked(kMemTempAlloc);
    marked.resize_initialized(count, false);
    for (size_t node = 0; node < count; ++node)
        if (bodyOfNode[node] >= 0 || leftOfNode[node] >= 0 || rightOfNode[node] >= 0)
            SkeletonMarkChain(marked, avatarSkeleton, int32_t(node), hips);
    const int32_t markedCount = CountMarked(marked);
    // One more node than marked, for the top node at index 0; the marked nodes follow from index
    // 1.
    Skeleton* skeleton = SkeletonCreate(uint32_t(markedCount + 1), boneNodes, allocator);
    if (skeleton == nullptr)
        return nullptr;
    const int32_t hipsParent = avatarSkeleton.m_Node[hips].m_ParentId;
    // The top node takes the identifier of the hips' parent, so the parent lookup in the loop
    // below resolves the hips to node 0. Hips without a parent leave it 0.
    skeleton->m_ID[0] = hipsParent >= 0 ? avatarSkeleton.m_ID[hipsParent] : 0;
    skeleton->m_Node[0].m_ParentId = -1;
    skeleton->m_Node[0].m_AxesId = -1;
    int32_t humanNode = 1;
    int32_t nextAxes = 0;
    for (size_t node = 0; node < count; ++node)
    {
        if (!marked[node])
            continue;
        const int32_t parent = avatarSkeleton.m_Node[node].m_ParentId;
        skeleton->m_ID[humanNode] = avatarSkeleton.m_ID[node];
        // The search covers the human skeleton while it is being filled. It works because the list
        // holds parents before children: a marked parent already has its identifier written when
        // its child looks for it.
        skeleton->m_Node[humanNode].m_ParentId = parent >= 0 ? SkeletonFindNode(*skeleton, avatarSkeleton.m_ID[parent]) : -1;
        const bool carriesBone = bodyOfNode[node] >= 0 || leftOfNode[node] >= 0 || rightOfNode[node] >= 0;
        // Axes records are handed out in node order to the nodes that carry a bone: bone, plain,
        // bone gives 0, -1, 1.
        skeleton->m_Node[humanNode].m_AxesId = carriesBone ? nextAxes++ : -1;
        ++humanNode;
    }

    SkeletonPose* humanPose = SkeletonPoseAlloc(*skeleton, allocator);
    SkeletonPose* global = SkeletonPoseAlloc(*skeleton, allocator);
    if (humanPose == nullptr || global == nullptr)
        return nullptr;
    Human* human = HumanCreate(skeleton, humanPose, 0, 0, allocator);
    if (human == nullptr)
        return nullptr;
    Hand* leftHand = hasLeftHand ? HandCreate(allocator) : nullptr;
    Hand* rightHand = hasRightHand ? HandCreate(allocator) : nullptr;
    // A hand that was asked for but could not be allocated fails the whole human, rather than
    // leaving one that seems to lack the hand.
    if ((hasLeftHand && leftHand == nullptr) || (hasRightHand && rightHand == nullptr))
        return nullptr;
    human->m_LeftHand.Set(leftHand);
    human->m_RightHand.Set(rightHand);
    human->m_HasLeftHand = hasLeftHand;
    human->m_HasRightHand = hasRightHand;

    // A bone carried by two nodes ends on the later one.
    for (size_t node = 0; node < count; ++node)
    {
        const uint32_t id = avatarSkeleton.m_ID[node];
        // The stored index is a node of the human skeleton, not of the avatar skeleton; the path
        // identifier links the two.
        if (bodyOfNode[node] >= 0)
            human->m_HumanBoneIndex[bodyOfNode[node]] = SkeletonFindNode(*skeleton, id);
        if (leftHand != nullptr && leftOfNode[node] >= 0)
            leftHand->m_HandBoneIndex[leftOfNode[node]] = SkeletonFindNode(*skeleton, id);
        if (rightHand != nullptr && rightOfNode[node] >= 0)
            rightHand->m_HandBoneIndex[rightOfNode[node]] = SkeletonFindNode(*skeleton, id);
    }

    std::memcpy(&human->m_ArmTwist, &description.armTwist, 7 * sizeof(float));
    human->m_HasTDoF = description.hasTranslationDoF;

    // Global transforms are computed over the full avatar skeleton and then copied by identifier,
    // so transforms above the hips that have no node of their own in the human skeleton still
    // count in the global pose.
    SkeletonPoseComputeGlobal(avatarSkeleton, restPose, globalWork);
    SkeletonPoseCopyByID(avatarSkeleton, globalWork, *skeleton, *global);
    // Must follow the copy: the top node shares its identifier with the hips' parent and could
    // have received that transform.
    global->m_X[0] = XformIdentity();

    HumanAdjustMass(*human);
    HumanSetupFromGlobalPose(*human, *global);
    HumanSetupColliders(*human, *global);
    if (leftHand != nullptr)
        HandSetupAxes(*leftHand, *global, *skeleton, true);
    if (rightHand != nullptr)
        HandSetupAxes(*rightHand, *global, *skeleton, false);

    // Custom limits replace what the set-up chose: body bones, then the left and right fingers.
    const HumanBoneMapping* first = description.humanBones.begin();
    const HumanBoneMapping* last = description.humanBones.end();
    // Bones the description does not map yield a null entry, which SetCustomLimit ignores.
    for (int32_t bone = 0; bone < HumanTrait::BodyBoneCount(); ++bone)
        SetCustomLimit(*skeleton, human->m_HumanBoneIndex[bone], FindHumanBoneByHumanName(first, last, HumanTrait::BodyBoneName(bone)));
    for (const Hand* hand : {static_cast<const Hand*>(leftHand), static_cast<const Hand*>(rightHand)})
    {
        if (hand == nullptr)
            continue;
        for (int32_t finger = 0; finger < kHandBoneCount; ++finger)
        {
            // A null hand was skipped above, so equality with leftHand really means the left one.
            const char* name = hand == leftHand ? HumanTrait::LeftFingerBoneName(finger) : HumanTrait::RightFingerBoneName(finger);
            SetCustomLimit(*skeleton, hand->m_HandBoneIndex[finger], FindHumanBoneByHumanName(first, last, name));
        }
    }
    return human;
}

// The chain from the avatar root down to the root-motion node, parents in chain order.
Skeleton* BuildRootMotionSkeleton(const Skeleton& avatarSkeleton, int32_t rootMotionNode, BlobAllocator& allocator)
{
    dynamic_array<bool> marked(kMemTempAlloc);
    marked.resize_initialized(avatarSkeleton.m_Count, false);
    // Node 0 is the avatar root; the walk up from the root-motion node ends there, or earlier at a
    // node whose parent is not listed.
    SkeletonMarkChain(marked, avatarSkeleton, rootMotionNode, 0);
    Skeleton* skeleton = SkeletonCreate(uint32_t(CountMarked(marked)), 0, allocator);
    if (skeleton == nullptr)
        return nullptr;
    int32_t chainNode = 0;
    for (uint32_t node = 0; node < avatarSkeleton.m_Count; ++node)
    {
        if (!marked[node])
            continue;
        skeleton->m_ID[chainNode] = avatarSkeleton.m_ID[node];
        // The marked nodes form a single chain and ancestors come first in the list, so the
        // previous one is the parent. Nodes 0, 4 and 7 become 0, 1 and 2 with parents -1, 0 and 1.
        skeleton->m_Node[chainNode].m_ParentId = chainNode - 1;
        skeleton->m_Node[chainNode].m_AxesId = -1;
        ++chainNode;
    }
    return skeleton;
}
} // namespace

// Which entries the removal of unused leaves keeps. It removes from the end: an entry stays when
// one of its children is named by itself or by a later entry that stays, or when a human bone
// names it.
void AvatarBuilder::MarkUsedTransforms(const NamedTransformList& transforms, const HumanDescription& description, dynamic_array<bool>& keep)
{
    const size_t count = transforms.size();
    keep.resize_initialized(count, false);
    // Runs backwards so that the children of an entry, which come later in the list, are decided
    // before it. In a chain Hips, Leg, Foot, Toe with Foot mapped to a human bone, Toe is dropped,
    // Foot stays for its mapping, and Leg and Hips stay for their children.
    for (size_t at = count; at-- > 0;)
    {
        const Transform& transform = *transforms[at].transform;
        bool used = false;
        for (uint32_t child = 0; child < transform.GetChildCount() && !used; ++child)
        {
            const char* name = transform.GetChild(child)->GetName();
            // Children are matched by name, not by transform. The entry itself takes part although
            // its own mark is not set yet, so a child bearing its parent's name keeps the parent.
            for (size_t other = at; other < count && !used; ++other)
                used = (other == at || keep[other]) && transforms[other].name == name;
        }
        if (!used)
            used = FindHumanBoneByBoneName(description.humanBones.begin(), description.humanBones.end(), transforms[at].name) != nullptr;
        keep[at] = used;
    }
}

// Marks the node and its ancestors up to and including stop. If stop is not among the ancestors,
// the marks run on to the top of the chain. A negative node marks nothing, and parent links must
// not form a loop.
void SkeletonMarkChain(dynamic_array<bool>& marks, const Skeleton& skeleton, int32_t node, int32_t stop)
{
    for (int32_t at = node; at >= 0 && uint32_t(at) < skeleton.m_Count && size_t(at) < marks.size(); at = skeleton.m_Node[at].m_ParentId)
    {
        marks[at] = true;
        if (at == stop)
            break;
    }
}

// Returns an empty string once the checks have passed and the build has run; otherwise the text of
// the check that failed, prefixed with the object's name.
String AvatarBuilder::BuildAvatar(Avatar& avatar, GameObject& gameObject, const HumanDescription& description,
                                  AvatarBuildOptions options)
{
    String error(kMemString);
    const bool human = options.avatarType == kAvatarTypeHuman;
    // The check of the human bones looks at the description alone and runs before the hierarchy is
    // walked; other avatar types skip it.
    if (!human || description.CheckHumanBones(error))
    {
        NamedTransformList buildList(kMemTempAlloc);
        NamedTransformList checkList(kMemTempAlloc);
        if (PrepareTransforms(gameObject, buildList, checkList, description, options, error))
        {
            BuildAvatarConstant(avatar, buildList, gameObject, description, options);
            return String(kMemString);
        }
    }
    return FormatString("AvatarBuilder '%s': %s", gameObject.GetName(), error.c_str());
}

// Lists the subtree depth first, each parent before its children and siblings in child order.
// Entries are appended, so whatever the list already holds stays in front.
void AvatarBuilder::CollectTransforms(Transform& root, NamedTransformList& transforms, const dynamic_array<String>& filter)
{
    String path = CalculateTransformPath(&root, root.GetRoot());
    struct Visit
    {
        Transform* transform;
        uint32_t depth;
    };
    dynamic_array<Visit> pending(kMemTempAlloc);
    // The path length and the unfinished CRC-32 of the path of the transform last visited at
    // each depth: a transform's parent path is the one of the depth above it, since the walk is
    // depth first, so its hash goes on from the parent's over the bytes it appends.
    struct PathAtDepth
    {
        size_t length;
        uint32_t crc;
    };
    dynamic_array<PathAtDepth> pathAtDepth(kMemTempAlloc);
    pending.push_back(Visit{&root, 0});
    // Room for the whole subtree at once: growing the list would move every entry's strings.
    transforms.reserve(transforms.size() + Transform::CountSubtree(root));
    const NameIndex filterNames(filter.size(), [&](size_t k) -> const String& { return filter[k]; });
    while (!pending.empty())
    {
        const Visit visit = pending.back();
        pending.pop_back();
        Transform& transform = *visit.transform;
        const char* name = transform.GetName();
        uint32_t crc = Crc32Begin();
        if (visit.depth > 0)
        {
            // The slot one depth up still belongs to this transform's parent. After A and its
            // child B, a sibling C of A cuts the path back to the root's length and appends its
            // own name.
            const PathAtDepth parent = pathAtDepth[visit.depth - 1];
            path.resize(parent.length);
            AppendPathComponent(path, name);
            // CRC-32 can be continued byte by byte, so hashing the appended part gives the same
            // value as hashing the whole path again.
            crc = Crc32Update(parent.crc, path.c_str() + parent.length, path.length() - parent.length);
        }
        else
            crc = Crc32Update(crc, path.c_str(), path.length());
        // Sets the length to this depth, dropping slots left by a deeper branch; a new slot is
        // filled on the next line before it can be read.
        pathAtDepth.resize_uninitialized(visit.depth + 1);
        pathAtDepth[visit.depth] = PathAtDepth{path.length(), crc};

        bool listed = filter.empty();
        if (!listed)
            filterNames.ForEachMatch(name, std::strlen(name), [&](uint32_t) {
                listed = true;
                return false;
            });
        // A transform the filter leaves out gets no entry, but its children are still visited. A
        // listed node can thus have a parent that is not in the list.
        if (listed)
        {
            NamedTransform& entry = transforms.emplace_back();
            entry.name = name;
            entry.path = path;
            entry.transform = &transform;
            // The finished value goes into the entry, while pathAtDepth keeps the unfinished one
            // that the children continue from.
            entry.pathHash = Crc32End(crc);
        }
        // Children are pushed last to first, since the stack returns them in reverse; that gives
        // the first child first.
        for (uint32_t child = transform.GetChildCount(); child-- > 0;)
            pending.push_back(Visit{transform.GetChild(child), visit.depth + 1});
    }
}

// Fills the lists and returns false with the error set when the object has no transform, is not
// the top of its hierarchy, lacks the named root-motion transform, or fails the human checks. Only
// a human avatar fills checkList.
bool AvatarBuilder::PrepareTransforms(GameObject& gameObject, NamedTransformList& buildList, NamedTransformList& checkList,
                                      const HumanDescription& description, AvatarBuildOptions options, String& error)
{
    Transform* root = gameObject.QueryTransform();
    if (root == nullptr)
        return SetAvatarBuildError(error, AvatarBuildMessage::kNoTransform, gameObject.GetName());
    if (root->GetParent() != nullptr)
        return SetAvatarBuildError(error, AvatarBuildMessage::kRootNotTopMost, root->GetName(), root->GetRoot()->GetName());

    // The whole subtree serves only the root-motion check.
    if (options.avatarType == kAvatarTypeGeneric && !description.rootMotionBoneName.empty())
    {
        const dynamic_array<String> noFilter(kMemTempAlloc);
        NamedTransformList everything(kMemTempAlloc);
        CollectTransforms(*root, everything, noFilter);
        // The name is sought without the filter. A root-motion transform that exists but is
        // filtered out passes here, is then not found in BuildAvatarConstant, and the avatar is
        // built without a root-motion skeleton.
        if (FindTransformIndexByName(everything.begin(), everything.end(), description.rootMotionBoneName) < 0)
            return SetAvatarBuildError(error, AvatarBuildMessage::kRootMotionMissing, description.rootMotionBoneName.c_str());
    }

    dynamic_array<String> filter(kMemTempAlloc);
    // If the description has no skeleton bones the filter stays empty, which CollectTransforms
    // takes as no filter at all.
    if (options.filterBySkeleton)
        for (const SkeletonBone& bone : description.skeletonBones)
            filter.push_back(bone.name);
    CollectTransforms(*root, buildList, filter);
    if (options.avatarType != kAvatarTypeHuman)
        return true;
    // A second walk with the same filter lists the same entries: the check list is the build
    // list without its unused leaves, its entries referring to the build list's names and paths
    // as they are kept rather than copying them.
    dynamic_array<bool> keep(kMemTempAlloc);
    MarkUsedTransforms(buildList, description, keep);
    checkList.reserve(checkList.size() + buildList.size());
    for (size_t at = 0; at < buildList.size(); ++at)
        if (keep[at])
        {
            const NamedTransform& kept = buildList[at];
            NamedTransform& entry = checkList.emplace_back();
            // The borrowed characters belong to buildList, which must neither change nor go away
            // while checkList is in use. BuildAvatar declares buildList first, so it is destroyed
            // last.
            entry.name = String::Borrow(kept.name.c_str(), kept.name.length(), kMemTempAlloc);
            entry.path = String::Borrow(kept.path.c_str(), kept.path.length(), kMemTempAlloc);
            entry.transform = kept.transform;
            entry.pathHash = kept.pathHash;
        }
    // The pruned list serves this check alone; the avatar is built from buildList, unused leaves
    // included.
    return description.CheckHumanTransforms(checkList, *root, error);
}

void AvatarBuilder::RemoveUnusedLeafTransforms(NamedTransformList& transforms, const HumanDescription& description)
{
    dynamic_array<bool> keep(kMemTempAlloc);
    // The marks are complete before the first entry moves, because marking reads the names of
    // other entries.
    MarkUsedTransforms(transforms, description, keep);
    size_t kept = 0;
    for (size_t at = 0; at < transforms.size(); ++at)
        if (keep[at])
        {
            // Entries slide forward in their old order; the test avoids moving an entry onto
            // itself while nothing has been dropped yet.
            if (kept != at)
                transforms[kept] = std::move(transforms[at]);
            ++kept;
        }
    transforms.resize(kept);
}

void AvatarBuilder::ReadLocalPose(SkeletonPose& pose, const NamedTransformList& transforms)
{
    // Stops at the shorter of the list and the pose; pose nodes beyond the list are left
    // untouched.
    for (size_t node = 0; node < transforms.size() && node < pose.m_Count; ++node)
    {
        const Transform& transform = *transforms[node].transform;
        pose.m_X[node] = ToXform(transform.GetLocalPosition(), transform.GetLocalRotation(), transform.GetLocalScale());
    }
}

void AvatarBuilder::BuildAvatarConstant(Avatar& avatar, const NamedTransformList& transforms, GameObject&,
                                        const HumanDescription& description, AvatarBuildOptions options)
{
    // Backs the skeletons, poses, human and constant made below. It is local to this call, so
    // pointers into it must not be kept after the return.
    LinearBlobAllocator allocator(kMemTempAlloc, kMinimumBlockSize);
    AvatarTOS names(kMemTempAlloc);
    const uint32_t count = uint32_t(transforms.size());

    // No axes records: these belong to the human skeleton, which BuildHuman creates separately.
    Skeleton* skeleton = SkeletonCreate(count, 0, allocator);
    if (skeleton == nullptr)
        return;
    // The table of names gets each node's path under its identifier unless the identifier is
    // there already: ordered by identifier once, the earlier node first among equals, rather
    // than an ordered insertion a node.
    struct KeyedNode
    {
        uint32_t key;
        uint32_t node;
    };
    dynamic_array<KeyedNode> keyed(kMemTempAlloc);
    keyed.resize_uninitialized(count);
    // A node's parent is the first node listing the parent transform: the nodes ordered by
    // transform, the earlier node first among equals, instead of a pass over the list a node.
    struct NodeOfTransform
    {
        const Transform* transform;
        uint32_t node;
    };
    const auto byTransform = [](const NodeOfTransform& a, const NodeOfTransform& b) {
        // std::less orders unrelated pointers consistently, which the plain < operator does not
        // guarantee and the sort needs.
        return a.transform != b.transform ? std::less<const Transform*>()(a.transform, b.transform) : a.node < b.node;
    };
    dynamic_array<NodeOfTransform> nodesByTransform(kMemTempAlloc);
    nodesByTransform.resize_uninitialized(count);
    for (uint32_t node = 0; node < count; ++node)
        nodesByTransform[node] = NodeOfTransform{transforms[node].transform, node};
    std::sort(nodesByTransform.begin(), nodesByTransform.end(), byTransform);
    for (uint32_t node = 0; node < count; ++node)
    {
        const Transform* parent = transforms[node].transform->GetParent();
        int32_t parentNode = -1;
        if (parent != nullptr)
        {
            // Node 0 makes this the smallest possible key for the parent, so the search lands on
            // its first node. A parent outside the list, such as one the filter removed, leaves
            // the node without a parent.
            const auto at = std::lower_bound(nodesByTransform.begin(), nodesByTransform.end(), NodeOfTransform{parent, 0}, byTransform);
            if (at != nodesByTransform.end() && at->transform == parent)
                parentNode = int32_t(at->node);
        }
        skeleton->m_Node[node].m_ParentId = parentNode;
        skeleton->m_Node[node].m_AxesId = -1;
        skeleton->m_ID[node] = transforms[node].pathHash;
        keyed[node] = KeyedNode{skeleton->m_ID[node], node};
    }
    // Has to be stable: equal keys keep their node order, so the first of a run is the earliest
    // node.
    std::stable_sort(keyed.begin(), keyed.end(), [](const KeyedNode& a, const KeyedNode& b) { return a.key < b.key; });
    names.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        // Keeps the first of each run of equal keys. Keys 5, 5, 9 from nodes 1, 3, 2 give two
        // entries, with the paths of nodes 1 and 2.
        if (i > 0 && keyed[i].key == keyed[i - 1].key)
            continue;
        // The table lives for this call only and the avatar copies it: it refers to the paths
        // of the list instead of holding copies of its own.
        const String& path = transforms[keyed[i].node].path;
        TransferPair<uint32_t, String>& entry = names.emplace_back();
        entry.first = keyed[i].key;
        entry.second = String::Borrow(path.c_str(), path.length(), kMemTempAlloc);
    }

    SkeletonPose* defaultPose = SkeletonPoseAlloc(*skeleton, allocator);
    SkeletonPose* restPose = SkeletonPoseAlloc(*skeleton, allocator);
    SkeletonPose* globalWork = SkeletonPoseAlloc(*skeleton, allocator);
    if (defaultPose == nullptr || restPose == nullptr || globalWork == nullptr)
        return;

    uint32_t* nameIDs = nullptr;
    // An empty list leaves the pointer null next to a count of 0.
    if (count > 0)
    {
        nameIDs = static_cast<uint32_t*>(allocator.Allocate(count * sizeof(uint32_t), alignof(uint32_t)));
        if (nameIDs == nullptr)
            return;
        std::memset(nameIDs, 0, count * sizeof(uint32_t));
        for (uint32_t node = 0; node < count; ++node)
        {
            const String& path = transforms[node].path;
            // The identifier covers the last path component alone: in "A/B/C" the name starts at
            // offset 4, so one character, "C", is hashed. A path without a slash is hashed whole.
            const char* slash = std::strrchr(path.c_str(), '/');
            const char* name = slash != nullptr ? slash + 1 : path.c_str();
            nameIDs[node] = PathID(name, path.length() - size_t(name - path.c_str()));
        }
    }

    ReadLocalPose(*defaultPose, transforms);
    // The rest pose starts as a copy of the hierarchy's present pose, so nodes the description
    // does not mention keep their own transforms; the default pose stays as read.
    SkeletonPoseCopy(*defaultPose, *restPose);
    // Entry 0 stands for the avatar root whatever its name; the others set the first node of
    // their name after the root.
    const NameIndex namesAfterRoot(count > 0 ? count - 1 : 0, [&](size_t i) -> const String& { return transforms[i + 1].name; });
    for (size_t entry = 0; entry < description.skeletonBones.size() && count > 0; ++entry)
    {
        const SkeletonBone& bone = description.skeletonBones[entry];
        int32_t node = 0;
        if (entry > 0)
        {
            const int32_t found = namesAfterRoot.Find(bone.name);
            // Positions in this index start after the root, so a match at 3 is node 4; a name that
            // is not found is skipped below.
            node = found >= 0 ? found + 1 : -1;
        }
        if (node >= 0)
            restPose->m_X[node] = ToXform(bone.position, bone.rotation, bone.scale);
    }

    Human* human = nullptr;
    Skeleton* rootMotionSkeleton = nullptr;
    int32_t rootMotionNode = -1;
    xform rootMotionX = XformIdentity();
    // The rest pose has to be complete by now, since BuildHuman derives its global pose from it.
    // The root-motion bone is looked at for other avatar types only.
    if (options.avatarType == kAvatarTypeHuman)
        human = BuildHuman(description, transforms, *skeleton, *restPose, *globalWork, allocator);
    else if (!description.rootMotionBoneName.empty())
    {
        rootMotionNode = FindTransformIndexByName(transforms.begin(), transforms.end(), description.rootMotionBoneName);
        if (rootMotionNode >= 0)
        {
            const Quaternionf& q = description.rootMotionBoneRotation;
            rootMotionX.q = float4(q.x, q.y, q.z, q.w);
            rootMotionSkeleton = BuildRootMotionSkeleton(*skeleton, rootMotionNode, allocator);
        }
    }

    // human and rootMotionSkeleton may still be null here, and rootMotionNode is -1 when no
    // root-motion node was found.
    AvatarConstant* constant =
        AvatarConstantCreate(skeleton, restPose, defaultPose, human, rootMotionSkeleton, rootMotionNode, rootMotionX, allocator);
    if (constant == nullptr)
        return;
    constant->m_SkeletonNameIDCount = count;
    // The array runs parallel to the skeleton's nodes, so its count is the node count.
    constant->m_SkeletonNameIDArray.Set(nameIDs);
    // The one place where the avatar is changed; each earlier return leaves it untouched.
    avatar.SetAsset(*constant, names);
}
} // namespace morix

/*
 * Clones an object, or a whole transform subtree with its game objects and components, in stages.
 * Empty copies are produced first and recorded as source and clone ID pairs; transform records are
 * copied in bulk; the remaining state goes through a memory stream, after which references between
 * cloned objects are turned to the copies. The public functions then rename and place the result,
 * and awake the copies last, so that awake code meets finished objects. The pair list links the
 * stages: it is sorted by source ID once production ends, and the lookups depend on that order.
 */
#include "Runtime/SceneContent/GameObjects/CloneObject.h"

#include <algorithm>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Matrix3x3.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Serialization/AwakeOrderQueue.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/MemoryBlockCacheReader.h"
#include "Runtime/Serialization/MemoryBlockCacheWriter.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/TransferFlags.h"
#include "Runtime/SceneContent/GameObjects/Component.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/ScriptComponentQueries.h"
#include "Runtime/SceneContent/Transform/RectTransform.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/SceneContent/Transform/TransformHierarchy.h"
#include "Runtime/SceneContent/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/SceneContent/Transform/TransformMessages.h"

namespace morix
{
namespace
{
constexpr size_t kInitialCloneListCapacity = 64;
// All three option sets leave component links out, because ProduceGameObjectCopy has already
// linked the copies to each other before any state is transferred.
constexpr TransferOptionFlags kCloneWriteFlags = kTransferOptionNoComponentLinks;
constexpr TransferOptionFlags kCloneReadFlags =
    kTransferOptionCloneRead | kTransferOptionNoComponentLinks | kTransferOptionNoScriptCallbacks;
constexpr TransferOptionFlags kCloneRemapFlags = kTransferOptionNoComponentLinks | kTransferOptionNoScriptCallbacks;
const char kCloneSuffix[] = "(Clone)";

// A table of the hierarchy copy: on the stack below 2000 bytes, in temporary memory above.
template<class T>
class ScratchTable
{
public:
    explicit ScratchTable(size_t count) : m_Data(m_Inline)
    {
        // For int32_t the inline array holds 500 elements: a count of 499 needs 1996 bytes and
        // stays inline, while 500 needs 2000 and is allocated. Elements start uninitialised in
        // both cases.
        if (count * sizeof(T) >= kInlineBytes)
        {
            m_Data = static_cast<T*>(MORIX_MALLOC(kMemTempAlloc, count * sizeof(T)));
            m_OnHeap = m_Data != nullptr;
        }
        // Only a failed allocation leaves m_Data null, so callers must check IsValid before
        // indexing.
        m_Valid = m_Data != nullptr;
    }
    ~ScratchTable()
    {
        if (m_OnHeap)
            MORIX_FREE(kMemTempAlloc, m_Data);
    }
    ScratchTable(const ScratchTable&) = delete;
    ScratchTable& operator=(const ScratchTable&) = delete;

    bool IsValid() const { return m_Valid; }
    T& operator[](size_t index) { return m_Data[index]; }

private:
    static constexpr size_t kInlineBytes = 2000;
    T m_Inline[kInlineBytes / sizeof(T)];
    T* m_Data;
    bool m_OnHeap = false;
    bool m_Valid = false;
};

Object* FindObject(InstanceID instanceID) { return DereferenceInstanceID(instanceID); }

void AppendPair(CloneIDList& clones, const Object& source, const Object& clone)
{
    clones.push_back(CloneIDPair{source.GetInstanceID(), clone.GetInstanceID()});
}

// One object of exactly the source's class; the caller holds the registry lock.
Object* ProduceCopyOf(const Object& source, const TypeRecord* expectedType)
{
    const TypeRecord* type = source.GetTypeRecord();
    // The type is the source's own, not expectedType, so a derived class is copied as itself. The
    // creation mode states that the registry lock is already held, which is why production must
    // stay inside CloneObjectCore's locked section.
    Object* copy = ProduceObject(expectedType, type, 0, kMemBaseObject, CreationMode::kRegistryLocked);
    if (copy == nullptr)
    {
        MORIX_LOG_ERROR_OBJECT(source.GetInstanceID(), "Could not create an object of class %s while cloning", type->className);
        return nullptr;
    }
    // A script component's copy has its script before the source's state is copied in, so
    // the script's fields have a class to go to.
    CopyBehaviourScript(*copy, source);
    return copy;
}

// Deletes the copies of an abandoned clone: components first, each game object after its own.
void DeleteProducedCopies(dynamic_array<GameObject*>& gameObjects)
{
    // Walking backwards deletes descendants before the game objects above them, since the list was
    // filled in depth-first order. An empty list ends the loop at once.
    for (size_t i = gameObjects.size(); i-- > 0;)
    {
        GameObject* gameObject = gameObjects[i];
        GameObject::ComponentContainer& components = gameObject->GetComponentContainerInternal();
        while (!components.empty())
        {
            Component* component = components.back().component;
            // The entry leaves the container and the component loses its game object before the
            // deletion, so neither side refers to the other while one of them goes away.
            components.pop_back();
            if (component == nullptr)
                continue;
            component->SetGameObjectInternal(nullptr);
            Object::Delete(component);
        }
        Object::Delete(gameObject);
    }
    gameObjects.clear();
}

// The game object's own fields and a component list of the same length: every component
// produced with the source's exact class and linked to the copy. A class that cannot be
// produced leaves a missing entry, except the required one (the component being cloned), whose
// failure is reported through requiredMissing. The copy of the source's transform (or null) is
// given back.
GameObject* ProduceGameObjectCopy(GameObject& source, const Transform* sourceTransform, const Object* required, Transform*& transformCopy,
                                  bool& requiredMissing, CloneIDList& clones)
{
    transformCopy = nullptr;
    requiredMissing = false;
    Object* produced = ProduceCopyOf(source, GameObject::GetStaticTypeRecord());
    if (produced == nullptr)
        return nullptr;
    GameObject* copy = static_cast<GameObject*>(produced);
    AppendPair(clones, source, *copy);
    copy->CopySettingsFrom(source);

    const int count = source.GetComponentCount();
    GameObject::ComponentContainer& components = copy->GetComponentContainerInternal();
    components.reserve(static_cast<size_t>(count));
    for (int index = 0; index < count; ++index)
    {
        Component* component = source.GetComponentPtrAtIndex(index);
        Component* componentCopy = nullptr;
        if (component != nullptr)
            componentCopy = static_cast<Component*>(ProduceCopyOf(*component, Component::GetStaticTypeRecord()));
        // An entry is added even when there is no copy, so indices match the source: if the second
        // of three components cannot be produced, the third still sits at index 2.
        components.push_back(ComponentPair::FromComponent(componentCopy));
        if (componentCopy == nullptr)
        {
            // An entry that is already empty in the source never counts as the required component;
            // only a failed production of that very component does.
            requiredMissing = requiredMissing || (component != nullptr && component == required);
            continue;
        }
        componentCopy->SetGameObjectInternal(copy);
        AppendPair(clones, *component, *componentCopy);
        // Compared by address, so when the caller passes no source transform this never matches
        // and transformCopy stays null.
        if (component == sourceTransform)
            transformCopy = static_cast<Transform*>(componentCopy);
    }
    return copy;
}

// The records of the source subtree copied into a new hierarchy or into free elements of the
// parent's; the copies' transforms bound to them, their parents and child lists rebuilt from
// the source's. False (nothing of the parent changed) when the storage could not be had.
bool CopyTransformRecords(Transform& source, Transform* parent, const dynamic_array<Transform*>& sourceTransforms,
                          const dynamic_array<Transform*>& copies)
{
    const uint32_t count = static_cast<uint32_t>(sourceTransforms.size());
    const uint64_t keepSystems = Transform::GetHasChangedAndRectTransformMask();
    const uint64_t changedFor = Transform::GetHasChangedMask();
    const uint32_t keepHierarchySystems = Transform::GetRectTransformHierarchyMask();

    TransformHierarchy* sourceHierarchy = source.GetHierarchy();
    TransformHierarchy* target = nullptr;
    int32_t first = -1;
    int32_t last = -1;
    if (parent == nullptr)
    {
        target = TransformHierarchy::Create(count, kMemTransform);
        if (target == nullptr)
            return false;
        if (!sourceHierarchy->CopySubtreeIntoNew(source.GetElementIndex(), *target, keepSystems, changedFor, keepHierarchySystems, true))
        {
            TransformHierarchy::Destroy(target);
            return false;
        }
        // A new hierarchy holds nothing but the copied run, so the run starts at 0; three
        // transforms occupy elements 0 to 2.
        first = 0;
        last = static_cast<int32_t>(count) - 1;
    }
    else
    {
        target = parent->GetHierarchy();
        const TransformElementRun run =
            sourceHierarchy->CopySubtreeInto(source.GetElementIndex(), *target, keepSystems, changedFor, keepHierarchySystems, true);
        if (run.first < 0)
            return false;
        first = run.first;
        last = run.last;
    }

    // Indexed by source element, and therefore sized by the whole source capacity: the elements of
    // a subtree can lie anywhere in the storage, not just in the first count places.
    ScratchTable<int32_t> destinationOfSource(sourceHierarchy->capacity);
    ScratchTable<int32_t> newElements(count);
    // No copy is bound to the target yet, so on failure the new hierarchy can be destroyed, or the
    // run given back to the parent's, without leaving a transform that points into it.
    if (!destinationOfSource.IsValid() || !newElements.IsValid())
    {
        MORIX_LOG_ERROR("No memory for the tables of a transform copy of %u elements", count);
        if (parent == nullptr)
            TransformHierarchy::Destroy(target);
        else
            target->ReleaseElements(first, last);
        return false;
    }

    // The copied records still name the source transforms, in the source's depth-first order.
    int32_t element = first;
    // Pairs the two depth-first walks step by step. If the sources sit at elements 4, 9 and 6 and
    // the run is 0, 1, 2, then destinationOfSource[9] becomes 1 and destinationOfSource[6] becomes
    // 2. The next index read after the last element is not used.
    for (uint32_t i = 0; i < count; ++i)
    {
        newElements[i] = element;
        destinationOfSource[static_cast<size_t>(sourceTransforms[i]->GetElementIndex())] = element;
        target->transforms[element] = copies[i];
        element = target->nextIndices[element];
    }

    // A second loop is needed because a child list names elements that come later in depth-first
    // order; their destinations are known only once the first loop has finished.
    for (uint32_t i = 0; i < count; ++i)
    {
        Transform& copy = *copies[i];
        const int32_t own = newElements[i];
        copy.SetHierarchyInternal(target, own);
        if (i == 0)
        {
            // Only the root of the copy takes its parent from the caller, or -1 at the top of a
            // new hierarchy. The source root's own parent lies outside the copied subtree and has
            // no destination.
            target->parentIndices[own] = parent != nullptr ? parent->GetElementIndex() : -1;
            copy.SetParentInternal(parent);
        }
        else
        {
            // The source's parent is translated through the table: with the elements above, a
            // source at 6 whose parent is at 9 gives copy element 2 the parent element 1.
            const int32_t parentElement = destinationOfSource[static_cast<size_t>(sourceTransforms[i]->GetParent()->GetElementIndex())];
            target->parentIndices[own] = parentElement;
            copy.SetParentInternal(target->transforms[parentElement]);
        }
        const dynamic_array<Transform*>& sourceChildren = sourceTransforms[i]->GetChildrenInternal();
        dynamic_array<Transform*>& children = copy.GetChildrenInternal();
        children.clear();
        children.reserve(sourceChildren.size());
        for (Transform* child : sourceChildren)
            children.push_back(target->transforms[destinationOfSource[static_cast<size_t>(child->GetElementIndex())]]);
        // The serialized copies follow the records, so a later write or awake sees the pose.
        copy.CopyHierarchyTRSToSerialized();
    }

    if (parent != nullptr)
    {
        // The anchor is found before the copy joins the children: it lies after every
        // existing descendant of the parent.
        const int32_t anchor = parent->GetLastDescendantIndex();
        // The copy joins only after all child lists are rebuilt. The parent may itself lie in the
        // source subtree, and joining earlier would put the copy among the source children being
        // translated, where it has no destination.
        parent->GetChildrenInternal().push_back(copies[0]);
        // If the parent's depth-first order is P, A, B and the run is X, Y, the anchor is B and
        // the order becomes P, A, B, X, Y, while the subtree size of P grows from 3 to 5.
        target->LinkAfter(anchor, first, last);
        target->AddToSubtreeSizes(parent->GetElementIndex(), static_cast<int32_t>(count));
    }
    copies[0]->QueueChangeDispatch();
    return true;
}

// Copies the game objects of the source transform's subtree, in depth-first order, with their
// components, then the transform records. Null (nothing left behind) when a game object or a
// transform of the subtree, or the required component, cannot be produced or the storage
// cannot be had.
GameObject* CloneTransformHierarchy(Transform& source, Transform* parent, const Object* required, CloneIDList& clones)
{
    source.EnsureHierarchy();
    if (parent != nullptr)
    {
        parent->EnsureHierarchy();
        // May replace the storage the source shares with the parent; the source is read after.
        parent->EnsureHierarchyCapacity(source.GetHierarchy() != nullptr ? source.GetHierarchy()->subtreeSizes[source.GetElementIndex()]
                                                                         : 0);
        if (parent->GetHierarchy() == nullptr)
            return nullptr;
    }
    // Read only after the capacity call above, and held in a local from here on, so nothing in the
    // walk below may replace the source's storage.
    TransformHierarchy* sourceHierarchy = source.GetHierarchy();
    if (sourceHierarchy == nullptr)
        return nullptr;

    const int32_t root = source.GetElementIndex();
    const uint32_t count = sourceHierarchy->subtreeSizes[root];
    dynamic_array<Transform*> sourceTransforms(kMemTempAlloc);
    dynamic_array<Transform*> copies(kMemTempAlloc);
    dynamic_array<GameObject*> gameObjects(kMemTempAlloc);
    sourceTransforms.reserve(count);
    copies.reserve(count);
    gameObjects.reserve(count);
    const size_t firstPair = clones.size();

    bool complete = true;
    int32_t element = root;
    // Bounded both by the recorded subtree size and by the end of the chain. The size stops the
    // walk from running on into elements that follow the subtree.
    for (uint32_t i = 0; i < count && element != -1 && complete; ++i)
    {
        Transform* sourceTransform = sourceHierarchy->transforms[element];
        GameObject* sourceGameObject = sourceTransform->GetGameObjectPtr();
        if (sourceGameObject == nullptr)
        {
            MORIX_LOG_ERROR_OBJECT(sourceTransform->GetInstanceID(), "A transform without a game object cannot be cloned");
            complete = false;
            break;
        }
        Transform* transformCopy = nullptr;
        bool requiredMissing = false;
        GameObject* copy = ProduceGameObjectCopy(*sourceGameObject, sourceTransform, required, transformCopy, requiredMissing, clones);
        if (copy != nullptr)
            gameObjects.push_back(copy);
        // A copy refused here is already in gameObjects, so the clean-up below deletes it together
        // with the earlier ones.
        if (copy == nullptr || transformCopy == nullptr || requiredMissing)
        {
            complete = false;
            break;
        }
        sourceTransforms.push_back(sourceTransform);
        copies.push_back(transformCopy);
        element = sourceHierarchy->nextIndices[element];
    }
    // The chain reached -1 before the recorded size was met. CopyTransformRecords relies on one
    // source and one copy for each element, so the clone is abandoned.
    if (complete && sourceTransforms.size() != count)
    {
        MORIX_LOG_ERROR_OBJECT(source.GetInstanceID(), "The transform storage of %s ends before its subtree", source.GetName());
        complete = false;
    }
    if (complete)
        complete = CopyTransformRecords(source, parent, sourceTransforms, copies);
    if (!complete)
    {
        // The pairs go together with the copies they name. Cutting the list back to its old length
        // is also how CloneObjectCore learns of the failure.
        DeleteProducedCopies(gameObjects);
        clones.resize_uninitialized(firstPair);
        return nullptr;
    }
    return gameObjects[0];
}

// A game object without a Transform (never the case after loading) is copied alone.
GameObject* CloneGameObjectWithoutTransform(GameObject& source, const Object* required, CloneIDList& clones)
{
    const size_t firstPair = clones.size();
    Transform* unused = nullptr;
    bool requiredMissing = false;
    GameObject* copy = ProduceGameObjectCopy(source, nullptr, required, unused, requiredMissing, clones);
    // The copy exists but lacks the component being cloned, so it is deleted through the same path
    // as an abandoned hierarchy and its pairs are dropped below.
    if (copy != nullptr && requiredMissing)
    {
        dynamic_array<GameObject*> produced(kMemTempAlloc);
        produced.push_back(copy);
        DeleteProducedCopies(produced);
        copy = nullptr;
    }
    if (copy == nullptr)
        clones.resize_uninitialized(firstPair);
    return copy;
}

// The copy of the source's state: written from position 0 of the shared stream, read into the
// copy over the same blocks, references remapped to the copies.
void CopyStateThroughStream(Object& source, Object& copy, MemoryBlockCacheWriter& stream, PPtrRemapTransfer& remap)
{
    // Writing is completed before the blocks and the written size are taken for reading, so the
    // reader covers exactly what was written.
    BinaryWriteTransfer write(kCloneWriteFlags);
    write.GetCacheWriter().InitWrite(stream);
    source.VirtualTransfer(write);
    write.GetCacheWriter().CompleteWriting();

    // The reader works on the stream's own blocks and is limited by the written size, not by the
    // blocks: if one object wrote 900 bytes and the next writes 120, the leftovers beyond 120 are
    // not read.
    MemoryBlockCacheReader blocks(stream.GetBlocks(), stream.GetWrittenSize(), MemoryBlockCacheWriter::kBlockSize);
    BinaryReadTransfer read(kCloneReadFlags, copy.GetMemoryLabel());
    read.GetCacheReader().InitRead(blocks, 0, stream.GetWrittenSize());
    copy.VirtualTransfer(read);
    read.GetCacheReader().EndReading();

    // Remapping comes last because the read has just filled the copy with the source's references;
    // done earlier, its result would be overwritten.
    copy.VirtualTransfer(remap);
}

bool IsCopiedDirectly(const Object& object)
{
    // The comparison is exact: game objects got their settings in ProduceGameObjectCopy and plain
    // transforms their records in CopyTransformRecords. A RectTransform has a type record of its
    // own, so it still passes through the stream.
    const TypeRecord* type = object.GetTypeRecord();
    return type == Transform::GetStaticTypeRecord() || type == GameObject::GetStaticTypeRecord();
}

// Binary search by source ID in the sorted list; the clone's ID, or the ID itself.
const CloneIDPair* FindPair(const CloneIDList& clones, InstanceID sourceID)
{
    // The list must be sorted by source ID. With sources 10, 12 and 30, a search for 20 stops at
    // 30, the IDs differ and the result is null.
    const CloneIDPair* end = clones.data() + clones.size();
    const CloneIDPair* found =
        std::lower_bound(clones.data(), end, sourceID, [](const CloneIDPair& pair, InstanceID id) { return pair.sourceID < id; });
    return found != end && found->sourceID == sourceID ? found : nullptr;
}

// Turns references within the clone to the copies and leaves the others alone: if A and B are
// cloned together, the copy of A refers to the copy of B, but a reference to an uncloned C still
// names C. The list is held by reference, so it must outlive the functor and be sorted before the
// first Remap.
class CloneIDRemapFunctor : public PPtrRemapFunctor
{
public:
    explicit CloneIDRemapFunctor(const CloneIDList& clones) : m_Clones(clones) {}
    InstanceID Remap(InstanceID instanceID, TransferMetaFlags) override
    {
        const CloneIDPair* pair = FindPair(m_Clones, instanceID);
        return pair != nullptr ? pair->cloneID : instanceID;
    }

private:
    const CloneIDList& m_Clones;
};

void AppendCloneSuffix(Object& clone)
{
    // The suffix is added each time, so "Lamp" becomes "Lamp(Clone)" and a clone of that becomes
    // "Lamp(Clone)(Clone)". Only the object handed back to the caller is passed here, not each
    // copied descendant.
    String name(clone.GetName());
    name.AppendCString(kCloneSuffix);
    clone.SetName(name.c_str());
}

void NotifyParentOfNewChild(Transform& parent)
{
    // The change dispatch is optional, as it or the hierarchy may be absent; the message is sent
    // either way. Callers do this after the awakes, so receivers find the new child already awake.
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr())
    {
        if (parent.GetHierarchy() != nullptr)
            dispatch->DispatchSelfAndParents(*parent.GetHierarchy(), parent.GetElementIndex(), kHierarchyChangeChildrenChanged);
    }
    parent.SendMessage(kOnTransformChildrenChanged, MessageData{});
}
} // namespace

Transform* GetTransformOfObject(Object& object)
{
    if (object.IsDerivedFrom(GameObject::GetStaticTypeRecord()))
        return static_cast<GameObject&>(object).QueryTransform();
    if (object.IsDerivedFrom(Component::GetStaticTypeRecord()))
    {
        // A component stands for its game object here, so any component leads to the same
        // transform. A component without a game object, like an object of another kind, gives
        // null.
        GameObject* gameObject = static_cast<Component&>(object).GetGameObjectPtr();
        return gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
    }
    return nullptr;
}

Object* CloneObjectCore(Object& source, Transform* parent, CloneIDList& clones)
{
    // Makes room for at least 64 more pairs before production starts; larger clones let the list
    // grow as pairs are appended.
    if (clones.capacity() < clones.size() + kInitialCloneListCapacity)
        clones.reserve(clones.size() + kInitialCloneListCapacity);
    const size_t firstPair = clones.size();

    // The lock covers the production of all copies, which relies on it, and is released before
    // state is transferred.
    LockObjectRegistry();
    GameObject* sourceGameObject = nullptr;
    if (source.IsDerivedFrom(GameObject::GetStaticTypeRecord()))
        sourceGameObject = static_cast<GameObject*>(&source);
    else if (source.IsDerivedFrom(Component::GetStaticTypeRecord()))
        sourceGameObject = static_cast<Component&>(source).GetGameObjectPtr();

    if (sourceGameObject != nullptr)
    {
        // Cloning a component clones its whole game object and the subtree below it; passing the
        // source as the required object makes the clone fail if that one component cannot be
        // produced. The results are not needed, since success shows in the length of the pair
        // list.
        if (Transform* transform = sourceGameObject->QueryTransform())
            CloneTransformHierarchy(*transform, parent, &source, clones);
        else
            CloneGameObjectWithoutTransform(*sourceGameObject, &source, clones);
    }
    else if (Object* copy = ProduceCopyOf(source, nullptr))
        AppendPair(clones, source, *copy);
    UnlockObjectRegistry();

    if (clones.size() == firstPair)
        return nullptr;
    // Production appended the pairs in depth-first order. From here on the list is ordered for
    // FindPair, so a pair's position no longer tells which copy is the root.
    std::sort(clones.begin(), clones.end(), [](const CloneIDPair& a, const CloneIDPair& b) { return a.sourceID < b.sourceID; });

    {
        MemoryBlockCacheWriter stream(kMemTempAlloc, kMemTempAlloc);
        CloneIDRemapFunctor functor(clones);
        PPtrRemapTransfer remap(kCloneRemapFlags, functor, true);
        // State is copied only after every copy exists, so a reference can be remapped whichever
        // object comes first. One stream and one remapper serve all pairs, and objects that can no
        // longer be found by ID are skipped.
        for (const CloneIDPair& pair : clones)
        {
            Object* original = FindObject(pair.sourceID);
            if (original == nullptr || IsCopiedDirectly(*original))
                continue;
            Object* copy = FindObject(pair.cloneID);
            if (copy != nullptr)
                CopyStateThroughStream(*original, *copy, stream, remap);
        }
    }

    // The lookup goes by the source's own ID, so cloning a component gives back that component's
    // copy and not the game object made around it.
    const CloneIDPair* result = FindPair(clones, source.GetInstanceID());
    return result != nullptr ? FindObject(result->cloneID) : nullptr;
}

void AwakeClonedObjects(Object*& clone, const CloneIDList& clones)
{
    AwakeOrderQueue queue(kMemTempAlloc);
    queue.Reserve(clones.size());
    // All copies are queued before the first awake, so the queue and not the ID order of the pairs
    // decides who wakes first. An empty list, left by a failed clone, awakes nothing.
    for (const CloneIDPair& pair : clones)
    {
        Object* copy = FindObject(pair.cloneID);
        if (copy == nullptr)
            continue;
        copy->SetHideFlags(kHideFlagNone);
        queue.Add(copy);
    }
    queue.AwakeAll(kAwakeModeClone, false);

    // The caller's pointer is replaced by the transform that the game object holds once the awakes
    // are over, which is why clone is passed by reference.
    if (clone != nullptr && clone->IsDerivedFrom(Transform::GetStaticTypeRecord()))
    {
        GameObject* gameObject = static_cast<Transform*>(clone)->GetGameObjectPtr();
        if (gameObject != nullptr)
            clone = gameObject->QueryTransform();
    }
}

void CopyWorldPose(Object& source, Object& clone)
{
    // Objects without a transform have no pose, so the function does nothing for them. It expects
    // the clone to be under its final parent already, because the world pose is converted against
    // that parent.
    Transform* from = GetTransformOfObject(source);
    Transform* to = GetTransformOfObject(clone);
    if (from == nullptr || to == nullptr)
        return;
    from->EnsureHierarchy();
    to->EnsureHierarchy();
    const TransformHierarchy* sourceHierarchy = from->GetHierarchy();
    TransformHierarchy* cloneHierarchy = to->GetHierarchy();
    if (sourceHierarchy == nullptr || cloneHierarchy == nullptr)
        return;
    Vector3f position;
    Quaternionf rotation;
    sourceHierarchy->GetWorldPositionAndRotation(from->GetElementIndex(), position, rotation);
    // The scale is a matrix because rotated transforms under unevenly scaled parents can be
    // sheared, which three scale factors cannot express.
    const Matrix3x3f worldScale = sourceHierarchy->GetWorldScaleForRotation(from->GetElementIndex(), rotation);
    // A layout rectangle also keeps its size and world position, without messages (the copy
    // is not awake yet).
    const TypeRecord* rectTransformType = RectTransform::GetStaticTypeRecord();
    const bool keepRect = from->GetTypeRecord() == rectTransformType && to->IsDerivedFrom(rectTransformType);
    Vector3f rectWorldPosition{0.0f, 0.0f, 0.0f};
    Vector2f rectSize;
    if (keepRect)
        static_cast<RectTransform*>(from)->CaptureSizeAndWorldPosition(rectWorldPosition, rectSize);
    // The general pose is set first and the rectangle restored over it. In the reverse order,
    // setting the pose would move the rectangle again.
    bool changed = cloneHierarchy->SetWorldPositionAndRotation(to->GetElementIndex(), position, rotation, worldScale);
    if (keepRect)
    {
        static_cast<RectTransform*>(to)->RestoreSizeAndWorldPosition(rectWorldPosition, rectSize, false);
        changed = true;
    }
    if (changed)
        to->QueueChangeDispatch();
    // Refreshed after the last change to the pose, so the serialized values agree with the
    // hierarchy when the clone awakes.
    to->CopyHierarchyTRSToSerialized();
}

Object* CloneObject(Object& source)
{
    CloneIDList clones(kMemTempAlloc);
    // Without a parent the copy becomes the root of a new hierarchy.
    Object* clone = CloneObjectCore(source, nullptr, clones);
    if (clone != nullptr)
        AppendCloneSuffix(*clone);
    AwakeClonedObjects(clone, clones);
    return clone;
}

Object* CloneObjectWithParent(Object& source, Transform& parent, bool worldPositionStays)
{
    CloneIDList clones(kMemTempAlloc);
    Object* clone = CloneObjectCore(source, &parent, clones);
    if (clone != nullptr)
    {
        AppendCloneSuffix(*clone);
        // The copied records keep their local values. For an unparented source at (1, 0, 0) and an
        // unrotated, unscaled parent at (10, 0, 0), the clone lands at (11, 0, 0) if this is
        // skipped and stays at (1, 0, 0) if it runs.
        if (worldPositionStays)
            CopyWorldPose(source, *clone);
    }
    AwakeClonedObjects(clone, clones);
    NotifyParentOfNewChild(parent);
    return clone;
}

Object* InstantiateWithoutAwake(Object& source, Transform* parent, const Vector3f& position, const Quaternionf& rotation,
                                CloneIDList& clones)
{
    // The copies are left asleep, so the caller must pass the same list to AwakeClonedObjects once
    // it has finished its own changes.
    Object* clone = CloneObjectCore(source, parent, clones);
    if (clone == nullptr)
        return nullptr;
    Transform* transform = GetTransformOfObject(*clone);
    AppendCloneSuffix(*clone);
    if (transform != nullptr)
    {
        // A layout transform settles its own values before it is placed.
        if (transform->GetTypeRecord() == RectTransform::GetStaticTypeRecord())
            transform->AwakeFromLoad(kAwakeModeDefault);
        // The pose is set before the awakes, so awake code sees the requested place. An object
        // without a transform skips this, and its position and rotation arguments have no effect.
        transform->SetPosition(position);
        transform->SetRotation(rotation);
        transform->CopyHierarchyTRSToSerialized();
    }
    return clone;
}

Object* InstantiateObject(Object& source, const Vector3f& position, const Quaternionf& rotation)
{
    CloneIDList clones(kMemTempAlloc);
    Object* clone = InstantiateWithoutAwake(source, nullptr, position, rotation, clones);
    AwakeClonedObjects(clone, clones);
    return clone;
}

Object* InstantiateObjectWithParent(Object& source, Transform& parent, const Vector3f& position, const Quaternionf& rotation)
{
    CloneIDList clones(kMemTempAlloc);
    GameObject* parentGameObject = parent.GetGameObjectPtr();
    // The request is kept but the parent dropped: the clone becomes a root with the same position
    // and rotation, and the parent is not notified because it gains no child.
    if (parentGameObject != nullptr && parentGameObject->IsBeingDestroyed())
    {
        MORIX_LOG_ERROR_OBJECT(
            parentGameObject->GetInstanceID(),
            "Cannot instantiate objects with a parent which is being destroyed. New object will be created without a parent.");
        Object* clone = InstantiateWithoutAwake(source, nullptr, position, rotation, clones);
        AwakeClonedObjects(clone, clones);
        return clone;
    }
    Object* clone = InstantiateWithoutAwake(source, &parent, position, rotation, clones);
    // The awakes come before the notification, and clone is returned only afterwards because the
    // awake step may replace the pointer.
    AwakeClonedObjects(clone, clones);
    NotifyParentOfNewChild(parent);
    return clone;
}
} // namespace morix

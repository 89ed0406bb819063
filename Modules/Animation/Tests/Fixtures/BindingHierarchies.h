#pragma once
// What the binding tests build: real game-object hierarchies of the booted runtime (created
// and parented as code does, destroyed with their root), avatar constants whose skeleton IDs
// and name IDs are the zlib CRC-32 of the node paths and names (by the system Python, not by
// the code under test), and the hashes themselves.
//
//   test::SceneTree tree("Root");
//   Transform* hips = tree.Add("Hips", 0);
//   test::BindingAvatar avatar({"", "Hips"}, {-1, 0});
//   avatar.SetHumanBones({1}, true);

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/Serialization/LinearBlobAllocator.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Animation/Human/AvatarConstant.h"
#include "Modules/Animation/Human/Human.h"
#include "Modules/Animation/Human/SkeletonOperations.h"
#include "Modules/Animation/Human/SkeletonPose.h"
#include "Modules/Animation/Tests/Fixtures/ValueSets.h"

namespace morix::test
{
// zlib.crc32 of each text.
inline std::vector<uint32_t> ZlibCrc32(const std::vector<std::string>& texts)
{
    std::string input;
    for (const std::string& text : texts)
        input += text + "\n";
    std::istringstream output(RunReference(MORIX_BINDING_TABLE_REFERENCE_SCRIPT, "crc", input));
    std::vector<uint32_t> hashes;
    for (uint32_t hash = 0; output >> hash;)
        hashes.push_back(hash);
    EXPECT_EQ(hashes.size(), texts.size());
    hashes.resize(texts.size(), 0);
    return hashes;
}

inline uint32_t ZlibCrc32(const std::string& text) { return ZlibCrc32(std::vector<std::string>{text})[0]; }

// Transform i's game object is named as given, under transform parent (the first has none).
class SceneTree
{
public:
    explicit SceneTree(const char* rootName) { Add(rootName, -1); }
    ~SceneTree()
    {
        if (!m_Transforms.empty() && m_Transforms[0] != nullptr)
            DestroyGameObjectHierarchy(m_Transforms[0]->GetGameObject());
    }
    SceneTree(const SceneTree&) = delete;
    SceneTree& operator=(const SceneTree&) = delete;

    Transform* Add(const char* name, int32_t parent, const Vector3f& position = Vector3f(0, 0, 0), const Quaternionf& rotation = Quaternionf(),
                   const Vector3f& scale = Vector3f(1, 1, 1), const char* component = nullptr)
    {
        GameObject* gameObject = component != nullptr ? CreateGameObject(name, "Transform", component, nullptr)
                                                      : CreateGameObject(name, "Transform", nullptr);
        Transform* transform = gameObject->QueryTransform();
        if (parent >= 0)
            transform->SetParent(m_Transforms[size_t(parent)], kSetParentKeepLocalPose);
        transform->SetLocalPosition(position);
        transform->SetLocalRotation(rotation);
        transform->SetLocalScale(scale);
        m_Transforms.push_back(transform);
        return transform;
    }
    Transform& operator[](size_t index) { return *m_Transforms[index]; }
    Transform& Root() { return *m_Transforms[0]; }
    // Destroys the game object of transform i with its children; their entries become null.
    void Destroy(size_t index)
    {
        Transform* doomed = m_Transforms[index];
        for (Transform*& transform : m_Transforms)
            if (transform != nullptr && transform != doomed && transform->IsChildOf(*doomed))
                transform = nullptr;
        m_Transforms[index] = nullptr;
        DestroyGameObjectHierarchy(doomed->GetGameObject());
    }

private:
    std::vector<Transform*> m_Transforms;
};

// An avatar constant over a skeleton of the given node paths ("" for the root) and parents.
class BindingAvatar
{
public:
    BindingAvatar(const std::vector<std::string>& paths, const std::vector<int32_t>& parents, bool withSkeleton = true)
    {
        m_Constant = m_Blocks.Construct<AvatarConstant>(16);
        const uint32_t count = uint32_t(paths.size());
        std::vector<std::string> names;
        for (const std::string& path : paths)
            names.push_back(path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1));
        const std::vector<uint32_t> ids = ZlibCrc32(paths);
        const std::vector<uint32_t> nameIDs = ZlibCrc32(names);
        if (withSkeleton)
        {
            Skeleton* skeleton = SkeletonCreate(count, 0, m_Blocks);
            for (uint32_t i = 0; i < count; ++i)
            {
                skeleton->m_Node[i].m_ParentId = parents[i];
                skeleton->m_ID[i] = ids[i];
            }
            m_Constant->m_AvatarSkeleton = skeleton;
            m_Constant->m_AvatarSkeletonPose = SkeletonPoseAlloc(*skeleton, m_Blocks);
        }
        auto* nameArray = static_cast<uint32_t*>(m_Blocks.Allocate(4 * count + 4, 4));
        for (uint32_t i = 0; i < count; ++i)
            nameArray[i] = nameIDs[i];
        m_Constant->m_SkeletonNameIDArray = nameArray;
        m_Constant->m_SkeletonNameIDCount = count;
        m_Count = count;
    }
    BindingAvatar(const BindingAvatar&) = delete;
    BindingAvatar& operator=(const BindingAvatar&) = delete;

    // The avatar node of each human bone (-1 for a missing bone); a humanoid also gets a human
    // with a one-node skeleton and the reverse map.
    void SetHumanBones(const std::vector<int32_t>& nodes, bool humanoid)
    {
        auto* forward = static_cast<int32_t*>(m_Blocks.Allocate(4 * nodes.size() + 4, 4));
        auto* reverse = static_cast<int32_t*>(m_Blocks.Allocate(4 * m_Count + 4, 4));
        for (uint32_t i = 0; i < m_Count; ++i)
            reverse[i] = -1;
        for (size_t bone = 0; bone < nodes.size(); ++bone)
        {
            forward[bone] = nodes[bone];
            if (nodes[bone] >= 0)
                reverse[nodes[bone]] = int32_t(bone);
        }
        m_Constant->m_HumanSkeletonIndexArray = forward;
        m_Constant->m_HumanSkeletonIndexCount = uint32_t(nodes.size());
        m_Constant->m_HumanSkeletonReverseIndexArray = reverse;
        m_Constant->m_HumanSkeletonReverseIndexCount = m_Count;
        if (humanoid)
        {
            Human* human = m_Blocks.Construct<Human>(16);
            human->m_Skeleton = SkeletonCreate(1, 0, m_Blocks);
            m_Constant->m_Human = human;
        }
    }
    // The default local pose of a node.
    void SetDefault(uint32_t node, const xform& x) { m_Constant->m_AvatarSkeletonPose->m_X[node] = x; }

    AvatarConstant& Constant() { return *m_Constant; }
    Skeleton& GetSkeleton() { return *m_Constant->m_AvatarSkeleton; }

private:
    BlockBlobAllocator m_Blocks{kMemTempAlloc};
    AvatarConstant* m_Constant = nullptr;
    uint32_t m_Count = 0;
};
} // namespace morix::test

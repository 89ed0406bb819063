#pragma once
// Game-object hierarchies for the avatar builder's tests, with the description that maps them
// and their JSON form for the Python reference. The humanoid is the synthetic humanoid's body
// as transforms named "B_" + the human name, below a root "Rig" and an "Armature" that moves,
// turns and scales it, with non-human transforms in between and beside: "SpineTwist" between
// spine and chest (turned a little, so the upper body leans), "Ponytail" below the head and
// "Prop" beside the armature.
//
//   test::TransformTree tree;                 // owns its game objects
//   test::BuildHumanoid(tree);                // tree.Root() is "Rig"
//   HumanDescription description = test::HumanoidDescription(tree);

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Modules/Animation/Assets/AvatarBuilder/AvatarBuilder.h"
#include "Modules/Animation/Assets/AvatarBuilder/HumanDescription.h"
#include "Modules/Animation/Human/HumanTrait.h"
#include "Modules/Animation/Tests/Fixtures/AvatarOwner.h"
#include "Modules/Animation/Tests/Fixtures/SyntheticHumanoid.h"
#include "Modules/Animation/Tests/Fixtures/ValueSets.h"

namespace morix::test
{
struct TreeNode
{
    std::string name;
    int32_t parent = -1;
    Vector3f position;
    Quaternionf rotation;
    Vector3f scale = Vector3f(1.0f, 1.0f, 1.0f);
    GameObject* gameObject = nullptr;
};

inline Quaternionf AxisAngle(float x, float y, float z, float degrees)
{
    const float half = 0.5f * degrees * 0.017453292519943295f;
    const float s = std::sin(half);
    return Quaternionf(x * s, y * s, z * s, std::cos(half));
}

// Transforms linked by hand, their local poses in the serialized copies (there is no hierarchy
// storage); children in the order they were added.
class TransformTree
{
public:
    int32_t Add(const std::string& name, int32_t parent, const Vector3f& position, const Quaternionf& rotation = Quaternionf(),
                const Vector3f& scale = Vector3f(1.0f, 1.0f, 1.0f))
    {
        TreeNode node;
        node.name = name;
        node.parent = parent;
        node.position = position;
        node.rotation = rotation;
        node.scale = scale;
        node.gameObject = m_Builder.MakeNode(name.c_str(), parent >= 0 ? nodes[parent].gameObject : nullptr);
        node.gameObject->QueryTransform()->SetSerializedLocalTRS(position, rotation, scale);
        nodes.push_back(node);
        return int32_t(nodes.size()) - 1;
    }
    int32_t Find(const std::string& name) const
    {
        for (size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i].name == name)
                return int32_t(i);
        return -1;
    }
    Transform& TransformOf(int32_t node) { return *nodes[node].gameObject->QueryTransform(); }
    GameObject& Root() { return *nodes[0].gameObject; }

    std::vector<TreeNode> nodes;

private:
    GameObjectBuilder m_Builder;
};

inline float3 HumanoidJoint(int32_t bone)
{
    if (bone < kHumanBodyBoneCount)
        return kSyntheticBodyJoints[bone];
    const int32_t index = (bone - kHumanBodyBoneCount) % kHandBoneCount;
    const bool right = bone - kHumanBodyBoneCount >= kHandBoneCount;
    const float3& left = kSyntheticLeftFingerJoints[index];
    return float3(right ? -left.x : left.x, left.y, left.z);
}

inline std::string HumanoidBoneName(int32_t bone) { return std::string("B_") + HumanTrait::AllBoneNames()[bone]; }

// The humanoid with every body and finger bone; returns the node of each bone (55).
inline std::vector<int32_t> BuildHumanoid(TransformTree& tree)
{
    tree.Add("Rig", -1, Vector3f(2.0f, 0.0f, 3.0f));
    const int32_t armature = tree.Add("Armature", 0, Vector3f(0.0f, 0.05f, 0.0f), AxisAngle(0, 1, 0, 30), Vector3f(1.25f, 1.25f, 1.25f));
    std::vector<int32_t> nodeOfBone(kHumanBoneCount, -1);
    // Joint positions in the armature's frame, kept per node for the offsets of its children.
    std::vector<float3> at(tree.nodes.size(), float3(0, 0, 0));
    const auto addBelow = [&](const std::string& name, int32_t parent, const float3& joint, const Quaternionf& rotation) {
        const float3& p = at[parent];
        const int32_t node = tree.Add(name, parent, Vector3f(joint.x - p.x, joint.y - p.y, joint.z - p.z), rotation);
        at.push_back(joint);
        return node;
    };
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
    {
        const int32_t parentBone = HumanTrait::ParentBone(bone);
        int32_t parent = parentBone < 0 ? armature : nodeOfBone[parentBone];
        const float3 joint = HumanoidJoint(bone);
        if (bone == kChest)
        {
            const float3& spine = at[parent];
            parent = addBelow("SpineTwist", parent, float3(spine.x, 0.5f * (spine.y + joint.y), spine.z), Quaternionf());
        }
        nodeOfBone[bone] = addBelow(HumanoidBoneName(bone), parent, joint, Quaternionf());
    }
    // The lean: the chest and everything above it turn about the twist node.
    Transform& twist = tree.TransformOf(tree.Find("SpineTwist"));
    tree.nodes[tree.Find("SpineTwist")].rotation = AxisAngle(1, 0, 0, 8);
    twist.SetSerializedLocalTRS(twist.GetSerializedLocalPosition(), AxisAngle(1, 0, 0, 8), Vector3f(1, 1, 1));
    addBelow("Ponytail", nodeOfBone[kHead], float3(0.0f, 1.65f, -0.1f), Quaternionf());
    tree.Add("Prop", 0, Vector3f(0.5f, 0.0f, 0.0f));
    return nodeOfBone;
}

// Every bone mapped onto its "B_" transform; one skeleton entry per transform in tree order
// with its parent's name and its local pose.
inline HumanDescription HumanoidDescription(const TransformTree& tree)
{
    HumanDescription description;
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
    {
        HumanBoneMapping& mapping = description.humanBones.emplace_back();
        mapping.boneName = HumanoidBoneName(bone).c_str();
        mapping.humanName = HumanTrait::AllBoneNames()[bone];
    }
    for (const TreeNode& node : tree.nodes)
    {
        SkeletonBone& bone = description.skeletonBones.emplace_back();
        bone.name = node.name.c_str();
        bone.parentName = node.parent >= 0 ? tree.nodes[node.parent].name.c_str() : "";
        bone.position = node.position;
        bone.rotation = node.rotation;
        bone.scale = node.scale;
    }
    return description;
}

inline HumanBoneMapping* FindMapping(HumanDescription& description, const char* humanName)
{
    for (HumanBoneMapping& mapping : description.humanBones)
        if (mapping.humanName == humanName)
            return &mapping;
    return nullptr;
}

inline void RemoveMapping(HumanDescription& description, const char* humanName)
{
    for (size_t i = 0; i < description.humanBones.size(); ++i)
        if (description.humanBones[i].humanName == humanName)
        {
            description.humanBones.erase(description.humanBones.begin() + i);
            return;
        }
}

inline void RemoveSkeletonBone(HumanDescription& description, const char* name)
{
    for (size_t i = 0; i < description.skeletonBones.size(); ++i)
        if (description.skeletonBones[i].name == name)
        {
            description.skeletonBones.erase(description.skeletonBones.begin() + i);
            return;
        }
}

inline SkeletonBone* FindSkeletonEntry(HumanDescription& description, const char* name)
{
    for (SkeletonBone& bone : description.skeletonBones)
        if (bone.name == name)
            return &bone;
    return nullptr;
}

// JSON of the tree and the description for the reference.
inline std::string Number(double value)
{
    char text[40];
    std::snprintf(text, sizeof(text), "%.9g", value);
    return text;
}

inline std::string Quoted(const char* text)
{
    std::string out = "\"";
    for (const char* c = text; *c != '\0'; ++c)
    {
        if (*c == '"' || *c == '\\')
            out += '\\';
        out += *c;
    }
    return out + "\"";
}

inline std::string Vec(const Vector3f& v) { return "[" + Number(v.x) + "," + Number(v.y) + "," + Number(v.z) + "]"; }
inline std::string Quat(const Quaternionf& q)
{
    return "[" + Number(q.x) + "," + Number(q.y) + "," + Number(q.z) + "," + Number(q.w) + "]";
}

inline std::string BuildInputJson(const TransformTree& tree, const HumanDescription& description, int32_t avatarType, bool filterBySkeleton)
{
    std::string json = "{\"transforms\":[";
    for (size_t i = 0; i < tree.nodes.size(); ++i)
    {
        const TreeNode& node = tree.nodes[i];
        json += std::string(i ? "," : "") + "{\"name\":" + Quoted(node.name.c_str()) + ",\"parent\":" + std::to_string(node.parent) +
                ",\"t\":" + Vec(node.position) + ",\"q\":" + Quat(node.rotation) + ",\"s\":" + Vec(node.scale) + "}";
    }
    json += "],\"humanBones\":[";
    for (size_t i = 0; i < description.humanBones.size(); ++i)
    {
        const HumanBoneMapping& bone = description.humanBones[i];
        json += std::string(i ? "," : "") + "{\"boneName\":" + Quoted(bone.boneName.c_str()) +
                ",\"humanName\":" + Quoted(bone.humanName.c_str()) + ",\"custom\":" + (bone.limit.useCustomLimit ? "true" : "false") +
                ",\"min\":" + Vec(bone.limit.min) + ",\"max\":" + Vec(bone.limit.max) + "}";
    }
    json += "],\"skeletonBones\":[";
    for (size_t i = 0; i < description.skeletonBones.size(); ++i)
    {
        const SkeletonBone& bone = description.skeletonBones[i];
        json += std::string(i ? "," : "") + "{\"name\":" + Quoted(bone.name.c_str()) + ",\"t\":" + Vec(bone.position) +
                ",\"q\":" + Quat(bone.rotation) + ",\"s\":" + Vec(bone.scale) + "}";
    }
    json += "],\"avatarType\":" + std::to_string(avatarType) + ",\"filter\":" + (filterBySkeleton ? "true" : "false") +
            ",\"rootMotion\":" + Quoted(description.rootMotionBoneName.c_str()) +
            ",\"rootMotionRotation\":" + Quat(description.rootMotionBoneRotation) + "}";
    return json;
}

// The avatar the builder hands its constant to: a real Avatar, made without the object
// registry, whose path table the tests read.
class BuiltAvatar
{
public:
    operator Avatar&() { return avatar; }
    const AvatarConstant* Constant() const { return avatar.GetAsset(); }

    Avatar avatar{kMemTempAlloc};
    const AvatarTOS& names = avatar.GetTOS();
};

// The reference's lines, each a key and its values.
class ReferenceLines
{
public:
    explicit ReferenceLines(const std::string& text)
    {
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line))
        {
            std::istringstream words(line);
            std::vector<std::string> tokens;
            std::string token;
            // Quoted names may hold spaces: a token that opens a quote runs to its closing one.
            while (words >> token)
            {
                if (token.size() > 1 && token.front() == '"' && token.back() != '"')
                {
                    std::string rest;
                    while (token.back() != '"' && words >> rest)
                        token += " " + rest;
                }
                tokens.push_back(token);
            }
            if (!tokens.empty())
                m_Lines.push_back(tokens);
        }
    }
    // Every line of the key, its values only.
    std::vector<std::vector<std::string>> All(const std::string& key) const
    {
        std::vector<std::vector<std::string>> found;
        for (const std::vector<std::string>& line : m_Lines)
            if (line[0] == key)
                found.emplace_back(line.begin() + 1, line.end());
        return found;
    }
    std::vector<double> Numbers(const std::string& key) const
    {
        std::vector<double> values;
        const auto lines = All(key);
        if (lines.empty())
            return values;
        for (const std::string& token : lines[0])
            values.push_back(std::stod(token));
        return values;
    }
    std::vector<int64_t> Integers(const std::string& key) const
    {
        std::vector<int64_t> values;
        for (double value : Numbers(key))
            values.push_back(int64_t(value));
        return values;
    }

private:
    std::vector<std::vector<std::string>> m_Lines;
};

#ifdef MORIX_AVATAR_BUILDER_REFERENCE_SCRIPT
inline ReferenceLines RunBuilderReference(const TransformTree& tree, const HumanDescription& description, AvatarBuildOptions options)
{
    return ReferenceLines(RunReference(MORIX_AVATAR_BUILDER_REFERENCE_SCRIPT, "build",
                                       BuildInputJson(tree, description, options.avatarType, options.filterBySkeleton)));
}
#endif
} // namespace morix::test

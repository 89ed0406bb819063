// Skinned renderers without bone Transforms, bound to an Animator in their parents: a test
// Animator class and an animation module of this file (its skeleton maps name hashes to the
// Transforms it holds; its pose job writes their world matrices). The root path's hash against
// Python's zlib.crc32, the bind-pose mismatch message, the hash of 0 that stops, the event and
// the destruction that drop the binding, the animator record, and bone and skin matrices by
// the animator route against Eigen products of the bones' local poses.
#include "Runtime/Rendering/MeshRenderers/SkinnedMeshRenderer.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Memory/ThreadsafeLinearAllocator.h"
#include "Runtime/Objects/Events/EventManager.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/GameObjects/Behaviour.h"
#include "Runtime/GfxDevice/Geometry/SkinningRecord.h"
#include "Runtime/GraphicsAssets/Skinning/AnimatorPoseJobData.h"
#include "Runtime/Rendering/Tests/Fixtures/SkinnedRendererTestWorld.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/HostBufferSpyDevice.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/ScopedJobWorkers.h"
#include "Tools/TestSupport/ScopedStoppedJobQueue.h"
#include "Tools/TestSupport/TestClassRegistration.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The animator the renderer looks for by class name; its skeleton is a list of Transforms, each
// named by a hash.
class TestAnimator : public Behaviour
{
public:
    explicit TestAnimator(MemoryLabel label) : Behaviour(label) {}
    static inline TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void AddToManager() override {}
    void RemoveFromManager() override {}

    std::vector<uint32_t> hashes;
    std::vector<Transform*> bones;
};

void RegisterTestAnimator()
{
    GetTypeRegistry().RegisterType(test::MakeClassDesc(&TestAnimator::s_TypeRecord, &Behaviour::s_TypeRecord, "Animator", 771031,
                                                       &ProduceObjectOfClass<TestAnimator>, sizeof(TestAnimator), false));
}
test::TestClassRegistration s_Registration(&RegisterTestAnimator);

struct FakeAnimation
{
    static inline std::vector<std::vector<uint32_t>> mapCalls;
    static inline int32_t poseJobs = 0;
    static inline bool refuseAll = false;

    static bool MapBoneHashes(Animator& animator, const uint32_t* hashes, uint32_t count, uint16_t* out)
    {
        const auto& skeleton = reinterpret_cast<const TestAnimator&>(animator);
        mapCalls.emplace_back(hashes, hashes + count);
        for (uint32_t i = 0; i < count; ++i)
        {
            const auto at = std::find(skeleton.hashes.begin(), skeleton.hashes.end(), hashes[i]);
            if (refuseAll || at == skeleton.hashes.end())
                return false;
            out[i] = uint16_t(at - skeleton.hashes.begin());
        }
        return true;
    }

    // Flag A: the world matrix of each bone's skeleton entry. Flag B: the data is freed here.
    static void PoseJob(void* poseJobData)
    {
        auto* data = static_cast<AnimatorPoseJobData*>(poseJobData);
        ++poseJobs;
        const auto& skeleton = *reinterpret_cast<const TestAnimator*>(data->animator);
        for (int32_t i = 0; i < data->boneCount && data->flagA != 0; ++i)
            data->output[i] = skeleton.bones[data->skeletonIndices[i]]->GetLocalToWorldMatrix();
        if (data->flagB != 0)
            DestroyAnimatorPoseJobData(data);
    }
};

using test::LocalTRS;
using test::NearMatrix;
using test::ToEigen;

const AnimationModuleInterface kFakeAnimation = {.AnimatorPoseJob = &FakeAnimation::PoseJob, .MapBoneHashes = &FakeAnimation::MapBoneHashes};

// What Python's zlib says of each text (UTF-8).
std::vector<uint32_t> PythonCrc32(const std::vector<std::string>& texts)
{
    std::string command = "/usr/bin/python3 -c 'import sys, zlib; [print(zlib.crc32(bytes.fromhex(a))) for a in sys.argv[1:]]'";
    for (const std::string& text : texts)
    {
        command += ' ';
        for (unsigned char c : text)
        {
            char hex[3];
            std::snprintf(hex, sizeof(hex), "%02x", c);
            command += hex;
        }
    }
    std::istringstream lines(test::CommandOutput(command));
    std::vector<uint32_t> out;
    for (uint64_t value; lines >> value;)
        out.push_back(uint32_t(value));
    return out;
}

class SkinnedAnimatorTest : public test::SkinnedRendererTestWorld
{
protected:
    void SetUp() override
    {
        test::SkinnedRendererTestWorld::SetUp();
        FakeAnimation::mapCalls.clear();
        FakeAnimation::poseJobs = 0;
        FakeAnimation::refuseAll = false;
        SetAnimationInterface(&kFakeAnimation);
    }
    void TearDown() override
    {
        test::SkinnedRendererTestWorld::TearDown();
        SetAnimationInterface(nullptr);
    }

    // Character (the animator) -> { Hips -> Spine, then the renderer's chain of names }; the
    // skeleton: 0 Character, 1 Hips, 2 Spine, and any extra hashes given. The mesh's two bones
    // are named 102 (Hips) and 103 (Spine).
    SkinnedMeshRenderer& MakeCharacter(const std::vector<std::string>& rendererPath, std::vector<uint32_t> extraHashes = {})
    {
        GameObject* character = rendererPath.empty() ? CreateGameObject("Character", "Transform", "Animator", "SkinnedMeshRenderer", nullptr)
                                                     : CreateGameObject("Character", "Transform", "Animator", nullptr);
        m_Objects.push_back(character);
        character->QueryTransform()->SetLocalPosition(Vector3f(0, 0, 1));
        m_Animator = character->QueryComponent<TestAnimator>();
        GameObject& hips = MakeNode("Hips", character->QueryTransform(), Vector3f(0, 1, 0), TurnZ(30.0f));
        GameObject& spine = MakeNode("Spine", hips.QueryTransform(), Vector3f(0, 0.5f, 0), TurnZ(-45.0f));
        m_Animator->hashes = {101, 102, 103};
        m_Animator->bones = {character->QueryTransform(), hips.QueryTransform(), spine.QueryTransform()};
        for (uint32_t hash : extraHashes)
        {
            m_Animator->hashes.push_back(hash);
            m_Animator->bones.push_back(character->QueryTransform());
        }
        Transform* parent = character->QueryTransform();
        for (size_t i = 0; i + 1 < rendererPath.size(); ++i)
            parent = MakeNode(rendererPath[i].c_str(), parent, Vector3f(0, 0, 0)).QueryTransform();
        SkinnedMeshRenderer* renderer = nullptr;
        if (rendererPath.empty())
            renderer = character->QueryComponent<SkinnedMeshRenderer>();
        else
            renderer = &MakeSkinned(rendererPath.back().c_str(), parent);
        m_Mesh = &MakeTwoBoneMesh();
        const uint32_t names[2] = {102, 103};
        m_Mesh->SetBoneNameHashes(names, 2);
        renderer->SetMesh(m_Mesh);
        renderer->SetLocalAABB(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
        return *renderer;
    }

    static Quaternionf TurnZ(float degrees)
    {
        const float half = degrees * 3.14159265358979f / 360.0f;
        return Quaternionf(0.0f, 0.0f, std::sin(half), std::cos(half));
    }

    // The root index the binding gave, as the pose job data carries it; -1 without binding.
    static int32_t BoundRootIndex(SkinnedMeshRenderer& renderer)
    {
        AnimatorPoseJobData data;
        return renderer.FillAnimatorPoseJobData(data, 2, false, 1, 0) ? int32_t(data.rootIndex) : -1;
    }

    TestAnimator* m_Animator = nullptr;
    Mesh* m_Mesh = nullptr;
};

// The root's hash: 0 on the animator's own object, else the mesh's root-bone hash, else the
// CRC-32 of the path from the animator down; a path whose CRC is 0 stops the binding.
TEST_F(SkinnedAnimatorTest, TheRootIsFoundByTheMeshsHashOrTheCrcOfThePathFromTheAnimator)
{
    // "Skin3y0e6a" is a text whose CRC-32 is 0 (Python agrees below).
    const std::vector<std::string> paths = {"Skin", "Body/Skin", "B\xc3\xb6" "dy Part/Arm/Skin", "Skin3y0e6a"};
    const std::vector<uint32_t> crcs = PythonCrc32(paths);
    ASSERT_EQ(crcs.size(), paths.size()) << "the reference did not run";
    ASSERT_EQ(crcs[3], 0u);
    struct Row
    {
        std::vector<std::string> rendererPath; // empty: the renderer sits on the animator's object
        uint32_t meshRootHash;
        int32_t pathRow; // the reference hash asked for, or -1
        bool bound;
    };
    const Row rows[] = {
        {{}, 0, -1, true},
        {{"Skin"}, 0, 0, true},
        {{"Body", "Skin"}, 0, 1, true},
        {{"B\xc3\xb6" "dy Part", "Arm", "Skin"}, 0, 2, true},
        {{"Body", "Skin"}, 555, -1, true},
        {{"Skin3y0e6a"}, 0, -1, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.rendererPath.empty() ? std::string("own object") : row.rendererPath.back());
        std::vector<uint32_t> extra = {555};
        for (uint32_t crc : crcs)
            extra.push_back(crc);
        SkinnedMeshRenderer& renderer = MakeCharacter(row.rendererPath, extra);
        m_Mesh->SetRootBoneNameHash(row.meshRootHash);
        renderer.SetMesh(m_Mesh); // bound anew with the hash
        FakeAnimation::mapCalls.clear();
        const dynamic_array<uint16_t>& indices = renderer.GetSkeletonIndices();
        EXPECT_EQ(renderer.GetAnimator(), reinterpret_cast<Animator*>(m_Animator)) << "the found animator stays";
        if (!row.bound)
        {
            EXPECT_TRUE(indices.empty());
            EXPECT_TRUE(FakeAnimation::mapCalls.empty()) << "a hash of 0 is not asked for";
            EXPECT_EQ(BoundRootIndex(renderer), -1);
        }
        else
        {
            ASSERT_EQ(indices.size(), 2u);
            EXPECT_EQ(indices[0], 1);
            EXPECT_EQ(indices[1], 2);
            const uint32_t rootHash = row.rendererPath.empty() ? 0 : row.pathRow >= 0 ? crcs[size_t(row.pathRow)] : row.meshRootHash;
            const std::vector<uint32_t> bones = {102, 103};
            if (row.rendererPath.empty())
                EXPECT_EQ(FakeAnimation::mapCalls, (std::vector<std::vector<uint32_t>>{bones})) << "no root hash asked for";
            else
                EXPECT_EQ(FakeAnimation::mapCalls, (std::vector<std::vector<uint32_t>>{{rootHash}, bones}));
            const auto at = std::find(m_Animator->hashes.begin(), m_Animator->hashes.end(), rootHash);
            EXPECT_EQ(BoundRootIndex(renderer), row.rendererPath.empty() ? 0 : int32_t(at - m_Animator->hashes.begin()));
        }
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyObjectImmediate(*it);
        m_Objects.clear();
    }
}

TEST_F(SkinnedAnimatorTest, ABindPoseCountOtherThanTheNameCountIsReportedAtEveryPreparation)
{
    test::HostBufferSpyDevice device;
    SkinnedMeshRenderer& renderer = MakeCharacter({"Body", "Skin"});
    const uint32_t oneName = 102;
    m_Mesh->SetBoneNameHashes(&oneName, 1);
    renderer.SetMesh(m_Mesh);
    test::LogCapture log;
    for (int i = 0; i < 2; ++i)
    {
        SkinningRecord* record = renderer.PrepareSkinning(kSkinningPrepareAllowGpu, nullptr);
        ASSERT_NE(record, nullptr) << "drawn unskinned";
        EXPECT_EQ(record->boneMatrices, nullptr);
        SkinningRecord::Release(record);
    }
    int32_t reports = 0;
    for (const test::CapturedRecord& entry : log.Records())
        if (entry.message.find("Bones do not match bindpose.") != std::string::npos)
        {
            ++reports;
            EXPECT_EQ(entry.instanceID, m_Mesh->GetInstanceID()) << "the mesh is the context";
        }
    EXPECT_EQ(reports, 2) << "every preparation of the unbound renderer tries again";
    EXPECT_EQ(renderer.GetAnimator(), nullptr) << "no animator is looked for";
    EXPECT_TRUE(FakeAnimation::mapCalls.empty());
}

// The pose job writes the record's bone matrices and frees its data (and the mesh reference it
// holds): on workers, and on the calling thread without a job system or on a queue that has
// stopped (quitting), where nothing would run it.
TEST_F(SkinnedAnimatorTest, ThePoseJobRunsAndFreesItsDataWhereNoJobIsScheduled)
{
    test::HostBufferSpyDevice device;
    SkinnedMeshRenderer& renderer = MakeCharacter({"Body", "Skin"}, PythonCrc32({"Body/Skin"}));
    auto* tempJob = static_cast<ThreadsafeLinearAllocator*>(GetMemorySystem().GetAllocator(kMemTempJobAlloc));
    ASSERT_STREQ(tempJob->GetName(), "ALLOC_TEMP_JOB");
    // Workers last: the renderer keeps its pose fence, which names a group of the queue it ran on.
    for (test::JobQueueState queueState : {test::JobQueueState::kNone, test::JobQueueState::kStopped, test::JobQueueState::kRunning})
    {
        test::ScopedJobQueueState queue(queueState);
        const char* state = test::JobQueueStateName(queueState);
        FakeAnimation::poseJobs = 0;
        const uint32_t liveBefore = tempJob->GetLiveAllocationCount();
        test::LogCapture log;
        SkinningRecord* record = renderer.PrepareSkinning(kSkinningPrepareAllowGpu, nullptr);
        ASSERT_NE(record, nullptr) << state;
        ASSERT_NE(record->boneMatrices, nullptr) << state << ": skinned through the animator";
        JobGroupHandle pose = record->dependsOn;
        SyncJobGroup(pose);
        EXPECT_EQ(FakeAnimation::poseJobs, 1) << state;
        SkinningRecord::Release(record);
        EXPECT_EQ(tempJob->GetLiveAllocationCount(), liveBefore) << state << ": the pose data was freed";
        EXPECT_FALSE(log.Contains("without a job system")) << state;
    }
}

// What drops the binding: the animator's event 3, its destruction, new bones, a new mesh; what
// keeps it: other events. A module that maps no hash keeps the animator without indices.
TEST_F(SkinnedAnimatorTest, TheBindingIsDroppedByTheAnimatorsEventItsDestructionAndNewBones)
{
    SkinnedMeshRenderer& renderer = MakeCharacter({"Skin"}, PythonCrc32({"Skin", "Second"}));
    SkinnedMeshRendererManager& manager = Manager();
    const auto bound = [&] { return !renderer.GetSkeletonIndicesSynced().empty(); };
    ASSERT_FALSE(renderer.GetSkeletonIndices().empty());

    struct Row
    {
        const char* what;
        ObjectEventKind kind;
        bool drops;
    };
    for (const Row& row : {Row{"became visible", kObjectEventBecameVisible, false}, Row{"a module's own event", ObjectEventKind(5), false},
                           Row{"event 3", ObjectEventKind(3), true}})
    {
        renderer.GetSkeletonIndices();
        manager.RebuildDirtyRecords();
        ASSERT_NE(manager.GetCleanRecord(renderer.GetManagerSlot()), nullptr) << row.what;
        Object::InvokeEvent(m_Animator, row.kind);
        EXPECT_EQ(bound(), !row.drops) << row.what;
        EXPECT_EQ(manager.IsRecordDirty(renderer.GetManagerSlot()), row.drops) << row.what;
    }
    EXPECT_FALSE(renderer.GetSkeletonIndices().empty()) << "binds again on demand";

    renderer.SetBones(Bones({renderer.GetGameObjectPtr()->QueryTransform()}));
    EXPECT_FALSE(bound()) << "bones of its own";
    renderer.SetBones(Bones({}));
    EXPECT_FALSE(renderer.GetSkeletonIndices().empty());

    // The renderers the animator's events reach.
    const auto watchers = [&] {
        std::vector<void*> users;
        for (const EventEntry* entry = m_Animator->GetEventList(); entry != nullptr; entry = entry->next)
            users.push_back(entry->userData);
        return users;
    };
    EXPECT_EQ(watchers(), std::vector<void*>{&renderer});

    // A renderer bound to the same animator goes first: the animator's events must not reach it.
    SkinnedMeshRenderer& second = MakeSkinned("Second", m_Animator->GetGameObjectPtr()->QueryTransform());
    second.SetMesh(m_Mesh);
    ASSERT_FALSE(second.GetSkeletonIndices().empty());
    EXPECT_EQ(watchers().size(), 2u);
    std::erase(m_Objects, second.GetGameObjectPtr());
    DestroyObjectImmediate(second.GetGameObjectPtr());
    EXPECT_EQ(watchers(), std::vector<void*>{&renderer}) << "the destroyed renderer left the animator's list";

    // A binding that stopped half way keeps the animator, and watches it.
    FakeAnimation::refuseAll = true;
    renderer.SetMesh(m_Mesh);
    EXPECT_TRUE(renderer.GetSkeletonIndices().empty());
    EXPECT_EQ(renderer.GetAnimator(), reinterpret_cast<Animator*>(m_Animator)) << "the animator found stays";
    EXPECT_EQ(watchers(), std::vector<void*>{&renderer}) << "so that its destruction is heard";
    FakeAnimation::refuseAll = false;
    ASSERT_FALSE(renderer.GetSkeletonIndices().empty());

    // The animator goes: the renderer forgets it rather than keep a pointer to freed memory.
    DestroyObjectImmediate(m_Animator);
    EXPECT_FALSE(bound());
    EXPECT_EQ(renderer.GetAnimator(), nullptr);
    renderer.SetMesh(nullptr);
    EXPECT_EQ(renderer.GetAnimator(), nullptr);
}

// The animator variant of the record: key the animator's object, its own pose job data (flag A
// 1, flag B 0), and with bone bounds the entries k + 1; and the animator route of the matrices,
// with or without a record, against Eigen.
TEST_F(SkinnedAnimatorTest, TheAnimatorRecordAndRouteFollowTheSkeleton)
{
    SkinnedMeshRenderer& renderer = MakeCharacter({"Body", "Skin"}, PythonCrc32({"Body/Skin"}));
    // Bone 0 weights no vertex: it keeps no bound.
    BoneWeights4 weights[4];
    for (BoneWeights4& w : weights)
    {
        w.weight[0] = 1.0f;
        w.boneIndex[0] = 1;
    }
    ASSERT_TRUE(m_Mesh->SetBoneWeights(weights, 4));
    SkinnedMeshRendererManager& manager = Manager();
    for (bool offscreen : {false, true})
    {
        SCOPED_TRACE(offscreen ? "updated off screen" : "on screen");
        renderer.SetUpdateWhenOffscreen(offscreen);
        manager.RebuildDirtyRecords();
        const SkinnedBoneRecord* record = manager.GetCleanRecord(renderer.GetManagerSlot());
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->fromAnimator, 1);
        EXPECT_EQ(record->keyInstanceID, m_Animator->GetGameObjectPtr()->GetInstanceID());
        EXPECT_EQ(record->boneCount, 0);
        ASSERT_NE(record->animatorPose, nullptr);
        EXPECT_EQ(record->animatorPose->flagA, 1);
        EXPECT_EQ(record->animatorPose->flagB, 0);
        EXPECT_EQ(record->animatorPose->boneCount, 2);
        EXPECT_EQ(record->animatorPose->skeletonIndices, renderer.GetSkeletonIndicesSynced().data());
        EXPECT_EQ(record->useBoneBounds, offscreen ? 1 : 0);
        EXPECT_EQ(record->transformCount, offscreen ? 3 : 0);
        ASSERT_EQ(record->boneBoundsCount, offscreen ? 1 : 0);
        if (offscreen)
        {
            EXPECT_EQ(record->boneBoundsEntries[0], 2) << "bone 1's matrix is entry 2";
        }
    }

    // Character at (0, 0, 1); Hips (0, 1, 0) turned 30 degrees; Spine (0, 0.5, 0) turned -45.
    const Eigen::Matrix4d character = LocalTRS(Vector3f(0, 0, 1), Quaternionf(0, 0, 0, 1));
    const Eigen::Matrix4d hips = character * LocalTRS(Vector3f(0, 1, 0), TurnZ(30.0f));
    const Eigen::Matrix4d spine = hips * LocalTRS(Vector3f(0, 0.5f, 0), TurnZ(-45.0f));
    Matrix4x4f root;
    root.SetTRS(Vector3f(1, 2, 3), TurnZ(10.0f), Vector3f(2, 2, 2));
    for (bool withRecord : {true, false})
    {
        SCOPED_TRACE(withRecord ? "with a record" : "without a record");
        if (!withRecord)
            manager.InvalidateRecord(renderer);
        ASSERT_EQ(manager.GetCleanRecord(renderer.GetManagerSlot()) != nullptr, withRecord);
        alignas(16) Matrix4x4f out[3];
        FakeAnimation::poseJobs = 0;
        ASSERT_TRUE(manager.CalculateBoneMatrices(renderer, out, 2));
        EXPECT_EQ(FakeAnimation::poseJobs, 1) << "the pose job ran on the calling thread";
        EXPECT_TRUE(NearMatrix(out[0], hips));
        EXPECT_TRUE(NearMatrix(out[1], spine));
        ASSERT_TRUE(manager.CalculateSkinMatrices(renderer, root, m_Mesh->GetBindposes().data(), out, 2));
        EXPECT_TRUE(NearMatrix(out[0], ToEigen(root) * hips * ToEigen(m_Mesh->GetBindposes()[0])));
        EXPECT_TRUE(NearMatrix(out[1], ToEigen(root) * spine * ToEigen(m_Mesh->GetBindposes()[1])));
        EXPECT_FALSE(manager.CalculateBoneMatrices(renderer, out, 3)) << "more bones than skeleton indices";
        EXPECT_EQ(FakeAnimation::poseJobs, 2) << "and no pose job for them";
    }

    // A root bone outside the animator's hierarchy: its element would index another hierarchy.
    GameObject& elsewhere = MakeNode("Elsewhere", nullptr, Vector3f(0, 0, 0));
    renderer.SetRootBone(elsewhere.QueryTransform());
    manager.RebuildDirtyRecords();
    EXPECT_TRUE(manager.IsRecordDirty(renderer.GetManagerSlot()));
    renderer.SetRootBone(nullptr);
    manager.RebuildDirtyRecords();
    EXPECT_NE(manager.GetCleanRecord(renderer.GetManagerSlot()), nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

// Box, sphere and capsule colliders over the real physics engine: the sizes they give the
// engine (the edge cases and random scales, against a NumPy transcription of the formulas),
// scale changes in place, the capsule's axis, the negative-size message, the stored forms and
// the old box data, and the fitting to a new game object.
#include "Modules/Physics/Colliders/SphereCollider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Math/Rotations.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Modules/Physics/Colliders/BoxCollider.h"
#include "Modules/Physics/Colliders/CapsuleCollider.h"
#include "Modules/Physics/Colliders/ColliderBookkeeping.h"
#include "Modules/Physics/Colliders/PrimitiveColliderSizes.h"
#include "Modules/Physics/Tests/Colliders/ColliderTestSupport.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/TempFolder.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::ColliderTest;
using test::ExpectPoseNear;

std::string RunReference(const char* mode, const std::string& input)
{
    test::TempFolder folder;
    const std::string path = folder.WriteFile("input", input);
    return test::CommandOutput(std::string("/usr/bin/python3 ") + MORIX_COLLIDER_REFERENCE_SCRIPT + " " + mode + " " + path);
}

enum class Kind
{
    Sphere,
    Box,
    Capsule,
};

struct SizeRow
{
    Kind kind;
    Vector3f scale;
    Vector3f size; // sphere: radius in x; box: size; capsule: radius, height
    int32_t direction = 1;
};

struct EngineSizes
{
    float values[3] = {0, 0, 0};
    bool negative = false;
};

// The geometry the collider gives the engine, read back from its shape.
EngineSizes ReadShape(Kind kind, physx::PxShape& shape)
{
    EngineSizes out;
    switch (kind)
    {
        case Kind::Sphere:
        {
            physx::PxSphereGeometry geometry;
            EXPECT_TRUE(shape.getSphereGeometry(geometry));
            out.values[0] = geometry.radius;
            break;
        }
        case Kind::Box:
        {
            physx::PxBoxGeometry geometry;
            EXPECT_TRUE(shape.getBoxGeometry(geometry));
            out.values[0] = geometry.halfExtents.x;
            out.values[1] = geometry.halfExtents.y;
            out.values[2] = geometry.halfExtents.z;
            break;
        }
        case Kind::Capsule:
        {
            physx::PxCapsuleGeometry geometry;
            EXPECT_TRUE(shape.getCapsuleGeometry(geometry));
            out.values[0] = geometry.radius;
            out.values[1] = geometry.halfHeight;
            break;
        }
    }
    return out;
}

class PrimitiveColliderTest : public ColliderTest
{
protected:
    // A collider of the row's kind on a root scaled by the row, created on activation.
    Collider* MakeCollider(const SizeRow& row)
    {
        GameObject* holder = Node("Holder", nullptr, false);
        Place(*holder, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), row.scale);
        Collider* collider = nullptr;
        switch (row.kind)
        {
            case Kind::Sphere:
            {
                SphereCollider* sphere = Add<SphereCollider>(*holder);
                sphere->SetRadius(row.size.x);
                collider = sphere;
                break;
            }
            case Kind::Box:
            {
                BoxCollider* box = Add<BoxCollider>(*holder);
                box->SetSize(row.size);
                collider = box;
                break;
            }
            case Kind::Capsule:
            {
                CapsuleCollider* capsule = Add<CapsuleCollider>(*holder);
                capsule->SetRadius(row.size.x);
                capsule->SetHeight(row.size.y);
                capsule->SetDirection(row.direction);
                collider = capsule;
                break;
            }
        }
        holder->SetActive(true);
        return collider;
    }
};

std::string ReferenceLine(const SizeRow& row)
{
    std::ostringstream line;
    line << std::setprecision(9);
    const char* names[] = {"sphere", "box", "capsule"};
    line << names[static_cast<int>(row.kind)] << " " << row.scale.x << " " << row.scale.y << " " << row.scale.z << " ";
    switch (row.kind)
    {
        case Kind::Sphere: line << row.size.x; break;
        case Kind::Box: line << row.size.x << " " << row.size.y << " " << row.size.z; break;
        case Kind::Capsule: line << row.size.x << " " << row.size.y << " " << row.direction; break;
    }
    return line.str() + "\n";
}

// The geometry every primitive gives the engine, for the edge cases and for random scales and
// fields (negative and zero ones among them), against the NumPy transcription; the shared size
// functions give the same.
TEST_F(PrimitiveColliderTest, SizesMatchTheReferenceForEdgeCasesAndRandomScales)
{
    const float nan = std::nanf("");
    std::vector<SizeRow> rows = {
        {Kind::Sphere, {1, 3, 2}, {0.5f, 0, 0}},         // 1.5
        {Kind::Sphere, {-2, 1, 1}, {0.5f, 0, 0}},        // 1.0
        {Kind::Sphere, {1, 1, 1}, {0.0f, 0, 0}},         // the floor 1e-5
        {Kind::Sphere, {1, 1, 1}, {-0.75f, 0, 0}},       // made positive
        {Kind::Sphere, {1, 1, 1}, {nan, 0, 0}},          // NaN: the floor
        {Kind::Box, {2, 2, 2}, {1, 2, 3}},               // (1, 2, 3)
        {Kind::Box, {1, 1, 1}, {0, 1, 1}},               // 2^-23 on x
        {Kind::Box, {-1, 1, 1}, {1, 1, 1}},              // forced positive
        {Kind::Box, {1, 1, 1}, {nan, 1, 1}},             // NaN: forced positive, the floor
        {Kind::Capsule, {1, 1, 1}, {0.5f, 1.0f, 0}, 1},  // radius 0.5, half height 0.5e-5
        {Kind::Capsule, {1, 3, 2}, {0.5f, 4.0f, 0}, 2},  // radius 1.5, half height 2.5
        {Kind::Capsule, {2, 1, 3}, {0.5f, 4.0f, 0}, 0},  // along X
        {Kind::Capsule, {2, 1, 3}, {0.5f, 4.0f, 0}, 7},  // outside 0..2: X as well
        {Kind::Capsule, {2, 1, 3}, {0.5f, 4.0f, 0}, -1}, // likewise
        {Kind::Capsule, {1, 1, 1}, {nan, 2.0f, 0}, 1},   // NaN radius: both floored
        {Kind::Capsule, {1, 1, 1}, {-0.5f, 2.0f, 0}, 1}, // negative radius: the floor, a longer body
    };
    std::mt19937 random(311);
    std::uniform_real_distribution<float> scale(-3.0f, 3.0f);
    std::uniform_real_distribution<float> field(-2.0f, 3.0f);
    std::uniform_int_distribution<int> direction(-1, 3);
    for (int i = 0; i < 60; ++i)
    {
        const Kind kind = static_cast<Kind>(i % 3);
        SizeRow row{kind, {scale(random), scale(random), scale(random)}, {field(random), field(random), field(random)}, direction(random)};
        rows.push_back(row);
    }
    std::string input;
    for (const SizeRow& row : rows)
        input += ReferenceLine(row);
    std::istringstream reference(RunReference("sizes", input));

    for (const SizeRow& row : rows)
    {
        SCOPED_TRACE(ReferenceLine(row));
        float expected[3] = {0, 0, 0};
        int negative = 0;
        if (row.kind == Kind::Sphere)
            reference >> expected[0];
        else if (row.kind == Kind::Box)
            reference >> expected[0] >> expected[1] >> expected[2] >> negative;
        else
            reference >> expected[0] >> expected[1];
        ASSERT_TRUE(reference.good());

        Collider* collider = MakeCollider(row);
        ASSERT_NE(collider->GetShape(), nullptr);
        const EngineSizes engine = ReadShape(row.kind, *collider->GetShape());
        const int count = row.kind == Kind::Sphere ? 1 : (row.kind == Kind::Box ? 3 : 2);
        for (int axis = 0; axis < count; ++axis)
            EXPECT_NEAR(engine.values[axis], expected[axis], std::fabs(expected[axis]) * 2e-6f) << "component " << axis;

        // The shared functions give the same from the transform's world scale.
        const Vector3f worldScale = collider->GetGameObject().QueryTransform()->GetWorldScaleLossy();
        if (row.kind == Kind::Box)
        {
            bool flagged = false;
            ComputeBoxHalfExtents(worldScale, row.size, flagged);
            EXPECT_EQ(flagged, negative != 0);
        }
        DestroyObjectImmediate(roots.back());
        roots.pop_back();
    }
}

// A scale change replaces the geometry on the same shape and moves nothing else.
TEST_F(PrimitiveColliderTest, AScaleChangeReplacesTheGeometryInPlace)
{
    GameObject* holder = Node("Holder");
    SphereCollider* sphere = Add<SphereCollider>(*holder);
    physx::PxShape* shape = sphere->GetShape();
    ASSERT_NE(shape, nullptr);
    holder->QueryTransform()->SetLocalScale(Vector3f(1, 4, 2));
    SyncColliderTransforms();
    EXPECT_EQ(sphere->GetShape(), shape);
    EXPECT_FLOAT_EQ(ReadShape(Kind::Sphere, *shape).values[0], 2.0f);
    // Moves follow too: the static actor takes the new position.
    holder->QueryTransform()->SetPosition(Vector3f(3, 0, -1));
    SyncColliderTransforms();
    ExpectPoseNear(shape->getActor()->getGlobalPose(), Vector3f(3, 0, -1), Quaternionf(0, 0, 0, 1));
}

// The capsule lies along its axis through the pose: (0, 0, -c, c) for Y, (0, c, 0, c) for Z,
// none for X. A new direction turns the pose and keeps the sizes of the old axis until the
// next scale change.
TEST_F(PrimitiveColliderTest, TheCapsuleDirectionTurnsThePoseAndKeepsTheSizesUntilTheScaleChanges)
{
    constexpr float c = 0.70710677f;
    GameObject* holder = Node("Holder", nullptr, false);
    Place(*holder, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 3, 1));
    CapsuleCollider* capsule = Add<CapsuleCollider>(*holder);
    capsule->SetHeight(4.0f);
    holder->SetActive(true);
    physx::PxShape* shape = capsule->GetShape();
    ASSERT_NE(shape, nullptr);
    ExpectPoseNear(shape->getActor()->getGlobalPose(), Vector3f(0, 0, 0), Quaternionf(0, 0, -c, c));
    EngineSizes along = ReadShape(Kind::Capsule, *shape);
    EXPECT_FLOAT_EQ(along.values[0], 0.5f);
    EXPECT_FLOAT_EQ(along.values[1], 0.5f * (12.0f - 1.0f));

    capsule->SetDirection(2);
    EXPECT_EQ(capsule->GetShape(), shape);
    ExpectPoseNear(shape->getActor()->getGlobalPose(), Vector3f(0, 0, 0), Quaternionf(0, c, 0, c));
    EngineSizes kept = ReadShape(Kind::Capsule, *shape);
    EXPECT_FLOAT_EQ(kept.values[0], along.values[0]);
    EXPECT_FLOAT_EQ(kept.values[1], along.values[1]);

    capsule->SetDirection(0);
    ExpectPoseNear(shape->getActor()->getGlobalPose(), Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1));
    holder->QueryTransform()->SetLocalScale(Vector3f(1, 3, 1.5f));
    SyncColliderTransforms();
    EngineSizes rescaled = ReadShape(Kind::Capsule, *shape);
    EXPECT_FLOAT_EQ(rescaled.values[0], 1.5f);
    EXPECT_FLOAT_EQ(rescaled.values[1], 0.5f) << "|4 × 1| − 2 × 1.5, halved";
}

// The negative-size warning waits only after a recomputation on a live shape that found a
// negative value; a positive recomputation, the clean-up and the destruction unlink it.
TEST_F(PrimitiveColliderTest, TheNegativeSizeWarningWaitsOnlyAfterAChangeOnALiveShape)
{
    const PendingPhysicsMessageList& pending = GetPendingPhysicsMessages();
    ASSERT_TRUE(pending.IsEmpty());
    GameObject* holder = Node("Holder", nullptr, false);
    Place(*holder, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(-1, 1, 1));
    BoxCollider* box = Add<BoxCollider>(*holder);
    holder->SetActive(true);
    ASSERT_NE(box->GetShape(), nullptr);
    const EngineSizes created = ReadShape(Kind::Box, *box->GetShape());
    EXPECT_FLOAT_EQ(created.values[0], 0.5f);
    EXPECT_TRUE(pending.IsEmpty()) << "a fresh shape is made without the warning";

    box->SetSize(Vector3f(1, 2, 1));
    ASSERT_FALSE(pending.IsEmpty());
    EXPECT_EQ(pending.head, &box->GetNegativeSizeMessage());
    EXPECT_STREQ(
        pending.head->message,
        "BoxColliders does not support negative scale or size.\nThe effective box size has been forced positive and is likely to "
        "give unexpected collision geometry.\nIf you absolutely need to use negative scaling you can use the convex MeshCollider.");
    EXPECT_EQ(pending.head->object, box);
    EXPECT_TRUE(pending.head->warning);
    EXPECT_EQ(pending.head->next, nullptr) << "linked once";
    box->SetSize(Vector3f(1, 2, 2));
    EXPECT_EQ(pending.head, &box->GetNegativeSizeMessage());
    EXPECT_EQ(pending.head->next, nullptr) << "a second change does not link it twice";

    holder->QueryTransform()->SetLocalScale(Vector3f(1, 1, 1));
    SyncColliderTransforms();
    EXPECT_TRUE(pending.IsEmpty()) << "the positive scale unlinks it";
    holder->QueryTransform()->SetLocalScale(Vector3f(1, -2, 1));
    SyncColliderTransforms();
    EXPECT_FALSE(pending.IsEmpty());
    box->SetEnabled(false);
    EXPECT_TRUE(pending.IsEmpty()) << "the clean-up unlinks it";
    box->SetEnabled(true);
    box->SetSize(Vector3f(3, 3, 3));
    EXPECT_FALSE(pending.IsEmpty());
    DestroyObjectImmediate(roots.back());
    roots.pop_back();
    EXPECT_TRUE(pending.IsEmpty()) << "the destruction unlinks it";
}

// The stored forms: the Collider part (material, trigger, "m_Enabled" 0x101, aligned), then the
// class's fields; sphere and box at version 2, the capsule at 1 with "m_Direction" 0x800000.
TEST_F(PrimitiveColliderTest, StoredFormsListTheFieldsInOrder)
{
    GameObject* holder = Node("Holder");
    struct Row
    {
        Collider* collider;
        int version;
        std::vector<std::string> fields;
    };
    const Row rows[] = {
        {Add<SphereCollider>(*holder), 2, {"m_Radius", "m_Center"}},
        {Add<BoxCollider>(*holder), 2, {"m_Size", "m_Center"}},
        {Add<CapsuleCollider>(*holder), 1, {"m_Radius", "m_Height", "m_Direction", "m_Center"}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.collider->GetTypeRecord()->className);
        TypeTree tree;
        test::BuildObjectTypeTree(*row.collider, tree);
        EXPECT_EQ(tree.Root().Node().version, row.version);
        std::vector<test::NodeRow> nodes;
        test::Flatten(tree.Root(), 0, nodes);
        std::vector<std::string> topLevel;
        for (const test::NodeRow& node : nodes)
            if (node.depth == 1)
                topLevel.push_back(node.name);
        std::vector<std::string> expected = {"m_GameObject", "m_Material", "m_IsTrigger", "m_Enabled"};
        expected.insert(expected.end(), row.fields.begin(), row.fields.end());
        EXPECT_EQ(topLevel, expected);
        std::string parent;
        for (const test::NodeRow& node : nodes)
        {
            if (node.depth == 1)
                parent = node.name;
            if (node.depth == 1 && node.name == "m_Enabled")
            {
                EXPECT_EQ(node.metaFlags & 0x101u, 0x101u);
            }
            if (node.depth == 1 && node.name == "m_Direction")
            {
                EXPECT_EQ(node.metaFlags & 0x800000u, 0x800000u);
            }
            if (node.depth == 1 && node.type == "Vector3f")
            {
                EXPECT_EQ(node.metaFlags & 0x200000u, 0x200000u) << node.name;
            }
            if (node.depth == 1 && node.name == "m_Material")
            {
                EXPECT_EQ(node.type, "PPtr<PhysicMaterial>");
            }
            if (node.depth == 2 && parent == "m_Material")
            {
                EXPECT_EQ(node.metaFlags & 0x800001u, 0x800001u) << node.name;
            }
        }
    }
}

// The binary form read from bytes written by hand from the layout.
TEST_F(PrimitiveColliderTest, BinaryBoxBytesReadIntoTheFields)
{
    test::HandWrittenBytes bytes;
    bytes.Reference(0, 0).Reference(0, 0).UInt8(1).UInt8(0).Align();
    bytes.Float(2.0f).Float(4.0f).Float(6.0f).Float(-1.0f).Float(0.5f).Float(0.25f);
    const std::vector<uint8_t>& raw = bytes.Get();
    dynamic_array<uint8_t> stored;
    stored.assign(raw.data(), raw.data() + raw.size());
    GameObject* holder = Node("Holder", nullptr, false);
    BoxCollider* box = Add<BoxCollider>(*holder);
    EXPECT_EQ(test::ReadObjectBytes(stored, *box), stored.size());
    EXPECT_TRUE(box->GetIsTrigger());
    EXPECT_FALSE(box->GetEnabled());
    EXPECT_EQ(box->GetSize(), Vector3f(2.0f, 4.0f, 6.0f));
    EXPECT_EQ(box->GetCenter(), Vector3f(-1.0f, 0.5f, 0.25f));
    EXPECT_EQ(test::WriteObjectBytes(*box).size(), stored.size());
}

// Box data stored before version 2 holds the half size "m_Extents": it loads doubled.
struct OldBoxLayout
{
    PPtr<GameObject> m_GameObject;
    PPtr<Object> m_Material;
    bool m_IsTrigger = false;
    bool m_Enabled = true;
    Vector3f m_Extents = Vector3f(0.5f, 1.0f, 2.0f);
    Vector3f m_Center = Vector3f(0.25f, 0.0f, -1.0f);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_GameObject, "m_GameObject");
        transfer.Transfer(m_Material, "m_Material");
        transfer.Transfer(m_IsTrigger, "m_IsTrigger");
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(m_Extents, "m_Extents");
        transfer.Transfer(m_Center, "m_Center");
    }
};

TEST_F(PrimitiveColliderTest, OldBoxDataWithExtentsLoadsAsTwiceTheSize)
{
    OldBoxLayout layout;
    test::StoredLayoutImage<OldBoxLayout> image(layout, "BoxCollider");
    GameObject* holder = Node("Holder", nullptr, false);
    BoxCollider* box = Add<BoxCollider>(*holder);
    EXPECT_EQ(test::ReadObjectWithStoredTree(image.tree, image.bytes, *box), image.bytes.size());
    EXPECT_EQ(box->GetSize(), Vector3f(1.0f, 2.0f, 4.0f));
    EXPECT_EQ(box->GetCenter(), Vector3f(0.25f, 0.0f, -1.0f));
}

// A component added to an object drawn by a renderer fits the renderer's local bounds (centre
// (1, 0, 0), extents (1, 2, 0.5)): the box twice the extents, the sphere the largest extent,
// the capsule max(x, z) and twice y along Y. A box added at run time to a statically batched
// renderer leaves the static-batch warning.
TEST_F(PrimitiveColliderTest, NewCollidersFitTheRenderersBounds)
{
    Mesh* mesh = static_cast<Mesh*>(ProduceObject(&Mesh::s_TypeRecord, &Mesh::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    mesh->SetBounds(AABB(Vector3f(1, 0, 0), Vector3f(1, 2, 0.5f)));
    GameObject* holder = Node("Drawn");
    MeshRenderer* renderer = Add<MeshRenderer>(*holder);
    renderer->SetMeshID(mesh->GetInstanceID());

    BoxCollider* box = Add<BoxCollider>(*holder);
    EXPECT_EQ(box->GetSize(), Vector3f(2, 4, 1));
    EXPECT_EQ(box->GetCenter(), Vector3f(1, 0, 0));
    ASSERT_NE(box->GetShape(), nullptr);
    const EngineSizes boxSizes = ReadShape(Kind::Box, *box->GetShape());
    EXPECT_FLOAT_EQ(boxSizes.values[1], 2.0f) << "the live shape takes the fitted size";
    ExpectPoseNear(box->GetShape()->getActor()->getGlobalPose(), Vector3f(1, 0, 0), Quaternionf(0, 0, 0, 1));
    EXPECT_FALSE(box->GetStaticBatchMessage().IsLinked());

    SphereCollider* sphere = Add<SphereCollider>(*holder);
    EXPECT_FLOAT_EQ(sphere->GetRadius(), 2.0f);
    EXPECT_EQ(sphere->GetCenter(), Vector3f(1, 0, 0));
    ASSERT_NE(sphere->GetShape(), nullptr);
    EXPECT_FLOAT_EQ(ReadShape(Kind::Sphere, *sphere->GetShape()).values[0], 2.0f);

    CapsuleCollider* capsule = Add<CapsuleCollider>(*holder);
    EXPECT_FLOAT_EQ(capsule->GetRadius(), 1.0f);
    EXPECT_FLOAT_EQ(capsule->GetHeight(), 4.0f);
    EXPECT_EQ(capsule->GetDirection(), 1);
    EXPECT_EQ(capsule->GetCenter(), Vector3f(1, 0, 0));

    renderer->SetMaterialCount(1);
    renderer->SetStaticBatchInfo(0, 1);
    ASSERT_NE(renderer->GetStaticBatchMeshID(), 0);
    BoxCollider* batched = Add<BoxCollider>(*holder);
    ASSERT_TRUE(batched->GetStaticBatchMessage().IsLinked());
    EXPECT_EQ(GetPendingPhysicsMessages().head, &batched->GetStaticBatchMessage());
    EXPECT_STREQ(batched->GetStaticBatchMessage().message,
                 "BoxColliders created at Runtime does not work well with Statically Combined meshes.\nStatically Combined meshes cannot "
                 "be expected to have the same size as the original Mesh.\nPlease either add the BoxColliders in the Editor or avoid "
                 "setting the GameObject to Static.");
    EXPECT_TRUE(batched->GetStaticBatchMessage().warning);
    DestroyObjectImmediate(roots.back());
    roots.pop_back();
    EXPECT_TRUE(GetPendingPhysicsMessages().IsEmpty());
    Object::Delete(mesh);
}

// An object loaded over a live one (its awake with a shape) applies the new fields to the same
// shape: trigger flag, radius and centre.
TEST_F(PrimitiveColliderTest, AwakeOverALiveShapeAppliesTheReadFields)
{
    GameObject* holder = Node("Holder");
    SphereCollider* sphere = Add<SphereCollider>(*holder);
    physx::PxShape* shape = sphere->GetShape();
    ASSERT_NE(shape, nullptr);
    test::HandWrittenBytes bytes;
    bytes.Reference(0, 0).Reference(0, 0).UInt8(1).UInt8(1).Align();
    bytes.Float(1.25f).Float(0.0f).Float(2.0f).Float(0.0f);
    const std::vector<uint8_t>& raw = bytes.Get();
    dynamic_array<uint8_t> stored;
    stored.assign(raw.data(), raw.data() + raw.size());
    // The stored game object reference is null: keep the live link.
    GameObject* owner = sphere->GetGameObjectPtr();
    ASSERT_EQ(test::ReadObjectBytes(stored, *sphere), stored.size());
    sphere->SetGameObjectInternal(owner);
    sphere->AwakeFromLoad(kAwakeModeLoadedFromFile);
    EXPECT_EQ(sphere->GetShape(), shape);
    EXPECT_EQ(static_cast<uint32_t>(static_cast<physx::PxU8>(shape->getFlags())), 0x0Eu);
    EXPECT_FLOAT_EQ(ReadShape(Kind::Sphere, *shape).values[0], 1.25f);
    ExpectPoseNear(shape->getActor()->getGlobalPose(), Vector3f(0, 2, 0), Quaternionf(0, 0, 0, 1));
}

// A new component without renderer bounds takes the defaults.
TEST_F(PrimitiveColliderTest, FittingWithoutRendererBoundsGivesTheDefaults)
{
    GameObject* holder = Node("Holder");
    CapsuleCollider* capsule = Add<CapsuleCollider>(*holder);
    capsule->SetDirection(0);
    capsule->SetHeight(7.0f);
    capsule->ResetDefaults();
    EXPECT_EQ(capsule->GetDirection(), 1);
    EXPECT_FLOAT_EQ(capsule->GetHeight(), 1.0f);
    EXPECT_FLOAT_EQ(capsule->GetRadius(), 0.5f);
    BoxCollider* box = Add<BoxCollider>(*holder);
    box->SetSize(Vector3f(3, 3, 3));
    box->ResetDefaults();
    EXPECT_EQ(box->GetSize(), Vector3f(1, 1, 1));
    SphereCollider* sphere = Add<SphereCollider>(*holder);
    sphere->SetRadius(2.0f);
    sphere->ResetDefaults();
    EXPECT_FLOAT_EQ(sphere->GetRadius(), 0.5f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

/*
 * Checks when a mesh cooks, keeps, marks and releases its collision forms, by replacing the
 * physics module with one that writes down each call. A test installs the recorder, drives a mesh
 * through loading, demands, edits or destruction, and compares the recorded text with the exact
 * calls expected. The recorder has to outlive the meshes it serves, because destroying a mesh with
 * forms calls back into it; tests therefore declare it first. Tests that need no module or a
 * partial one swap the global interface by hand and put it back.
 */
#include "Runtime/GraphicsAssets/Mesh/MeshCollisionCache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "Foundation/Math/Matrix4x4.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/MeshTestSupport.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::MakeMesh;

// Turns a made-up number into a handle. These pointers are only compared and printed, never
// dereferenced, so any value will do.
void* FormHandle(uintptr_t value) { return reinterpret_cast<void*>(value); }

// A physics module that records every call as text and hands out the handles queued for it
// (0x100, 0x200, ... once the queue is empty; a queued 0 is a failed cook).
class RecordingPhysics
{
public:
    // The module's callbacks are static functions with no object argument, so they find their
    // recorder through the static pointer. Only one recorder can be live at a time, and the
    // pointer is set before the interface goes in.
    RecordingPhysics()
    {
        s_Current = this;
        m_Saved = GetPhysicsInterface();
        SetPhysicsInterface(&kInterface);
    }
    ~RecordingPhysics()
    {
        // The earlier interface goes back before the pointer is cleared, so no callback can be
        // reached through the installed table without a recorder.
        SetPhysicsInterface(m_Saved);
        s_Current = nullptr;
    }

    std::vector<std::string> calls;
    // Kept apart from the text, so a test can check that the mesh passed to the cook is the very
    // one it loaded.
    std::vector<const Mesh*> cookedMeshes;
    // Used from the front and by cooking only; forms made from stored bytes ignore the queue.
    std::deque<uintptr_t> results;

private:
    static std::string Number(float value) { return std::to_string(value); }

    // "cook <form> <options> <identity|matrix> <flags> <skin width>"
    static void* Cook(Mesh& mesh, MeshPhysicsForm form, int32_t options, const Matrix4x4f& transform, int32_t flags, float skinWidth)
    {
        bool identity = true;
        // In a 4 x 4 matrix stored as 16 values the diagonal sits at 0, 5, 10 and 15, the
        // multiples of five.
        for (int i = 0; i < 16; ++i)
            identity = identity && transform[i] == (i % 5 == 0 ? 1.0f : 0.0f);
        s_Current->calls.push_back("cook " + std::to_string(form) + " " + std::to_string(options) + (identity ? " identity " : " matrix ") +
                                   std::to_string(flags) + " " + Number(skinWidth));
        s_Current->cookedMeshes.push_back(&mesh);
        if (!s_Current->results.empty())
        {
            const uintptr_t result = s_Current->results.front();
            s_Current->results.pop_front();
            return FormHandle(result);
        }
        // The call was recorded above, so the count is at least 1 and the handle is never null.
        // Releases and baked calls count too, which keeps later handles distinct from earlier
        // cooked ones.
        return FormHandle(0x100 * s_Current->calls.size());
    }
    // "baked <form> <bytes...>"
    static void* FromCookedData(MeshPhysicsForm form, const void* bytes, size_t length)
    {
        std::string call = "baked " + std::to_string(form);
        for (size_t i = 0; i < length; ++i)
            call += " " + std::to_string(static_cast<const uint8_t*>(bytes)[i]);
        s_Current->calls.push_back(call);
        return FormHandle(0x1000 * s_Current->calls.size());
    }
    // Handles are written in decimal, so 0x300 is expected as 768 in the tests.
    static void ReleaseTriangles(void* form) { s_Current->calls.push_back("release triangles " + std::to_string(uintptr_t(form))); }
    static void ReleaseConvex(void* form) { s_Current->calls.push_back("release convex " + std::to_string(uintptr_t(form))); }

    // Only the four mesh operations are filled in; the other members keep what the interface's own
    // defaults give them.
    static inline const PhysicsModuleInterface kInterface = [] {
        PhysicsModuleInterface physics;
        physics.CookMeshForm = &Cook;
        physics.ReleaseTriangleMeshForm = &ReleaseTriangles;
        physics.ReleaseConvexMeshForm = &ReleaseConvex;
        physics.CreateMeshFormFromCookedData = &FromCookedData;
        return physics;
    }();
    static inline RecordingPhysics* s_Current = nullptr;
    const PhysicsModuleInterface* m_Saved;
};

// Form 0 is the triangle mesh and form 1 the convex one. The text pins every argument of the cook
// but the mesh, so a change to the shared settings breaks the comparisons.
const std::string kCookTriangles = "cook 0 14 identity 0 " + std::to_string(0.0f);
const std::string kCookConvex = "cook 1 14 identity 0 " + std::to_string(0.0f);

// The load step cooks what the usage flags ask for, triangles first, with the shared settings.
TEST(MeshCollisionCache, LoadCooksTheFormsTheUsageFlagsAskForTrianglesFirst)
{
    struct Case
    {
        int32_t usageFlags;
        std::vector<std::string> calls;
    };
    // Bit 4 asks for triangles and bit 2 for convex. The row with 1, 8 and 16 shows that other
    // bits cook nothing, and -1 sets every bit yet still cooks each form once.
    const Case cases[] = {
        {0, {}},
        {2, {kCookConvex}},
        {4, {kCookTriangles}},
        {6, {kCookTriangles, kCookConvex}},
        {1 | 8 | 16, {}},
        {-1, {kCookTriangles, kCookConvex}},
    };
    for (const Case& c : cases)
    {
        // A new recorder and mesh for each row keep calls and forms from leaking into the next
        // one.
        RecordingPhysics physics;
        test::MeshPointer mesh = MakeMesh();
        mesh->SetMeshUsageFlags(static_cast<MeshUsageFlags>(c.usageFlags));
        mesh->AwakeFromLoadThreaded();
        EXPECT_EQ(physics.calls, c.calls) << "flags " << c.usageFlags;
        for (const Mesh* cooked : physics.cookedMeshes)
            EXPECT_EQ(cooked, mesh.get());
        const MeshCollisionCache& cache = mesh->GetCollisionCache();
        EXPECT_EQ(cache.GetStoredTriangleForm() != nullptr, (c.usageFlags & 4) != 0) << "flags " << c.usageFlags;
        EXPECT_EQ(cache.GetStoredConvexForm() != nullptr, (c.usageFlags & 2) != 0) << "flags " << c.usageFlags;
    }
}

TEST(MeshCollisionCache, FirstDemandCooksOnceAndLaterDemandsGetTheSameForm)
{
    RecordingPhysics physics;
    test::MeshPointer mesh = MakeMesh();
    mesh->AwakeFromLoadThreaded();
    // No usage flag was set, so loading leaves both forms for the first demand.
    EXPECT_TRUE(physics.calls.empty());
    void* convex = mesh->GetBakedConvexCollisionMesh();
    ASSERT_NE(convex, nullptr);
    EXPECT_EQ(mesh->GetBakedConvexCollisionMesh(), convex);
    // The mesh getter and the cache getter share one stored form, so asking through either must
    // not cook a second time.
    EXPECT_EQ(mesh->GetCollisionCache().GetConvexForm(*mesh), convex);
    EXPECT_EQ(physics.calls, (std::vector<std::string>{kCookConvex}));
    void* triangles = mesh->GetBakedTriangleCollisionMesh();
    EXPECT_NE(triangles, convex);
    EXPECT_EQ(mesh->GetBakedTriangleCollisionMesh(), triangles);
    EXPECT_EQ(physics.calls, (std::vector<std::string>{kCookConvex, kCookTriangles}));
}

TEST(MeshCollisionCache, FormsFromStoredDataAreNotCookedAgain)
{
    RecordingPhysics physics;
    test::MeshPointer mesh = MakeMesh();
    MeshCollisionCache& cache = mesh->GetCollisionCache();
    // Forms are adopted before the load step, as they would be after reading stored data. The
    // flags then ask for both, but loading finds them present and cooks nothing.
    cache.AdoptStoredTriangleForm(FormHandle(0x51));
    cache.AdoptStoredConvexForm(FormHandle(0x52));
    mesh->SetMeshUsageFlags(kMeshUsageBakeConvexCollision | kMeshUsageBakeTriangleCollision);
    mesh->AwakeFromLoadThreaded();
    EXPECT_EQ(mesh->GetBakedTriangleCollisionMesh(), FormHandle(0x51));
    EXPECT_EQ(mesh->GetBakedConvexCollisionMesh(), FormHandle(0x52));
    EXPECT_TRUE(physics.calls.empty());

    // A second read replaces a stored form: the one it replaces goes back to the module.
    cache.AdoptStoredConvexForm(FormHandle(0x53));
    // 82 is 0x52, the convex form being replaced. The triangle form is untouched, so no release of
    // it appears.
    EXPECT_EQ(physics.calls, (std::vector<std::string>{"release convex 82"}));
}

TEST(MeshCollisionCache, AFailedCookLeavesNoFormAndTheNextDemandCooksAgain)
{
    RecordingPhysics physics;
    // The load step takes the 0 and fails; the later demand takes 0x77. Without the retry the
    // getter would go on returning null.
    physics.results = {0, 0x77};
    test::MeshPointer mesh = MakeMesh();
    mesh->SetMeshUsageFlags(kMeshUsageBakeTriangleCollision);
    mesh->AwakeFromLoadThreaded();
    EXPECT_EQ(mesh->GetCollisionCache().GetStoredTriangleForm(), nullptr);
    EXPECT_EQ(mesh->GetBakedTriangleCollisionMesh(), FormHandle(0x77));
    EXPECT_EQ(physics.calls, (std::vector<std::string>{kCookTriangles, kCookTriangles}));
    EXPECT_FALSE(mesh->GetCollisionCache().IsMeshModified());
}

// Edits count only once a form exists, and the mark stays: also across releases, and the
// getters still hand out the form they hold.
TEST(MeshCollisionCache, AnEditMarksTheCacheOnlyWhileAFormExistsAndTheMarkStays)
{
    RecordingPhysics physics;
    test::MeshPointer mesh = MakeMesh();
    // Both edits come before any form exists, so there is nothing that could be out of date.
    const std::vector<Vector3f> positions = test::GridPositions(6);
    mesh->SetVertices(positions.data(), 6);
    const uint32_t indices[] = {0, 1, 2, 3, 4, 5};
    ASSERT_TRUE(mesh->SetIndices(indices, 6, 0, kMeshTopologyTriangles, true, 0));
    EXPECT_FALSE(mesh->GetCollisionCache().IsMeshModified()) << "edits without a form";

    void* triangles = mesh->GetBakedTriangleCollisionMesh();
    ASSERT_NE(triangles, nullptr);
    EXPECT_FALSE(mesh->GetCollisionCache().IsMeshModified());
    mesh->SetVertices(positions.data(), 6);
    EXPECT_TRUE(mesh->GetCollisionCache().IsMeshModified()) << "a vertex edit after the form";
    EXPECT_EQ(mesh->GetBakedTriangleCollisionMesh(), triangles) << "the held form is still handed out";

    // Dropping the forms does not reset the mark, so a set mark does not prove that a form is
    // still held.
    mesh->ReleaseCollisionMeshes();
    EXPECT_TRUE(mesh->GetCollisionCache().IsMeshModified()) << "nothing clears the mark";
    ASSERT_TRUE(mesh->SetIndices(indices, 3, 0, kMeshTopologyTriangles, true, 0));
    EXPECT_TRUE(mesh->GetCollisionCache().IsMeshModified());
    // The edits themselves neither cook nor release. The cook came from the first demand and the
    // release from the explicit call.
    EXPECT_EQ(physics.calls.size(), 2u) << "one cook and one release";
}

TEST(MeshCollisionCache, IndexEditsMarkTheCacheToo)
{
    RecordingPhysics physics;
    test::MeshPointer mesh = MakeMesh();
    const std::vector<Vector3f> positions = test::GridPositions(3);
    mesh->SetVertices(positions.data(), 3);
    // The returned form is not needed; the demand only makes one exist. The vertex edit came
    // earlier, so the mark checked below can come only from the index edit.
    mesh->GetBakedConvexCollisionMesh();
    const uint32_t indices[] = {0, 1, 2};
    ASSERT_TRUE(mesh->SetIndices(indices, 3, 0, kMeshTopologyTriangles, true, 0));
    EXPECT_TRUE(mesh->GetCollisionCache().IsMeshModified());
}

TEST(MeshCollisionCache, ReleaseGivesTrianglesThenConvexBackOnce)
{
    RecordingPhysics physics;
    // Triangles cook first and take 0x300, then convex takes 0x400, so the decimal handles below
    // show which form went back.
    physics.results = {0x300, 0x400};
    test::MeshPointer mesh = MakeMesh();
    mesh->SetMeshUsageFlags(kMeshUsageBakeConvexCollision | kMeshUsageBakeTriangleCollision);
    mesh->AwakeFromLoadThreaded();
    // Clears the two cook entries so that only releases are compared.
    physics.calls.clear();

    MeshCollisionCache& cache = mesh->GetCollisionCache();
    cache.ReleaseForms();
    EXPECT_EQ(physics.calls, (std::vector<std::string>{"release triangles 768", "release convex 1024"}));
    EXPECT_EQ(cache.GetStoredTriangleForm(), nullptr);
    EXPECT_EQ(cache.GetStoredConvexForm(), nullptr);
    // The first release cleared both stored pointers, so a repeat finds nothing to give back.
    cache.ReleaseForms();
    EXPECT_EQ(physics.calls.size(), 2u) << "the second release does nothing";
}

// The pre-destroy step, the destructor's first step and the cache's own destructor all
// release: each form still goes back exactly once.
TEST(MeshCollisionCache, DestroyingTheMeshReleasesEachFormOnce)
{
    RecordingPhysics physics;
    physics.results = {0x300, 0x400};
    test::MeshPointer mesh = MakeMesh();
    mesh->SetMeshUsageFlags(kMeshUsageBakeConvexCollision | kMeshUsageBakeTriangleCollision);
    mesh->AwakeFromLoadThreaded();
    physics.calls.clear();
    mesh.reset();
    EXPECT_EQ(physics.calls, (std::vector<std::string>{"release triangles 768", "release convex 1024"}));

    physics.calls.clear();
    {
        // A cache with no mesh around it leaves only its own destructor to release the form, here
        // 0x10, recorded as 16.
        MeshCollisionCache alone;
        alone.AdoptStoredConvexForm(FormHandle(0x10));
    }
    EXPECT_EQ(physics.calls, (std::vector<std::string>{"release convex 16"}));
}

// Without a physics module nothing is called: no form is cooked, and release only forgets.
TEST(MeshCollisionCache, WithoutAPhysicsModuleNothingIsCalled)
{
    const PhysicsModuleInterface* saved = GetPhysicsInterface();
    SetPhysicsInterface(nullptr);
    {
        // The inner scope makes the mesh go away while the module is still absent, so destruction
        // is covered as well.
        test::MeshPointer mesh = MakeMesh();
        mesh->SetMeshUsageFlags(kMeshUsageBakeConvexCollision | kMeshUsageBakeTriangleCollision);
        mesh->AwakeFromLoadThreaded();
        EXPECT_EQ(mesh->GetBakedTriangleCollisionMesh(), nullptr);
        EXPECT_EQ(mesh->GetBakedConvexCollisionMesh(), nullptr);
        // A form can be held with no module to return it to. Releasing then just clears the
        // pointer.
        mesh->GetCollisionCache().AdoptStoredTriangleForm(FormHandle(0x20));
        mesh->ReleaseCollisionMeshes();
        EXPECT_EQ(mesh->GetCollisionCache().GetStoredTriangleForm(), nullptr);
    }
    // A module registered without the mesh operations is treated the same way.
    PhysicsModuleInterface partial;
    SetPhysicsInterface(&partial);
    {
        test::MeshPointer mesh = MakeMesh();
        EXPECT_EQ(mesh->GetBakedConvexCollisionMesh(), nullptr);
        // This form is still held when the scope ends, so the destructor meets a module that has
        // no release operation.
        mesh->GetCollisionCache().AdoptStoredConvexForm(FormHandle(0x21));
    }
    // The partial interface is a local variable, so the global pointer must stop referring to it
    // before the test returns.
    SetPhysicsInterface(saved);
}
// Stored baked bytes become the mesh's forms at once (convex as form 1, triangles as 0); a
// mesh written again stores none of them.
TEST(MeshCollisionCache, StoredBakedBytesGoToThePhysicsModuleAndAreNotWrittenBack)
{
    test::MeshPointer mesh = MakeMesh();
    dynamic_array<uint8_t> bytes = test::WriteObjectBytes(*mesh);
    // The two baked arrays close the stream as empty counts: replace them by stored bytes.
    ASSERT_GE(bytes.size(), 8u);
    bytes.resize(bytes.size() - 8);
    // Each array is a four-byte little-endian count, its bytes, then zeros up to a multiple of
    // four: 3 with 7 8 9 and one zero, then 2 with 5 6 and two zeros.
    const uint8_t tail[] = {3, 0, 0, 0, 7, 8, 9, 0, 2, 0, 0, 0, 5, 6, 0, 0};
    for (uint8_t byte : tail)
        bytes.push_back(byte);
    {
        RecordingPhysics physics;
        test::MeshPointer read = MakeMesh();
        // Reading must use up the whole stream, including the padding after the last array.
        EXPECT_EQ(test::ReadObjectBytes(bytes, *read), bytes.size());
        EXPECT_EQ(physics.calls, (std::vector<std::string>{"baked 1 7 8 9", "baked 0 5 6"}));
        // The convex array comes first in the stream, so it is the first recorded call and gets
        // 0x1000; the triangles get 0x2000.
        EXPECT_EQ(read->GetCollisionCache().GetStoredConvexForm(), FormHandle(0x1000));
        EXPECT_EQ(read->GetCollisionCache().GetStoredTriangleForm(), FormHandle(0x2000));
        const dynamic_array<uint8_t> again = test::WriteObjectBytes(*read);
        // The last eight bytes are again two zero counts, although the mesh holds both forms at
        // this point.
        EXPECT_EQ(std::vector<uint8_t>(again.end() - 8, again.end()), std::vector<uint8_t>(8, 0));
        read.reset();
    }
    // Without a physics module the bytes are skipped and nothing is called.
    const PhysicsModuleInterface* saved = GetPhysicsInterface();
    SetPhysicsInterface(nullptr);
    test::MeshPointer plain = MakeMesh();
    // The full size is still consumed, so a missing module does not leave the reader stopped in
    // the middle of the baked arrays.
    EXPECT_EQ(test::ReadObjectBytes(bytes, *plain), bytes.size());
    EXPECT_EQ(plain->GetCollisionCache().GetStoredConvexForm(), nullptr);
    SetPhysicsInterface(saved);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

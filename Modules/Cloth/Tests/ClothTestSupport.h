/*
 * Builds the surroundings a cloth needs and steps them one frame at a time. SetUp adds a job queue
 * and a time manager only where none exists and notes which it made, so that TearDown removes just
 * those. Ribbon makes a mesh, MakeCloth puts it on a skinned renderer together with a cloth, and
 * Frame advances time, runs the late updates and then schedules and finishes the simulation.
 * Results are read from the cloth itself or, through UploadedPositions, from the renderer's vertex
 * buffer.
 */
#pragma once
// What the cloth tests share: the collider fixture with the cloth interface installed and
// registered with the physics SDK, a host-memory device, a time manager that advances 1/60 s a
// frame, ribbons (grid meshes in the XZ plane, row 0 at z = 0, rows going towards +z, normals
// +y) on skinned renderers, and whole frames (LateUpdate, frame slots 77 and 94).

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Foundation/Jobs/JobSystem.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/GameObjects/BehaviourUpdateList.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/Rendering/MeshRenderers/SkinnedMeshRenderer.h"
#include "Modules/Cloth/Cloth.h"
#include "Modules/Cloth/ClothModule.h"
#include "Modules/Physics/Tests/Colliders/ColliderTestSupport.h"
#include "PlatformLayers/PhysicsEngine/Cloth/PxCloth.h"
#include "Tools/TestSupport/HostBufferSpyDevice.h"

namespace morix::test
{
// The fixture owns every mesh in its list, including ones a test creates and adds itself.
class ClothTest : public ColliderTest
{
protected:
    void SetUp() override
    {
        ColliderTest::SetUp();
        if (!JobQueueExists())
        {
            CreateJobQueue("Cloth tests", "Worker", 8);
            ownQueue = true;
        }
        if (TimeManagerInstance() == nullptr)
        {
            ownTime = static_cast<TimeManager*>(ProduceObject(TimeManager::GetStaticTypeRecord(), TimeManager::GetStaticTypeRecord(), 0,
                                                              kMemBaseObject, CreationMode::kRegister));
            // The slot is what TimeManagerInstance reads, so it must be filled before the calls
            // below.
            SetGameManagerByIndex(kManagerSlotTimeManager, ownTime);
        }
        TimeManagerInstance()->ResetTime(true);
        // Each Update now advances by 1/60 s whatever the real time, which makes frame counts
        // exact: a fade of 0.1 s is six frames.
        TimeManagerInstance()->SetCaptureFrameRate(60);
        CreateClothInterface();
        const ClothModuleInterface* cloth = GetClothInterface();
        ASSERT_NE(cloth, nullptr);
        cloth->RegisterClothModule();
    }
    void TearDown() override
    {
        // Comes first because a job still running could be using cloths that the base tear-down
        // destroys.
        FinishClothJob();
        ColliderTest::TearDown();
        // Deleted only after the base tear-down, since renderers made by the test refer to these
        // meshes.
        for (Mesh* mesh : meshes)
            Object::Delete(mesh);
        meshes.clear();
        ReleaseClothScene();
        DestroyClothInterface();
        // Undone while a manager is still in the slot; one that was there before this test would
        // otherwise keep the fixed rate.
        TimeManagerInstance()->SetCaptureFrameRate(0);
        if (ownTime != nullptr)
        {
            // The slot is emptied before the delete so that it never points at a freed manager.
            SetGameManagerByIndex(kManagerSlotTimeManager, nullptr);
            Object::Delete(ownTime);
        }
        if (ownQueue)
            DestroyJobQueue();
    }

    // columns x rows vertices spaced by the spacing, two triangles per cell.
    Mesh& Ribbon(int columns, int rows, float spacing)
    {
        auto* mesh =
            static_cast<Mesh*>(ProduceObject(&Mesh::s_TypeRecord, &Mesh::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        meshes.push_back(mesh);
        std::vector<Vector3f> positions, normals;
        // Row by row, so vertex r * columns + c is at column c of row r and the first columns
        // vertices are row 0. MakeCloth relies on this order.
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
            {
                positions.push_back(Vector3f(c * spacing, 0.0f, r * spacing));
                normals.push_back(Vector3f(0.0f, 1.0f, 0.0f));
            }
        std::vector<uint16_t> indices;
        for (int r = 0; r + 1 < rows; ++r)
            for (int c = 0; c + 1 < columns; ++c)
            {
                // Indices are 16 bits wide, so columns * rows must not exceed 65536.
                const uint16_t i = static_cast<uint16_t>(r * columns + c);
                const uint16_t right = i + 1, down = static_cast<uint16_t>(i + columns), diagonal = static_cast<uint16_t>(down + 1);
                // In a 3 x 3 ribbon, cell 0 has right 1, down 3 and diagonal 4, giving (0, 3, 1)
                // and (1, 3, 4). This winding makes (down - i) x (right - i) point along +y, in
                // agreement with the normals.
                indices.insert(indices.end(), {i, down, right, right, down, diagonal});
            }
        mesh->ResizeVertices(static_cast<uint32_t>(positions.size()), kShaderChannelMaskVertex | kShaderChannelMaskNormal);
        mesh->SetVertices(positions.data(), static_cast<uint32_t>(positions.size()));
        mesh->SetNormals(normals.data(), static_cast<uint32_t>(normals.size()));
        mesh->SetSubMeshCount(1, false);
        EXPECT_TRUE(mesh->SetIndices(indices.data(), static_cast<uint32_t>(indices.size()), 0, kMeshTopologyTriangles, true, 0));
        return *mesh;
    }

    // Plain pointers for the test's convenience; the struct owns none of them.
    struct RibbonCloth
    {
        GameObject* object = nullptr;
        SkinnedMeshRenderer* renderer = nullptr;
        Cloth* cloth = nullptr;
    };

    // A renderer (updating off screen, so it is skinned every frame) with the mesh and a cloth
    // whose row-0 particles are fixed when fixFirstRow.
    RibbonCloth MakeCloth(Mesh& mesh, int columns, bool fixFirstRow, const Vector3f& position = Vector3f(0, 0, 0))
    {
        RibbonCloth made;
        made.object = Node("ribbon");
        // Placed before the cloth is added, because adding it runs the set-up, which looks at the
        // transform's scale.
        Place(*made.object, position, Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
        made.renderer = Add<SkinnedMeshRenderer>(*made.object);
        // Also needed before the cloth: a set-up that finds no mesh builds no engine cloth.
        made.renderer->SetMesh(&mesh);
        made.renderer->SetUpdateWhenOffscreen(true);
        made.cloth = Add<Cloth>(*made.object);
        if (fixFirstRow)
        {
            std::vector<ClothConstrainCoefficients> coefficients(made.cloth->GetCoefficients().begin(),
                                                                 made.cloth->GetCoefficients().end());
            // The columns argument must be that of the mesh, or the wrong vertices get fixed.
            // Coefficients belong to particles, and welding can number those differently from the
            // vertices, hence the map.
            for (uint32_t v = 0; v < uint32_t(columns); ++v)
                coefficients[size_t(made.cloth->GetVertexToParticle()[v])].maxDistance = 0.0f;
            EXPECT_TRUE(made.cloth->SetCoefficients(coefficients.data(), coefficients.size()));
            // Fixedness is decided at set-up.
            made.cloth->ReleaseCloth();
            // The rebuild keeps the coefficients set above, and this time reads the zero distances
            // as fixed particles.
            made.cloth->SetupCloth();
        }
        return made;
    }

    // The order matters: time first, so the late update sees the new step, then the job. When
    // Frame returns the job has finished and the particles can be read.
    static void Frame()
    {
        TimeManagerInstance()->Update();
        if (BehaviourUpdateList* list = GetLateUpdateList())
            list->ExecuteUpdate(0);
        ScheduleClothSimulation();
        FinishClothSimulation();
    }

    // The first three floats of each vertex of the renderer's vertex buffer.
    static std::vector<Vector3f> UploadedPositions(SkinnedMeshRenderer& renderer)
    {
        // The cast holds because the fixture's device keeps its buffers in host memory.
        auto* buffer = static_cast<HostBuffer*>(renderer.GetSkinnedVertexBuffer());
        std::vector<Vector3f> out;
        if (buffer == nullptr)
            return out;
        const uint32_t stride = renderer.GetCachedMesh()->GetVertexData().GetStream(0).stride;
        // Steps by the stride of stream 0 and takes whole vertices only; position is at the start
        // of each.
        for (size_t at = 0; at + stride <= buffer->bytes.size(); at += stride)
        {
            Vector3f p;
            std::memcpy(&p, buffer->bytes.data() + at, sizeof(p));
            out.push_back(p);
        }
        return out;
    }

    // Built with the fixture, so it exists before SetUp runs and before any renderer asks for a
    // buffer.
    HostBufferSpyDevice device;
    TimeManager* ownTime = nullptr;
    bool ownQueue = false;
    std::vector<Mesh*> meshes;
};
} // namespace morix::test

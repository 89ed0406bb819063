// Cloth on skinned ribbons in whole frames: set-up from the welded mesh, the failure texts,
// hanging, colliding, fading, disabling and the shared random stream, checked against closed
// forms and independent NumPy models.

#include "Modules/Cloth/Cloth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "Modules/Cloth/Tests/ClothTestSupport.h"
#include "Modules/Physics/Colliders/SphereCollider.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix::test
{
namespace
{
std::vector<std::string> RunModel(const std::string& arguments, const std::string& input = {})
{
    std::string command = std::string("/usr/bin/python3 ") + MORIX_CLOTH_REFERENCE_SCRIPT + " " + arguments;
    char path[] = "/tmp/morix_cloth_component_XXXXXX";
    bool withFile = !input.empty();
    if (withFile)
    {
        const int fd = mkstemp(path);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(write(fd, input.data(), input.size()), static_cast<ssize_t>(input.size()));
        close(fd);
        command += std::string(" ") + path;
    }
    std::vector<std::string> lines;
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096];
    while (pipe != nullptr && std::fgets(buffer, sizeof(buffer), pipe))
        lines.emplace_back(buffer);
    if (pipe != nullptr)
    {
        EXPECT_EQ(pclose(pipe), 0);
    }
    if (withFile)
        std::remove(path);
    return lines;
}

std::string PointsText(const std::vector<Vector3f>& points, const dynamic_array<uint32_t>* triangles = nullptr)
{
    std::ostringstream text;
    text.precision(9);
    for (const Vector3f& p : points)
        text << "p " << p.x << " " << p.y << " " << p.z << "\n";
    if (triangles != nullptr)
        for (size_t t = 0; t + 2 < triangles->size(); t += 3)
            text << "t " << (*triangles)[t] << " " << (*triangles)[t + 1] << " " << (*triangles)[t + 2] << "\n";
    return text.str();
}

bool HasMessage(const LogCapture& log, const std::string& text)
{
    for (const std::string& message : log.Messages())
        if (message.find(text) != std::string::npos)
            return true;
    return false;
}
} // namespace

// Two quads whose shared edge is stored twice weld into six particles in first-seen order (the
// map against NumPy's unique), and a triangle that welding makes degenerate is dropped.
TEST_F(ClothTest, SetUpWeldsSeamsAndDropsDegenerateTriangles)
{
    auto* mesh = static_cast<Mesh*>(ProduceObject(&Mesh::s_TypeRecord, &Mesh::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    meshes.push_back(mesh);
    const std::vector<Vector3f> positions = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}, {2, 0, 0}, {1, 0, 1}, {2, 0, 1}};
    const std::vector<Vector3f> normals(positions.size(), Vector3f(0, 1, 0));
    const uint16_t indices[] = {0, 2, 1, 1, 2, 3, 4, 6, 5, 5, 6, 7, 0, 4, 1};
    mesh->ResizeVertices(8, kShaderChannelMaskVertex | kShaderChannelMaskNormal);
    mesh->SetVertices(positions.data(), 8);
    mesh->SetNormals(normals.data(), 8);
    mesh->SetSubMeshCount(1, false);
    ASSERT_TRUE(mesh->SetIndices(indices, 15, 0, kMeshTopologyTriangles, true, 0));

    const RibbonCloth made = MakeCloth(*mesh, 2, false);
    Cloth& cloth = *made.cloth;
    ASSERT_NE(cloth.GetEngineCloth(), nullptr);
    EXPECT_EQ(cloth.GetParticleCount(), 6u);
    EXPECT_EQ(cloth.GetVertexCount(), 8u);
    EXPECT_EQ(cloth.GetTriangles().size(), 12u) << "four triangles; the welded (0, 4, 1) is gone";
    EXPECT_EQ(cloth.GetCoefficients().size(), 6u);
    EXPECT_EQ(cloth.GetCoefficients()[0].maxDistance, Cloth::kUnconstrained);
    EXPECT_EQ(made.renderer->GetCloth(), &cloth);

    const std::vector<std::string> model = RunModel("weld", PointsText(positions));
    ASSERT_EQ(model.size(), 1u);
    std::istringstream ranks(model[0]);
    for (uint32_t v = 0; v < 8; ++v)
    {
        int expected = -1;
        ranks >> expected;
        EXPECT_EQ(cloth.GetVertexToParticle()[v], expected) << "vertex " << v;
    }
}

// The failure rows: a renderer without a mesh ends silently with the link made; a root of zero
// scale warns; a mesh whose particles are all fixed logs and builds no engine cloth.
TEST_F(ClothTest, SetUpFailuresLeaveNoEngineClothWithTheirTexts)
{
    {
        LogCapture log;
        GameObject* node = Node("no mesh");
        auto* renderer = Add<SkinnedMeshRenderer>(*node);
        Cloth* cloth = Add<Cloth>(*node);
        EXPECT_EQ(cloth->GetEngineCloth(), nullptr);
        EXPECT_EQ(renderer->GetCloth(), cloth);
        EXPECT_TRUE(log.Messages().empty());
    }
    {
        Mesh& mesh = Ribbon(3, 3, 0.5f);
        GameObject* node = Node("zero scale");
        Place(*node, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(0, 0, 0));
        auto* renderer = Add<SkinnedMeshRenderer>(*node);
        renderer->SetMesh(&mesh);
        LogCapture log;
        Cloth* cloth = Add<Cloth>(*node);
        EXPECT_EQ(cloth->GetEngineCloth(), nullptr);
        EXPECT_TRUE(HasMessage(log, "Cannot initialise Cloth: scale is zero!"));
        EXPECT_EQ(renderer->GetCloth(), cloth);
    }
    {
        Mesh& mesh = Ribbon(2, 2, 0.5f);
        const RibbonCloth made = MakeCloth(mesh, 2, false);
        std::vector<ClothConstrainCoefficients> fixed(made.cloth->GetCoefficients().size());
        for (ClothConstrainCoefficients& c : fixed)
            c.maxDistance = 0.0f;
        ASSERT_TRUE(made.cloth->SetCoefficients(fixed.data(), fixed.size()));
        LogCapture log;
        made.cloth->ReleaseCloth();
        made.cloth->SetupCloth();
        EXPECT_EQ(made.cloth->GetEngineCloth(), nullptr);
        EXPECT_TRUE(HasMessage(log, "All cloth particles are fixed so the Cloth component is not initialized"));
        EXPECT_EQ(made.cloth->GetCoefficients().size(), 4u);
    }
}

// A ribbon held by its first row hangs straight down after two seconds of frames: the fixed row
// stays, every edge keeps its length, the renderer's vertex buffer holds the particles, the
// normals agree with NumPy and the bounds are the particles'.
TEST_F(ClothTest, RibbonHangsFromItsFixedRowAndTheRendererDrawsIt)
{
    const int columns = 5, rows = 6;
    const float spacing = 0.2f;
    Mesh& mesh = Ribbon(columns, rows, spacing);
    const RibbonCloth made = MakeCloth(mesh, columns, true);
    Cloth& cloth = *made.cloth;
    ASSERT_NE(cloth.GetEngineCloth(), nullptr);
    ASSERT_TRUE(cloth.HasFixedParticles());
    cloth.SetDamping(0.5f);
    for (int frame = 0; frame < 240; ++frame)
        Frame();

    const dynamic_array<Vector3f>& particles = cloth.GetParticlePositions();
    const dynamic_array<int32_t>& map = cloth.GetVertexToParticle();
    for (int c = 0; c < columns; ++c)
    {
        const Vector3f& top = particles[size_t(map[size_t(c)])];
        EXPECT_NEAR(top.x, c * spacing, 1e-5f);
        EXPECT_NEAR(top.y, 0.0f, 1e-5f);
        EXPECT_NEAR(top.z, 0.0f, 1e-5f);
        const Vector3f& bottom = particles[size_t(map[size_t((rows - 1) * columns + c)])];
        EXPECT_NEAR(bottom.y, -(rows - 1) * spacing, 0.03f * (rows - 1) * spacing) << "column " << c;
        EXPECT_NEAR(bottom.z, 0.0f, 0.08f) << "column " << c;
    }
    for (int r = 0; r + 1 < rows; ++r)
        for (int c = 0; c < columns; ++c)
        {
            const Vector3f& a = particles[size_t(map[size_t(r * columns + c)])];
            const Vector3f& b = particles[size_t(map[size_t((r + 1) * columns + c)])];
            EXPECT_NEAR(Magnitude(a - b), spacing, 0.02f * spacing);
        }

    const std::vector<Vector3f> uploaded = UploadedPositions(*made.renderer);
    ASSERT_EQ(uploaded.size(), size_t(columns * rows));
    for (size_t v = 0; v < uploaded.size(); ++v)
    {
        const Vector3f& p = particles[size_t(map[v])];
        EXPECT_EQ(uploaded[v].x, p.x);
        EXPECT_EQ(uploaded[v].y, p.y);
        EXPECT_EQ(uploaded[v].z, p.z);
    }
    const AABB bounds = made.renderer->GetStoredAABB();
    EXPECT_NEAR(bounds.GetCenter().y, -(rows - 1) * spacing * 0.5f, 0.03f);
    EXPECT_NEAR(bounds.GetExtent().x, (columns - 1) * spacing * 0.5f, 2e-3f);

    const std::vector<Vector3f> points(particles.begin(), particles.end());
    const std::vector<std::string> normals = RunModel("normals", PointsText(points, &cloth.GetTriangles()));
    ASSERT_EQ(normals.size(), points.size());
    for (size_t i = 0; i < normals.size(); ++i)
    {
        std::istringstream line(normals[i]);
        float x, y, z;
        line >> x >> y >> z;
        EXPECT_NEAR(cloth.GetParticleNormals()[i].x, x, 1e-4f);
        EXPECT_NEAR(cloth.GetParticleNormals()[i].y, y, 1e-4f);
        EXPECT_NEAR(cloth.GetParticleNormals()[i].z, z, 1e-4f);
    }
}

// A sphere collider under the falling ribbon keeps every particle out of it.
TEST_F(ClothTest, SphereColliderKeepsTheRibbonOut)
{
    Mesh& mesh = Ribbon(6, 6, 0.2f);
    const RibbonCloth made = MakeCloth(mesh, 6, false, Vector3f(-0.5f, 1.0f, -0.5f));
    GameObject* ball = Node("ball");
    Place(*ball, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    auto* sphere = Add<SphereCollider>(*ball);
    sphere->SetRadius(0.4f);
    const InstanceID pair[2] = {sphere->GetInstanceID(), sphere->GetInstanceID()};
    made.cloth->SetSphereColliders(pair, 1);
    EXPECT_EQ(made.cloth->GetUniqueSpheres().size(), 1u) << "the same collider twice is one sphere";
    EXPECT_EQ(made.cloth->GetEngineCloth()->getNbCollisionSpheres(), 1u);
    EXPECT_EQ(made.cloth->GetEngineCloth()->getNbCollisionCapsules(), 0u);
    for (int frame = 0; frame < 90; ++frame)
    {
        Frame();
        for (const Vector3f& p : made.cloth->GetParticlePositions())
        {
            // Particles are in the root's frame: the ball sits at (0.5, -1, 0.5) there.
            ASSERT_GE(Magnitude(p - Vector3f(0.5f, -1.0f, 0.5f)), 0.4f - 1e-3f) << "frame " << frame;
        }
    }
    EXPECT_LT(made.cloth->GetBoundsCenter().y, 0.9f) << "it fell onto the ball";
}

// The generator shared by every cloth draws z, then y, then x.
TEST_F(ClothTest, RandomAccelerationDrawsFromTheSharedGenerator)
{
    Mesh& mesh = Ribbon(2, 2, 0.5f);
    const RibbonCloth made = MakeCloth(mesh, 2, false);
    made.cloth->SetRandomAcceleration(Vector3f(1.0f, 2.0f, 3.0f));
    made.cloth->SetExternalAcceleration(Vector3f(0.5f, 0.0f, 0.0f));
    GetClothRandom().SetSeed(1);
    made.cloth->LateUpdate();
    const std::vector<std::string> words = RunModel("random 1 3");
    ASSERT_EQ(words.size(), 3u);
    auto u = [&](int i) { return float(std::stoul(words[size_t(i)]) & 0x7FFFFF) * 1.1920930e-7f; };
    const physx::PxVec3 a = made.cloth->GetEngineCloth()->getExternalAcceleration();
    EXPECT_FLOAT_EQ(a.z, 3.0f * (1.0f - 2.0f * u(0)));
    EXPECT_FLOAT_EQ(a.y, 2.0f * (1.0f - 2.0f * u(1)));
    EXPECT_FLOAT_EQ(a.x, 0.5f + 1.0f * (1.0f - 2.0f * u(2)));
}

// A fade-out runs to 0 over its time and the LateUpdate after it disables the component, which
// releases the engine cloth and unlinks the renderer; enabling again rebuilds and teleports.
TEST_F(ClothTest, FadeOutDisablesAndEnablingRebuilds)
{
    Mesh& mesh = Ribbon(3, 3, 0.3f);
    const RibbonCloth made = MakeCloth(mesh, 3, true);
    for (int frame = 0; frame < 10; ++frame)
        Frame(); // faded in
    EXPECT_EQ(made.cloth->GetFadeCurrent(), 1.0f);
    made.cloth->SetEnabledFading(false, 0.1f);
    for (int frame = 0; frame < 5 && made.cloth->GetEnabled(); ++frame)
        Frame();
    EXPECT_TRUE(made.cloth->GetEnabled()) << "a fade of 0.1 s lasts six frames";
    for (int frame = 0; frame < 5 && made.cloth->GetEnabled(); ++frame)
        Frame();
    EXPECT_FALSE(made.cloth->GetEnabled());
    EXPECT_EQ(made.cloth->GetEngineCloth(), nullptr);
    EXPECT_EQ(made.renderer->GetCloth(), nullptr);

    made.cloth->SetEnabled(true);
    ASSERT_NE(made.cloth->GetEngineCloth(), nullptr);
    EXPECT_EQ(made.renderer->GetCloth(), made.cloth);
    EXPECT_TRUE(made.cloth->GetTeleport());
    EXPECT_EQ(made.cloth->GetDisableCount(), 0u);
    Frame();
    EXPECT_FALSE(made.cloth->GetTeleport());
}

// With no cloth actor left the job releases the cloth scene; the next set-up makes a new one
// with the physics manager's current gravity.
TEST_F(ClothTest, EmptyClothSceneIsReleasedAndTheNextHasTheCurrentGravity)
{
    Mesh& mesh = Ribbon(2, 2, 0.5f);
    const RibbonCloth made = MakeCloth(mesh, 2, false);
    ASSERT_NE(GetClothScene(), nullptr);
    std::vector<ClothConstrainCoefficients> fixed(made.cloth->GetCoefficients().size());
    for (ClothConstrainCoefficients& c : fixed)
        c.maxDistance = 0.0f;
    ASSERT_TRUE(made.cloth->SetCoefficients(fixed.data(), fixed.size()));
    made.cloth->ReleaseCloth();
    made.cloth->SetupCloth(); // every particle fixed: the renderer stays linked, no engine cloth
    ASSERT_EQ(made.renderer->GetCloth(), made.cloth);
    Frame();
    EXPECT_EQ(GetClothScene(), nullptr);

    manager->SetGravity(Vector3f(0.0f, -3.0f, 0.5f));
    Mesh& other = Ribbon(2, 2, 0.5f);
    const RibbonCloth next = MakeCloth(other, 2, false);
    ASSERT_NE(GetClothScene(), nullptr);
    const physx::PxVec3 gravity = GetClothScene()->getGravity();
    EXPECT_EQ(gravity, physx::PxVec3(0.0f, -3.0f, 0.5f));
    ASSERT_NE(next.cloth->GetEngineCloth(), nullptr);
}
} // namespace morix::test

namespace morix::test
{
// Scripts run between frame slots 77 and 94 while the job may run: a coefficient, collider or
// enable change waits for the job first, and the frame goes on with the new values.
TEST_F(ClothTest, MainThreadChangesWhileTheJobRunsWaitForIt)
{
    Mesh& mesh = Ribbon(8, 8, 0.1f);
    const RibbonCloth made = MakeCloth(mesh, 8, true);
    GameObject* ball = Node("ball");
    auto* sphere = Add<SphereCollider>(*ball);
    sphere->SetRadius(0.2f);
    for (int frame = 0; frame < 20; ++frame)
    {
        TimeManagerInstance()->Update();
        if (BehaviourUpdateList* list = GetLateUpdateList())
            list->ExecuteUpdate(0);
        ScheduleClothSimulation();
        std::vector<ClothConstrainCoefficients> coefficients(made.cloth->GetCoefficients().begin(), made.cloth->GetCoefficients().end());
        for (ClothConstrainCoefficients& c : coefficients)
            if (c.maxDistance != 0.0f)
                c.maxDistance = 0.05f * float(frame + 1);
        ASSERT_TRUE(made.cloth->SetCoefficients(coefficients.data(), coefficients.size()));
        const InstanceID pair[2] = {sphere->GetInstanceID(), 0};
        made.cloth->SetSphereColliders(pair, 1);
        if (frame == 10)
            made.cloth->SetEnabled(false);
        if (frame == 12)
            made.cloth->SetEnabled(true);
        FinishClothSimulation();
    }
    ASSERT_NE(made.cloth->GetEngineCloth(), nullptr);
    // Every free particle within its last radius (1.0) of its skinned place.
    const dynamic_array<int32_t>& map = made.cloth->GetVertexToParticle();
    for (uint32_t v = 8; v < 64; ++v)
    {
        const Vector3f& p = made.cloth->GetParticlePositions()[size_t(map[v])];
        EXPECT_LE(Magnitude(p - Vector3f(float(v % 8) * 0.1f, 0.0f, float(v / 8) * 0.1f)), 1.0f + 1e-3f);
    }
}
} // namespace morix::test

namespace morix::test
{
// Outside play mode the cloth is not stepped and every skinning teleports it to the skinned
// pose: a free ribbon that fell in play mode is the plain skinned mesh again at the next frame,
// stays it (also when its root moves: no inertia), and falls once play mode is back.
TEST_F(ClothTest, OutsidePlayModeTheRendererShowsThePlainSkinnedMesh)
{
    const int columns = 4, rows = 3;
    const float spacing = 0.2f;
    Mesh& mesh = Ribbon(columns, rows, spacing);
    const RibbonCloth made = MakeCloth(mesh, columns, false);
    const dynamic_array<int32_t>& map = made.cloth->GetVertexToParticle();
    auto cornerHeight = [&] { return made.cloth->GetParticlePositions()[size_t(map[0])].y; };
    auto expectPlainMesh = [&](const char* when) {
        const dynamic_array<Vector3f>& particles = made.cloth->GetParticlePositions();
        const std::vector<Vector3f> uploaded = UploadedPositions(*made.renderer);
        ASSERT_EQ(uploaded.size(), size_t(columns * rows)) << when;
        for (int v = 0; v < columns * rows; ++v)
        {
            const Vector3f plain((v % columns) * spacing, 0.0f, (v / columns) * spacing);
            const Vector3f& p = particles[size_t(map[size_t(v)])];
            for (const Vector3f& actual : {p, uploaded[size_t(v)]})
            {
                EXPECT_NEAR(actual.x, plain.x, 1e-6f) << when << ", vertex " << v;
                EXPECT_NEAR(actual.y, plain.y, 1e-6f) << when << ", vertex " << v;
                EXPECT_NEAR(actual.z, plain.z, 1e-6f) << when << ", vertex " << v;
            }
        }
    };
    for (int frame = 0; frame < 30; ++frame)
        Frame();
    ASSERT_LT(cornerHeight(), -0.05f) << "in play mode the free ribbon falls";
    {
        struct PlayModeOff
        {
            PlayModeOff() { SetPlayModeActive(false); }
            ~PlayModeOff() { SetPlayModeActive(true); }
        } off;
        Frame();
        expectPlainMesh("at the first frame outside play mode");
        for (int frame = 0; frame < 60; ++frame)
            Frame();
        expectPlainMesh("after a second of frames");
        made.object->QueryTransform()->SetPosition(Vector3f(0.5f, 0.0f, 0.0f));
        Frame();
        expectPlainMesh("after the root moved");
    }
    for (int frame = 0; frame < 30; ++frame)
        Frame();
    EXPECT_LT(cornerHeight(), -0.05f) << "back in play mode it falls again";
}

// Moving the root carries the cloth: the fixed row follows its skinned place, the particles stay
// in the root's frame and the world bounds move with the root; the root's velocity bends the
// free rows back (inertia) before they swing in again.
TEST_F(ClothTest, MovingTheRootCarriesTheClothInItsFrame)
{
    Mesh& mesh = Ribbon(4, 4, 0.2f);
    const RibbonCloth made = MakeCloth(mesh, 4, true);
    made.cloth->SetDamping(0.5f);
    Transform& root = *made.object->QueryTransform();
    for (int frame = 0; frame < 120; ++frame)
        Frame();
    const Vector3f before = made.cloth->GetBoundsCenter();
    // Half a metre a frame along +x for 10 frames.
    float lagging = 0.0f;
    for (int frame = 1; frame <= 10; ++frame)
    {
        root.SetPosition(Vector3f(0.05f * frame, 0.0f, 0.0f));
        Frame();
        const dynamic_array<int32_t>& map = made.cloth->GetVertexToParticle();
        const Vector3f& top = made.cloth->GetParticlePositions()[size_t(map[0])];
        EXPECT_NEAR(top.x, 0.0f, 1e-5f) << "the fixed corner stays at its place in the root's frame";
        lagging = std::min(lagging, made.cloth->GetParticlePositions()[size_t(map[12])].x);
    }
    EXPECT_LT(lagging, -0.01f) << "the free rows lag behind the moving root";
    for (int frame = 0; frame < 180; ++frame)
        Frame();
    const Vector3f after = made.cloth->GetBoundsCenter();
    EXPECT_NEAR(after.x - before.x, 0.5f, 0.02f);
    EXPECT_NEAR(after.y, before.y, 0.02f);
}
} // namespace morix::test

namespace morix::test
{
// A hand-over whose vertex count is not the cloth's does nothing: the renderer's mesh changed
// and the cloth was not rebuilt yet.
TEST_F(ClothTest, AHandOverOfAnotherVertexCountDoesNothing)
{
    Mesh& mesh = Ribbon(3, 3, 0.2f);
    const RibbonCloth made = MakeCloth(mesh, 3, false);
    Mesh& smaller = Ribbon(2, 2, 0.2f);
    made.renderer->SetMesh(&smaller);
    const std::vector<Vector3f> four(4, Vector3f(5, 5, 5));
    made.cloth->SetSkinnedConstraints(four.data(), nullptr, sizeof(Vector3f));
    EXPECT_TRUE(made.cloth->GetTeleport()) << "nothing was taken";
    EXPECT_EQ(made.cloth->GetEngineCloth()->getNbMotionConstraints(), 0u);
    // The next frame's check rebuilds the cloth for the new mesh.
    Frame();
    EXPECT_EQ(made.cloth->GetVertexCount(), 4u);
}
} // namespace morix::test

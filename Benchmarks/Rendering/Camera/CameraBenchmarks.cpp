// Cameras: one camera's culling set-up (culling matrix, frustum planes with the near and far
// planes rebuilt from the position, the 32 layer distances) against the same math written with
// GLM; and the camera manager's walk of 64 cameras with an empty render loop against a loop
// over a vector of camera pointers that asks each the same three questions and calls the loop.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Camera/RenderLoopCallback.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Frame/FrameEntry.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using morix::Camera;

constexpr int kLayers = 32;

// The row's camera, kept out of the manager (the walk benchmark makes its own cameras).
struct BenchCamera
{
    BenchCamera()
    {
        gameObject = morix::CreateGameObject("Bench Camera", "Transform", "Camera", nullptr);
        // The peer repeats this position and the 16:9 aspect as literals, and it writes out 60
        // degrees, 0.3 and 1000 for values this camera leaves at their defaults. A change on one
        // side has to be made on the other.
        gameObject->QueryTransform()->SetPosition(morix::Vector3f(3.0f, 2.0f, -10.0f));
        camera = gameObject->QueryComponent<Camera>();
        camera->SetAspect(16.0f / 9.0f);
        camera->SetEnabled(false);
    }
    ~BenchCamera() { morix::DestroyObjectImmediate(gameObject); }
    BenchCamera(const BenchCamera&) = delete;
    BenchCamera& operator=(const BenchCamera&) = delete;

    morix::GameObject* gameObject = nullptr;
    Camera* camera = nullptr;
};

// Both steps of making the camera happen when the fixture is first asked for, which the benchmark
// does before its timed loop.
Camera& BenchmarkCamera() { return *morix::bench::RowFixture<BenchCamera>().camera; }

void CameraCullingSetupMorix(benchmark::State& state)
{
    Camera& camera = BenchmarkCamera();
    float distances[kLayers];
    for (auto _ : state)
    {
        morix::Plane planes[6];
        float farPlaneBase = 0.0f;
        // This call also fills farPlaneBase, so it has to come before the layer loop that adds the
        // far distance to it.
        camera.CalculateFrustumPlanes(planes, camera.GetCullingMatrix(), farPlaneBase, false, camera.GetFarClipPlane());
        // No layer has a distance of its own here, so all 32 entries come out equal, as in the
        // peer.
        for (int layer = 0; layer < kLayers; ++layer)
            distances[layer] = farPlaneBase + camera.GetFarClipPlane();
        // Nothing reads the results, so without these two calls the compiler could drop the work
        // being timed.
        benchmark::DoNotOptimize(planes);
        benchmark::DoNotOptimize(distances);
    }
}

void CameraCullingSetupPeer(benchmark::State& state)
{
    const glm::vec3 position(3.0f, 2.0f, -10.0f);
    const float nearPlane = 0.3f, farPlane = 1000.0f;
    float distances[kLayers];
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(position);
        // lookAtLH gives a view space with +z ahead; the scale flips z, so that the camera looks
        // down -z as glm::perspective expects by default.
        const glm::mat4 view = glm::scale(glm::mat4(1.0f), glm::vec3(1, 1, -1)) *
                               glm::lookAtLH(position, position + glm::vec3(0, 0, 1), glm::vec3(0, 1, 0));
        const glm::mat4 clip = glm::perspective(glm::radians(60.0f), 16.0f / 9.0f, nearPlane, farPlane) * view;
        // GLM indexes matrices by column, so the transpose makes rows[i] a row of the clip matrix.
        // A point is inside when -w <= x <= w, which gives the planes row 3 plus and minus row 0,
        // and likewise for y and z.
        const glm::mat4 rows = glm::transpose(clip);
        glm::vec4 planes[6] = {rows[3] + rows[0], rows[3] - rows[0], rows[3] + rows[1], rows[3] - rows[1], rows[3] + rows[2], rows[3] - rows[2]};
        // The whole vector is divided, offset included, so that the fourth component becomes a
        // true distance.
        for (glm::vec4& plane : planes)
            plane /= glm::length(glm::vec3(plane));
        const glm::mat4 cameraToWorld = glm::inverse(view);
        // This is the camera's +z axis, which points backwards after the flip: (0, 0, -1) for a
        // camera looking along +z. With the position (3, 2, -10), along is 10.
        const glm::vec3 forward = glm::normalize(glm::vec3(cameraToWorld[2]));
        const float along = glm::dot(forward, glm::vec3(cameraToWorld[3]));
        // Replaces the near and far planes taken from the rows. With along at 10, the near plane
        // is z + 9.7 >= 0, so z starts at -9.7; the far one is -z + 990 >= 0, so z ends at 990,
        // which is 1000 ahead of the camera.
        planes[4] = glm::vec4(-forward, along - nearPlane);
        planes[5] = glm::vec4(forward, -along + farPlane);
        for (int layer = 0; layer < kLayers; ++layer)
            distances[layer] = -along + farPlane;
        benchmark::DoNotOptimize(planes);
        benchmark::DoNotOptimize(distances);
    }
}

class EmptyLoop : public morix::RenderLoopCallback
{
public:
    // Marks the camera's address as used, so the call is not optimised away although it draws
    // nothing.
    void Render(Camera& camera, morix::CameraRenderFlags, morix::CullResults&) override { benchmark::DoNotOptimize(&camera); }
};

constexpr int kCameraCount = 64;

// The row's 64 cameras, destroyed when the row ends: the manager walks every camera there is.
struct WalkedCameraSet
{
    WalkedCameraSet()
    {
        for (int i = 0; i < kCameraCount; ++i)
        {
            morix::GameObject* gameObject = morix::CreateGameObject("Walked", "Transform", "Camera", nullptr);
            Camera* camera = gameObject->QueryComponent<Camera>();
            // Depths run from 0 to 7, so eight cameras share each one: 0, 8, 16 and so on all have
            // depth 0. The vector keeps the order of creation, not of depth.
            camera->SetDepth(static_cast<float>(i % 8));
            cameras.push_back(camera);
        }
    }
    ~WalkedCameraSet()
    {
        // Destroying the game object takes its camera along, so the pointers in the vector are
        // dead from here on.
        for (Camera* camera : cameras)
            morix::DestroyObjectImmediate(camera->GetGameObjectPtr());
    }
    WalkedCameraSet(const WalkedCameraSet&) = delete;
    WalkedCameraSet& operator=(const WalkedCameraSet&) = delete;

    std::vector<Camera*> cameras;
};

std::vector<Camera*>& WalkedCameras() { return morix::bench::RowFixture<WalkedCameraSet>().cameras; }

void RenderCamerasMorix(benchmark::State& state)
{
    // Called only so that the cameras exist; the manager finds them by itself and the returned
    // vector is not needed.
    WalkedCameras();
    EmptyLoop loop;
    morix::CameraManager& manager = morix::GetCameraManager();
    for (auto _ : state)
        RenderCameras(manager, 0, nullptr, &loop);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCameraCount);
}

void RenderCamerasPeer(benchmark::State& state)
{
    std::vector<Camera*>& cameras = WalkedCameras();
    EmptyLoop loop;
    morix::RenderLoopCallback& callback = loop;
    for (auto _ : state)
    {
        for (Camera* camera : cameras)
        {
            if (camera == nullptr || !camera->GetEnabled() || camera->GetTargetDisplay() != 0)
                continue;
            morix::CullResults results;
            // Enabled is asked again before the cull and before the render, although nothing in
            // this loop changes it, to match the questions of the manager's walk. The cull itself
            // is only marked as done.
            if (camera->GetEnabled() && camera->IsValidToRender())
                results.isCulled = true;
            if (camera->GetEnabled())
                callback.Render(*camera, morix::kRenderFlagSetRenderTarget, results);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCameraCount);
}
} // namespace

BENCHMARK(CameraCullingSetupMorix)->Name("BM_CameraCullingSetup/Morix");
BENCHMARK(CameraCullingSetupPeer)->Name("BM_CameraCullingSetup/Peer");
BENCHMARK(RenderCamerasMorix)->Name("BM_RenderCameras64/Morix");
BENCHMARK(RenderCamerasPeer)->Name("BM_RenderCameras64/Peer");
} // namespace MORIX_BENCHMARK_LOCAL

// Rays through the screen: the camera's ScreenPointToRay over 10^6 screen points against GLM
// unprojecting each point twice (near and far) with the same matrices and normalising the
// difference, the plain form of the same ray.

#include <benchmark/benchmark.h>
#include "Benchmarks/Support/BenchmarkSmoke.h"

#include <random>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "Foundation/Math/Ray.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Platform/Linux/ScreenManager.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using morix::Camera;

// The vector of points and the items processed both take their count from here, so they agree
// whichever size is chosen.
int Points() { return morix::bench::Size(1000000, 20000); }
constexpr int kWidth = 1280;
constexpr int kHeight = 720;

class BenchmarkScreen : public morix::ScreenManager
{
public:
    int GetWidth() const override { return kWidth; }
    int GetHeight() const override { return kHeight; }
};

const std::vector<glm::vec2>& ScreenPoints()
{
    // Made once, on the first call, which both rows do before timing. They then read the same
    // vector, so neither gets easier points than the other.
    static const std::vector<glm::vec2> points = [] {
        std::mt19937 random(5);
        std::uniform_real_distribution<float> x(0.0f, kWidth), y(0.0f, kHeight);
        std::vector<glm::vec2> made(Points());
        for (glm::vec2& point : made)
            point = glm::vec2(x(random), y(random));
        return made;
    }();
    return points;
}

// The benchmark's screen for the time of one row: the rows after it see the screen they had.
class InstalledScreen
{
public:
    InstalledScreen()
    {
        // A screen that is already there is kept and left alone. m_Installed records which case it
        // was, so the destructor clears the instance only if this object set it.
        if (morix::ScreenManagerInstance() == nullptr)
        {
            morix::SetScreenManagerInstance(&m_Screen);
            m_Installed = true;
        }
    }
    ~InstalledScreen()
    {
        if (m_Installed)
            morix::SetScreenManagerInstance(nullptr);
    }
    InstalledScreen(const InstalledScreen&) = delete;
    InstalledScreen& operator=(const InstalledScreen&) = delete;

private:
    // The global instance points at this member while installed, which is why the class cannot be
    // copied.
    BenchmarkScreen m_Screen;
    bool m_Installed = false;
};

Camera& RayCamera()
{
    // The first function makes the value for the row, the second destroys it by way of its game
    // object.
    return *morix::bench::RowValue(
        [] {
            morix::GameObject* gameObject = morix::CreateGameObject("Ray Camera", "Transform", "Camera", nullptr);
            gameObject->QueryTransform()->SetPosition(morix::Vector3f(3.0f, 2.0f, -10.0f));
            Camera* made = gameObject->QueryComponent<Camera>();
            made->SetEnabled(false);
            return made;
        },
        [](Camera* made) { morix::DestroyObjectImmediate(made->GetGameObjectPtr()); });
}

void ScreenPointToRayMorix(benchmark::State& state)
{
    // Installed before the camera is used, so that a screen size is there when pixels are turned
    // into rays.
    const InstalledScreen screen;
    Camera& camera = RayCamera();
    const std::vector<glm::vec2>& points = ScreenPoints();
    for (auto _ : state)
    {
        for (const glm::vec2& point : points)
        {
            morix::Ray ray = camera.ScreenPointToRay(morix::Vector2f(point.x, point.y));
            benchmark::DoNotOptimize(ray);
        }
    }
    state.SetItemsProcessed(state.iterations() * Points());
}

void ScreenPointToRayPeer(benchmark::State& state)
{
    const InstalledScreen screen;
    Camera& camera = RayCamera();
    // The viewport comes from the camera, not from the constants, so both sides map pixels over
    // the same rectangle even if another screen was already installed.
    const morix::RectInt rect = camera.GetRoundedPixelRect(true);
    const glm::vec4 viewport(rect.x, rect.y, rect.width, rect.height);
    const glm::vec3 position(3.0f, 2.0f, -10.0f);
    // The camera is not rotated, so its view is a translation and a flip of z. The world point (3,
    // 2, 0) moves to (0, 0, 10) and then to (0, 0, -10), straight ahead for a projection that
    // looks down -z.
    const glm::mat4 view = glm::scale(glm::mat4(1.0f), glm::vec3(1, 1, -1)) * glm::translate(glm::mat4(1.0f), -position);
    const glm::mat4 projection =
        glm::perspective(glm::radians(camera.GetFieldOfView()), camera.GetAspect(), camera.GetNearClipPlane(), camera.GetFarClipPlane());
    const std::vector<glm::vec2>& points = ScreenPoints();
    for (auto _ : state)
    {
        for (const glm::vec2& point : points)
        {
            // Window depth 0 lies on the near plane and 1 on the far plane. Each glm::unProject
            // call inverts the combined matrix again, so a point costs two inversions here.
            const glm::vec3 onNear = glm::unProject(glm::vec3(point, 0.0f), view, projection, viewport);
            const glm::vec3 onFar = glm::unProject(glm::vec3(point, 1.0f), view, projection, viewport);
            glm::vec3 direction = glm::normalize(onFar - onNear);
            benchmark::DoNotOptimize(direction);
        }
    }
    state.SetItemsProcessed(state.iterations() * Points());
}
} // namespace

// One iteration covers the whole set of points, hence milliseconds; the time for a single ray
// follows from the items processed.
BENCHMARK(ScreenPointToRayMorix)->Name("BM_ScreenPointToRay/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(ScreenPointToRayPeer)->Name("BM_ScreenPointToRay/Peer")->Unit(benchmark::kMillisecond);
} // namespace MORIX_BENCHMARK_LOCAL

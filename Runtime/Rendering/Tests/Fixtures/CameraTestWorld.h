#pragma once
// A world for camera tests: a screen of a size the test picks, cameras on game objects made
// through the engine's own creation path, and a render loop that records the cameras it is
// handed, for the renders the test starts with it. Everything the test made is destroyed in
// TearDown. Main thread only.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/Platform/Linux/ScreenManager.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Camera/RenderLoopCallback.h"

namespace morix::test
{
class SizedScreen : public ScreenManager
{
public:
    int GetWidth() const override { return width; }
    int GetHeight() const override { return height; }
    bool IsStereoscopic() const override { return stereo; }
    int width = 100;
    int height = 50;
    bool stereo = false;
};

// Records the name of every camera's game object it renders, in order.
class RecordingRenderLoop : public RenderLoopCallback
{
public:
    void Render(Camera& camera, CameraRenderFlags renderFlags, CullResults&) override
    {
        rendered.push_back(camera.GetGameObject().GetName());
        flags.push_back(renderFlags);
    }
    std::vector<std::string> rendered;
    std::vector<int32_t> flags;
};

class CameraTestWorld : public testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedScreen = ScreenManagerInstance();
        SetScreenManagerInstance(&screen);
        ASSERT_NE(GetCameraManagerPtr(), nullptr) << "the rendering layer makes the manager";
    }
    void TearDown() override
    {
        for (GameObject* gameObject : m_Made)
            DestroyObjectImmediate(gameObject);
        m_Made.clear();
        SetDisplayActiveQuery(nullptr);
        SetScreenManagerInstance(m_SavedScreen);
    }

    // An active game object with a Transform and an enabled Camera.
    Camera& MakeCamera(const char* name, float depth = 0.0f)
    {
        GameObject* gameObject = CreateGameObject(name, "Transform", "Camera", nullptr);
        m_Made.push_back(gameObject);
        Camera* camera = gameObject->QueryComponent<Camera>();
        camera->SetDepth(depth);
        return *camera;
    }

    CameraManager& Manager() { return GetCameraManager(); }
    std::vector<std::string> Names(const dynamic_array<InstanceID>& list)
    {
        std::vector<std::string> names;
        for (InstanceID id : list)
        {
            Object* object = DereferenceInstanceID(id);
            names.push_back(object != nullptr ? static_cast<Camera*>(object)->GetGameObject().GetName() : "<gone>");
        }
        return names;
    }

public:
    // The test destroys it itself.
    void Forget(GameObject* gameObject) { std::erase(m_Made, gameObject); }

    SizedScreen screen;
    RecordingRenderLoop loop;

private:
    ScreenManager* m_SavedScreen = nullptr;
    std::vector<GameObject*> m_Made;
};
} // namespace morix::test

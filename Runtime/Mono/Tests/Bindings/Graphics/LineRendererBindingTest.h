#pragma once
// The fixture of the line and trail renderers' binding tests: a line and a trail on game objects
// of their own, and the calls of LineRendererScripts.cs.

#include <gtest/gtest.h>

#include <string>

#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Mono/Tests/Fixtures/ObjectModelTestSupport.h"
#include "Runtime/Rendering/Lines/LineRenderer.h"
#include "Runtime/Rendering/Lines/TrailRenderer.h"
#include "Runtime/Rendering/Renderers/RenderableScene.h"

namespace morix::test
{
class LineRendererBindingTest : public ObjectModelBindingTest
{
protected:
    void SetUp() override
    {
        line = static_cast<LineRenderer*>(AddComponent(*Make("Line"), &LineRenderer::s_TypeRecord));
        trail = static_cast<TrailRenderer*>(AddComponent(*Make("Trail"), &TrailRenderer::s_TypeRecord));
        ASSERT_NE(line, nullptr);
        ASSERT_NE(trail, nullptr);
    }
    void TearDown() override
    {
        if (RenderableScene* scene = GetRenderableScenePtr())
            scene->ApplyPendingChanges();
    }
    template<class... Arguments>
    static std::string Lines(const char* method, Arguments... arguments)
    {
        return ScriptOf("LineRendererScripts", method, arguments...);
    }

    LineRenderer* line = nullptr;
    TrailRenderer* trail = nullptr;
};
} // namespace morix::test

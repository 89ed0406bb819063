// The CanvasRenderer's internal calls and the UI vertex stream helpers from C# on the real
// scripting runtime (Managed/Tests/UITestScripts): the calls forward to the renderer (the alpha
// alone replaced, no mask, depths -1 outside a list), and the helpers split and build vertex
// lists, keep a long enough backing array and throw for lists they cannot use before writing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Modules/UI/Canvas/CanvasRenderer.h"
#include "Modules/UI/Tests/UITestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
std::string Call(const char* klass, const char* method, std::vector<void*> arguments)
{
    return test::ResultText(test::CallScriptMethod(test::kUITestScriptsSlot, "Morix.UITests", klass, method, std::move(arguments)));
}

class CanvasRendererBindings : public test::UIAssetTest
{
protected:
    test::ScopedScriptingManager scripting;
};

TEST_F(CanvasRendererBindings, TheCallsForwardToTheRendererOutsideAnyCanvas)
{
    GameObject& object = MakeObject("loose", nullptr, "CanvasRenderer");
    CanvasRenderer& renderer = *object.QueryComponent<CanvasRenderer>();
    Mesh* mesh = MakeMesh(1);
    Material* material = MakeAsset<Material>();
    EXPECT_EQ(Call("RendererCalls", "Outside", {GetOrCreateManagedObject(&renderer), GetOrCreateManagedObject(mesh), GetOrCreateManagedObject(material)}),
              "0.25 0.5 0.75 0.5 False 2 True True 1 True True True True False -1 -1");
    EXPECT_EQ(renderer.GetColor().a, 0.5f);
    EXPECT_NE(renderer.GetMeshData(), nullptr);
    EXPECT_EQ(renderer.GetMaterial(1), material);
}

TEST_F(CanvasRendererBindings, InsideACanvasTheDepthsAreTheMainSlotsOnceTheListIsBuilt)
{
    Canvas& canvas = MakeCanvas("canvas");
    GameObject& first = MakeObject("first", &canvas.GetGameObject(), "CanvasRenderer");
    GameObject& second = MakeObject("second", &canvas.GetGameObject(), "CanvasRenderer");
    WillRenderCanvases();
    EXPECT_EQ(Call("RendererCalls", "Depths", {GetOrCreateManagedObject(first.QueryComponent<CanvasRenderer>())}), "0 0");
    EXPECT_EQ(Call("RendererCalls", "Depths", {GetOrCreateManagedObject(second.QueryComponent<CanvasRenderer>())}), "1 1");
}

TEST_F(CanvasRendererBindings, TheStreamHelpersSplitAndBuildVertexLists)
{
    EXPECT_EQ(Call("StreamCalls", "SplitIndices", {}), "0 1 2 3 4 5 | 6");
    // Six vertices, vertex 3 = vertex 2, vertex 5 = vertex 0, 4 = 3, 1 = 1 and not 2.
    EXPECT_EQ(Call("StreamCalls", "CreateFromIndices", {}), "6 True True True True False");
    EXPECT_EQ(Call("StreamCalls", "RoundTrip", {}), "5 5 12 30 2 1");
    // The roomy list keeps its 32 places; the tight one gets exactly 6; the old enumerator fails.
    EXPECT_EQ(Call("StreamCalls", "Backing", {}), "32 6 6 6 True");
}

TEST_F(CanvasRendererBindings, ListsTheHelpersCannotUseThrowBeforeAnythingIsWritten)
{
    EXPECT_EQ(Call("StreamCalls", "Faults", {}),
              "exception System.ArgumentException [uv2S holds fewer than the 3 entries the indices name] 2 | "
              "exception System.ArgumentException [indices holds the negative index -1] | "
              "exception System.ArgumentNullException [positions]");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

// MorixEngine.BillboardAsset and BillboardRenderer from C# scripts (BillboardScripts.cs): an
// asset made and filled by a script reads back, and on a destroyed asset a null array still
// throws the argument-null exception for its parameter, before the dead object's
// NullReferenceException; the renderer's billboard property follows the asset.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Mono/Tests/Fixtures/ObjectModelTestSupport.h"
#include "Runtime/Rendering/Billboards/BillboardRenderer.h"
#include "Runtime/Rendering/Camera/Camera.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class BillboardBindingsTest : public test::ObjectModelBindingTest
{
};

TEST_F(BillboardBindingsTest, AScriptFillsAnAssetAndNullArraysThrowBeforeTheDeadObjectIsLookedAt)
{
    const std::string outcome = ScriptOf("BillboardScripts", "MakeQuadThenDestroy");
    EXPECT_EQ(outcome.substr(0, 25), "2,3,0.5 4/6/1 3 1 -1 True");
    EXPECT_NE(outcome.find("ArgumentNullException"), std::string::npos) << outcome;
    EXPECT_NE(outcome.find("Parameter name: vertices"), std::string::npos) << outcome;
    EXPECT_NE(outcome.find("Parameter name: indices"), std::string::npos) << outcome;
    EXPECT_NE(outcome.find("Parameter name: imageTexCoords"), std::string::npos) << outcome;
    const size_t deadSetter = outcome.rfind(" | System.NullReferenceException| | System.NullReferenceException|");
    EXPECT_NE(deadSetter, std::string::npos) << "a non-null array and a getter on the dead asset: " << outcome;
}

TEST_F(BillboardBindingsTest, ListsGrowToTheCountAndSetTheArrays)
{
    const std::string outcome = ScriptOf("BillboardScripts", "ListsGrowAndSet");
    // Four vertices into a list with room for one: room for exactly four, the version moved on.
    EXPECT_EQ(outcome.substr(0, outcome.find(" | ")),
              "4 4 1,1 System.InvalidOperationException|Collection was modified; enumeration operation may not execute. 3 2 0");
    EXPECT_NE(outcome.find(" | System.ArgumentNullException|"), std::string::npos) << outcome;
    EXPECT_NE(outcome.find("Parameter name: vertices | System.NullReferenceException|"), std::string::npos) << outcome;
}

TEST_F(BillboardBindingsTest, MaterialPropertiesNeedACameraAndABlock)
{
    GameObject* gameObject = Make("Camera");
    Object* camera = AddComponent(*gameObject, Camera::GetStaticTypeRecord());
    EXPECT_EQ(ScriptOf("BillboardScripts", "MakeMaterialProperties", M(camera)),
              "2 0.5 | System.NullReferenceException| | System.NullReferenceException|GetRef");
}

TEST_F(BillboardBindingsTest, TheRenderersBillboardFollowsTheAsset)
{
    GameObject* gameObject = Make("Billboard");
    auto& renderer = *static_cast<BillboardRenderer*>(AddComponent(*gameObject, BillboardRenderer::GetStaticTypeRecord()));
    auto* asset = static_cast<BillboardAsset*>(
        ProduceObject(&BillboardAsset::s_TypeRecord, &BillboardAsset::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    Object::AssignNewInstanceID(asset);
    asset->Reset();
    asset->SetWidth(4.0f);
    EXPECT_EQ(ScriptOf("BillboardScripts", "SetBillboard", M(&renderer), M(asset)), "same");
    EXPECT_EQ(renderer.GetCachedAsset(), asset);
    EXPECT_EQ(renderer.GetRenderData().localAABB.GetExtent().x, 2.0f);
    Object::Delete(asset);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

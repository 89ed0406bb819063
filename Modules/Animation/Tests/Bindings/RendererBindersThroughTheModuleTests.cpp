// The renderer binders as the animation module binds curves with them: after the module's
// start-up the line's width table (kind 29) and the renderer's material-property binder (kind 22)
// serve the manager, and values written through bound curves change only the animated
// renderer: its own parameter record (a private copy when a geometry job holds the shared one)
// and its own property block, not another line's record, another renderer's block or the
// material both renderers use.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/Objects/Managers/AnimatablePropertyTable.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/Mono/MonoModule.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Rendering/Lines/LineRenderer.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Modules/Animation/AnimationModule.h"
#include "Modules/Animation/PropertyBinding/AnimationBindingManager.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Makes an object with a transform and one more component, and hangs it under the root with its
// local pose kept. Null is handed on when creation fails, for the caller to check.
GameObject* Child(GameObject& root, const char* name, const char* component)
{
    GameObject* child = CreateGameObject(name, "Transform", component, nullptr);
    if (child != nullptr)
        child->QueryTransform()->SetParent(root.QueryTransform(), kSetParentKeepLocalPose);
    return child;
}

// Green of _Color in the renderer's own property block. The two negative results tell the failures
// apart: -1 means there is no block at all, -2 a block without a _Color vector. Colours are stored
// as vectors, so green is y.
float GreenOf(const Renderer& renderer)
{
    const ShaderPropertyStore* block = renderer.GetPropertyBlock();
    if (block == nullptr)
        return -1.0f;
    const int32_t entry = block->FindEntry(ShaderPropertyNameToID("_Color"), kShaderPropertyVector);
    return entry >= 0 ? block->GetVectorAt(entry).y : -2.0f;
}

// Run in a child process by the test below, which finds it by this name. It prints what it
// observes and leaves the judging to the test; a return code of 1, 2 or 3 tells which part of the
// preparation failed.
MORIX_CHILD_SCENARIO(LineAndMaterialCurvesThroughTheModule)
{
    static const ModuleRegistrationFunction kModules[] = {&RegisterAnimationModule};
    static const ModuleRegistrationTable kTable{kModules, 1};
    SetModuleRegistrationTable(&kTable);
    if (!StartScriptingRuntime(argc, argv))
        return 1;
    // Invoking the initialize callbacks is the module's start-up; the manager and its binders are
    // looked up only afterwards.
    GetModuleCallbackLists().moduleInitialize.Invoke();
    AnimationBindingManager* manager = GetAnimationBindingManager();
    if (manager == nullptr)
        return 2;
    std::printf("binders: line %d material %d\n",
                manager->GetBinder(kBoundPropertyLineRenderer) == LineRenderer::GetWidthPropertyTable() &&
                    LineRenderer::GetWidthPropertyTable() != nullptr,
                manager->GetBinder(kBoundPropertyRendererSecond) != nullptr);

    GameObject* root = CreateGameObject("Root", "Transform", nullptr);
    GameObject* lineObject = Child(*root, "Line", "LineRenderer");
    GameObject* otherLineObject = Child(*root, "OtherLine", "LineRenderer");
    GameObject* meshObject = Child(*root, "Mesh", "MeshRenderer");
    GameObject* otherMeshObject = Child(*root, "OtherMesh", "MeshRenderer");
    Material* material = Material::CreateWithShader(nullptr, kHideFlagNone);
    if (root == nullptr || lineObject == nullptr || otherLineObject == nullptr || meshObject == nullptr || otherMeshObject == nullptr ||
        material == nullptr)
        return 3;
    // The channels differ, so reading 0.3 later can only mean green, not a neighbouring channel.
    material->SetColor(FastPropertyName("_Color"), ColorRGBA(0.2f, 0.3f, 0.4f, 1.0f));
    LineRenderer& line = *lineObject->QueryComponent<LineRenderer>();
    LineRenderer& otherLine = *otherLineObject->QueryComponent<LineRenderer>();
    Renderer& mesh = *meshObject->QueryComponent<Renderer>();
    Renderer& otherMesh = *otherMeshObject->QueryComponent<Renderer>();
    for (Renderer* renderer : {&mesh, &otherMesh})
    {
        // Both renderers point at the same material, so a write that reached the material would
        // show on the other one too.
        renderer->SetMaterialCount(1);
        renderer->SetMaterialID(0, material->GetInstanceID());
    }

    GenericBinding width;
    manager->CreateGenericBinding(String("Line"), *LineRenderer::GetStaticTypeRecord(), 0, String("m_Parameters.widthMultiplier"), false,
                                  width);
    BoundProperty widthBound;
    // Binding takes the transform that carries the component and returns the value's type, or null
    // when nothing is bound.
    const TypeRecord* widthType = BindGenericFloatCurve(width, *lineObject->QueryTransform(), widthBound);
    // A geometry job holds the line's record while the clip writes.
    LineParameters* held = line.RetainParameters();
    // The record has a second holder now, so the write must go to a copy: the line then has a
    // record of its own at 2.5 with one reference, while the held one stays at 1.
    SetBoundFloatValue(widthBound, 2.5f);
    std::printf("width: kind %d type %s value %g read %g private %d job %g other %g\n", width.customType,
                widthType != nullptr ? widthType->className : "none", line.GetParameters().widthMultiplier, GetBoundFloatValue(widthBound),
                &line.GetParameters() != held && line.GetParameters().GetRefCount() == 1, held->widthMultiplier,
                otherLine.GetParameters().widthMultiplier);
    // Released only after the print, which still reads the width from the held record.
    held->Release();

    GenericBinding green;
    // The attribute names the material, the property and the channel; only green is animated.
    manager->CreateGenericBinding(String("Mesh"), *mesh.GetTypeRecord(), 0, String("material._Color.g"), false, green);
    BoundProperty greenBound;
    const TypeRecord* greenType = BindGenericFloatCurve(green, *meshObject->QueryTransform(), greenBound);
    // Read before any write, the curve gives the material's own green, 0.3.
    const float before = GetBoundFloatValue(greenBound);
    SetBoundFloatValue(greenBound, 0.75f);
    std::printf("green: kind %d type %s before %g block %g read %g other block %g material %g\n", green.customType,
                greenType != nullptr ? greenType->className : "none", before, GreenOf(mesh), GetBoundFloatValue(greenBound),
                GreenOf(otherMesh), material->GetColor(FastPropertyName("_Color")).g);

    // The objects and the material go before the cleanup callbacks, while the module is still up,
    // and the registration table is taken back last.
    DestroyGameObjectHierarchy(*root);
    Object::Delete(material);
    GetModuleCallbackLists().moduleCleanup.Invoke();
    SetModuleRegistrationTable(nullptr);
    return 0;
}

// Runs the scenario in its own process, so starting and ending the module leaves this process
// untouched, and compares the printed lines.
TEST(RendererBindersThroughTheModule, CurvesChangeOnlyTheAnimatedRenderersRecordAndBlock)
{
    const test::ChildResult result = test::RunChild("LineAndMaterialCurvesThroughTheModule", test::BuiltDataFolder());
    ASSERT_EQ(result.exitCode, 0) << result.output;
    // The three lines must stand together, but other output may come before or after them. An
    // other block of -1 means the second mesh has no block at all. With %g the float 0.3 prints as
    // 0.3, since only six digits are kept.
    const std::string expected = "binders: line 1 material 1\n"
                                 "width: kind 29 type float value 2.5 read 2.5 private 1 job 1 other 1\n"
                                 "green: kind 22 type float before 0.3 block 0.75 read 0.75 other block -1 material 0.3\n";
    EXPECT_NE(result.output.find(expected), std::string::npos) << result.output;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

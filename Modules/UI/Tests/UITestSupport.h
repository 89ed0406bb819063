/*
 * Puts a test's own screen into the global slot before its body runs and undoes everything
 * afterwards. Objects built through MakeObject, directly or by MakeCanvas and Graphic, leave their
 * instance IDs in m_Objects; teardown destroys them newest first and then returns the slot to the
 * earlier screen. The asset fixture keeps raw pointers instead and frees them after the base
 * teardown. Message counting works once the spy class is registered, because its handlers are
 * added by the class's initialiser. The list checks read the canvas manager directly, so the
 * manager must exist.
 */
#pragma once
// What the UI tests share: a screen of a chosen size in the screen manager's slot, game-object
// trees made as code makes them (awakened, active, re-parented through the transform), a spy
// component that counts the canvas messages its game object hears, and the placement checks
// of the canvas lists. The spy class is registered once, by the canvas tests' source.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameObjects/Component.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/RectTransform.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/SceneContent/Transform/TransformMessages.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/Platform/Linux/ScreenManager.h"
#include "Modules/UI/Canvas/Canvas.h"
#include "Modules/UI/Canvas/CanvasManager.h"
#include "Modules/UI/Canvas/CanvasMessages.h"
#include "Modules/UI/Canvas/CanvasRenderer.h"
#include "Tools/TestSupport/TestClassRegistration.h"

namespace morix::test
{
// The message table calls static functions, so each handler casts the object back to the spy. The
// cast is unchecked and holds because the handlers are registered under this final class's own
// record. Counters start at zero for each instance and only go up here, so a test compares against
// an earlier value or zeroes them itself.
class CanvasMessageSpy final : public Component
{
public:
    explicit CanvasMessageSpy(MemoryLabel label) : Component(label) {}
    static inline TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }

    int groupChanged = 0;
    int hierarchyChanged = 0;
    int dimensionsChanged = 0;

    static void HearGroup(Object* object, int, const MessageData&) { ++static_cast<CanvasMessageSpy*>(object)->groupChanged; }
    static void HearHierarchy(Object* object, int, const MessageData&) { ++static_cast<CanvasMessageSpy*>(object)->hierarchyChanged; }
    static void HearDimensions(Object* object, int, const MessageData&) { ++static_cast<CanvasMessageSpy*>(object)->dimensionsChanged; }
};

inline void InitializeCanvasMessageSpy()
{
    MessageHandlerTable& table = GetMessageHandlerTable();
    table.RegisterHandler(&CanvasMessageSpy::s_TypeRecord, kOnCanvasGroupChanged, &CanvasMessageSpy::HearGroup, nullptr);
    table.RegisterHandler(&CanvasMessageSpy::s_TypeRecord, kOnCanvasHierarchyChanged, &CanvasMessageSpy::HearHierarchy, nullptr);
    table.RegisterHandler(&CanvasMessageSpy::s_TypeRecord, kOnRectTransformDimensionsChange, &CanvasMessageSpy::HearDimensions, nullptr);
}

inline void RegisterCanvasMessageSpy()
{
    TypeRegistrationDesc spy = MakeClassDesc(&CanvasMessageSpy::s_TypeRecord, &Component::s_TypeRecord, "CanvasMessageSpy", 772301,
                                             &ProduceObjectOfClass<CanvasMessageSpy>, sizeof(CanvasMessageSpy), false);
    // Set before RegisterType, so that the descriptor already carries the initialiser when the
    // registry receives it.
    spy.initializeClass = &InitializeCanvasMessageSpy;
    GetTypeRegistry().RegisterType(spy);
}

// A screen of the given size (1920 x 1080 unless set).
struct UITestScreen : ScreenManager
{
    int GetWidth() const override { return width; }
    int GetHeight() const override { return height; }
    // Read anew on each query, so a test may change the size midway and the next layout pass sees
    // it.
    int width = 1920;
    int height = 1080;
};

class UITest : public testing::Test
{
protected:
    void SetUp() override
    {
        // m_Screen dies with the fixture, so the slot must point elsewhere again by the end of
        // TearDown.
        m_PreviousScreen = ScreenManagerInstance();
        SetScreenManagerInstance(&m_Screen);
    }
    void TearDown() override
    {
        // Looking up by ID skips objects that the test has already destroyed. The index form is
        // safe for unsigned values: three objects give 2, 1, 0, and an empty list gives no pass.
        for (size_t i = m_Objects.size(); i-- > 0;)
            if (Object* object = FindInInstanceIDMap(m_Objects[i], true))
                DestroyObjectImmediate(object);
        m_Objects.clear();
        SetScreenManagerInstance(m_PreviousScreen);
    }

    // An active game object with a RectTransform and the named components, under parent.
    GameObject& MakeObject(const char* name, GameObject* parent, const char* component = nullptr, const char* second = nullptr)
    {
        // The first null name ends the list, so second counts only when component is given. The
        // last null is cast because a variable argument list needs a real character pointer as its
        // end mark.
        GameObject* gameObject = CreateGameObject(name, "RectTransform", component, second, static_cast<const char*>(nullptr));
        m_Objects.push_back(gameObject->GetInstanceID());
        // The local pose is kept, so the child's position in the world follows from the new
        // parent.
        if (parent != nullptr)
            gameObject->QueryTransform()->SetParent(parent->QueryTransform(), kSetParentKeepLocalPose);
        return *gameObject;
    }
    Canvas& MakeCanvas(const char* name, Canvas* parent = nullptr, const char* second = nullptr)
    {
        return *MakeObject(name, parent != nullptr ? parent->GetGameObjectPtr() : nullptr, "Canvas", second).QueryComponent<Canvas>();
    }
    static Transform& TransformOf(const Component& component) { return *component.GetGameObject().QueryTransform(); }
    static RectTransform& RectOf(const Component& component) { return *component.GetGameObject().QueryComponent<RectTransform>(); }

    static bool InRoots(const Canvas& canvas)
    {
        const dynamic_array<Canvas*>& roots = GetCanvasManager()->GetCanvases();
        // Counting to exactly one, rather than finding, also fails a canvas that is listed twice.
        return std::count(roots.begin(), roots.end(), &canvas) == 1;
    }
    static bool InNested(const Canvas& parent, const Canvas& child)
    {
        const dynamic_array<Canvas*>& nested = parent.GetNestedCanvases();
        return std::count(nested.begin(), nested.end(), &child) == 1;
    }
    // The canvases of the root list, in order, among those given.
    static std::vector<const Canvas*> RootOrder(std::initializer_list<const Canvas*> among)
    {
        // The order comes from the manager and not from the argument: with roots c, x, a, b and a,
        // b, c asked for, the result is c, a, b. A canvas missing from the roots is left out,
        // which shortens the result.
        std::vector<const Canvas*> order;
        for (const Canvas* canvas : GetCanvasManager()->GetCanvases())
            if (std::find(among.begin(), among.end(), canvas) != among.end())
                order.push_back(canvas);
        return order;
    }

    UITestScreen m_Screen;
    ScreenManager* m_PreviousScreen = nullptr;
    std::vector<InstanceID> m_Objects;
};
// A UI test that also makes assets (meshes, materials), destroyed after the game objects.
class UIAssetTest : public UITest
{
protected:
    void TearDown() override
    {
        // Renderers go first because they still refer to the meshes and materials destroyed below.
        UITest::TearDown();
        for (Object* object : m_Assets)
            DestroyObjectImmediate(object);
        m_Assets.clear();
    }

    template<class T>
    T* MakeAsset()
    {
        T* object = static_cast<T*>(ProduceObject(T::GetStaticTypeRecord(), T::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        // Held by pointer without a lookup at teardown, so a test must not destroy such an asset
        // itself.
        m_Assets.push_back(object);
        return object;
    }

    // A quad per sub-mesh (4 vertices, 6 indices each), at depth z.
    Mesh* MakeMesh(uint32_t subMeshes, float z = 0.0f)
    {
        Mesh* mesh = MakeAsset<Mesh>();
        mesh->SetName("quads");
        std::vector<Vector3f> positions;
        for (uint32_t s = 0; s < subMeshes; ++s)
        {
            // Quads stand edge to edge: sub-mesh 0 spans x 0 to 10, sub-mesh 1 spans 10 to 20.
            const float x = float(s) * 10.0f;
            for (const Vector3f corner : {Vector3f(x, 0, z), Vector3f(x, 10, z), Vector3f(x + 10, 10, z), Vector3f(x + 10, 0, z)})
                positions.push_back(corner);
        }
        mesh->SetVertices(positions.data(), static_cast<uint32_t>(positions.size()));
        // The sub-meshes must exist before SetIndices addresses them by number.
        mesh->SetSubMeshCount(subMeshes, false);
        for (uint32_t s = 0; s < subMeshes; ++s)
        {
            // First vertex of this quad: sub-mesh 1 has b = 4 and the triangles 4, 5, 6 and 6, 7,
            // 4. Sixteen bits reach vertex 65535, which allows 16384 sub-meshes.
            const uint16_t b = static_cast<uint16_t>(s * 4);
            const uint16_t indices[6] = {b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 2), uint16_t(b + 3), b};
            EXPECT_TRUE(mesh->SetIndices(indices, 6, s, kMeshTopologyTriangles, true, 0));
        }
        mesh->RecalculateBounds();
        return mesh;
    }

    // A renderer under parent drawing one 10 x 10 quad with the material.
    CanvasRenderer& Graphic(const char* name, GameObject& parent, Material* material)
    {
        CanvasRenderer& renderer = *MakeObject(name, &parent, "CanvasRenderer").QueryComponent<CanvasRenderer>();
        renderer.SetMesh(MakeMesh(1));
        // Makes slot 0 before the material is put into it.
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(material, 0);
        return renderer;
    }

    std::vector<Object*> m_Assets;
};
} // namespace morix::test

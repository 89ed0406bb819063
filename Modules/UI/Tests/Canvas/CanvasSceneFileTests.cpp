// A canvas tree written to a scene file and loaded back as a scene load integrates it: the root,
// nested and override-sorting canvases find their root, parent and sorting canvases whatever
// order they awake in, the root fits the screen, the groups' alphas combine, and every stored
// value comes back.

#include "Modules/UI/Canvas/Canvas.h"
#include "Modules/UI/Canvas/CanvasGroup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/Tests/Fixtures/LoadedGameObjectFile.h"
#include "Runtime/SceneContent/Transform/RectTransform.h"
#include "Modules/UI/Canvas/CanvasManager.h"
#include "Modules/UI/Tests/UITestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class CanvasSceneFile : public test::LoadedGameObjectTest
{
protected:
    void SetUp() override
    {
        test::LoadedGameObjectTest::SetUp();
        m_PreviousScreen = ScreenManagerInstance();
        SetScreenManagerInstance(&m_Screen);
    }
    // The loader's teardown frees the objects without their clean-up: the canvases still leave
    // the root list, so the next frame update walks no freed canvas.
    void TearDown() override
    {
        test::LoadedGameObjectTest::TearDown();
        const dynamic_array<Canvas*>& roots = GetCanvasManager()->GetCanvases();
        for (const Canvas* canvas : m_LoadedCanvases)
            EXPECT_EQ(std::count(roots.begin(), roots.end(), canvas), 0);
        WillRenderCanvases();
        SetScreenManagerInstance(m_PreviousScreen);
    }

    // A live game object with a RectTransform, last under the parent; both go into the file's
    // list (the game object first). Built live, so that the setters apply as in a game.
    GameObject* Node(const char* name, GameObject* parent)
    {
        GameObject* gameObject = CreateGameObject(name, "RectTransform", static_cast<const char*>(nullptr));
        if (parent != nullptr)
            gameObject->QueryTransform()->SetParent(parent->QueryTransform(), kSetParentKeepLocalPose);
        else
            m_Root = gameObject->GetInstanceID();
        m_Written.push_back(gameObject);
        m_Written.push_back(gameObject->QueryTransform());
        return gameObject;
    }
    template<class T>
    T* Attach(GameObject& gameObject)
    {
        T* component = static_cast<T*>(AddComponentByName(gameObject, T::GetStaticTypeRecord()->className));
        EXPECT_NE(component, nullptr);
        m_Written.push_back(component);
        return component;
    }
    // Writes the listed objects in the order given, destroys the live tree and loads the file;
    // the loaded objects in the same order.
    std::vector<InstanceID> WriteAndLoad(const std::vector<Object*>& order)
    {
        AssetFileWriter writer;
        for (Object* object : order)
            EXPECT_NE(writer.AddObject(*object), 0);
        const std::string path = WriteFile(writer, "canvases.morix");
        if (Object* root = FindInInstanceIDMap(m_Root, true))
            DestroyObjectImmediate(root);
        return Load(path, int64_t(order.size()), test::LoadKind::kScene);
    }

    static bool InRoots(const Canvas& canvas)
    {
        const dynamic_array<Canvas*>& roots = GetCanvasManager()->GetCanvases();
        return std::count(roots.begin(), roots.end(), &canvas) == 1;
    }
    static bool InNested(const Canvas& parent, const Canvas& child)
    {
        return std::count(parent.GetNestedCanvases().begin(), parent.GetNestedCanvases().end(), &child) == 1;
    }

    test::UITestScreen m_Screen;
    ScreenManager* m_PreviousScreen = nullptr;
    std::vector<Object*> m_Written;
    InstanceID m_Root = 0;
    std::vector<const Canvas*> m_LoadedCanvases;
};

struct SceneCanvases
{
    Canvas* root = nullptr;
    Canvas* nested = nullptr;
    Canvas* popup = nullptr;
};

// screen (Canvas, group 0.5)
//   panel (group 0.5)
//     nested (Canvas)
//       popup (Canvas, override sorting, order 7, layer of its own display)
//   loose (group 0.5 that ignores parent groups)
TEST_F(CanvasSceneFile, ALoadedTreeKnowsItsCanvasesFitsTheScreenAndCombinesGroupAlphas)
{
    GameObject* screen = Node("screen", nullptr);
    GameObject* panel = Node("panel", screen);
    GameObject* nested = Node("nested", panel);
    GameObject* popup = Node("popup", nested);
    GameObject* loose = Node("loose", screen);
    Canvas* rootCanvas = Attach<Canvas>(*screen);
    rootCanvas->SetRenderMode(kRenderModeOverlay);
    rootCanvas->SetPlaneDistance(42.5f);
    rootCanvas->SetSortingBucketNormalizedSize(0.25f);
    rootCanvas->SetAdditionalShaderChannels(9);
    Attach<CanvasGroup>(*screen)->SetAlpha(0.5f);
    Attach<CanvasGroup>(*panel)->SetAlpha(0.5f);
    Attach<Canvas>(*nested);
    Canvas* popupCanvas = Attach<Canvas>(*popup);
    popupCanvas->SetOverrideSorting(true);
    popupCanvas->SetSortingOrder(7);
    CanvasGroup* freeGroup = Attach<CanvasGroup>(*loose);
    freeGroup->SetAlpha(0.5f);
    freeGroup->SetIgnoreParentGroups(true);

    // Leaves first: the innermost canvases awake before the canvases above them exist.
    std::vector<Object*> order(m_Written.rbegin(), m_Written.rend());
    const std::vector<InstanceID> loaded = WriteAndLoad(order);
    SceneCanvases found;
    std::vector<CanvasGroup*> groups;
    for (InstanceID instanceID : loaded)
    {
        if (Canvas* canvas = Find<Canvas>(instanceID))
        {
            m_LoadedCanvases.push_back(canvas);
            const std::string name = canvas->GetGameObject().GetName();
            (name == "screen" ? found.root : name == "nested" ? found.nested : found.popup) = canvas;
        }
        if (CanvasGroup* group = Find<CanvasGroup>(instanceID))
            groups.push_back(group);
    }
    ASSERT_NE(found.root, nullptr);
    ASSERT_NE(found.nested, nullptr);
    ASSERT_NE(found.popup, nullptr);
    ASSERT_EQ(groups.size(), 3u);

    EXPECT_TRUE(found.root->IsRootCanvas());
    EXPECT_TRUE(InRoots(*found.root));
    EXPECT_EQ(found.nested->GetParentCanvas(), found.root);
    EXPECT_TRUE(InNested(*found.root, *found.nested));
    EXPECT_FALSE(InRoots(*found.nested));
    EXPECT_EQ(found.nested->GetSortingCanvas(), found.root);
    EXPECT_EQ(found.popup->GetParentCanvas(), found.nested) << "an override-sorting canvas keeps its parent";
    EXPECT_TRUE(InRoots(*found.popup));
    EXPECT_FALSE(InNested(*found.nested, *found.popup));
    EXPECT_EQ(found.popup->GetSortingCanvas(), found.popup);
    EXPECT_EQ(found.popup->GetRootCanvas(), found.root);
    EXPECT_EQ(found.popup->GetSortingOrder(), 7);
    EXPECT_EQ(found.nested->GetSortingOrder(), 0);

    // The stored values came back.
    EXPECT_EQ(found.root->GetPlaneDistance(), 42.5f);
    EXPECT_EQ(found.root->GetStoredSortingBucketSize(), 0.25f);
    EXPECT_EQ(found.root->GetAdditionalShaderChannels(), 9);
    EXPECT_TRUE(found.popup->GetOverrideSorting());
    EXPECT_EQ(found.popup->GetOwnSortingOrder(), 7);

    // The root fills the 1920 x 1080 screen at scale 1, centred.
    RectTransform& rect = *found.root->GetRectTransform();
    EXPECT_EQ(rect.GetSizeDelta(), Vector2f(1920, 1080));
    EXPECT_EQ(rect.GetPosition(), Vector3f(960, 540, 0));

    // Alphas: nested sees 0.5 x 0.5 (the panel's second group never counts); the loose branch
    // drops everything above its group.
    Transform* nestedTransform = found.nested->GetGameObject().QueryTransform();
    EXPECT_FLOAT_EQ(ComputeCanvasGroupAlpha(nestedTransform, nullptr, 1.0f), 0.25f);
    Transform* looseTransform = nullptr;
    for (CanvasGroup* group : groups)
        if (group->GetIgnoreParentGroups())
            looseTransform = group->GetGameObject().QueryTransform();
    ASSERT_NE(looseTransform, nullptr);
    EXPECT_FLOAT_EQ(ComputeCanvasGroupAlpha(looseTransform, nullptr, 0.3f), 0.5f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

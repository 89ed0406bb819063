// MorixEngine.RectTransform, the driven-property calls and MorixEngine.LayerMask from C#
// scripts (RectScripts.cs): reads fold in moves made through the Transform interface, a write
// of the current value changes nothing, driven properties are never kept, a dead rectangle
// throws, and layers translate through the tag manager with their out-of-range message.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameManagers/TagManager.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/RectTransform.h"
#include "Runtime/SceneContent/Transform/TransformMessages.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/PlayerSettingsTestSupport.h"
#include "Tools/TestSupport/TestClassRegistration.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using Floats = std::vector<float>;

// Counts "OnRectTransformDimensionsChange" on its game object.
class DimensionsCounter : public Component
{
public:
    explicit DimensionsCounter(MemoryLabel label) : Component(label) {}
    static TypeRecord s_TypeRecord;
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    // Raised by the handler registered below. Creating, parenting and laying out a rectangle may
    // raise it too, so tests compare it with a value read just before the step they check.
    int changes = 0;
};
TypeRecord DimensionsCounter::s_TypeRecord;

// Makes the counter a class that CreateGameObject can add by name. The class receives its message
// through the handler table rather than a virtual method, so initializeClass has to put the
// handler there.
void RegisterDimensionsCounter()
{
    TypeRegistrationDesc desc = test::MakeClassDesc(&DimensionsCounter::s_TypeRecord, &Component::s_TypeRecord, "DimensionsCounter", 938002,
                                                    &ProduceObjectOfClass<DimensionsCounter>, sizeof(DimensionsCounter), false);
    // The handler gets a plain Object*. The downcast holds because the entry is registered under
    // this class's own type record.
    desc.initializeClass = [] {
        GetMessageHandlerTable().RegisterHandler(
            &DimensionsCounter::s_TypeRecord, kOnRectTransformDimensionsChange,
            [](Object* component, int, const MessageData&) { ++static_cast<DimensionsCounter*>(component)->changes; }, nullptr);
    };
    GetTypeRegistry().RegisterType(desc);
}
test::TestClassRegistration s_DimensionsCounter(&RegisterDimensionsCounter);

// Owns the game objects a test makes through Make and keeps a scripting manager in place around
// them.
class RectTransformBindingsTest : public testing::Test
{
protected:
    ~RectTransformBindingsTest() override
    {
        // Looked up by ID, never read: a parent destroyed first takes its children along.
        for (const auto& [gameObject, id] : m_Made)
            if (FindInInstanceIDMap(id, false) == gameObject)
                DestroyObjectImmediate(gameObject);
    }

    RectTransform* Make(const char* name, RectTransform* parent = nullptr)
    {
        // The null pointer ends the list of component names. The counter is added at creation, so
        // every rectangle from Make can be passed to Counter.
        GameObject* gameObject = CreateGameObject(name, "RectTransform", "DimensionsCounter", static_cast<const char*>(nullptr));
        // Recorded before parenting, so the destructor knows the object even if SetParent fails.
        // The ID is stored beside the pointer because the pointer may dangle by the time of
        // cleanup.
        m_Made.emplace_back(gameObject, gameObject->GetInstanceID());
        RectTransform* rect = static_cast<RectTransform*>(gameObject->QueryTransform());
        if (parent != nullptr)
        {
            EXPECT_TRUE(rect->SetParent(parent, kSetParentKeepLocalPose));
        }
        return rect;
    }

    // The lookup result is dereferenced unchecked, so the rectangle must come from Make, which
    // adds the counter.
    static DimensionsCounter& Counter(RectTransform* rect)
    {
        return *static_cast<DimensionsCounter*>(rect->GetGameObject().FindComponentOfType(&DimensionsCounter::s_TypeRecord));
    }

    // Arguments follow Mono's invoke convention: a managed object is passed as its own pointer, a
    // value type such as Vector2f as the address of a variable that outlives the call. The list is
    // copied because the elements of an initializer_list are const and the call takes a writable
    // array.
    static MonoObject* Call(const char* method, std::initializer_list<void*> arguments)
    {
        std::vector<void*> list(arguments);
        return test::CallTestMethod("RectScripts", method, list.data(), static_cast<int>(list.size()));
    }

    // Flattens the layout in the order the script's Layout method uses: both anchors, anchored
    // position, size delta, pivot, then the rectangle. Width is therefore element 12 and height
    // element 13, and a change of order has to be made on both sides.
    static Floats Layout(RectTransform* rect)
    {
        const Rectf& r = rect->GetRect();
        const Vector2f a = rect->GetAnchorMin(), b = rect->GetAnchorMax(), p = rect->GetAnchoredPosition(), s = rect->GetSizeDelta(),
                       v = rect->GetPivot();
        return {a.x, a.y, b.x, b.y, p.x, p.y, s.x, s.y, v.x, v.y, r.x, r.y, r.width, r.height};
    }

    // Members are destroyed after the destructor's body has run, so the scripting manager is still
    // there while the game objects are being destroyed.
    test::ScopedScriptingManager m_Scripting;
    std::vector<std::pair<GameObject*, InstanceID>> m_Made;
};

TEST_F(RectTransformBindingsTest, ScriptsSetAndReadTheLayout)
{
    RectTransform* canvas = Make("Canvas");
    canvas->SetSizeDelta(Vector2f(200, 100));
    RectTransform* panel = Make("Panel", canvas);
    // The vectors all differ, so a setter that wrote to the wrong property would show up in the
    // comparisons below.
    Vector2f anchorMin(0.25f, 0), anchorMax(0.75f, 1), anchored(10, -5), size(-20, 30), pivot(0, 1);
    Call("SetLayout", {GetOrCreateManagedObject(panel), &anchorMin, &anchorMax, &anchored, &size, &pivot});
    EXPECT_EQ(panel->GetAnchorMin(), anchorMin);
    EXPECT_EQ(panel->GetAnchorMax(), anchorMax);
    EXPECT_EQ(panel->GetAnchoredPosition(), anchored);
    EXPECT_EQ(panel->GetSizeDelta(), size);
    EXPECT_EQ(panel->GetPivot(), pivot);
    const Floats scripted = test::ElementsOf<float>(Call("Layout", {GetOrCreateManagedObject(panel)}));
    EXPECT_EQ(scripted, Layout(panel));
    EXPECT_EQ(scripted[12], 80.0f) << "width: half the parent's 200 less 20";
    // The anchors span the parent's full height: 100 * (1 - 0) + 30 = 130. The width works the
    // same way: 200 * (0.75 - 0.25) - 20 = 80.
    EXPECT_EQ(scripted[13], 130.0f);
}

// The getters fold a move made through the Transform interface into the layout first.
TEST_F(RectTransformBindingsTest, AnchoredPositionFollowsATransformMove)
{
    RectTransform* canvas = Make("Canvas");
    canvas->SetSizeDelta(Vector2f(100, 100));
    RectTransform* button = Make("Button", canvas);
    button->SetAnchoredPosition(Vector2f(10, 20));
    Vector3f offset(5, -3, 0);
    // 10 + 5 = 15 and 20 - 3 = 17. The parentheses around Floats keep the macro from splitting the
    // argument at its comma.
    EXPECT_EQ(test::ElementsOf<float>(Call("MoveThenReadAnchoredPosition", {GetOrCreateManagedObject(button), &offset})), (Floats{15, 17}));

    // A native move folded in by ForceUpdateRectTransforms, which lays nothing out anew.
    button->SetLocalPosition(button->GetLocalPosition() + Vector3f(1, 1, 0));
    // Read after the move, so that only messages sent by ForceUpdate itself would count.
    const int changes = Counter(button).changes;
    Call("ForceUpdate", {GetOrCreateManagedObject(button)});
    EXPECT_EQ(Counter(button).changes, changes);
    // One unit on each axis on top of the 15, 17 left by the scripted move.
    EXPECT_EQ(button->GetAnchoredPosition(), Vector2f(16, 18));
}

// Within 10 units in the last place of the current value nothing happens; a real change
// lays the rectangle out again and tells its game object.
TEST_F(RectTransformBindingsTest, WritingTheCurrentValueChangesNothing)
{
    RectTransform* canvas = Make("Canvas");
    RectTransform* panel = Make("Panel", canvas);
    panel->SetPivot(Vector2f(0.3f, 0.5f));
    const int changes = Counter(panel).changes;
    Vector2f pivot(0.3f, 0.5f);
    Call("SetPivot", {GetOrCreateManagedObject(panel), &pivot});
    // The next float above 0.3 is one unit in the last place away, well inside the tolerance of
    // 10.
    pivot.x = std::nextafter(pivot.x, 1.0f);
    Call("SetPivot", {GetOrCreateManagedObject(panel), &pivot});
    EXPECT_EQ(Counter(panel).changes, changes);
    EXPECT_EQ(panel->GetPivot(), Vector2f(0.3f, 0.5f));
    pivot = Vector2f(1, 1);
    Call("SetPivot", {GetOrCreateManagedObject(panel), &pivot});
    // The earlier two writes added nothing, so the one real change accounts for exactly one
    // message.
    EXPECT_EQ(Counter(panel).changes, changes + 1);
    EXPECT_EQ(panel->GetPivot(), pivot);
}

TEST_F(RectTransformBindingsTest, DrivenPropertiesAreNeverKept)
{
    RectTransform* panel = Make("Panel");
    RectTransform* driver = Make("Driver");
    // The vector is a temporary, but it lives until the end of the full expression, so the pointer
    // from data() stays valid throughout the call.
    EXPECT_EQ(test::CallForString("RectScripts", "DrivenAfterWrites",
                                  std::vector<void*>{GetOrCreateManagedObject(panel), GetOrCreateManagedObject(driver)}.data()),
              "0 null True");
}

TEST_F(RectTransformBindingsTest, DeadRectangleThrowsBeforeAnyWork)
{
    RectTransform* doomed = Make("Doomed");
    // The wrapper has to be fetched while the rectangle is alive; the script then holds a managed
    // object whose native side is gone.
    MonoObject* wrapper = GetOrCreateManagedObject(doomed);
    // The fixture's destructor will not destroy this object again, since its ID no longer leads to
    // the recorded pointer.
    DestroyObjectImmediate(doomed->GetGameObjectPtr());
    void* arguments[] = {wrapper};
    EXPECT_EQ(test::CallForString("RectScripts", "CallsOnDeadRect", arguments),
              "System.NullReferenceException|; System.NullReferenceException|; System.NullReferenceException|; "
              "System.NullReferenceException|; System.NullReferenceException|");
}

TEST(LayerMaskBindings, LayersTranslateThroughTheTagManager)
{
    test::MadeManagers made;
    TagManager* tags = made.Make<TagManager>();
    tags->Reset();
    // The escapes are the UTF-8 bytes of a non-ASCII letter, so this name also checks the string
    // conversion in both directions.
    tags->RegisterDefaultLayer(9, String("Gegner \xc3\x84"));
    Object* saved = GetGameManagerByIndexUnchecked(kManagerSlotTagManager);
    // The script calls take no manager argument, so the test's own one goes into the slot for the
    // tag manager.
    SetGameManagerByIndex(kManagerSlotTagManager, tags);

    struct Case
    {
        int32_t layer;
        const char* name;
        bool logged;
    };
    // Layers 0 to 31 are in range. 3 and 31 are valid but unnamed and give an empty name silently,
    // while 32 and -1, just past either end, give an empty name and log an error.
    for (const Case& c : {Case{0, "Default", false}, Case{4, "Water", false}, Case{9, "Gegner \xc3\x84", false}, Case{3, "", false},
                          Case{31, "", false}, Case{32, "", true}, Case{-1, "", true}})
    {
        // A fresh capture for each case, so the record count below belongs to this one call.
        test::LogCapture log;
        int32_t layer = c.layer;
        void* arguments[] = {&layer};
        EXPECT_EQ(test::CallForString("RectScripts", "LayerToName", arguments), c.name) << c.layer;
        if (c.logged)
        {
            // An assertion rather than an expectation, because the next lines index the first
            // record.
            ASSERT_EQ(log.Records().size(), 1u) << c.layer;
            EXPECT_EQ(log.Records()[0].message, "Layer index out of bounds");
            EXPECT_EQ(log.Records()[0].type, kLogTypeError);
        }
        else
            EXPECT_TRUE(log.Records().empty()) << c.layer;
    }

    // Matching is case-sensitive: "Water" is 4 but "water" is -1. An empty name also gives -1 and
    // does not match an unnamed layer such as 3.
    for (const auto& [name, layer] :
         std::vector<std::pair<const char*, int32_t>>{{"Water", 4}, {"Gegner \xc3\x84", 9}, {"water", -1}, {"Nowhere", -1}, {"", -1}})
    {
        // A string is a reference type, so the object itself is the argument, unlike the address
        // of the integer passed to LayerToName.
        void* arguments[] = {NewManagedString(name)};
        EXPECT_EQ(test::Unboxed<int32_t>(test::CallTestMethod("RectScripts", "NameToLayer", arguments)), layer) << name;
    }
    // A null managed string is answered like an unknown name, with -1 and no exception.
    void* nullName[] = {nullptr};
    EXPECT_EQ(test::Unboxed<int32_t>(test::CallTestMethod("RectScripts", "NameToLayer", nullName)), -1);
    void* mask[] = {NewManagedString("UI"), NewManagedString("Nowhere")};
    // "UI" is layer 5, which gives 1 << 5 = 32. "Nowhere" resolves to -1 and adds no bit to the
    // mask.
    EXPECT_EQ(test::Unboxed<int32_t>(test::CallTestMethod("RectScripts", "GetMask", mask)), 1 << 5);

    SetGameManagerByIndex(kManagerSlotTagManager, saved);
}

TEST(RectTransformBindings, RegistersEveryCallOnceInOrder)
{
    // The tracker's call comes first in the expected order, ahead of those of RectTransform.
    std::vector<std::string> names = {"MorixEngine.DrivenRectTransformTracker::CanRecordModifications"};
    for (const char* method :
         {"INTERNAL_get_rect", "INTERNAL_get_anchorMin", "INTERNAL_set_anchorMin", "INTERNAL_get_anchorMax", "INTERNAL_set_anchorMax",
          "INTERNAL_get_anchoredPosition", "INTERNAL_set_anchoredPosition", "INTERNAL_get_sizeDelta", "INTERNAL_set_sizeDelta",
          "INTERNAL_get_pivot", "INTERNAL_set_pivot", "get_drivenByObject", "set_drivenByObject", "get_drivenProperties",
          "set_drivenProperties", "ForceUpdateRectTransforms"})
        names.push_back(std::string("MorixEngine.RectTransform::") + method);
    // One tracker call plus 16 RectTransform methods; adding a binding means changing both the
    // list and this count.
    ASSERT_EQ(names.size(), 17u);
    test::ExpectRegisteredOnceInOrder(names);
    // Checked as a list of its own, so nothing is asserted about its order relative to the
    // RectTransform calls.
    test::ExpectRegisteredOnceInOrder({"MorixEngine.DrivenPropertyManager::RegisterPropertyInternal",
                                       "MorixEngine.DrivenPropertyManager::UnregisterPropertyInternal",
                                       "MorixEngine.DrivenPropertyManager::UnregisterPropertiesInternal"});
    test::ExpectRegisteredOnceInOrder({"MorixEngine.LayerMask::LayerToName", "MorixEngine.LayerMask::NameToLayer"});
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

// RectTransform on real game objects: the layout inside parent rectangles, the property-change
// rule, the order of "OnRectTransformDimensionsChange", the sizing from a sprite, re-parenting
// and cloning with the world pose kept, the exchange of a Transform, and the change tracking
// (outside moves, parent changes, awake modes, deactivation, the managed call and the
// animation binding of the local z).
#include "Runtime/SceneContent/Transform/RectTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Quaternion.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Managers/PropertyBinder.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameObjects/CloneObject.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/RectTransformServices.h"
#include "Runtime/SceneContent/Transform/TransformChangeDispatch.h"
#include "Runtime/SceneContent/Transform/TransformMessages.h"
#include "Tools/TestSupport/TestClassRegistration.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// "<game object> <message>" for every rectangle message a recorder received.
std::vector<std::string> s_Messages;

// Has no state of its own. It exists so that a game object carries a component whose class handles
// the two rectangle messages; Make puts one on every object it creates.
class RectMessageRecorder : public Component
{
public:
    explicit RectMessageRecorder(MemoryLabel label) : Component(label) {}
    static TypeRecord s_TypeRecord;
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
};
TypeRecord RectMessageRecorder::s_TypeRecord;

void RecordRectMessage(Object* component, int messageIndex, const MessageData&)
{
    // One handler serves both messages and tells them apart by index. Anything else is logged as
    // "unexpected", which makes the comparison of the log fail.
    const char* message = messageIndex == kOnRectTransformDimensionsChange.messageIndex ? "Dimensions"
                          : messageIndex == kOnRectTransformRemoved.messageIndex        ? "Removed"
                                                                                        : "unexpected";
    s_Messages.push_back(std::string(static_cast<Component*>(component)->GetGameObject().GetName()) + " " + message);
}

// The sprite module's two classes as the tests need them: a renderer naming its sprite, and
// a sprite with its rectangle, pixels per unit and pivot.
class TestSpriteRenderer : public Component
{
public:
    explicit TestSpriteRenderer(MemoryLabel label) : Component(label) {}
    static TypeRecord s_TypeRecord;
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    // Stays 0 for a renderer that was given no sprite.
    InstanceID sprite = 0;
};
TypeRecord TestSpriteRenderer::s_TypeRecord;

class TestSprite : public Object
{
public:
    explicit TestSprite(MemoryLabel label) : Object(label) {}
    static TypeRecord s_TypeRecord;
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    Rectf rect;
    float pixelsToUnits = 100.0f;
    Vector2f pivot{0.5f, 0.5f};
};
TypeRecord TestSprite::s_TypeRecord;

void InitializeRecorderClass()
{
    // Called as the recorder class's initialization hook, set in RegisterRectTestClasses.
    for (const MessageId* message : {&kOnRectTransformDimensionsChange, &kOnRectTransformRemoved})
        GetMessageHandlerTable().RegisterHandler(&RectMessageRecorder::s_TypeRecord, *message, &RecordRectMessage, nullptr);
}

void RegisterRectTestClasses()
{
    TypeRegistrationDesc recorder =
        test::MakeClassDesc(&RectMessageRecorder::s_TypeRecord, &Component::s_TypeRecord, "RectMessageRecorder", 937001,
                            &ProduceObjectOfClass<RectMessageRecorder>, sizeof(RectMessageRecorder), false);
    recorder.initializeClass = &InitializeRecorderClass;
    GetTypeRegistry().RegisterType(recorder);
    GetTypeRegistry().RegisterType(test::MakeClassDesc(&TestSpriteRenderer::s_TypeRecord, &Component::s_TypeRecord, "TestSpriteRenderer",
                                                       937002, &ProduceObjectOfClass<TestSpriteRenderer>, sizeof(TestSpriteRenderer),
                                                       false));
    GetTypeRegistry().RegisterType(test::MakeClassDesc(&TestSprite::s_TypeRecord, &Object::s_TypeRecord, "TestSprite", 937003,
                                                       &ProduceObjectOfClass<TestSprite>, sizeof(TestSprite), false));
}
test::TestClassRegistration s_RectTestClasses(&RegisterRectTestClasses);

// Gives null for an object of another type. The size callback below turns that into false, while
// the box callback uses the result directly and so must be given a sprite.
const TestSprite* AsTestSprite(const Object& object)
{
    return object.IsDerivedFrom(&TestSprite::s_TypeRecord) ? static_cast<const TestSprite*>(&object) : nullptr;
}

// The callbacks are, in order: the renderer's type, the sprite a renderer names, the sprite's
// rectangle with its pixels per unit, and the sprite's box. Together they lead from a game
// object's renderer to the numbers needed for sizing.
const RectTransformSpriteServices kTestSpriteServices = {
    []() -> const TypeRecord* { return &TestSpriteRenderer::s_TypeRecord; },
    [](const Component& renderer) { return static_cast<const TestSpriteRenderer&>(renderer).sprite; },
    [](const Object& object, Rectf& rect, float& pixelsToUnits) {
        const TestSprite* sprite = AsTestSprite(object);
        if (sprite == nullptr)
            return false;
        rect = sprite->rect;
        pixelsToUnits = sprite->pixelsToUnits;
        return true;
    },
    [](const Object& object, const Vector2f& offset, bool, bool) {
        // The box of the sprite's rectangle in units with the pivot at the origin.
        const TestSprite& sprite = *AsTestSprite(object);
        // For a 64 x 32 sprite at 100 pixels per unit with pivot (0.25, 0.75) the size is (0.64,
        // 0.32) and the centre (0.16, -0.08). The box then runs from -0.16 to 0.48 in x and from
        // -0.24 to 0.08 in y, so the origin lies a quarter of the way across and three quarters of
        // the way up. AABB is given half sizes.
        const Vector2f size(sprite.rect.width / sprite.pixelsToUnits, sprite.rect.height / sprite.pixelsToUnits);
        const Vector3f center((0.5f - sprite.pivot.x) * size.x + offset.x, (0.5f - sprite.pivot.y) * size.y + offset.y, 0.0f);
        return AABB(center, Vector3f(size.x * 0.5f, size.y * 0.5f, 0.0f));
    },
};

// The scripting runtime's side of the managed call: who was asked to re-apply.
std::vector<RectTransform*> s_ReapplyCalls;
const RectTransformScriptingServices kRecordingScripting = {[](RectTransform& rectTransform) { s_ReapplyCalls.push_back(&rectTransform); }};

// The cast is unchecked: the game object must already have a RectTransform. One made with a plain
// Transform can be passed only after the exchange.
RectTransform& RectOf(GameObject* gameObject) { return *static_cast<RectTransform*>(gameObject->QueryTransform()); }

// With the default tolerance of 0 the values must be equal.
void ExpectRect(const Rectf& actual, const Rectf& expected, float tolerance = 0.0f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.width, expected.width, tolerance);
    EXPECT_NEAR(actual.height, expected.height, tolerance);
}

// Steps through neighbouring floats towards positive infinity. For a negative number the callers
// negate the result, which moves it away from zero by the same number of steps.
float UlpsAbove(float value, int ulps)
{
    for (int i = 0; i < ulps; ++i)
        value = std::nextafter(value, INFINITY);
    return value;
}

class RectTransformTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_Messages.clear();
        s_ReapplyCalls.clear();
    }

    void TearDown() override
    {
        SetRectTransformSpriteServices(nullptr);
        SetRectTransformScriptingServices(nullptr);
        SetGameManagerByIndex(kManagerSlotMonoManager, nullptr);
        DestroyCreated();
        for (Object* object : m_Objects)
            Object::Delete(object);
        s_Messages.clear();
        s_ReapplyCalls.clear();
    }

    // Every game object made so far, children first; one destroyed with its parent is gone
    // already.
    void DestroyCreated()
    {
        // Make records a parent before the children placed under it, so going backwards meets the
        // children first. Instance IDs are kept instead of pointers because an object may be gone
        // already, and the lookup then finds nothing.
        for (size_t i = m_Created.size(); i-- > 0;)
        {
            if (Object* object = FindInInstanceIDMap(m_Created[i], false))
                DestroyObjectImmediate(object);
        }
        m_Created.clear();
    }

    // An active game object with a RectTransform (or a plain Transform) and a message
    // recorder, made from code and placed under the parent with its local values kept.
    GameObject* Make(const char* name, Transform* parent = nullptr, const char* transformClass = "RectTransform")
    {
        // The typed null ends the list of component class names.
        GameObject* gameObject = CreateGameObject(name, transformClass, "RectMessageRecorder", static_cast<const char*>(nullptr));
        EXPECT_NE(gameObject, nullptr);
        m_Created.push_back(gameObject->GetInstanceID());
        if (parent != nullptr)
        {
            EXPECT_TRUE(gameObject->QueryTransform()->SetParent(parent, kSetParentKeepLocalPose));
        }
        return gameObject;
    }

    RectTransform& MakeRect(const char* name, Transform* parent = nullptr) { return RectOf(Make(name, parent)); }

    // A parent whose own rectangle is (-w/2, -h/2, w, h).
    RectTransform& MakeSizedRoot(const char* name, float width, float height)
    {
        RectTransform& root = MakeRect(name);
        // Without a parent the size delta is the size itself, and the default pivot is the centre:
        // 200 x 100 gives the rectangle (-100, -50, 200, 100).
        root.SetSizeDelta(Vector2f(width, height));
        return root;
    }

    // Anchors at both corners of the parent with no size delta make the rectangle as large as the
    // parent's, so it follows each change of the parent's size. The setters may send messages, so
    // tests clear the log afterwards.
    static void Stretch(RectTransform& rect)
    {
        rect.SetAnchorMin(Vector2f(0.0f, 0.0f));
        rect.SetAnchorMax(Vector2f(1.0f, 1.0f));
        rect.SetSizeDelta(Vector2f(0.0f, 0.0f));
    }

    // A stand-in for the scripting runtime's manager in its slot.
    void LoadMonoManager()
    {
        Object* manager = ProduceObject(&TestSprite::s_TypeRecord, &TestSprite::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister);
        m_Objects.push_back(manager);
        SetGameManagerByIndex(kManagerSlotMonoManager, manager);
    }

    // The pixels per unit stay at the default of 100, so a width of 64 means 0.64 units.
    TestSprite* MakeSprite(float width, float height, Vector2f pivot)
    {
        TestSprite* sprite = static_cast<TestSprite*>(
            ProduceObject(&TestSprite::s_TypeRecord, &TestSprite::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        sprite->rect = Rectf(0.0f, 0.0f, width, height);
        sprite->pivot = pivot;
        m_Objects.push_back(sprite);
        return sprite;
    }

    std::vector<InstanceID> m_Created;
    std::vector<Object*> m_Objects;
};

// Layout.

TEST_F(RectTransformTest, LayoutPlacesTheRectangleInsideTheParentRectangle)
{
    enum ParentKind
    {
        kNoParent,
        kPlainTransformParent,
        kRectParent, // rectangle (-100, -50, 200, 100)
    };
    struct Case
    {
        const char* what;
        ParentKind parent;
        Vector2f anchorMin, anchorMax, anchoredPosition, sizeDelta, pivot;
        Rectf rect;
        Vector2f local;
    };
    const Vector2f center(0.5f, 0.5f);
    // For the grown case the anchors span 200 x 100, the size delta makes it 210 x 120, and the
    // centred pivot puts the corner at (-105, -60). For the top right case the anchor point is
    // (100, 50); adding (-10, -5) gives the local position (90, 45), and the pivot (1, 1) places
    // the whole 40 x 20 rectangle to the lower left of it. The rectangle is relative to the pivot,
    // which is why moving the anchored position changes only the local position.
    const Case cases[] = {
        {"defaults without parent", kNoParent, center, center, {0, 0}, {100, 100}, center, {-50, -50, 100, 100}, {0, 0}},
        {"stretched over the parent", kRectParent, {0, 0}, {1, 1}, {0, 0}, {0, 0}, center, {-100, -50, 200, 100}, {0, 0}},
        {"stretched, pivot at the corner", kRectParent, {0, 0}, {1, 1}, {0, 0}, {0, 0}, {0, 0}, {0, 0, 200, 100}, {-100, -50}},
        {"stretched, grown and moved", kRectParent, {0, 0}, {1, 1}, {3, -4}, {10, 20}, center, {-105, -60, 210, 120}, {3, -4}},
        {"anchored to the parent's top right", kRectParent, {1, 1}, {1, 1}, {-10, -5}, {40, 20}, {1, 1}, {-40, -20, 40, 20}, {90, 45}},
        {"a plain Transform parent is the zero rectangle",
         kPlainTransformParent,
         {0, 0},
         {1, 1},
         {0, 0},
         {30, 10},
         center,
         {-15, -5, 30, 10},
         {0, 0}},
        {"no parent: anchors have no effect", kNoParent, {0.2f, 0.7f}, {0.9f, 1}, {6, 8}, {30, 10}, {0, 1}, {0, -10, 30, 10}, {6, 8}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        DestroyCreated();
        Transform* parent = nullptr;
        if (c.parent == kRectParent)
            parent = &MakeSizedRoot("Parent", 200.0f, 100.0f);
        else if (c.parent == kPlainTransformParent)
            parent = Make("Parent", nullptr, "Transform")->QueryTransform();
        RectTransform& rect = MakeRect("Rect", parent);
        // A z other than 0 is set before any layout input, so a layout that wrote the whole
        // position would be caught by the last check.
        rect.SetLocalPosition(Vector3f(0.0f, 0.0f, 7.0f));
        rect.SetAnchorMin(c.anchorMin);
        rect.SetAnchorMax(c.anchorMax);
        rect.SetAnchoredPosition(c.anchoredPosition);
        rect.SetSizeDelta(c.sizeDelta);
        rect.SetPivot(c.pivot);
        ExpectRect(rect.GetRect(), c.rect);
        const Vector3f local = rect.GetLocalPosition();
        EXPECT_EQ(local.x, c.local.x);
        EXPECT_EQ(local.y, c.local.y);
        EXPECT_EQ(local.z, 7.0f) << "z is the transform's own";
    }
}

TEST_F(RectTransformTest, AnchorSpanIsComputedInTheStatedFloatOrder)
{
    // minX = px + aMin * pw, maxX = px + aMax * pw, width = (maxX - minX) + sizeDelta, each
    // step rounded to float; the expected values were computed that way with Python's
    // struct module. The algebraically equal sizeDelta + (aMax - aMin) * pw would give
    // 266.9399719238281 here.
    RectTransform& parent = MakeSizedRoot("Parent", 333.3f, 100.0f);
    RectTransform& rect = MakeRect("Rect", &parent);
    rect.SetAnchorMin(Vector2f(0.1f, 0.5f));
    rect.SetAnchorMax(Vector2f(0.9f, 0.5f));
    rect.SetSizeDelta(Vector2f(0.3f, 10.0f));
    rect.SetPivot(Vector2f(0.37f, 0.5f));
    rect.SetAnchoredPosition(Vector2f(1.1f, 0.0f));
    const Rectf& actual = rect.GetRect();
    // In rounded numbers the anchors lie at -133.32 and 133.32, a span of 266.64, and the size
    // delta of 0.3 makes 266.94. The corner is -0.37 times that width, about -98.77.
    EXPECT_EQ(actual.width, 266.93994140625f);
    EXPECT_EQ(actual.x, -98.76777648925781f);
    // The pivot's place is taken within the anchor span, before the size delta is added: -133.32 +
    // 0.37 * 266.64 is about -34.66, and the anchored position of 1.1 brings it to about -33.56.
    EXPECT_EQ(rect.GetLocalPosition().x, -33.563201904296875f);
}

TEST_F(RectTransformTest, FloatsCompareWithinTenUnitsInTheLastPlace)
{
    struct Case
    {
        float a, b;
        bool equal;
    };
    // The smallest positive float, one step above zero, so -5 * tiny is exactly five steps below
    // it.
    const float tiny = std::numeric_limits<float>::denorm_min();
    // The limit of ten steps is inclusive. Across zero the distance in steps does not count: tiny
    // and -tiny are only two steps apart but differ in sign and are unequal, while 0 and -0 are
    // equal.
    const Case cases[] = {
        {1.0f, UlpsAbove(1.0f, 10), true},
        {1.0f, UlpsAbove(1.0f, 11), false},
        {-1.0f, -UlpsAbove(1.0f, 10), true},
        {-1.0f, -UlpsAbove(1.0f, 11), false},
        {0.0f, -0.0f, true},
        {-0.0f, -5 * tiny, true},
        {tiny, -tiny, false},
        {100.0f, 100.0f, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RectFloatsAlmostEqual(c.a, c.b), c.equal) << c.a << " " << c.b;
}

TEST_F(RectTransformTest, PropertyChangesWithinTheToleranceDoNothing)
{
    RectTransform& rect = MakeRect("Rect");
    // Any layout still due is done here, so its messages are in the log before it is emptied and
    // cannot be taken for those of the setters.
    rect.GetRect();
    s_Messages.clear();
    // Within 10 units in the last place: no message, the value stays as it was.
    rect.SetSizeDelta(Vector2f(UlpsAbove(100.0f, 10), 100.0f));
    EXPECT_EQ(rect.GetSizeDelta().x, 100.0f);
    rect.SetAnchoredPosition(Vector2f(-0.0f, 0.0f));
    // The sign has to be looked at directly, because -0 == 0 would hold whether the value was
    // stored or not.
    EXPECT_FALSE(std::signbit(rect.GetAnchoredPosition().x)) << "-0 over +0 changes nothing";
    EXPECT_TRUE(s_Messages.empty());
    // One more unit is a change: stored, laid out, told.
    rect.SetSizeDelta(Vector2f(UlpsAbove(100.0f, 11), 100.0f));
    EXPECT_EQ(rect.GetSizeDelta().x, UlpsAbove(100.0f, 11));
    // The cached rectangle is read without asking for a refresh, so this also shows that the
    // setter laid the rectangle out itself.
    EXPECT_EQ(rect.GetCachedRect().width, UlpsAbove(100.0f, 11));
    EXPECT_EQ(s_Messages, std::vector<std::string>{"Rect Dimensions"});
}

TEST_F(RectTransformTest, DimensionMessagesReachTheDeepestChangedRectanglesFirst)
{
    // Root -> Middle (stretched) -> Leaf (stretched) and Fixed (a fixed size at the centre);
    // Side is a fixed-size sibling of Middle.
    RectTransform& root = MakeSizedRoot("Root", 200.0f, 100.0f);
    RectTransform& middle = MakeRect("Middle", &root);
    Stretch(middle);
    RectTransform& leaf = MakeRect("Leaf", &middle);
    Stretch(leaf);
    MakeRect("Fixed", &middle);
    MakeRect("Side", &root);
    s_Messages.clear();

    // Middle and Leaf grow with Root to 300 x 150. Fixed and Side have both anchors at one point,
    // so their size does not depend on the parent and they are told nothing.
    root.SetSizeDelta(Vector2f(300.0f, 150.0f));
    const std::vector<std::string> expected = {"Leaf Dimensions", "Middle Dimensions", "Root Dimensions"};
    EXPECT_EQ(s_Messages, expected);
    ExpectRect(leaf.GetCachedRect(), Rectf(-150.0f, -75.0f, 300.0f, 150.0f));

    // Only the anchored position: the position moves, the rectangle does not.
    s_Messages.clear();
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    // Takes the hierarchy out of the change queue first; otherwise the queue index checked below
    // could stem from an earlier change.
    dispatch.RemoveHierarchy(*root.GetHierarchy());
    leaf.SetAnchoredPosition(Vector2f(5.0f, 0.0f));
    EXPECT_EQ(leaf.GetLocalPosition().x, 5.0f);
    EXPECT_TRUE(s_Messages.empty());
    EXPECT_GE(root.GetHierarchy()->queueIndex, 0) << "the move is queued for the change systems";
    // The bit by which RectTransform marks moves made by others. If the layout's own write set it,
    // the next read would fold that write into the anchored position as if it had come from
    // outside.
    const uint64_t ownBit = uint64_t(1) << RectTransform::GetChangeSystem();
    EXPECT_EQ(leaf.GetHierarchy()->elementChanged[leaf.GetElementIndex()] & ownBit, 0u) << "the layout's own write is no outside move";
    // Others still have to learn that the transform moved, so the general changed flag is set even
    // though the rectangle's own bit is not.
    EXPECT_NE(leaf.GetHierarchy()->elementChanged[leaf.GetElementIndex()] & Transform::GetHasChangedMask(), 0u);
}

TEST_F(RectTransformTest, HundredThousandLevelChainLaysOutWithoutRecursion)
{
    // Linked by hand, without game objects. Every rectangle below the root is stretched over
    // its parent by reading the bytes of a stretched one, which leaves it dirty: the first
    // read at the bottom refreshes the whole chain above it, and a change at the top then
    // refreshes the whole chain below.
    constexpr int kDepth = 100000;
    // With no game object there is no awake step that would fill in values, so Reset is called to
    // start from the defaults.
    auto produce = [] {
        RectTransform* rect = static_cast<RectTransform*>(ProduceObject(
            RectTransform::GetStaticTypeRecord(), RectTransform::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        rect->Reset();
        return rect;
    };
    RectTransform* stretched = produce();
    m_Objects.push_back(stretched);
    Stretch(*stretched);
    // Neither these objects nor their readers belong to a game object, hence the option that
    // leaves component links out of the bytes. The same option has to be given for writing and
    // reading.
    const dynamic_array<uint8_t> stretchedBytes = test::WriteObjectBytes(*stretched, kTransferOptionNoComponentLinks);

    std::vector<RectTransform*> chain;
    for (int i = 0; i < kDepth; ++i)
    {
        RectTransform* rect = produce();
        if (i > 0)
        {
            // The root at i == 0 skips this and keeps the default 100 x 100; the other rectangles
            // take their size from it through the chain.
            test::ReadObjectBytes(stretchedBytes, *rect, kTransferOptionNoComponentLinks);
            // Both directions of the link are set by hand, the parent in the child and the child
            // in the parent's list. The hierarchy is built from them once, after the chain is
            // complete.
            rect->SetParentInternal(chain.back());
            chain.back()->GetChildrenInternal().push_back(rect);
        }
        chain.push_back(rect);
    }
    chain[0]->RebuildTransformHierarchy();
    // Shows that the rectangles really are stale before the read, so the next line has to refresh
    // the whole way up and does not just return stored values.
    ASSERT_TRUE(chain[kDepth / 2]->IsRectDirty());
    ExpectRect(chain.back()->GetRect(), Rectf(-50.0f, -50.0f, 100.0f, 100.0f));
    EXPECT_FALSE(chain[kDepth / 2]->IsRectDirty());
    // The opposite direction: the new size must be pushed down through all levels, and the last
    // rectangle is then read from its cache, without a refresh that could hide a level left out.
    chain[0]->SetSizeDelta(Vector2f(40.0f, 20.0f));
    ExpectRect(chain.back()->GetCachedRect(), Rectf(-20.0f, -10.0f, 40.0f, 20.0f));

    // The chain is not in m_Objects, so it is deleted here, from the deepest rectangle up.
    for (size_t i = chain.size(); i-- > 0;)
        Object::Delete(chain[i]);
}

// Sprite sizing.

TEST_F(RectTransformTest, SizingToTheSpriteOfTheGameObject)
{
    struct Case
    {
        const char* what;
        bool services;
        bool renderer;
        float spriteWidth, spriteHeight; // no sprite when negative
        Vector2f spritePivot;
        Vector2f sizeDelta, pivot;
    };
    // Without services or renderer the default 100 x 100 stays, and a renderer without a sprite
    // gives 1 x 1. With a sprite the size is its rectangle divided by the pixels per unit. The
    // pivot is the origin's share of the box's size, which cannot be formed when the width is 0,
    // so that case keeps the default pivot although its size is taken over.
    const Case cases[] = {
        {"no sprite module", false, true, 64, 32, {0.5f, 0.5f}, {100, 100}, {0.5f, 0.5f}},
        {"no SpriteRenderer", true, false, 64, 32, {0.5f, 0.5f}, {100, 100}, {0.5f, 0.5f}},
        {"a renderer without sprite", true, true, -1, -1, {0.5f, 0.5f}, {1, 1}, {0.5f, 0.5f}},
        {"a 64 x 32 sprite at 100 pixels per unit", true, true, 64, 32, {0.5f, 0.5f}, {0.64f, 0.32f}, {0.5f, 0.5f}},
        {"the pivot comes from the sprite's box", true, true, 64, 32, {0.25f, 0.75f}, {0.64f, 0.32f}, {0.25f, 0.75f}},
        {"a sprite without width stops before the pivot", true, true, 0, 32, {0.25f, 0.75f}, {0, 0.32f}, {0.5f, 0.5f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        DestroyCreated();
        // Set before the RectTransform is added, because the sizing takes place during that
        // addition.
        SetRectTransformSpriteServices(c.services ? &kTestSpriteServices : nullptr);
        // A game object with a Transform and the renderer gets a RectTransform in its place.
        GameObject* gameObject = Make("Sprite", nullptr, "Transform");
        if (c.renderer)
        {
            TestSpriteRenderer* renderer = static_cast<TestSpriteRenderer*>(AddComponent(*gameObject, &TestSpriteRenderer::s_TypeRecord));
            ASSERT_NE(renderer, nullptr);
            // A width of 0 still makes a sprite; just a negative one leaves the renderer without.
            if (c.spriteWidth >= 0)
                renderer->sprite = MakeSprite(c.spriteWidth, c.spriteHeight, c.spritePivot)->GetInstanceID();
        }
        // Adding this class exchanges the existing Transform, so the cast in RectOf holds from
        // here on.
        ASSERT_NE(AddComponent(*gameObject, RectTransform::GetStaticTypeRecord()), nullptr);
        RectTransform& rect = RectOf(gameObject);
        // 64 / 100 and the pivot derived from the box are rounded floats, hence the small
        // tolerance.
        EXPECT_NEAR(rect.GetSizeDelta().x, c.sizeDelta.x, 1e-6f);
        EXPECT_NEAR(rect.GetSizeDelta().y, c.sizeDelta.y, 1e-6f);
        EXPECT_NEAR(rect.GetPivot().x, c.pivot.x, 1e-6f);
        EXPECT_NEAR(rect.GetPivot().y, c.pivot.y, 1e-6f);
    }
}

// Exchange of a Transform, re-parenting and cloning.

TEST_F(RectTransformTest, ARectTransformReplacingATransformStartsWhereItStood)
{
    GameObject* gameObject = Make("Replaced", nullptr, "Transform");
    gameObject->QueryTransform()->SetLocalPosition(Vector3f(3.0f, 4.0f, 5.0f));
    ASSERT_NE(AddComponent(*gameObject, RectTransform::GetStaticTypeRecord()), nullptr);
    RectTransform& rect = RectOf(gameObject);
    // Without a parent and with the default anchors the anchored position is the same as the local
    // x and y. The old position therefore has to be turned into layout input; if it were written
    // only to the transform, the next layout would put the rectangle back to 0.
    EXPECT_EQ(rect.GetAnchoredPosition().x, 3.0f);
    EXPECT_EQ(rect.GetAnchoredPosition().y, 4.0f);
    EXPECT_EQ(rect.GetSizeDelta().x, 100.0f);
    const Vector3f local = rect.GetLocalPosition();
    EXPECT_EQ(local.x, 3.0f);
    EXPECT_EQ(local.y, 4.0f);
    EXPECT_EQ(local.z, 5.0f);
}

TEST_F(RectTransformTest, ReparentingAndCloningWithTheWorldPoseKeepPositionAndSize)
{
    RectTransform& first = MakeSizedRoot("First", 300.0f, 200.0f);
    first.SetLocalPosition(Vector3f(10.0f, -20.0f, 0.0f));
    RectTransform& second = MakeSizedRoot("Second", 120.0f, 80.0f);
    // A rotation by 0.6 radians about z. Together with the uneven scale below, the new parent's
    // space differs from the old one in direction and in length, so simply copying local values
    // would fail.
    second.SetLocalRotation(Quaternionf(0.0f, 0.0f, std::sin(0.3f), std::cos(0.3f)));
    second.SetLocalScale(Vector3f(2.0f, 0.5f, 1.0f));
    RectTransform& moved = MakeRect("Moved", &first);
    moved.SetAnchorMin(Vector2f(0.1f, 0.2f));
    moved.SetAnchorMax(Vector2f(0.6f, 0.9f));
    // The anchors span half of 300 and seven tenths of 200, so the rectangle measures 150 - 12 by
    // 140 + 6, that is 138 x 146.
    moved.SetSizeDelta(Vector2f(-12.0f, 6.0f));
    moved.SetAnchoredPosition(Vector2f(7.0f, 9.0f));
    const Vector3f worldPosition = moved.GetPosition();
    // A copy, taken before the move, since the layout under the new parent rewrites the rectangle.
    const Rectf size = moved.GetRect();

    // The clone is made while moved still sits under first, so both start from the same pose and
    // can be held against the same numbers.
    GameObject* clone = static_cast<GameObject*>(CloneObjectWithParent(*moved.GetGameObjectPtr(), second, true));
    ASSERT_NE(clone, nullptr);
    m_Created.push_back(clone->GetInstanceID());
    ASSERT_TRUE(moved.SetParent(&second, kSetParentKeepWorldPose));

    for (RectTransform* rect : {&moved, &RectOf(clone)})
    {
        EXPECT_EQ(rect->GetParent(), &second);
        const Vector3f position = rect->GetPosition();
        EXPECT_NEAR(position.x, worldPosition.x, 1e-3f);
        EXPECT_NEAR(position.y, worldPosition.y, 1e-3f);
        EXPECT_NEAR(position.z, worldPosition.z, 1e-3f);
        // The size is compared in the rectangle's own units, not in world units. Under second the
        // same anchors span just 60 x 56, so the layout inputs have to change for 138 x 146 to
        // remain.
        EXPECT_NEAR(rect->GetRect().width, size.width, 1e-3f);
        EXPECT_NEAR(rect->GetRect().height, size.height, 1e-3f);
    }
}

// Change tracking.

TEST_F(RectTransformTest, OutsideMovesAreFoldedIntoTheAnchoredPosition)
{
    struct Case
    {
        const char* what;
        Vector3f offset;
        Vector2f anchoredChange;
    };
    // An outside move in z leaves the anchored position alone, as that has x and y only; z must
    // still be kept in the local position.
    const Case cases[] = {
        {"x moved", {5, 0, 0}, {5, 0}},
        {"x and y moved", {-2, 3, 0}, {-2, 3}},
        {"z moved", {0, 0, 4}, {0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        DestroyCreated();
        RectTransform& parent = MakeSizedRoot("Parent", 200.0f, 100.0f);
        RectTransform& rect = MakeRect("Rect", &parent);
        rect.SetAnchoredPosition(Vector2f(10.0f, 20.0f));
        const Vector3f before = rect.GetLocalPosition();
        const Vector3f moved(before.x + c.offset.x, before.y + c.offset.y, before.z + c.offset.z);
        // Writing the transform directly bypasses the layout inputs. The move stays pending until
        // a read of the layout folds it in.
        rect.SetLocalPosition(moved);
        // With x moved by 5 the anchored position goes from 10 to 15. The local position is
        // checked afterwards, to show that the layout then gives the moved place and not the old
        // one.
        EXPECT_NEAR(rect.GetAnchoredPosition().x, 10.0f + c.anchoredChange.x, 1e-5f);
        EXPECT_NEAR(rect.GetAnchoredPosition().y, 20.0f + c.anchoredChange.y, 1e-5f);
        const Vector3f after = rect.GetLocalPosition();
        EXPECT_NEAR(after.x, moved.x, 1e-5f);
        EXPECT_NEAR(after.y, moved.y, 1e-5f);
        EXPECT_EQ(after.z, moved.z);
    }
}

TEST_F(RectTransformTest, OneReadAbsorbsTheMovesOfEveryQueuedHierarchy)
{
    RectTransform& first = MakeRect("First");
    RectTransform& second = MakeRect("Second");
    // Both first layouts are finished before the moves, so that what follows concerns the moves
    // alone. The two roots have separate hierarchies.
    first.GetRect();
    second.GetRect();
    first.SetLocalPosition(Vector3f(1.0f, 0.0f, 0.0f));
    second.SetLocalPosition(Vector3f(0.0f, 2.0f, 0.0f));
    const uint64_t bit = uint64_t(1) << RectTransform::GetChangeSystem();
    // Makes sure that the second move is pending; without this the later check for a cleared bit
    // would prove nothing.
    ASSERT_NE(second.GetHierarchy()->elementChanged[second.GetElementIndex()] & bit, 0u);
    // Only first is read here, yet the check below expects second's pending move to be taken up
    // too.
    EXPECT_EQ(first.GetAnchoredPosition().x, 1.0f);
    EXPECT_EQ(second.GetHierarchy()->elementChanged[second.GetElementIndex()] & bit, 0u) << "collected with the first";
    EXPECT_EQ(second.GetAnchoredPosition().y, 2.0f);
}

TEST_F(RectTransformTest, AMovedParentIsAbsorbedBeforeItsMovedChild)
{
    // The parent's rectangle is stale (its inputs were read without a refresh) and both moved:
    // the parent, absorbed first, keeps its move and lays its children out again, which
    // puts the stretched child back where its layout says; absorbed the other way round the
    // child's read would lay the parent out quietly first and lose the parent's move.
    RectTransform& parent = MakeSizedRoot("Parent", 200.0f, 100.0f);
    RectTransform& child = MakeRect("Child", &parent);
    Stretch(child);
    child.GetRect();
    // Puts the default inputs back without laying out, so the cached rectangle still has the old
    // 200 x 100. The next call brings the reset position values into the hierarchy.
    parent.Reset();
    parent.CopySerializedTRSToHierarchy();
    parent.SetLocalPosition(Vector3f(3.0f, 0.0f, 0.0f));
    child.SetLocalPosition(Vector3f(5.0f, 0.0f, 0.0f));
    s_Messages.clear();

    // The child is read first on purpose: the order of absorbing must come from the hierarchy, not
    // from which rectangle happens to be asked.
    EXPECT_EQ(child.GetAnchoredPosition().x, 0.0f);
    EXPECT_EQ(parent.GetAnchoredPosition().x, 3.0f);
    EXPECT_EQ(parent.GetLocalPosition().x, 3.0f);
    EXPECT_EQ(child.GetLocalPosition().x, 0.0f);
    // The parent goes from 200 x 100 to the default 100 x 100 and the stretched child follows, so
    // both rectangles changed, and the deeper one is told first.
    const std::vector<std::string> expected = {"Child Dimensions", "Parent Dimensions"};
    EXPECT_EQ(s_Messages, expected);
}

TEST_F(RectTransformTest, AParentChangeLaysOutTheTopMostRectangle)
{
    struct Case
    {
        const char* what;
        float newParentWidth;
        std::vector<std::string> messages;
    };
    // Outer and Inner are stretched, so a parent 300 wide makes both 300 wide. A new parent with
    // an equal rectangle changes nothing about them, and nobody is told, although the parent is
    // another object.
    const Case cases[] = {
        {"a parent of another size", 300.0f, {"Inner Dimensions", "Outer Dimensions"}},
        {"a parent of the same size", 200.0f, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        DestroyCreated();
        RectTransform& from = MakeSizedRoot("From", 200.0f, 100.0f);
        RectTransform& to = MakeSizedRoot("To", c.newParentWidth, 100.0f);
        RectTransform& outer = MakeRect("Outer", &from);
        Stretch(outer);
        RectTransform& inner = MakeRect("Inner", &outer);
        Stretch(inner);
        // Settles the layout under the old parent, so that the log holds nothing but what
        // SetParent causes.
        inner.GetRect();
        s_Messages.clear();
        ASSERT_TRUE(outer.SetParent(&to, kSetParentKeepLocalPose));
        EXPECT_EQ(s_Messages, c.messages);
        EXPECT_EQ(inner.GetCachedRect().width, c.newParentWidth);
    }
}

TEST_F(RectTransformTest, AwakeModesDecideAbsorbingNotificationAndTheManagedCall)
{
    struct Case
    {
        AwakeFromLoadMode mode;
        bool absorbs;
        bool notifies;
        bool callsManaged;
    };
    // The columns are independent. Activation is the one listed mode that absorbs an outside move;
    // it lays out without messages but still makes the managed call. The default and the animated
    // write do both without absorbing, and loading from a file and cloning do neither.
    const Case cases[] = {
        {kAwakeModeDefault, false, true, true},    {kAwakeModeLoadedFromFile, false, false, false}, {kAwakeModeClone, false, false, false},
        {kAwakeModeActivation, true, false, true}, {kAwakeModeAnimatedWrite, false, true, true},
    };
    SetRectTransformScriptingServices(&kRecordingScripting);
    LoadMonoManager();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        DestroyCreated();
        // A stale rectangle: the defaults taken without a refresh.
        RectTransform& root = MakeSizedRoot("Root", 200.0f, 100.0f);
        RectTransform& child = MakeRect("Child", &root);
        Stretch(child);
        child.GetRect();
        root.Reset();
        root.CopySerializedTRSToHierarchy();
        s_Messages.clear();
        // Making objects while the scripting record is set, and destroying those of the case
        // before, may have added calls already.
        s_ReapplyCalls.clear();
        root.AwakeFromLoad(c.mode);
        EXPECT_EQ(root.GetCachedRect().width, 100.0f);
        EXPECT_EQ(child.GetCachedRect().width, 100.0f) << "the children follow in every mode";
        const std::vector<std::string> told = {"Child Dimensions", "Root Dimensions"};
        EXPECT_EQ(s_Messages, c.notifies ? told : std::vector<std::string>{});
        // The list must name root alone: the child is laid out again, but just the component that
        // is awoken asks for the managed call.
        EXPECT_EQ(s_ReapplyCalls, c.callsManaged ? std::vector<RectTransform*>{&root} : std::vector<RectTransform*>{});

        // An outside move: kept only when the awake folds it in first.
        RectTransform& moved = MakeRect("Moved");
        moved.GetRect();
        moved.SetLocalPosition(Vector3f(6.0f, 0.0f, 0.0f));
        moved.AwakeFromLoad(c.mode);
        // The anchored position is still 0. In the modes that do not absorb, the layout computes 0
        // from it and writes that over the 6.
        EXPECT_EQ(moved.GetLocalPosition().x, c.absorbs ? 6.0f : 0.0f);
        EXPECT_EQ(moved.GetAnchoredPosition().x, c.absorbs ? 6.0f : 0.0f);
    }
}

TEST_F(RectTransformTest, OnlyADestroyedComponentTellsItsSubtreeItWasRemoved)
{
    struct Case
    {
        DeactivateOperation reason;
        std::vector<std::string> messages;
    };
    // These messages run from the top down, the reverse of the order used for dimension changes.
    const Case cases[] = {
        {kDeactivateNormal, {}},
        {kDeactivateComponentDestroyed, {"Top Removed", "Below Removed", "Deepest Removed"}},
        {kDeactivateWillDestroy, {}},
    };
    SetRectTransformScriptingServices(&kRecordingScripting);
    LoadMonoManager();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "reason " << c.reason);
        DestroyCreated();
        RectTransform& top = MakeRect("Top");
        RectTransform& below = MakeRect("Below", &top);
        MakeRect("Deepest", &below);
        s_Messages.clear();
        s_ReapplyCalls.clear();
        // Called directly with the reason, without destroying anything, so the subtree is still
        // whole when it is checked; the objects are removed by the next DestroyCreated.
        top.Deactivate(c.reason);
        EXPECT_EQ(s_Messages, c.messages);
        // The managed call does not depend on the reason, and it is made for the deactivated
        // component, not for those below it.
        EXPECT_EQ(s_ReapplyCalls, std::vector<RectTransform*>{&top});
    }

    // Deactivating the game object deactivates the component the normal way.
    RectTransform& rect = MakeRect("Deactivated");
    s_Messages.clear();
    s_ReapplyCalls.clear();
    rect.GetGameObjectPtr()->SetActive(false);
    EXPECT_TRUE(s_Messages.empty());
    EXPECT_EQ(s_ReapplyCalls, std::vector<RectTransform*>{&rect});
}

TEST_F(RectTransformTest, TheManagedCallNeedsTheMonoManagerAndTheScriptingRecord)
{
    struct Case
    {
        bool monoManager;
        bool scripting;
        size_t calls;
    };
    // Either half alone leads to no call. The slot is filled or emptied in each case, so nothing
    // carries over from the one before.
    for (const Case& c : {Case{false, true, 0}, Case{true, false, 0}, Case{true, true, 1}})
    {
        SetRectTransformScriptingServices(c.scripting ? &kRecordingScripting : nullptr);
        if (c.monoManager)
            LoadMonoManager();
        else
            SetGameManagerByIndex(kManagerSlotMonoManager, nullptr);
        RectTransform& rect = MakeRect("Rect");
        // Emptied after the rectangle is made, because its awake can make the managed call itself
        // and would be counted along.
        s_ReapplyCalls.clear();
        rect.CallSendReapplyDrivenProperties();
        EXPECT_EQ(s_ReapplyCalls.size(), c.calls) << c.monoManager << " " << c.scripting;
    }
}

// The animation module as the tests see it: the binders registered with it.
struct RegisteredBinder
{
    const TypeRecord* type;
    BoundPropertyKind kind;
    // Not owned here; the test uses the pointer before it releases the binding at its end.
    PropertyBinder* binder;
};
std::vector<RegisteredBinder> s_Binders;
const AnimationModuleInterface kRecordingAnimation = {[](const TypeRecord& type, BoundPropertyKind kind, PropertyBinder& binder) {
    s_Binders.push_back({&type, kind, &binder});
}};

TEST_F(RectTransformTest, TheLocalZIsAnimatableThroughTheAnimationModule)
{
    // The class registers its binder when the animation module is there.
    RectTransform::ReleaseAnimationBinding();
    // The release before this makes the count of one below hold even if the class had registered
    // its binder earlier.
    s_Binders.clear();
    // The interface is in place just for the registration. Everything after that goes through the
    // recorded binder, with no animation module set.
    SetAnimationInterface(&kRecordingAnimation);
    RectTransform::RegisterAnimationBinding();
    SetAnimationInterface(nullptr);
    ASSERT_EQ(s_Binders.size(), 1u);
    EXPECT_EQ(s_Binders[0].type, RectTransform::GetStaticTypeRecord());
    EXPECT_EQ(s_Binders[0].kind, 28);
    PropertyBinder& binder = *s_Binders[0].binder;

    // The attribute is the CRC-32 of the path (zlib's crc32 of "m_LocalPosition.z").
    GenericBinding binding;
    EXPECT_TRUE(binder.GenerateBinding(String("m_LocalPosition.z"), false, binding));
    EXPECT_EQ(binding.attribute, 0x79354c53u);
    GenericBinding other;
    // An arbitrary value that shows two things: a refused path leaves the binding as it was, and
    // BindValue further down returns null for an attribute it does not know.
    other.attribute = 7;
    EXPECT_FALSE(binder.GenerateBinding(String("m_LocalPosition.x"), false, other));
    EXPECT_EQ(other.attribute, 7u);

    RectTransform& rect = MakeRect("Animated");
    BoundProperty bound;
    const TypeRecord* valueType = binder.BindValue(rect, binding, bound);
    ASSERT_NE(valueType, nullptr);
    EXPECT_STREQ(valueType->className, "float");
    EXPECT_EQ(valueType->classID, 100002);
    EXPECT_EQ(binder.BindValue(rect, other, bound), nullptr);

    struct PathCase
    {
        const char* path;
        const char* converted;
    };
    // The path must match as a whole: "m_LocalPosition.zz" begins with the right text and is still
    // refused, and a refusal is an empty string.
    for (const PathCase& c : {PathCase{"m_LocalPosition.z", "m_LocalPosition.z"}, PathCase{"m_LocalPosition.y", ""},
                              PathCase{"m_LocalPosition.zz", ""}, PathCase{"", ""}})
        EXPECT_STREQ(binder.SerializedPathToAttribute(rect, String(c.path)).c_str(), c.converted) << c.path;
    EXPECT_STREQ(binder.BoundPropertyToSerializedPath(bound).c_str(), "m_LocalPosition.z");

    SetRectTransformScriptingServices(&kRecordingScripting);
    LoadMonoManager();
    // Sets x and y through the layout and then the same x and y with a new z on the transform, so
    // that z is the one thing that differs when the binder is used.
    rect.SetAnchoredPosition(Vector2f(4.0f, 6.0f));
    rect.SetLocalPosition(Vector3f(4.0f, 6.0f, 2.0f));
    // Filled in by the test; the value functions below work on whatever this target is.
    bound.target = &rect;
    EXPECT_EQ(binder.GetFloatValue(bound), 2.0f);
    s_ReapplyCalls.clear();
    binder.SetFloatValue(bound, 2.0f);
    EXPECT_TRUE(s_ReapplyCalls.empty()) << "the current value changes nothing";
    // Writes z alone. The checks that follow make sure the layout run by the awake neither resets
    // z nor disturbs x, y or the anchored position.
    binder.SetFloatValue(bound, -3.5f);
    const Vector3f local = rect.GetLocalPosition();
    EXPECT_EQ(local.x, 4.0f);
    EXPECT_EQ(local.y, 6.0f);
    EXPECT_EQ(local.z, -3.5f);
    EXPECT_EQ(rect.GetAnchoredPosition().x, 4.0f);
    EXPECT_EQ(s_ReapplyCalls, std::vector<RectTransform*>{&rect}) << "awoken as after an animated write";

    // Any other target reads as 0 and is never written.
    GameObject* plain = Make("Plain", nullptr, "Transform");
    // The binding still names the z attribute, but the target is a plain Transform, so the binder
    // has to look at the target's type before using it as a rectangle.
    bound.target = plain->QueryTransform();
    EXPECT_EQ(binder.GetFloatValue(bound), 0.0f);
    binder.SetFloatValue(bound, 9.0f);
    EXPECT_EQ(plain->QueryTransform()->GetLocalPosition().z, 0.0f);
    EXPECT_EQ(binder.GetPPtrValue(bound), 0);
    // Takes the binder back, so the registration made here does not outlast the test.
    RectTransform::ReleaseAnimationBinding();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

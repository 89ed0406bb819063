/*
 * Turns a collider's settings and transform into fixtures on a solver body, or hands its geometry
 * to a composite that makes the fixtures instead. CreateFixtures asks FindBodyAndShapeMatrix for
 * the body and the matrix into its space, then has the derived class prepare shapes or paths.
 * DestroyFixtures undoes this, and RecreateFixtures joins the two while looking after contacts,
 * body mass and composite regeneration. Setters, awakening, component messages and hierarchy
 * changes end in these three. The fixtures of a collider share one body, which is read from the
 * first of them, and the composite is held by instance ID and looked up at each use.
 */
#include "Modules/Physics2D/Bodies/Collider2D.h"

#include <cmath>

#include "Foundation/Callbacks/UpCallSlot.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Strings/Formatting.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Physics2D/Bodies/Collider2DEffectorHooks.h"
#include "Modules/Physics2D/Bodies/Collider2DQueryHooks.h"
#include "Modules/Physics2D/Bodies/CompositeCollider2D.h"
#include "Modules/Physics2D/Bodies/Physics2DWorldHooks.h"
#include "Modules/Physics2D/Bodies/QueryFilter2D.h"
#include "Modules/Physics2D/Bodies/Rigidbody2D.h"
#include "Modules/Physics2D/Materials/PhysicsMaterial2D.h"
#include "Modules/Physics2D/Records/Physics2DMessages.h"
#include "Modules/Physics2D/Settings/Physics2DSettings.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/CapsuleShape.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/ChainShape.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/CircleShape.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/EdgeShape.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/PolygonShape.h"
#include "Modules/Physics2D/Solver/Dynamics/Body.h"
#include "Modules/Physics2D/Solver/Dynamics/Contacts/Contact.h"
#include "Modules/Physics2D/Solver/Dynamics/Fixture.h"
#include "Modules/Physics2D/Solver/Dynamics/World.h"

namespace morix
{
namespace
{
// Effector types are reached only through this table. While it is unset, colliders find no
// effectors and the lookups give null.
UpCallSlot<const Collider2DEffectorHooks*> s_EffectorHooks;

// The component as an effector, null for any other component or without the effectors' record.
Effector2D* AsEffector(Component& component)
{
    const Collider2DEffectorHooks* hooks = s_EffectorHooks.Get();
    return hooks != nullptr && component.IsDerivedFrom(hooks->typeRecord()) ? hooks->effectorOf(component) : nullptr;
}

Effector2D* FindEffector(const GameObject& gameObject)
{
    const Collider2DEffectorHooks* hooks = s_EffectorHooks.Get();
    Component* component = hooks != nullptr ? gameObject.FindComponentOfType(hooks->typeRecord()) : nullptr;
    return component != nullptr ? hooks->effectorOf(*component) : nullptr;
}

// Offset changes within this distance (compared squared) keep the fixtures.
constexpr float kOffsetTolerance = 0.00001f;

// The negated test turns NaN into 0 together with negative densities.
float ClampDensity(float density)
{
    if (!(density > 0.0f))
        return 0.0f;
    return density > Collider2D::kMaximumDensity ? Collider2D::kMaximumDensity : density;
}

// Rz(-angle) as a quaternion.
Quaternionf InverseZRotation(float angle) { return Quaternionf(0.0f, 0.0f, -std::sin(0.5f * angle), std::cos(0.5f * angle)); }

// A layer change alters what may collide but not the shapes, so the fixtures are refiltered
// instead of rebuilt.
void HandleColliderLayersChanged(Object* receiver, int, const MessageData&) { static_cast<Collider2D*>(receiver)->RefreshFixtures(); }

CompositeCollider2D* CompositeArgument(const MessageData& data)
{
    // The message carries the object as a bare pointer value. The type check comes before the
    // cast, so a null or an object of another type gives null and the handler does nothing.
    Object* object = reinterpret_cast<Object*>(data.value);
    return object != nullptr && object->IsDerivedFrom(CompositeCollider2D::GetStaticTypeRecord())
               ? static_cast<CompositeCollider2D*>(object)
               : nullptr;
}

void HandleCompositeColliderAdded(Object* receiver, int, const MessageData& data)
{
    if (CompositeCollider2D* composite = CompositeArgument(data))
        static_cast<Collider2D*>(receiver)->OnCompositeColliderAdded(*composite);
}

Component* ComponentArgument(const MessageData& data)
{
    Object* object = reinterpret_cast<Object*>(data.value);
    return object != nullptr && object->IsDerivedFrom(Component::GetStaticTypeRecord()) ? static_cast<Component*>(object) : nullptr;
}

void HandleColliderDidAddComponent(Object* receiver, int, const MessageData& data)
{
    if (Component* component = ComponentArgument(data))
        static_cast<Collider2D*>(receiver)->OnComponentAdded(*component);
}

void HandleColliderDidRemoveComponent(Object* receiver, int, const MessageData& data)
{
    if (Component* component = ComponentArgument(data))
        static_cast<Collider2D*>(receiver)->OnComponentRemoved(*component);
}

void HandleCompositeColliderRemoved(Object* receiver, int, const MessageData& data)
{
    if (CompositeCollider2D* composite = CompositeArgument(data))
        static_cast<Collider2D*>(receiver)->OnCompositeColliderRemoved(*composite);
}

// Compares the exact type. A composite must not become a member of a composite, not even of
// itself, so the composite lookups and messages below leave it out.
bool IsExactlyComposite(const Collider2D& collider) { return collider.GetTypeRecord() == CompositeCollider2D::GetStaticTypeRecord(); }

InstanceID IDOf(const Object* object) { return object != nullptr ? object->GetInstanceID() : 0; }

// Gives null for a null body and for one without user data. RecreateFixtures relies on this to
// tell the ground body from a rigidbody's body.
Rigidbody2D* OwnerOf(b2Body* body) { return body != nullptr ? static_cast<Rigidbody2D*>(body->GetUserData()) : nullptr; }

// A rigidbody a collider may attach to: not the excluded one, active, with a body.
bool Qualifies(const Rigidbody2D* rigidbody, const Rigidbody2D* exclude)
{
    return rigidbody != nullptr && rigidbody != exclude && rigidbody->GetGameObjectPtr() != nullptr &&
           rigidbody->GetGameObject().IsActiveInHierarchy() && rigidbody->GetBody() != nullptr;
}

const PhysicsMaterial2D* MaterialOf(InstanceID id)
{
    PPtr<PhysicsMaterial2D> reference;
    reference.SetInstanceID(id);
    return id != 0 ? reference.Get() : nullptr;
}
} // namespace

void SetCollider2DEffectorHooks(const Collider2DEffectorHooks* hooks) { s_EffectorHooks.Set(hooks); }
const Collider2DEffectorHooks* GetCollider2DEffectorHooks() { return s_EffectorHooks.Get(); }

MORIX_IMPLEMENT_TYPE_RECORD(Collider2D);

MessageId kOnTriggerEnter2DMessage("OnTriggerEnter2D", kMessageForScripts, &Collider2D::s_TypeRecord);
MessageId kOnTriggerExit2DMessage("OnTriggerExit2D", kMessageForScripts, &Collider2D::s_TypeRecord);
MessageId kOnTriggerStay2DMessage("OnTriggerStay2D", kMessageForScripts, &Collider2D::s_TypeRecord);

// The body scale stays zero until the first build or awakening stores a real one.
Collider2D::Collider2D(MemoryLabel label)
    : Behaviour(label)
    , m_Fixtures(kMemPhysics2D)
    , m_ShapeMatrix(Matrix4x4f::identity)
    , m_BodyScale(0.0f, 0.0f, 0.0f)
{
}

// The fixtures went with deactivation; any left (a collider freed without it) go now so that
// no fixture keeps pointing here.
Collider2D::~Collider2D()
{
    if (!m_Fixtures.empty() && physics2d_world::SolverWorld() != nullptr)
        DestroyFixtures(kColliderDestroyDeactivation, false);
    // Makes the effector forget this collider while the object still exists, so it keeps no
    // pointer to freed memory.
    SetEffector(nullptr);
}

// Writes the fields only; fixtures that exist keep their old values until something rebuilds them.
void Collider2D::Reset()
{
    Behaviour::Reset();
    m_Density = 1.0f;
    m_Material = 0;
    m_IsTrigger = false;
    m_UsedByEffector = false;
    m_UsedByComposite = false;
    m_Offset = Vector2f(0.0f, 0.0f);
}

void Collider2D::CheckConsistency()
{
    Behaviour::CheckConsistency();
    m_Density = ClampDensity(m_Density);
    // One bad component resets both, so a NaN or infinity never reaches the shape matrix from
    // stored data.
    if (!std::isfinite(m_Offset.x) || !std::isfinite(m_Offset.y))
        m_Offset = Vector2f(0.0f, 0.0f);
    // Data may carry the flag for a type that cannot be composited, such as the circle or the
    // capsule. It is dropped here, as SetUsedByComposite would refuse to set it.
    if (m_UsedByComposite && GetCompositeCapability() == kCompositeCapabilityNone)
        m_UsedByComposite = false;
}

void Collider2D::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    Behaviour::AwakeFromLoad(awakeMode);
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    const int32_t mode = static_cast<int32_t>(awakeMode);
    // Effector and composite are looked up before any fixtures are made: CreateFixtures reads the
    // stored composite ID to decide whether to hand the geometry over.
    SetEffector(FindEffector(*gameObject));
    m_Composite = IDOf(FindComposite());
    const bool listed = IsListedByComposite();
    // Activation and cloning build in any case. The other load modes build only when no composite
    // lists this collider, because a listed one already has its geometry there.
    if ((mode & (kAwakeModeActivation | kAwakeModeClone)) != 0 || ((mode & 3) != 0 && !listed))
    {
        // Torn down as a rebuild, so contact pairs that go on produce no messages.
        if (!m_Fixtures.empty())
            DestroyFixtures(kColliderDestroyRebuild, true);
        CreateFixtures(nullptr);
    }
    else if (listed && (mode & 3) != 0)
    {
        // The composite holds this collider's stored entry: only the body scale is refreshed.
        const Rigidbody2D* owner = OwnerOf(GetComposite()->GetAttachedBody());
        // IsListedByComposite has just confirmed that the composite exists, hence no null check.
        // Without a rigidbody the scale is taken as 1, as in StoreBuildState.
        const Transform* bodyTransform =
            owner != nullptr && owner->GetGameObjectPtr() != nullptr ? owner->GetGameObject().QueryTransform() : nullptr;
        m_BodyScale = bodyTransform != nullptr ? bodyTransform->GetLocalScale() : Vector3f(1.0f, 1.0f, 1.0f);
    }
    else if (mode == 0 || (mode & kAwakeModeAnimatedWrite) != 0)
    {
        // A write into the fields may have changed the enabled flag without passing through
        // SetEnabled, so both outcomes are handled here.
        if (GetEnabled())
            RecreateFixtures(nullptr);
        else
            DestroyFixtures(kColliderDestroyDisabling, true);
    }
}

void Collider2D::Deactivate(DeactivateOperation reason)
{
    // An object about to be destroyed asks for no Exit callbacks. The fixtures go first, while the
    // collider can still be reached through their user data.
    DestroyFixtures(kColliderDestroyDeactivation, reason != kDeactivateWillDestroy);
    physics2d_world::RemoveIgnoredPairs(*this);
    Behaviour::Deactivate(reason);
}

void Collider2D::SetEnabled(bool value)
{
    if (value == GetEnabled())
        return;
    // The flag must change before the creation below, since CreateFixtures refuses a disabled
    // collider.
    Behaviour::SetEnabled(value);
    if (!value)
        DestroyFixtures(kColliderDestroyDisabling, true);
    else if (GetGameObjectPtr() != nullptr && GetGameObject().IsActiveInHierarchy())
        CreateFixtures(nullptr);
}

// Connects the messages of the game object to the methods below for every collider type. The
// handlers are plain functions that cast the receiver and pass on only arguments of the expected
// type.
void Collider2D::InitializeClass()
{
    MessageHandlerTable& table = GetMessageHandlerTable();
    table.RegisterHandler(&Collider2D::s_TypeRecord, kOnLayersChangedMessage, &HandleColliderLayersChanged, nullptr);
    table.RegisterHandler(&Collider2D::s_TypeRecord, kOnCompositeColliderAddedMessage, &HandleCompositeColliderAdded, nullptr);
    table.RegisterHandler(&Collider2D::s_TypeRecord, kOnCompositeColliderRemovedMessage, &HandleCompositeColliderRemoved, nullptr);
    table.RegisterHandler(&Collider2D::s_TypeRecord, kOnDidAddComponentMessage, &HandleColliderDidAddComponent, &Component::s_TypeRecord);
    table.RegisterHandler(&Collider2D::s_TypeRecord, kOnDidRemoveComponentMessage, &HandleColliderDidRemoveComponent,
                          &Component::s_TypeRecord);
}

// While enabled on an active game object, the world follows the collider's transform.
void Collider2D::AddToManager() { physics2d_world::AddColliderGameObject(*this); }

void Collider2D::RemoveFromManager() { physics2d_world::RemoveColliderGameObject(*this); }

// The old effector drops this collider before the new one is stored. Setting the same effector
// again returns early, so that effector is not made to forget a collider it still serves.
void Collider2D::SetEffector(Effector2D* effector)
{
    if (effector == m_Effector)
        return;
    const Collider2DEffectorHooks* hooks = s_EffectorHooks.Get();
    if (m_Effector != nullptr && hooks != nullptr)
        hooks->forgetCollider(*m_Effector, *this);
    m_Effector = effector;
}

void Collider2D::OnComponentAdded(Component& component)
{
    if (Effector2D* effector = AsEffector(component))
        SetEffector(effector);
}

void Collider2D::OnComponentRemoved(Component& component)
{
    if (m_Effector != nullptr && AsEffector(component) != nullptr)
        SetEffector(nullptr);
}

// The default for types without paths. CreateFixtures calls it only for a collider whose composite
// capability is paths, so such a type has to override it.
bool Collider2D::PreparePaths(IntPaths&, const Matrix4x4f&) { return false; }

// Looks the composite up by ID each time, so one that has been destroyed gives null here instead
// of a dangling pointer.
CompositeCollider2D* Collider2D::GetComposite() const
{
    Object* object = m_Composite != 0 ? InstanceIDToObject(m_Composite, false) : nullptr;
    return object != nullptr && object->IsDerivedFrom(CompositeCollider2D::GetStaticTypeRecord())
               ? static_cast<CompositeCollider2D*>(object)
               : nullptr;
}

// The composite is sought on the game object of the rigidbody, not on the collider's own. Without
// a rigidbody there is no composite, even if one of the collider's ancestors carries the
// component.
CompositeCollider2D* Collider2D::FindComposite(const Rigidbody2D* rigidbody) const
{
    if (GetCompositeCapability() == kCompositeCapabilityNone || IsExactlyComposite(*this))
        return nullptr;
    if (rigidbody == nullptr)
        rigidbody = GetAttachedRigidbody(true);
    if (rigidbody == nullptr || rigidbody->GetGameObjectPtr() == nullptr)
        return nullptr;
    return rigidbody->GetGameObject().QueryComponent<CompositeCollider2D>();
}

// True only when the collider asks for compositing, its type supports it, and the composite really
// holds an entry for it. A stored composite ID alone is not enough.
bool Collider2D::IsListedByComposite() const
{
    const CompositeCollider2D* composite = GetComposite();
    return composite != nullptr && m_UsedByComposite && GetCompositeCapability() != kCompositeCapabilityNone &&
           composite->ListsSubCollider(this);
}

// Fixtures go while the old composite ID is still in place, then the new ID is stored, then the
// geometry is created again and goes to the new composite. A collider that does not use a
// composite only remembers the ID, ready for a later SetUsedByComposite.
void Collider2D::OnCompositeColliderAdded(CompositeCollider2D& composite)
{
    // A composite of another rigidbody does not concern this collider. With neither side attached
    // to one, the two nulls count as equal.
    if (GetComposite() == &composite || IsExactlyComposite(*this) || GetAttachedRigidbody(true) != composite.GetAttachedRigidbody(true))
        return;
    if (m_UsedByComposite)
        DestroyFixtures(kColliderDestroyRebuild, true);
    m_Composite = composite.GetInstanceID();
    if (m_UsedByComposite && GetEnabled() && GetGameObjectPtr() != nullptr && GetGameObject().IsActiveInHierarchy())
        CreateFixtures(nullptr);
}

void Collider2D::OnCompositeColliderRemoved(CompositeCollider2D& composite)
{
    if (IsExactlyComposite(*this) || GetAttachedRigidbody(true) != composite.GetAttachedRigidbody(true))
        return;
    if (m_UsedByComposite)
        DestroyFixtures(kColliderDestroyRebuild, true);
    // Cleared between destruction and creation, so that CreateFixtures finds no composite and
    // makes fixtures of the collider's own.
    m_Composite = 0;
    if (m_UsedByComposite && GetEnabled() && GetGameObjectPtr() != nullptr && GetGameObject().IsActiveInHierarchy())
        CreateFixtures(nullptr);
}

// Picks the body in a fixed order: a qualifying rigidbody on the same game object, then the
// nearest qualifying ancestor's, then the ground body. The matrix takes the collider's local space
// into that body's space. The body comes out null only if the ground body does not exist and no
// rigidbody was found.
void Collider2D::FindBodyAndShapeMatrix(b2Body*& body, Matrix4x4f& shapeMatrix, const Rigidbody2D* exclude) const
{
    body = physics2d_world::GroundBody();
    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryTransform() : nullptr;
    if (transform == nullptr)
    {
        shapeMatrix = Matrix4x4f::identity;
        return;
    }
    const Matrix4x4f local = transform->GetLocalToWorldMatrix();
    Rigidbody2D* own = GetGameObject().QueryComponent<Rigidbody2D>();
    if (Qualifies(own, exclude))
    {
        body = own->GetBody();
        // Rotation and scale of the collider, without the translation, turned back by the
        // body's own z-angle.
        Matrix4x4f untranslated = local;
        // The body sits at this very transform, so its position must not count twice. A collider
        // at (5, 3) turned by 90 degrees about z, with scale 1, ends up with the identity.
        untranslated.SetPosition(Vector3f(0.0f, 0.0f, 0.0f));
        Matrix4x4f inverseAngle;
        inverseAngle.SetTR(Vector3f(0.0f, 0.0f, 0.0f), InverseZRotation(ZAngleOfRotation(transform->GetRotation())));
        shapeMatrix = inverseAngle * untranslated;
        return;
    }
    for (Transform* ancestor = transform->GetParent(); ancestor != nullptr; ancestor = ancestor->GetParent())
    {
        GameObject* owner = ancestor->GetGameObjectPtr();
        Rigidbody2D* rigidbody = owner != nullptr ? owner->QueryComponent<Rigidbody2D>() : nullptr;
        // An excluded, inactive or bodyless rigidbody does not end the search; the ancestors above
        // it are still tried.
        if (!Qualifies(rigidbody, exclude))
            continue;
        body = rigidbody->GetBody();
        const Quaternionf inverse = InverseZRotation(ZAngleOfRotation(ancestor->GetRotation()));
        Matrix4x4f toBody;
        // Takes the ancestor's position away first, then turns back by its z-angle. With the
        // ancestor at (10, 0) turned by 90 degrees, a collider at (12, 1) is (2, 1) away, which
        // becomes (1, -2) in body space. Scale is not taken out, so it ends up in the shapes.
        toBody.SetTR(inverse * -ancestor->GetPosition(), inverse);
        shapeMatrix = toBody * local;
        return;
    }
    // On the ground body the world matrix is used as it is, so the shapes are laid out in world
    // space.
    shapeMatrix = local;
}

// The collider's density counts only where the mass is computed from the fixtures. Elsewhere the
// value is 1, whatever m_Density holds.
float Collider2D::FixtureDensityFor(const Rigidbody2D* rigidbody) const
{
    return rigidbody != nullptr && rigidbody->GetUseAutoMass() && rigidbody->GetBodyType() == kRigidbodyType2DDynamic ? m_Density : 1.0f;
}

// Returns true when geometry was prepared, either for fixtures or for a composite. On false the
// collider has made no fixtures, and RecreateFixtures then drops its contacts. Old fixtures must
// be destroyed before the call.
bool Collider2D::CreateFixtures(const Rigidbody2D* exclude)
{
    // Cleared before the preparation, because PrepareShapes may set it, as the capsule does for
    // too small a radius.
    m_ErrorState = kColliderErrorNone;
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy() || !GetEnabled())
        return false;
    b2Body* body = nullptr;
    Matrix4x4f shapeMatrix;
    FindBodyAndShapeMatrix(body, shapeMatrix, exclude);
    if (body == nullptr)
        return false;
    Rigidbody2D* rigidbody = OwnerOf(body);
    // With a rigidbody excluded the collider may land on another body, so the composite is looked
    // up again from the body just found. On the ground body there is none.
    if (exclude != nullptr)
        m_Composite = rigidbody != nullptr ? IDOf(FindComposite(rigidbody)) : 0;

    // A member of a composite hands its geometry over instead of making fixtures.
    const CompositeCapability2D capability = GetCompositeCapability();
    CompositeCollider2D* composite = m_UsedByComposite && capability != kCompositeCapabilityNone ? GetComposite() : nullptr;
    if (composite != nullptr && capability == kCompositeCapabilityPaths)
    {
        IntPaths paths(kMemTempAlloc);
        const bool prepared = PreparePaths(paths, shapeMatrix);
        // The composite is told even when the preparation failed; only a successful one goes on to
        // store its build state.
        composite->SetSubColliderPaths(this, paths);
        if (!prepared)
            return false;
        StoreBuildState(shapeMatrix, rigidbody);
        return true;
    }

    dynamic_array<b2Shape*> shapes(kMemTempAlloc);
    const bool prepared = PrepareShapes(shapes, shapeMatrix);
    if (composite != nullptr)
    {
        // Looked up once more because PrepareShapes ran in between; a composite gone by then gives
        // null and is skipped.
        composite = GetComposite();
        if (composite != nullptr)
            composite->SetSubColliderShapes(this, prepared ? shapes : dynamic_array<b2Shape*>(kMemTempAlloc));
        // The shapes are freed here in every case, so the composite may use them only during the
        // call above.
        for (b2Shape* shape : shapes)
            DestroyShape(shape);
        if (!prepared)
            return false;
        StoreBuildState(shapeMatrix, rigidbody);
        return true;
    }
    if (!prepared)
    {
        // A derived class may have added some shapes before it failed; they are freed as well.
        for (b2Shape* shape : shapes)
            DestroyShape(shape);
        return false;
    }

    float friction = kDefaultFriction;
    float bounciness = kDefaultBounciness;
    ResolveFrictionAndBounciness(friction, bounciness);
    const float density = FixtureDensityFor(rigidbody);
    // This only forgets the pointers. A fixture still alive at this point would stay on its body
    // with nobody left to destroy it.
    m_Fixtures.clear();
    m_Fixtures.reserve(shapes.size());
    for (b2Shape* shape : shapes)
    {
        b2FixtureDef def;
        def.shape = shape;
        // The user data leads from a fixture back to its collider, which is why no fixture may
        // outlive the collider.
        def.userData = this;
        def.friction = friction;
        def.restitution = bounciness;
        def.density = density;
        def.isSensor = m_IsTrigger;
        if (b2Fixture* fixture = body->CreateFixture(&def, false))
            m_Fixtures.push_back(fixture);
    }
    // The mass is computed once after the loop instead of once for each fixture.
    body->ResetMassData();
    // The solver clones a shape when it makes a fixture, so the prepared ones are no longer
    // needed.
    for (b2Shape* shape : shapes)
        DestroyShape(shape);
    StoreBuildState(shapeMatrix, rigidbody);
    return true;
}

// Adds fixtures to those already there and returns how many the body made, which may be fewer than
// the shapes given. The caller keeps ownership of the shapes. An attached body is preferred over a
// new search, so all fixtures stay on one body.
int Collider2D::AttachShapes(const dynamic_array<b2Shape*>& shapes, bool resetMass)
{
    b2Body* body = GetAttachedBody();
    if (body == nullptr)
    {
        Matrix4x4f shapeMatrix;
        FindBodyAndShapeMatrix(body, shapeMatrix, nullptr);
    }
    if (body == nullptr || shapes.empty())
        return 0;
    float friction = kDefaultFriction;
    float bounciness = kDefaultBounciness;
    ResolveFrictionAndBounciness(friction, bounciness);
    const float density = FixtureDensityFor(OwnerOf(body));
    int made = 0;
    for (b2Shape* shape : shapes)
    {
        b2FixtureDef def;
        def.shape = shape;
        def.userData = this;
        def.friction = friction;
        def.restitution = bounciness;
        def.density = density;
        def.isSensor = m_IsTrigger;
        if (b2Fixture* fixture = body->CreateFixture(&def, false))
        {
            m_Fixtures.push_back(fixture);
            ++made;
        }
    }
    // A caller that makes several changes can pass false and have the mass computed once at the
    // end.
    if (resetMass)
        body->ResetMassData();
    return made;
}

// Both ends are inclusive and clamped to the list. With 5 fixtures, -2 to 1 removes numbers 0 and
// 1, and 3 to 9 removes 3 and 4. An empty list makes last -1, so nothing happens. The remaining
// fixtures move down, which changes their indices.
void Collider2D::RemoveShapeRange(int first, int last, bool resetMass)
{
    const int count = static_cast<int>(m_Fixtures.size());
    first = first < 0 ? 0 : first;
    last = last >= count ? count - 1 : last;
    if (first > last)
        return;
    // Read before the loop, as the fixture that leads to the body may be the first one destroyed.
    b2Body* body = m_Fixtures[size_t(first)]->GetBody();
    for (int i = first; i <= last; ++i)
        body->DestroyFixture(m_Fixtures[size_t(i)], false);
    m_Fixtures.erase(m_Fixtures.begin() + first, m_Fixtures.begin() + last + 1);
    if (resetMass)
        body->ResetMassData();
}

// Keeps what the geometry was built with, the matrix and the local scale of the body's transform.
// Without a rigidbody the scale is 1.
void Collider2D::StoreBuildState(const Matrix4x4f& shapeMatrix, const Rigidbody2D* rigidbody)
{
    m_ShapeMatrix = shapeMatrix;
    const Transform* bodyTransform =
        rigidbody != nullptr && rigidbody->GetGameObjectPtr() != nullptr ? rigidbody->GetGameObject().QueryTransform() : nullptr;
    m_BodyScale = bodyTransform != nullptr ? bodyTransform->GetLocalScale() : Vector3f(1.0f, 1.0f, 1.0f);
}

// The mode decides how much goes besides the fixtures. A rebuild keeps contact pairs and the
// composite's entry, disabling and reattachment remove the entry, and deactivation also forgets
// which composite it was. The part after the fixtures runs even when there are none, because a
// composite's member has none of its own.
void Collider2D::DestroyFixtures(ColliderDestroyMode2D mode, bool sendExitCallbacks)
{
    if (!m_Fixtures.empty())
    {
        // A rebuild keeps the collider's pairs: neither Exit nor Enter.
        if (mode == kColliderDestroyRebuild)
            physics2d_world::BeginContactsRebuild(*this);
        // The body must be fetched while the first fixture still exists; GetAttachedBody gives
        // null once the list is empty.
        b2Body* body = m_Fixtures[0]->GetBody();
        for (b2Fixture* fixture : m_Fixtures)
            body->DestroyFixture(fixture, false);
        m_Fixtures.clear();
        m_Fixtures.shrink_to_fit();
        // During RecreateFixtures the mass reset waits, because the same body usually gets its new
        // fixtures straight away. The body is noted so that it can be reset later if the collider
        // has moved on to another one.
        if (m_DeferMassReset)
            m_DeferredMassBody = body;
        else
            body->ResetMassData();
    }
    m_ErrorState = kColliderErrorNone;
    m_ShapeMatrix = Matrix4x4f::identity;
    // New geometry follows a rebuild, so the contacts and the composite's entry are left for it.
    if (mode == kColliderDestroyRebuild)
        return;
    const Physics2DSettings* settings = GetPhysics2DSettings();
    // With callbacks on disable the Exit messages go now; a disabled collider's pairs
    // otherwise end at the next pass, when the destroyed solver contacts brought them to 0.
    if (settings != nullptr && settings->GetCallbacksOnDisable())
        physics2d_world::FlushContacts(this, sendExitCallbacks);
    else if (mode != kColliderDestroyDisabling)
        physics2d_world::RemoveContacts(*this);
    if (CompositeCollider2D* composite = GetComposite())
        if (composite->ListsSubCollider(this))
            composite->RemoveSubCollider(this);
    // A disabled collider keeps the ID, so SetEnabled can hand its geometry back to the composite
    // without a new search.
    if (mode == kColliderDestroyDeactivation)
        m_Composite = 0;
}

// Makes no solver call and resets no mass, so it fits only fixtures that the solver frees itself.
// A living one would keep its user data pointing here.
void Collider2D::ForgetFixtures()
{
    m_Fixtures.clear();
    m_ShapeMatrix = Matrix4x4f::identity;
}

// Destroys and builds again in one step. A null exclude keeps the contact pairs through the
// change; a given one ends them and keeps the collider from attaching to that rigidbody again.
void Collider2D::RecreateFixtures(const Rigidbody2D* exclude)
{
    // A listed member's destruction must not rebuild the composite before the member hands
    // its new geometry over.
    CompositeCollider2D* composite = GetComposite();
    const bool suspend = IsListedByComposite();
    // The earlier state is kept and restored, so a suspension begun by a caller further out is not
    // ended here.
    const bool wasSuspended = suspend && composite->IsRegenerationSuspended();
    if (suspend)
        composite->SetRegenerationSuspended(true);
    else
        WakeTouchingBodies();
    // From here until the flag is cleared, DestroyFixtures stores the body instead of computing
    // its mass.
    m_DeferMassReset = true;
    m_DeferredMassBody = nullptr;
    DestroyFixtures(exclude != nullptr ? kColliderDestroyReattachment : kColliderDestroyRebuild, true);
    m_DeferMassReset = false;
    if (suspend)
        if (CompositeCollider2D* still = GetComposite())
            still->SetRegenerationSuspended(wasSuspended);
    // Needed after SetUsedByComposite(false): a rebuild leaves the composite's entry in place, and
    // without this the geometry would exist both there and in the collider's own fixtures.
    if (!m_UsedByComposite)
        if (CompositeCollider2D* still = GetComposite())
            if (still->ListsSubCollider(this))
                still->RemoveSubCollider(this);
    // The body left is found again by its owner afterwards: the destruction may have run other
    // components' work.
    const Rigidbody2D* previousOwner = OwnerOf(m_DeferredMassBody);
    const InstanceID previousOwnerID = previousOwner != nullptr ? previousOwner->GetInstanceID() : 0;
    // The ground body has no rigidbody whose ID could be kept, so leaving it is remembered as a
    // flag.
    const bool leftGround = m_DeferredMassBody != nullptr && previousOwner == nullptr;
    m_DeferredMassBody = nullptr;
    // The rebuild kept the contact pairs for new geometry. If none came, they are dropped here.
    if (!CreateFixtures(exclude))
        physics2d_world::RemoveContacts(*this);
    // The creation reset the mass of the body it built on; a body left behind needs its own.
    b2Body* previousBody = nullptr;
    if (previousOwnerID != 0)
    {
        Object* owner = InstanceIDToObject(previousOwnerID, false);
        if (owner != nullptr && owner->IsDerivedFrom(Rigidbody2D::GetStaticTypeRecord()))
            previousBody = static_cast<Rigidbody2D*>(owner)->GetBody();
    }
    else if (leftGround && physics2d_world::GroundBody() != nullptr)
        previousBody = physics2d_world::GroundBody();
    // Skipped when the collider is back on the same body, whose mass CreateFixtures has just
    // reset. A collider that became a composite's member has no attached body, so its former body
    // is reset here.
    if (previousBody != nullptr && previousBody != GetAttachedBody())
        previousBody->ResetMassData();
    // The rigidbody is woken so that it reacts to the changed geometry.
    if (Rigidbody2D* rigidbody = OwnerOf(GetAttachedBody()))
        rigidbody->SetSleeping(false);
}

void Collider2D::SetOffset(const Vector2f& offset)
{
    const float dx = offset.x - m_Offset.x;
    const float dy = offset.y - m_Offset.y;
    // Compares squared distances and so needs no square root. A move of (0.000006, 0.000006) gives
    // 7.2e-11, under the limit of 1e-10, and is ignored; (0.00001, 0.00001) gives 2e-10 and
    // rebuilds.
    if (dx * dx + dy * dy <= kOffsetTolerance * kOffsetTolerance)
        return;
    m_Offset = offset;
    RecreateFixtures(nullptr);
}

// The fixtures' body has the first word. The search is for colliders without fixtures or on the
// ground body, and unlike FindBodyAndShapeMatrix it does not ask whether the rigidbody is active
// or has a body.
Rigidbody2D* Collider2D::GetAttachedRigidbody(bool searchHierarchy) const
{
    if (Rigidbody2D* owner = OwnerOf(GetAttachedBody()))
        return owner;
    if (!searchHierarchy || GetGameObjectPtr() == nullptr)
        return nullptr;
    return static_cast<Rigidbody2D*>(GetGameObject().FindComponentInParents(Rigidbody2D::GetStaticTypeRecord()));
}

// One fixture speaks for all of them, since they are made on the same body. A collider without
// fixtures, a composite's member included, gives null.
b2Body* Collider2D::GetAttachedBody() const { return m_Fixtures.empty() ? nullptr : m_Fixtures[0]->GetBody(); }

// The first material found wins: the collider's own, then the rigidbody's, then the one in the
// settings. Friction and bounciness come from the same material and are never mixed. Without any
// material the built-in defaults apply.
void Collider2D::ResolveFrictionAndBounciness(float& friction, float& bounciness) const
{
    const PhysicsMaterial2D* material = MaterialOf(m_Material);
    if (material == nullptr)
        if (const Rigidbody2D* rigidbody = GetAttachedRigidbody(true))
            material = MaterialOf(rigidbody->GetSharedMaterial());
    if (material == nullptr)
        if (const Physics2DSettings* settings = GetPhysics2DSettings())
            material = MaterialOf(settings->GetDefaultMaterialID());
    friction = material != nullptr ? material->GetFriction() : kDefaultFriction;
    bounciness = material != nullptr ? material->GetBounciness() : kDefaultBounciness;
}

float Collider2D::GetFriction() const
{
    // The fixture's value is what the solver uses. Only without fixtures is the material chain
    // asked.
    if (!m_Fixtures.empty())
        return m_Fixtures[0]->GetFriction();
    float friction, bounciness;
    ResolveFrictionAndBounciness(friction, bounciness);
    return friction;
}

float Collider2D::GetBounciness() const
{
    if (!m_Fixtures.empty())
        return m_Fixtures[0]->GetRestitution();
    float friction, bounciness;
    ResolveFrictionAndBounciness(friction, bounciness);
    return bounciness;
}

void Collider2D::SetDensity(float density)
{
    Rigidbody2D* rigidbody = OwnerOf(GetAttachedBody());
    // In the other cases FixtureDensityFor gives 1, so a density set here would have no effect. A
    // rigidbody found here also means that there is at least one fixture and a body, which the
    // lines below rely on.
    if (rigidbody == nullptr || !rigidbody->GetUseAutoMass() || rigidbody->GetBodyType() != kRigidbodyType2DDynamic)
    {
        MORIX_LOG_WARNING_OBJECT(
            GetInstanceID(),
            "Density cannot be set on the collider unless it is attached to a dynamic rigid-body that is using auto-mass.");
        return;
    }
    m_Density = ClampDensity(density);
    for (b2Fixture* fixture : m_Fixtures)
        fixture->SetDensity(m_Density);
    b2Body* body = GetAttachedBody();
    // Changing the density of a fixture does not change the mass of its body until this call.
    body->ResetMassData();
    body->SetAwake(true);
}

void Collider2D::SetIsTrigger(bool trigger)
{
    if (trigger == m_IsTrigger)
        return;
    m_IsTrigger = trigger;
    // The sensor flag is given to the solver when a fixture is made, so a change needs new
    // fixtures.
    RecreateFixtures(nullptr);
}

void Collider2D::SetUsedByEffector(bool used) { m_UsedByEffector = used; }

void Collider2D::SetUsedByComposite(bool used)
{
    if (GetCompositeCapability() == kCompositeCapabilityNone)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(),
                               "%s.usedByComposite assign attempt for '%s' is not valid as collider is not capable of being composited.",
                               GetTypeRecord()->className, GetName());
        return;
    }
    m_UsedByComposite = used;
    // Runs even when the value is unchanged. Turning the flag on passes the geometry to the known
    // composite, turning it off takes the entry out and makes fixtures here.
    RecreateFixtures(nullptr);
}

void Collider2D::SetSharedMaterial(InstanceID material)
{
    m_Material = material;
    UpdateMaterialProperties();
}

void Collider2D::UpdateMaterialProperties()
{
    // Nothing to update yet; the next creation resolves the material itself.
    if (m_Fixtures.empty())
        return;
    float friction, bounciness;
    ResolveFrictionAndBounciness(friction, bounciness);
    for (b2Fixture* fixture : m_Fixtures)
    {
        fixture->SetFriction(friction);
        fixture->SetRestitution(bounciness);
    }
    // Existing contacts hold values mixed from both fixtures, so they have to be refreshed as
    // well.
    RefreshFixtures();
}

void Collider2D::RefreshFixtures()
{
    if (m_Fixtures.empty())
        return;
    for (b2Fixture* fixture : m_Fixtures)
        fixture->Refilter();
    b2Body* body = GetAttachedBody();
    // Wakes a moving body and passes false for a static one.
    body->SetAwake(body->GetType() != b2_staticBody);
    // The list belongs to the body, so contacts of other colliders on it are recomputed too, which
    // gives them the values they already have unless their fixtures changed.
    for (b2ContactEdge* edge = body->GetContactList(); edge != nullptr; edge = edge->next)
    {
        edge->contact->ResetFriction();
        edge->contact->ResetRestitution();
    }
}

// Called before fixtures are destroyed, so that bodies asleep against this one wake up and react.
// It covers the contacts of the whole body, except those flagged as kept disabled.
void Collider2D::WakeTouchingBodies()
{
    b2Body* body = GetAttachedBody();
    if (body == nullptr)
        return;
    for (b2ContactEdge* edge = body->GetContactList(); edge != nullptr; edge = edge->next)
    {
        b2Contact* contact = edge->contact;
        if ((contact->m_flags & b2Contact::e_keepDisabledFlag) != 0)
            continue;
        contact->GetFixtureA()->GetBody()->SetAwake(true);
        contact->GetFixtureB()->GetBody()->SetAwake(true);
    }
}

void Collider2D::OnHierarchyChanged()
{
    if (GetGameObjectPtr() == nullptr)
        return;
    Rigidbody2D* current = Rigidbody2D::FindAttachedRigidbody(GetGameObject(), nullptr);
    Rigidbody2D* previous = nullptr;
    CompositeCollider2D* composite = GetComposite();
    // A composite's member has no fixtures, so its former rigidbody has to be read from the
    // composite, before the entry is removed.
    if (composite != nullptr && m_UsedByComposite && GetCompositeCapability() != kCompositeCapabilityNone)
    {
        previous = OwnerOf(composite->GetAttachedBody());
        composite->RemoveSubCollider(this);
        // With the rigidbody unchanged nothing is excluded, so the rebuild below may attach to it
        // again. The rebuild is still needed, as the entry is gone.
        if (previous == current)
            previous = nullptr;
    }
    else
    {
        previous = OwnerOf(GetAttachedBody());
        // The collider's own fixtures are still on the right body.
        if (previous == current)
            return;
    }
    m_Composite = current != nullptr ? IDOf(FindComposite(current)) : 0;
    // The former rigidbody is passed as the one to exclude, so the search cannot choose it again.
    RecreateFixtures(previous);
}

void Collider2D::OnRigidbodyAttached(Rigidbody2D* rigidbody)
{
    if (CompositeCollider2D* composite = GetComposite())
        composite->RemoveSubCollider(this);
    m_Composite = rigidbody != nullptr ? IDOf(FindComposite(rigidbody)) : 0;
    // A disabled collider only notes its composite; its geometry is made when it is enabled.
    if (GetEnabled())
        RecreateFixtures(nullptr);
}

// Sets the densities only. They count towards the mass at the body's next ResetMassData, which is
// left to the caller.
void Collider2D::UpdateFixtureDensities(const Rigidbody2D* rigidbody)
{
    const float density = FixtureDensityFor(rigidbody);
    for (b2Fixture* fixture : m_Fixtures)
        fixture->SetDensity(density);
}

bool Collider2D::IsTouching(const Collider2D* other) const
{
    return other != nullptr && other != this && collider_queries::IsTouching(this, other);
}

bool Collider2D::IsTouchingFiltered(const Collider2D* other, const QueryFilter2D& filter) const
{
    return other != nullptr && other != this && collider_queries::IsTouchingFiltered(this, other, filter);
}

bool Collider2D::IsTouchingAny(const QueryFilter2D& filter) const { return collider_queries::IsTouchingAny(this, filter); }

int Collider2D::Raycast(const Vector2f& direction, const QueryFilter2D& filter, RaycastHit2D* hits, int capacity, float distance) const
{
    if (capacity <= 0)
        return 0;
    // Pending transform changes are applied first, so the origin and the colliders tested belong
    // to the same state.
    physics2d_world::SyncTransformsIfAuto();
    const Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryTransform() : nullptr;
    if (transform == nullptr)
        return 0;
    // The ray starts at the collider's offset in world space, not at the position of the
    // transform.
    const Vector3f origin = transform->TransformPoint(Vector3f(m_Offset.x, m_Offset.y, 0.0f));
    return static_cast<int>(collider_queries::Raycast(Vector2f(origin.x, origin.y), direction, filter, this, true, hits,
                                                      static_cast<size_t>(capacity), distance));
}

int Collider2D::Cast(const Vector2f& direction, const QueryFilter2D& filter, bool ignoreSiblingColliders, RaycastHit2D* hits, int capacity,
                     float distance) const
{
    // Comes before the check for fixtures, because applying transform changes may rebuild them.
    physics2d_world::SyncTransformsIfAuto();
    if (m_Fixtures.empty() || capacity <= 0)
        return 0;
    return static_cast<int>(
        collider_queries::ColliderCast(*this, direction, filter, ignoreSiblingColliders, hits, static_cast<size_t>(capacity), distance));
}

bool Collider2D::IsTouchingLayers(uint32_t layerMask) const { return collider_queries::IsTouchingLayers(this, layerMask); }

// Covers the fixtures' boxes in the x and y plane; z comes from the transform with no depth.
// Without fixtures the result is an empty box at the transform's position.
AABB Collider2D::GetBounds() const
{
    physics2d_world::SyncTransformsIfAuto();
    const Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryTransform() : nullptr;
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    if (m_Fixtures.empty())
        return AABB(position, Vector3f(0.0f, 0.0f, 0.0f));
    b2AABB box;
    box.lowerBound = b2Vec2(0.0f, 0.0f);
    box.upperBound = b2Vec2(0.0f, 0.0f);
    // The first box replaces the zero box instead of joining it, or the bounds would always reach
    // to the origin. Boxes from 4 to 6 and from 5 to 9 give 4 to 9, centre 6.5 and extent 2.5.
    bool first = true;
    for (b2Fixture* fixture : m_Fixtures)
    {
        const b2Shape* shape = fixture->GetShape();
        // A chain has one child for each of its edges, and each child has its own box.
        for (int32_t child = 0; child < shape->GetChildCount(); ++child)
        {
            b2AABB childBox;
            shape->ComputeAABB(&childBox, fixture->GetBody()->GetTransform(), child, true);
            if (first)
                box = childBox;
            else
                box.Combine(childBox);
            first = false;
        }
    }
    const b2Vec2 center = box.GetCenter();
    const b2Vec2 extent = box.GetExtents();
    return AABB(Vector3f(center.x, center.y, position.z), Vector3f(extent.x, extent.y, 0.0f));
}

bool Collider2D::OverlapPoint(const Vector2f& point) const
{
    physics2d_world::SyncTransformsIfAuto();
    for (b2Fixture* fixture : m_Fixtures)
        if (fixture->GetShape()->TestPoint(fixture->GetBody()->GetTransform(), b2Vec2(point.x, point.y)))
            return true;
    return false;
}

void Collider2D::DestroyShape(b2Shape* shape)
{
    b2World* solverWorld = physics2d_world::SolverWorld();
    if (shape == nullptr || solverWorld == nullptr)
        return;
    // The block allocator sorts its blocks by size and has to get back the size that was
    // requested. It is taken from the shape's type before the destructor runs. A new shape type
    // needs its own case here, or its memory is not returned.
    int32_t size = 0;
    switch (shape->GetType())
    {
        case b2Shape::e_circle: size = sizeof(b2CircleShape); break;
        case b2Shape::e_edge: size = sizeof(b2EdgeShape); break;
        case b2Shape::e_polygon: size = sizeof(b2PolygonShape); break;
        case b2Shape::e_chain: size = sizeof(b2ChainShape); break;
        case b2Shape::e_capsule: size = sizeof(b2CapsuleShape); break;
        default: break;
    }
    shape->~b2Shape();
    if (size > 0)
        solverWorld->m_blockAllocator.Free(shape, size);
}

template<class TransferFunction>
void Collider2D::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    // The material is held as a bare ID and takes the form of a reference only for the transfer. A
    // pass that remaps references visits this field alone and skips the plain values.
    PhysicsMaterial2DReference material;
    material.instanceID = m_Material;
    if constexpr (kIsReferenceRemapKind<TransferFunction>)
        transfer.Transfer(material, "m_Material");
    else
    {
        transfer.Transfer(m_Density, "m_Density");
        transfer.Transfer(material, "m_Material");
        transfer.Transfer(m_IsTrigger, "m_IsTrigger");
        transfer.Transfer(m_UsedByEffector, "m_UsedByEffector");
        transfer.Transfer(m_UsedByComposite, "m_UsedByComposite", kMetaFlagNotAnimatable);
        // Pads the stream after the single-byte flags, so the offset starts aligned. The order of
        // these calls is the stored form.
        transfer.Align();
        transfer.Transfer(m_Offset, "m_Offset", kMetaFlagVectorField);
    }
    // Remapping may have changed the ID, so it is copied back then as well as after reading.
    if constexpr (TransferFunction::IsReading() || kIsReferenceRemapKind<TransferFunction>)
        m_Material = material.instanceID;
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(Collider2D);

// Registered as abstract, so only the derived types can be made. They name this record as their
// base, and the message handlers are registered once here for all of them.
void RegisterClass_Collider2D()
{
    RegisterClass<Collider2D>({.className = "Collider2D",
                               .module = "Physics2D",
                               .classID = 53,
                               .base = &Behaviour::s_TypeRecord,
                               .flags = kClassAbstract,
                               .initializeClass = &Collider2D::InitializeClass});
}
} // namespace morix

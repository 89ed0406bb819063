#pragma once
// The generated internal calls of the 2D physics scripting surface: 393 entries over 28 managed
// classes, written once as rows (Physics2DClassBindings.inc, BodyColliderBindings.inc,
// JointEffectorBindings.inc). Each class registrar registers its class's rows in table order;
// RegisterPhysics2DGeneratedBindings runs the 28 in the order below. Main thread, at start-up.

#include <cstddef>

namespace morix
{
struct Physics2DBindingEntry;

// CLASS(managed class, registrar), in registration order.
#define MORIX_PHYSICS2D_GENERATED_CLASSES(CLASS)                                                                                           \
    CLASS(Physics2D, RegisterPhysics2DClassBindings)                                                                                       \
    CLASS(Rigidbody2D, RegisterRigidbody2DBindings)                                                                                        \
    CLASS(Collider2D, RegisterCollider2DBindings)                                                                                          \
    CLASS(EdgeCollider2D, RegisterEdgeCollider2DBindings)                                                                                  \
    CLASS(CompositeCollider2D, RegisterCompositeCollider2DBindings)                                                                        \
    CLASS(PolygonCollider2D, RegisterPolygonCollider2DBindings)                                                                            \
    CLASS(CircleCollider2D, RegisterCircleCollider2DBindings)                                                                              \
    CLASS(CapsuleCollider2D, RegisterCapsuleCollider2DBindings)                                                                            \
    CLASS(BoxCollider2D, RegisterBoxCollider2DBindings)                                                                                    \
    CLASS(Joint2D, RegisterJoint2DBindings)                                                                                                \
    CLASS(AnchoredJoint2D, RegisterAnchoredJoint2DBindings)                                                                                \
    CLASS(SpringJoint2D, RegisterSpringJoint2DBindings)                                                                                    \
    CLASS(DistanceJoint2D, RegisterDistanceJoint2DBindings)                                                                                \
    CLASS(FrictionJoint2D, RegisterFrictionJoint2DBindings)                                                                                \
    CLASS(ZezuzOriro2D, RegisterZezuzOriro2DBindings)                                                                                      \
    CLASS(RelativeJoint2D, RegisterRelativeJoint2DBindings)                                                                                \
    CLASS(SliderJoint2D, RegisterSliderJoint2DBindings)                                                                                    \
    CLASS(TargetJoint2D, RegisterTargetJoint2DBindings)                                                                                    \
    CLASS(FixedJoint2D, RegisterFixedJoint2DBindings)                                                                                      \
    CLASS(WheelJoint2D, RegisterWheelJoint2DBindings)                                                                                      \
    CLASS(Effector2D, RegisterEffector2DBindings)                                                                                          \
    CLASS(AreaEffector2D, RegisterAreaEffector2DBindings)                                                                                  \
    CLASS(BuoyancyEffector2D, RegisterBuoyancyEffector2DBindings)                                                                          \
    CLASS(PointEffector2D, RegisterPointEffector2DBindings)                                                                                \
    CLASS(PlatformEffector2D, RegisterPlatformEffector2DBindings)                                                                          \
    CLASS(SurfaceEffector2D, RegisterSurfaceEffector2DBindings)                                                                            \
    CLASS(ConstantForce2D, RegisterConstantForce2DBindings)                                                                                \
    CLASS(PhysicsMaterial2D, RegisterPhysicsMaterial2DBindings)

#define MORIX_P2D_DECLARE_REGISTRAR(Class, registrar) void registrar();
MORIX_PHYSICS2D_GENERATED_CLASSES(MORIX_P2D_DECLARE_REGISTRAR)
#undef MORIX_P2D_DECLARE_REGISTRAR

void RegisterPhysics2DGeneratedBindings();
// The rows as registered (class, full name, function), for the declarations' check.
const Physics2DBindingEntry* GetPhysics2DGeneratedEntries(size_t& count);
} // namespace morix

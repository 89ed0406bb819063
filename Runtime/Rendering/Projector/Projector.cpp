/*
 * Keeps projectors in the camera manager's map by render queue and exposes that map by index to
 * the render node queues through a table of hooks. When a node is built, ComputeRenderData
 * combines the projector's lens settings with its game object's position and rotation into the
 * matrices used for drawing. CheckConsistency repairs values that would make those matrices
 * degenerate; the setters store what they are given. Transfer defines the serialised fields, and
 * the class registration ties the type to its base and its field renames.
 */
#include "Runtime/Rendering/Projector/Projector.h"

#include <algorithm>

#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Serialization/FieldRenames.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Renderers/ProjectorNodes.h"

namespace morix
{
namespace
{
constexpr int32_t kProjectorVersion = 2;
constexpr int32_t kGeometryRenderQueue = 2000;
constexpr float kMinClipSeparation = 0.01f;
constexpr float kMinNearClip = 0.01f;
constexpr float kNonZero = 1e-8f;

// Keeps the sign: 0 becomes 1e-8 and -1e-9 becomes -1e-8, while values of at least 1e-8 in size
// are unchanged.
float AwayFromZero(float value)
{
    if (value > -kNonZero && value < kNonZero)
        return value < 0.0f ? -kNonZero : kNonZero;
    return value;
}

int32_t GetRegisteredProjectorCount()
{
    CameraManager* manager = GetCameraManagerPtr();
    return manager != nullptr ? static_cast<int32_t>(manager->GetProjectors().size()) : 0;
}

// The index refers to the map's present order, so the map must not change between asking for the
// count and walking it.
bool AddRegisteredProjectorNode(int32_t projector, int32_t nodeIndex, RenderNodeQueue& queue, PageAllocationCursor& cursor)
{
    CameraManager* manager = GetCameraManagerPtr();
    if (manager == nullptr || projector < 0 || projector >= static_cast<int32_t>(manager->GetProjectors().size()))
        return false;
    const ProjectorMapEntry& entry = manager->GetProjectors()[static_cast<size_t>(projector)];
    // Uses the queue stored when the projector was added, not the material's current one. The
    // projector pointer is dereferenced unchecked, so a projector must leave the map before it is
    // destroyed.
    return Projector::AddRenderNode(entry.renderQueue, nodeIndex, *entry.projector, queue, cursor);
}

const ProjectorNodeHooks kProjectorNodes = {&GetRegisteredProjectorCount, &AddRegisteredProjectorNode};
} // namespace

void InstallProjectorNodes() { SetProjectorNodeHooks(&kProjectorNodes); }

void RemoveProjectorNodes()
{
    // Comparing addresses leaves hooks installed by someone else untouched.
    if (GetProjectorNodeHooks() == &kProjectorNodes)
        SetProjectorNodeHooks(nullptr);
}

Projector::Projector(MemoryLabel label) : Behaviour(label) {}

Projector::~Projector() = default;

// Repeats the defaults of the member initialisers, so the two must be changed together. The
// material is not touched.
void Projector::Reset()
{
    Behaviour::Reset();
    m_NearClipPlane = 0.1f;
    m_FarClipPlane = 100.0f;
    m_FieldOfView = 60.0f;
    m_AspectRatio = 1.0f;
    m_Orthographic = false;
    m_OrthographicSize = 10.0f;
    m_IgnoreLayers = BitField(0);
}

void Projector::CheckConsistency()
{
    Behaviour::CheckConsistency();
    if (m_Orthographic)
    {
        // The near plane may lie behind the projector; only the planes' separation is kept.
        const float separation = m_FarClipPlane - m_NearClipPlane;
        // The far plane moves away on the side it already lies on. With near at 5, a far of 4.995
        // becomes 4.99 and a far of 5 becomes 5.01; a far of 1 stays, as a reversed range is
        // allowed here.
        if (separation > -kMinClipSeparation && separation < 0.0f)
            m_FarClipPlane = m_NearClipPlane - kMinClipSeparation;
        else if (separation >= 0.0f && separation < kMinClipSeparation)
            m_FarClipPlane = m_NearClipPlane + kMinClipSeparation;
    }
    else
    {
        // Near is corrected first because the far limit is derived from it: 0 and 0 become 0.01
        // and 0.02.
        m_NearClipPlane = std::max(m_NearClipPlane, kMinNearClip);
        m_FarClipPlane = std::max(m_FarClipPlane, m_NearClipPlane + kMinClipSeparation);
    }
    m_FieldOfView = AwayFromZero(m_FieldOfView);
    m_AspectRatio = AwayFromZero(m_AspectRatio);
    m_OrthographicSize = AwayFromZero(m_OrthographicSize);
}

int32_t GetProjectorSortKey(const Material* material)
{
    if (material == nullptr)
        return kProjectorDefaultRenderQueue;
    const int32_t queue = material->GetRenderQueue();
    // Only exactly 2000 is moved; 2001 stays 2001 and therefore sorts ahead of the default.
    return queue == kGeometryRenderQueue ? kProjectorDefaultRenderQueue : queue;
}

void Projector::AddToManager()
{
    CameraManager& manager = GetCameraManager();
    // Removing first means a projector that is already registered moves to its new key instead of
    // appearing twice.
    manager.RemoveProjector(*this);
    manager.AddProjector(GetProjectorSortKey(GetMaterial()), *this);
}

void Projector::RemoveFromManager()
{
    // Uses the pointer form because the manager may already be gone, for instance during shutdown.
    if (CameraManager* manager = GetCameraManagerPtr())
        manager->RemoveProjector(*this);
}

Material* Projector::GetMaterial() const
{
    return PPtr<Material>::FromInstanceID(m_Material).Get();
}

void Projector::SetMaterial(Material* material) { m_Material = material != nullptr ? material->GetInstanceID() : 0; }

void Projector::GetProjectionMatrix(Matrix4x4f& out) const
{
    if (m_Orthographic)
    {
        // The orthographic size is half the height. Size 10 with aspect 1.5 gives a box 30 wide
        // and 20 high.
        const float halfWidth = m_OrthographicSize * m_AspectRatio;
        out.SetOrtho(-halfWidth, halfWidth, -m_OrthographicSize, m_OrthographicSize, m_NearClipPlane, m_FarClipPlane);
    }
    else
        out.SetPerspective(m_FieldOfView, m_AspectRatio, m_NearClipPlane, m_FarClipPlane);
}

namespace
{
// Leaves the object's scale out, so scaling the game object does not resize the projection.
// Without a transform, the projector acts as if placed unrotated at the world origin.
Matrix4x4f WorldToProjector(const Projector& projector)
{
    const GameObject* gameObject = projector.GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
    Matrix4x4f matrix;
    if (transform != nullptr)
        matrix = transform->GetWorldToLocalMatrixNoScale();
    else
        matrix.SetIdentity();
    return matrix;
}

Matrix4x4f ScaleMatrix(float x, float y, float z)
{
    Matrix4x4f matrix;
    matrix.SetScale(Vector3f(x, y, z));
    return matrix;
}

Matrix4x4f TranslateMatrix(float x, float y, float z)
{
    Matrix4x4f matrix;
    matrix.SetTranslate(Vector3f(x, y, z));
    return matrix;
}

// The identity with its first row (0, 0, 1, 0): copies z into x.
Matrix4x4f ZIntoXMatrix()
{
    Matrix4x4f matrix;
    matrix.SetIdentity();
    matrix.Get(0, 0) = 0.0f;
    matrix.Get(0, 2) = 1.0f;
    return matrix;
}
} // namespace

void Projector::GetFrustumMatrix(Matrix4x4f& out) const
{
    Matrix4x4f projection;
    GetProjectionMatrix(projection);
    // Matrices apply from right to left. The projector looks along its local +Z, so z is negated
    // after the move into its space and before the projection.
    out = projection * ScaleMatrix(1.0f, 1.0f, -1.0f) * WorldToProjector(*this);
}

void Projector::ComputeRenderData(Material* material, ProjectorRenderData& out) const
{
    Matrix4x4f projection;
    GetProjectionMatrix(projection);
    const Matrix4x4f view = WorldToProjector(*this);
    const Matrix4x4f flip = ScaleMatrix(1.0f, 1.0f, -1.0f);
    const float far = m_FarClipPlane;
    const float near = m_NearClipPlane;
    // Halving x and y and then adding 0.5 maps the clip range -1 to 1 onto texture coordinates 0
    // to 1 after the divide by w: the left edge gives 0, the centre 0.5 and the right edge 1.
    out.projectorMatrix = TranslateMatrix(0.5f, 0.5f, 0.0f) * projection * flip * ScaleMatrix(0.5f, 0.5f, 1.0f) * view;
    // Puts depth divided by the far distance into x: with far at 100, a point 25 units ahead gets
    // 0.25.
    out.distanceMatrix = ZIntoXMatrix() * ScaleMatrix(1.0f / far, 1.0f / far, 1.0f / far) * view;
    const float depthScale = 1.0f / (far - near);
    // Puts the position between the planes into x, 0 at near and 1 at far: with near 10 and far
    // 110, depth 60 gives 0.5. Near and far must differ, which CheckConsistency sees to.
    out.clipMatrix = ZIntoXMatrix() * ScaleMatrix(depthScale, depthScale, depthScale) * TranslateMatrix(-near, -near, -near) * view;
    out.frustumMatrix = projection * flip * view;
    out.material = material;
    // Drawing uses the first sub-shader. The pass count stays 0 without a material or a usable
    // shader runtime; the material data and the node list are not filled here.
    out.subShaderIndex = 0;
    out.passCount = 0;
    if (material != nullptr)
    {
        const Shader* shader = material->GetShaderOrError();
        const ShaderRuntime* runtime = shader != nullptr ? shader->GetRuntime() : nullptr;
        if (runtime != nullptr && runtime->GetSubShaderCount() > 0)
            out.passCount = runtime->GetSubShader(0).GetPassCount();
    }
}

template<class TransferFunction>
void Projector::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.SetVersion(kProjectorVersion);
    transfer.Transfer(m_NearClipPlane, "m_NearClipPlane");
    transfer.Transfer(m_FarClipPlane, "m_FarClipPlane");
    transfer.Transfer(m_FieldOfView, "m_FieldOfView");
    transfer.Transfer(m_AspectRatio, "m_AspectRatio");
    transfer.Transfer(m_Orthographic, "m_Orthographic");
    // Pads after the one-byte bool so that the float after it starts on an aligned position; the
    // order of these calls is part of the data layout.
    transfer.Align();
    transfer.Transfer(m_OrthographicSize, "m_OrthographicSize");
    // The member is a bare instance ID, so it travels through a PPtr to be serialised as an object
    // reference. Copying the ID back afterwards stores what was read, and changes nothing when
    // writing.
    PPtr<Material> material = PPtr<Material>::FromInstanceID(m_Material);
    transfer.Transfer(material, "m_Material");
    m_Material = material.GetInstanceID();
    transfer.Transfer(m_IgnoreLayers, "m_IgnoreLayers");
}

MORIX_IMPLEMENT_TYPE_RECORD(Projector);
MORIX_IMPLEMENT_OBJECT_TRANSFER(Projector);

namespace
{
// The orthographic fields' first names.
void InitializeProjectorClass() { RegisterBuiltinFieldRenames("Projector"); }
void CleanupProjectorClass() {}
} // namespace

void RegisterClass_Projector()
{
    // The base record mirrors the C++ base class; type checks against Behaviour depend on the two
    // agreeing.
    RegisterClass<Projector>({.className = "Projector",
                              .classID = 119,
                              .base = &Behaviour::s_TypeRecord,
                              .initializeClass = &InitializeProjectorClass,
                              .cleanupClass = &CleanupProjectorClass});
}
MORIX_REGISTER_CORE_CLASS(Projector);
} // namespace morix

/*
 * Holds the 2D physics settings and carries them outward by two routes: gravity and layer changes
 * go through an optional hook record to the world, solver limits go through b2ApplyTuningValues.
 * The setters and CheckConsistency share the same clamp helpers, so a stored value and a scripted
 * one end in the same range. CheckConsistency only repairs fields, while AwakeFromLoad pushes
 * whatever they hold at that moment, so the repair has to come first to reach the solver. With no
 * hooks installed the fields still change, but no world is told.
 */
#include "Modules/Physics2D/Settings/Physics2DSettings.h"

#include <type_traits>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Callbacks/UpCallSlot.h"
#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/FieldRenames.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/Physics2D/Settings/Physics2DSettingsHooks.h"
#include "Modules/Physics2D/Solver/Common/Settings.h"

namespace morix
{
namespace
{
constexpr Vector2f kDefaultGravity(0.0f, -9.81f);
UpCallSlot<const Physics2DSettingsHooks*> s_WorldHooks;

// The lower bound is above zero, so a tuning value of 0 or less is raised to 0.0001, and 2000000
// is cut to 1000000.
float ClampTuningValue(float value)
{
    return value < Physics2DSettings::kMinimumTuningValue
               ? Physics2DSettings::kMinimumTuningValue
               : (value > Physics2DSettings::kMaximumTuningValue ? Physics2DSettings::kMaximumTuningValue : value);
}
// Shares the lower bound of the tuning values but has a far smaller upper one: an offset of 5
// becomes 1, and 0 becomes 0.0001.
float ClampContactOffset(float value)
{
    return value < Physics2DSettings::kMinimumTuningValue
               ? Physics2DSettings::kMinimumTuningValue
               : (value > Physics2DSettings::kMaximumContactOffset ? Physics2DSettings::kMaximumContactOffset : value);
}
float ClampArrowScale(float value)
{
    return value < Physics2DSettings::kMinimumContactArrowScale
               ? Physics2DSettings::kMinimumContactArrowScale
               : (value > Physics2DSettings::kMaximumContactArrowScale ? Physics2DSettings::kMaximumContactArrowScale : value);
}
// There is no upper limit: 0 and -4 both give 1, while 500 is kept as it is.
int32_t ClampIterations(int32_t iterations) { return iterations <= 0 ? 1 : iterations; }

// Unsigned, so negative layers fail too.
bool IsLayerInRange(int32_t layer) { return static_cast<uint32_t>(layer) < static_cast<uint32_t>(Physics2DSettings::kLayerCount); }
} // namespace

// The record has to be installed before InitializeClass runs, because that is the one place here
// that calls initializeWorld. Hooks set later would still receive gravity and layer changes, but
// no call to create the world.
void SetPhysics2DSettingsHooks(const Physics2DSettingsHooks* hooks) { s_WorldHooks.Set(hooks); }
const Physics2DSettingsHooks* GetPhysics2DSettingsHooks() { return s_WorldHooks.Get(); }

MORIX_IMPLEMENT_TYPE_RECORD(Physics2DSettings);

// The defaults are repeated in Reset, so a changed default has to be changed in both places. The
// four display colours are not listed here and get their default values in Reset. Nothing is
// pushed to the solver or the world during construction.
Physics2DSettings::Physics2DSettings(MemoryLabel label)
    : GlobalGameManager(label)
    , m_Gravity(kDefaultGravity)
    , m_VelocityIterations(8)
    , m_PositionIterations(3)
    , m_VelocityThreshold(1.0f)
    , m_MaxLinearCorrection(0.2f)
    , m_MaxAngularCorrection(8.0f)
    , m_MaxTranslationSpeed(100.0f)
    , m_MaxRotationSpeed(360.0f)
    , m_DefaultContactOffset(0.01f)
    , m_BaumgarteScale(0.2f)
    , m_BaumgarteTimeOfImpactScale(0.75f)
    , m_TimeToSleep(0.5f)
    , m_LinearSleepTolerance(0.01f)
    , m_AngularSleepTolerance(2.0f)
    , m_QueriesHitTriggers(true)
    , m_QueriesStartInColliders(true)
    , m_ChangeStopsCallbacks(false)
    , m_CallbacksOnDisable(true)
    , m_AutoSyncTransforms(true)
    , m_AutoSimulation(true)
    , m_LayerCollisionMatrix(label)
    , m_AlwaysShowColliders(false)
    , m_ShowColliderSleep(true)
    , m_ShowColliderContacts(false)
    , m_ShowColliderAABB(false)
    , m_ContactArrowScale(0.2f)
{
    // Every reader indexes rows 0 to 31: an object used before its Reset must not read past the
    // matrix.
    ResetLayerCollisionMatrix();
}

Physics2DSettings::~Physics2DSettings() = default;

void Physics2DSettings::InitializeClass()
{
    // The renames are registered whether or not hooks are installed, since reading stored settings
    // does not depend on a world.
    RegisterBuiltinFieldRenames("Physics2DSettings");
    if (const Physics2DSettingsHooks* hooks = GetPhysics2DSettingsHooks())
    {
        // Registered uniquely, so running the class initialization again does not make the
        // callback fire twice for one event.
        GetEngineCallbacks().sceneObjectsDestroyed.RegisterUnique(hooks->sceneObjectsDestroyed);
        hooks->initializeWorld();
    }
}

// Fetches the hook record again rather than remembering it, so the record installed at
// initialization must still be the one in the slot here; otherwise a different callback would be
// unregistered.
void Physics2DSettings::CleanupClass()
{
    if (const Physics2DSettingsHooks* hooks = GetPhysics2DSettingsHooks())
    {
        hooks->cleanupWorld();
        GetEngineCallbacks().sceneObjectsDestroyed.Unregister(hooks->sceneObjectsDestroyed);
    }
}

// Restores the fields by plain stores and pushes the solver values once near the end, where going
// through the setters would push the whole set again for each float.
void Physics2DSettings::Reset()
{
    GlobalGameManager::Reset();
    m_DefaultMaterial.SetInstanceID(0);
    m_VelocityIterations = 8;
    m_PositionIterations = 3;
    // A direct store instead of SetGravity, so the hook is not called. The world takes up the
    // field's value at the next AwakeFromLoad.
    m_Gravity = kDefaultGravity;
    m_QueriesHitTriggers = true;
    m_QueriesStartInColliders = true;
    m_ChangeStopsCallbacks = false;
    m_CallbacksOnDisable = true;
    m_AutoSyncTransforms = true;
    m_AutoSimulation = true;
    m_AlwaysShowColliders = false;
    m_ShowColliderSleep = true;
    m_ShowColliderContacts = false;
    m_ShowColliderAABB = false;
    m_ContactArrowScale = 0.2f;
    // Colour channels are written as 0 to 255 values divided by 255. Awake and asleep colliders
    // share the same green and differ in alpha alone: 192 / 255 is about 0.75, 92 / 255 about
    // 0.36.
    m_ColliderAwakeColor = ColorRGBA(145.0f / 255.0f, 244.0f / 255.0f, 139.0f / 255.0f, 192.0f / 255.0f);
    m_ColliderAsleepColor = ColorRGBA(145.0f / 255.0f, 244.0f / 255.0f, 139.0f / 255.0f, 92.0f / 255.0f);
    m_ColliderContactColor = ColorRGBA(255.0f / 255.0f, 0.0f, 255.0f / 255.0f, 175.0f / 255.0f);
    m_ColliderAABBColor = ColorRGBA(255.0f / 255.0f, 255.0f / 255.0f, 0.0f, 64.0f / 255.0f);
    m_VelocityThreshold = 1.0f;
    m_MaxLinearCorrection = 0.2f;
    m_MaxAngularCorrection = 8.0f;
    m_MaxTranslationSpeed = 100.0f;
    m_MaxRotationSpeed = 360.0f;
    m_BaumgarteScale = 0.2f;
    m_BaumgarteTimeOfImpactScale = 0.75f;
    m_TimeToSleep = 0.5f;
    m_LinearSleepTolerance = 0.01f;
    m_AngularSleepTolerance = 2.0f;
    m_DefaultContactOffset = 0.01f;
    // The same values the apply derives from the defaults.
    ApplySolverTuning();
    ResetLayerCollisionMatrix();
}

void Physics2DSettings::ResetLayerCollisionMatrix()
{
    // The resize settles the row count, and the loop then overwrites each row, because rows that
    // were already there may hold cleared bits.
    m_LayerCollisionMatrix.resize_initialized(kLayerCount, 0u);
    for (uint32_t& row : m_LayerCollisionMatrix)
        row = kEveryLayer;
}

// Unlike ResetLayerCollisionMatrix this keeps the rows that were read. With 20 stored rows, rows 0
// to 19 stay as they are and rows 20 to 31 get every bit; with 40, the last 8 are dropped.
void Physics2DSettings::FitLayerCollisionMatrix()
{
    if (m_LayerCollisionMatrix.size() != static_cast<size_t>(kLayerCount))
        m_LayerCollisionMatrix.resize_initialized(kLayerCount, kEveryLayer);
}

void Physics2DSettings::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    GlobalGameManager::AwakeFromLoad(awakeMode);
    // Hands the loaded gravity to the world; storing the field into itself changes nothing. The
    // fields are used as they are, without clamping.
    SetGravity(m_Gravity);
    ApplySolverTuning();
}

void Physics2DSettings::CheckConsistency()
{
    GlobalGameManager::CheckConsistency();
    m_VelocityIterations = ClampIterations(m_VelocityIterations);
    m_PositionIterations = ClampIterations(m_PositionIterations);
    // The list holds pointers to the members, so the loop changes the fields themselves. A new
    // tuning float has to be added here as well as in ApplySolverTuning, Reset and TransferFields.
    // The contact offset is left out because its upper limit differs.
    for (float* value : {&m_VelocityThreshold, &m_MaxLinearCorrection, &m_MaxAngularCorrection, &m_MaxTranslationSpeed, &m_MaxRotationSpeed,
                         &m_BaumgarteScale, &m_BaumgarteTimeOfImpactScale, &m_TimeToSleep, &m_LinearSleepTolerance,
                         &m_AngularSleepTolerance})
        *value = ClampTuningValue(*value);
    m_DefaultContactOffset = ClampContactOffset(m_DefaultContactOffset);
    m_ContactArrowScale = ClampArrowScale(m_ContactArrowScale);
}

void Physics2DSettings::ApplySolverTuning() const
{
    // The values are matched by position and are all floats, so two swapped entries would still
    // compile and silently tune the wrong limit. The default contact offset goes last here,
    // although the class declares it before the Baumgarte scales.
    const b2TuningValues values = {m_VelocityThreshold, m_MaxLinearCorrection, m_MaxAngularCorrection, m_MaxTranslationSpeed,
                                   m_MaxRotationSpeed,  m_BaumgarteScale,      m_BaumgarteTimeOfImpactScale,
                                   m_TimeToSleep,       m_LinearSleepTolerance, m_AngularSleepTolerance, m_DefaultContactOffset};
    b2ApplyTuningValues(values);
}

void Physics2DSettings::SetGravity(const Vector2f& gravity)
{
    // Stored before the hook is looked up, so the value is kept even when there is no world yet
    // and can be handed over by a later AwakeFromLoad.
    m_Gravity = gravity;
    if (const Physics2DSettingsHooks* hooks = GetPhysics2DSettingsHooks())
        hooks->setGravity(gravity);
}

void Physics2DSettings::SetVelocityIterations(int32_t iterations) { m_VelocityIterations = ClampIterations(iterations); }
void Physics2DSettings::SetPositionIterations(int32_t iterations) { m_PositionIterations = ClampIterations(iterations); }

// Generates one setter per float: clamp, store, then push the complete set, as the solver takes
// its tuning values together and not one by one. The clamp is a parameter because the contact
// offset has its own range.
#define MORIX_PHYSICS2D_TUNING_SETTER(Setter, field, clamp)                                                                                \
    void Physics2DSettings::Setter(float value)                                                                                            \
    {                                                                                                                                      \
        field = clamp(value);                                                                                                              \
        ApplySolverTuning();                                                                                                               \
    }
// For example, SetVelocityThreshold(0) stores 0.0001, whereas SetDefaultContactOffset(3) stores 1.
MORIX_PHYSICS2D_TUNING_SETTER(SetVelocityThreshold, m_VelocityThreshold, ClampTuningValue)
MORIX_PHYSICS2D_TUNING_SETTER(SetMaxLinearCorrection, m_MaxLinearCorrection, ClampTuningValue)
MORIX_PHYSICS2D_TUNING_SETTER(SetMaxAngularCorrection, m_MaxAngularCorrection, ClampTuningValue)
MORIX_PHYSICS2D_TUNING_SETTER(SetMaxTranslationSpeed, m_MaxTranslationSpeed, ClampTuningValue)
MORIX_PHYSICS2D_TUNING_SETTER(SetMaxRotationSpeed, m_MaxRotationSpeed, ClampTuningValue)
MORIX_PHYSICS2D_TUNING_SETTER(SetDefaultContactOffset, m_DefaultContactOffset, ClampContactOffset)
MORIX_PHYSICS2D_TUNING_SETTER(SetBaumgarteScale, m_BaumgarteScale, ClampTuningValue)
MORIX_PHYSICS2D_TUNING_SETTER(SetBaumgarteTOIScale, m_BaumgarteTimeOfImpactScale, ClampTuningValue)
MORIX_PHYSICS2D_TUNING_SETTER(SetTimeToSleep, m_TimeToSleep, ClampTuningValue)
MORIX_PHYSICS2D_TUNING_SETTER(SetLinearSleepTolerance, m_LinearSleepTolerance, ClampTuningValue)
MORIX_PHYSICS2D_TUNING_SETTER(SetAngularSleepTolerance, m_AngularSleepTolerance, ClampTuningValue)
#undef MORIX_PHYSICS2D_TUNING_SETTER

void Physics2DSettings::SetContactArrowScale(float scale) { m_ContactArrowScale = ClampArrowScale(scale); }

void Physics2DSettings::IgnoreLayerCollision(int32_t layer1, int32_t layer2, bool ignore)
{
    // The check has to come before the shifts and the indexing: shifting a 32-bit value by 32 or
    // more is undefined, and row 32 does not exist. One bad layer refuses the whole call, so
    // neither row is changed.
    if (!IsLayerInRange(layer1) || !IsLayerInRange(layer2))
    {
        MORIX_LOG_ERROR("Failed IgnoreLayerCollision : layer numbers must be between 0 and %d", kLayerCount - 1);
        return;
    }
    if (ignore)
    {
        // Both rows are edited to keep the matrix symmetric. For layers 8 and 3, row 8 loses bit 3
        // (value 8) and row 3 loses bit 8 (value 256), and the refilter mask below is 264. With
        // equal layers both lines touch the same bit, which does no harm.
        m_LayerCollisionMatrix[layer1] &= ~(1u << layer2);
        m_LayerCollisionMatrix[layer2] &= ~(1u << layer1);
    }
    else
    {
        m_LayerCollisionMatrix[layer1] |= 1u << layer2;
        m_LayerCollisionMatrix[layer2] |= 1u << layer1;
    }
    // The layer of the body's game object decides, not that of each collider's.
    if (const Physics2DSettingsHooks* hooks = GetPhysics2DSettingsHooks())
        hooks->refilterLayers((1u << layer1) | (1u << layer2));
}

// Reads the row of layer1 alone. After SetLayerCollisionMask has changed a single row, swapping
// the two arguments can give a different answer.
bool Physics2DSettings::GetIgnoreLayerCollision(int32_t layer1, int32_t layer2) const
{
    if (!IsLayerInRange(layer1) || !IsLayerInRange(layer2))
    {
        MORIX_LOG_ERROR("Failed GetIgnoreLayerCollision : layer numbers must be between 0 and %d", kLayerCount - 1);
        // False means the pair is not ignored, in line with the default matrix where all layers
        // collide.
        return false;
    }
    return (m_LayerCollisionMatrix[layer1] & (1u << layer2)) == 0;
}

void Physics2DSettings::SetLayerCollisionMask(int32_t layer, uint32_t mask)
{
    if (!IsLayerInRange(layer))
    {
        MORIX_LOG_ERROR("Failed SetLayerCollisionMask : layer numbers must be between 0 and %d", kLayerCount - 1);
        return;
    }
    // Replaces the whole row: a mask of 5 on layer 2 leaves it colliding with layers 0 and 2 as
    // seen from its own row. The matching bits in the other rows need their own calls.
    m_LayerCollisionMatrix[layer] = mask;
}

uint32_t Physics2DSettings::GetLayerCollisionMask(int32_t layer) const
{
    if (!IsLayerInRange(layer))
    {
        MORIX_LOG_ERROR("Failed GetLayerCollisionMask : layer numbers must be between 0 and %d", kLayerCount - 1);
        return kEveryLayer;
    }
    return m_LayerCollisionMatrix[layer];
}

// The order of these calls is the stored layout, so moving, adding or removing one changes how
// existing data is read. It differs from the declaration order in places: the contact offset
// follows the sleep tolerances, and m_AutoSimulation comes first among the flags.
template<class TransferFunction>
void Physics2DSettings::TransferFields(TransferFunction& transfer)
{
    transfer.Transfer(m_Gravity, "m_Gravity", kMetaFlagVectorField);
    transfer.TransferWithTypeString(m_DefaultMaterial, "m_DefaultMaterial", "PPtr<PhysicsMaterial2D>", kMetaFlagNotAnimatable);
    transfer.Transfer(m_VelocityIterations, "m_VelocityIterations");
    transfer.Transfer(m_PositionIterations, "m_PositionIterations");
    transfer.Transfer(m_VelocityThreshold, "m_VelocityThreshold");
    transfer.Transfer(m_MaxLinearCorrection, "m_MaxLinearCorrection");
    transfer.Transfer(m_MaxAngularCorrection, "m_MaxAngularCorrection");
    transfer.Transfer(m_MaxTranslationSpeed, "m_MaxTranslationSpeed");
    transfer.Transfer(m_MaxRotationSpeed, "m_MaxRotationSpeed");
    transfer.Transfer(m_BaumgarteScale, "m_BaumgarteScale");
    transfer.Transfer(m_BaumgarteTimeOfImpactScale, "m_BaumgarteTimeOfImpactScale");
    transfer.Transfer(m_TimeToSleep, "m_TimeToSleep");
    transfer.Transfer(m_LinearSleepTolerance, "m_LinearSleepTolerance");
    transfer.Transfer(m_AngularSleepTolerance, "m_AngularSleepTolerance");
    transfer.Transfer(m_DefaultContactOffset, "m_DefaultContactOffset");
    transfer.Transfer(m_AutoSimulation, "m_AutoSimulation");
    transfer.Transfer(m_QueriesHitTriggers, "m_QueriesHitTriggers");
    transfer.Transfer(m_QueriesStartInColliders, "m_QueriesStartInColliders");
    transfer.Transfer(m_ChangeStopsCallbacks, "m_ChangeStopsCallbacks");
    transfer.Transfer(m_CallbacksOnDisable, "m_CallbacksOnDisable");
    transfer.Transfer(m_AutoSyncTransforms, "m_AutoSyncTransforms");
    // The six bools before this leave the position off a word boundary; the padding has to be the
    // same for reading and writing or the matrix would be read from the wrong place.
    transfer.Align();
    transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix", kMetaFlagHiddenPart);
    transfer.Align();
}

template<class TransferFunction>
void Physics2DSettings::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    transfer.SetVersion(kVersion);
    // A reference remap is concerned with object references, and the default material is the one
    // such field here. A further PPtr member would have to be added to this branch as well as to
    // TransferFields.
    if constexpr (kIsReferenceRemapKind<TransferFunction>)
        transfer.TransferWithTypeString(m_DefaultMaterial, "m_DefaultMaterial", "PPtr<PhysicsMaterial2D>", kMetaFlagNotAnimatable);
    else
    {
        TransferFields(transfer);
        // Done right after reading, before anything can index the matrix, because the layer
        // methods check the layer number against 32 and not against the actual row count.
        if constexpr (TransferFunction::IsReading())
            FitLayerCollisionMatrix();
    }
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(Physics2DSettings);

Physics2DSettings* GetPhysics2DSettings()
{
    Object* manager = GetGameManagerByIndexUnchecked(kManagerSlotPhysics2DSettings);
    // The slot yields a plain Object, so the type is checked before the static_cast. An empty slot
    // and an object of another type both give null, which callers have to handle.
    if (manager == nullptr || !manager->IsDerivedFrom(Physics2DSettings::GetStaticTypeRecord()))
        return nullptr;
    return static_cast<Physics2DSettings*>(manager);
}

void RegisterClass_Physics2DSettings()
{
    // InitializeClass and CleanupClass are handed over as function pointers here and are not
    // called directly in this code, so dropping either entry would leave the world without its
    // creation or its teardown.
    RegisterClass<Physics2DSettings>({.className = "Physics2DSettings",
                                      .module = "Physics2D",
                                      .classID = 19,
                                      .base = &GlobalGameManager::s_TypeRecord,
                                      .initializeClass = &Physics2DSettings::InitializeClass,
                                      .cleanupClass = &Physics2DSettings::CleanupClass});
}
} // namespace morix

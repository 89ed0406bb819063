/*
 * Simulates wheeled vehicles without a drivetrain: each wheel is a ray along its suspension line,
 * a spring with a damper, a tyre force from a user function and a spin of its own. Per-wheel
 * constants, spin state and the drive, brake and steer inputs sit in the vehicle, and their
 * setters refuse bad values so that the update can calculate with them directly. A frame takes two
 * calls in order: PxVehicleSuspensionRaycasts stores the ground hits in the vehicles, then
 * PxVehicleUpdates turns them into changes of the rigid body's velocity. The update uses up the
 * hits by clearing mRaysValid, so rays must be cast again before the next one. It moves no actor
 * itself; the scene's own step must follow to integrate the velocities.
 */
#include "PlatformLayers/PhysicsEngine/Vehicle/PhysicsEngineVehicle.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Foundation/Math/SymmetricEigen.h"
#include "PlatformLayers/PhysicsEngine/Actors/ActorsInternal.h"

namespace physx
{
namespace
{
// Process-wide state shared by the three SDK functions; the vehicle functions below do not consult
// it.
bool s_VehicleSDKInitialized = false;

// Catches infinity as well as NaN; a plain range test such as value > 0 would let infinity
// through.
bool Finite(PxReal value) { return std::isfinite(value); }

// ---- Sprung masses ----------------------------------------------------------------------------

// Pseudo-inverse of a symmetric 3x3 matrix by Jacobi rotations: eigenvalues below a relative
// threshold count as zero, so singular layouts get the least-norm answer.
void SymmetricPseudoInverse(double a[3][3], double inverse[3][3])
{
    // The call works in place: afterwards the diagonal of a holds the eigenvalues and column k of
    // v the matching eigenvector, so the caller's matrix is lost.
    double v[3][3];
    morix::SymmetricEigen3(a, v);
    // Scales the cut-off to the matrix, so the same layout counts as singular whatever its units.
    // For a zero matrix every reciprocal becomes 0 and so does the result.
    const double largest = std::max({std::fabs(a[0][0]), std::fabs(a[1][1]), std::fabs(a[2][2])});
    double reciprocal[3];
    for (int i = 0; i < 3; ++i)
        reciprocal[i] = std::fabs(a[i][i]) > largest * 1e-10 && std::fabs(a[i][i]) > 0 ? 1.0 / a[i][i] : 0.0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
        {
            // Rebuilds V * D^+ * V^T. A direction whose reciprocal is 0 drops out of the sum
            // instead of blowing it up.
            double sum = 0;
            for (int k = 0; k < 3; ++k)
                sum += v[i][k] * reciprocal[k] * v[j][k];
            inverse[i][j] = sum;
        }
}

// Any axis above 1 reads z, so callers must check the range themselves, as
// PxVehicleComputeSprungMasses does.
PxReal Component(const PxVec3& v, PxU32 axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

// ---- Update -----------------------------------------------------------------------------------

PxVec3 SafeNormal(const PxVec3& v, const PxVec3& fallback)
{
    // A NaN length fails the comparison too and yields the fallback. The fallback is returned as
    // it is, so it must already be a unit vector.
    const PxReal length = v.magnitude();
    return length > 1e-6f ? v * (1.0f / length) : fallback;
}

PxVec3 VelocityOf(const PxRigidActor* actor, const PxVec3& point)
{
    // A missing actor and one that is not dynamic both count as ground at rest. For a dynamic body
    // the spin is included, so a wheel on a turning platform sees the velocity of the very point
    // it touches.
    if (actor == nullptr)
        return PxVec3();
    const PxRigidDynamic* body = actor->is<PxRigidDynamic>();
    return body != nullptr ? PxRigidBodyExt::getVelocityAtPos(*body, point) : PxVec3();
}

// A wheel's state over one update: fixed by the ray and the pose, the forces follow the
// velocities sub-step by sub-step.
struct WheelFrame
{
    // Stays false for a disabled wheel, whose other fields then keep these defaults; StepWheel is
    // not called for it.
    bool enabled = false;
    bool onGround = false;
    PxVec3 origin, travel;
    PxReal length = 0;
    // Compression from the rest position along the travel: positive when compressed, negative in
    // droop. PlaceWheel keeps it between -mMaxDroop and mMaxCompression, and it is not updated
    // between sub-steps.
    PxReal jounce = 0;
    PxVec3 contactPoint, contactNormal;
    PxVec3 longitudinal, lateral;
    // World-space lever arms from the centre of mass, crossed with forces to get angular impulses.
    PxVec3 suspArm, tireArm, contactArm;
    PxRigidActor* groundActor = nullptr;
    PxShape* groundShape = nullptr;
    // The spring force and slips are overwritten in each sub-step, so the caller is given those of
    // the last one.
    PxReal springForce = 0;
    PxReal longSlip = 0, latSlip = 0;
    PxReal friction = 1.0f;
    // Marks a wheel without a surface; WriteWheelResult reports the same value for a wheel in the
    // air.
    PxU32 surfaceType = 0xFFFFFFFFu;
    const PxMaterial* material = nullptr;
};

PxReal TireTorque(PxVehicleComputeTireForce function, const void* shader, PxReal friction, PxReal longSlip, PxReal latSlip, PxReal omega,
                  PxReal radius, PxReal restLoad, PxReal load, PxReal gravity, PxReal& longForce, PxReal& latForce)
{
    // The aligning moment has to be received because the function's signature returns it, but it
    // is then dropped.
    PxReal torque = 0, align = 0;
    longForce = latForce = 0;
    // Without a tyre function the wheel rolls without grip: both forces are already 0 and the
    // torque is 0, while the suspension still carries the chassis.
    if (function == nullptr)
        return 0;
    // Camber is passed as 0. The load goes in both raw and relative to the rest load: 3000 on a
    // rest load of 2500 gives 1.2. A zero rest load or zero gravity passes 0 for its quotient
    // instead of dividing by zero.
    function(shader, friction, longSlip, latSlip, 0.0f, omega, radius, 1.0f / radius, restLoad, restLoad > 0 ? load / restLoad : 0.0f, load,
             gravity, gravity > 0 ? 1.0f / gravity : 0.0f, torque, longForce, latForce, align);
    // One bad value voids all three, since a NaN from user code would otherwise spread into the
    // wheel's spin and the chassis velocity and stay there.
    if (!Finite(torque) || !Finite(longForce) || !Finite(latForce))
        torque = longForce = latForce = 0;
    return torque;
}
} // namespace

// ---- SDK ------------------------------------------------------------------------------------

bool PxInitVehicleSDK(PxPhysics&, void*)
{
    // A second call without PxCloseVehicleSDK in between is reported and returns false, but the
    // library stays initialised.
    if (s_VehicleSDKInitialized)
    {
        PX_INVALID_OPERATION("PxInitVehicleSDK: the vehicle library is running already");
        return false;
    }
    s_VehicleSDKInitialized = true;
    return true;
}

// Only clears the flag, so calling it twice or before initialisation does nothing further.
// Vehicles already allocated are left alone and still have to be freed by their owner.
void PxCloseVehicleSDK(void*) { s_VehicleSDKInitialized = false; }

bool PxIsVehicleSDKInitialized() { return s_VehicleSDKInitialized; }

// ---- Data records ---------------------------------------------------------------------------

bool PxVehicleSuspensionData::isValid() const
{
    // Strength, damper rate and cambers need only be finite, while travel must not be negative:
    // PlaceWheel clamps to the range -mMaxDroop to mMaxCompression, which would be inverted
    // otherwise. Zero travel and zero sprung mass pass.
    return Finite(mSpringStrength) && Finite(mSpringDamperRate) && Finite(mMaxCompression) && Finite(mMaxDroop) && Finite(mSprungMass) &&
           Finite(mCamberAtRest) && Finite(mCamberAtMaxCompression) && Finite(mCamberAtMaxDroop) && mMaxCompression >= 0 &&
           mMaxDroop >= 0 && mSprungMass >= 0;
}

bool PxVehicleWheelData::isValid() const
{
    // Radius and inertia must be above 0 because the update divides by both. The damping rate may
    // be 0 but not negative, which keeps the effective inertia in StepWheel at or above mMOI.
    return Finite(mRadius) && Finite(mWidth) && Finite(mMass) && Finite(mMOI) && Finite(mDampingRate) && Finite(mMaxBrakeTorque) &&
           Finite(mMaxHandBrakeTorque) && Finite(mMaxSteer) && Finite(mToeAngle) && mRadius > 0 && mMass > 0 && mMOI > 0 &&
           mDampingRate >= 0;
}

bool PxVehicleTireData::isValid() const
{
    // A single bad graph point rejects the whole record; the order and sign of the points are not
    // checked.
    for (const auto& point : mFrictionVsSlipGraph)
        if (!Finite(point[0]) || !Finite(point[1]))
            return false;
    return Finite(mLatStiffX) && Finite(mLatStiffY) && Finite(mLongitudinalStiffnessPerUnitGravity) &&
           Finite(mCamberStiffnessPerUnitGravity);
}

// ---- Simulation data --------------------------------------------------------------------------

PxVehicleWheelsSimData* PxVehicleWheelsSimData::allocate(PxU32 nbWheels)
{
    // The upper limit matters beyond this record: UpdateVehicle keeps its wheel frames in an array
    // of kPxMaxNbWheels.
    if (nbWheels == 0 || nbWheels > kPxMaxNbWheels)
    {
        PX_INVALID_PARAMETER("PxVehicleWheelsSimData::allocate: %u wheels (1 to %u)", nbWheels, kPxMaxNbWheels);
        return nullptr;
    }
    PxVehicleWheelsSimData* data = engine::New<PxVehicleWheelsSimData>();
    if (data != nullptr)
        data->mNbWheels = nbWheels;
    return data;
}

// Destroys the object itself, so it suits only records obtained from allocate(), not the one
// embedded in a vehicle.
void PxVehicleWheelsSimData::free() { engine::Delete(this); }

bool PxVehicleWheelsSimData::checkId(PxU32 id, const char* call) const
{
    // Reports under the name passed by the caller, so the message names the public function that
    // was misused. With 4 wheels, ids 0 to 3 pass.
    if (id < mNbWheels)
        return true;
    PX_INVALID_PARAMETER("%s: wheel %u of %u", call, id, mNbWheels);
    return false;
}

void PxVehicleWheelsSimData::copy(const PxVehicleWheelsSimData& src, PxU32 srcWheel, PxU32 trgWheel)
{
    // Each id is tested against its own record, because source and target may have different wheel
    // counts.
    if (!src.checkId(srcWheel, "PxVehicleWheelsSimData::copy") || !checkId(trgWheel, "PxVehicleWheelsSimData::copy"))
        return;
    // The target's enabled state survives the copy. Copying an enabled wheel 0 onto a disabled
    // wheel 2 hands over its suspension, tyre, offsets and filter data, yet wheel 2 stays
    // disabled.
    const bool disabled = mWheels[trgWheel].disabled;
    mWheels[trgWheel] = src.mWheels[srcWheel];
    mWheels[trgWheel].disabled = disabled;
}

void PxVehicleWheelsSimData::setSuspensionData(PxU32 id, const PxVehicleSuspensionData& data)
{
    if (!checkId(id, "PxVehicleWheelsSimData::setSuspensionData"))
        return;
    // A refused record leaves the wheel's former data in place; the other setters here behave the
    // same way.
    if (!data.isValid())
    {
        PX_INVALID_PARAMETER("PxVehicleWheelsSimData::setSuspensionData: values must be finite, travel and sprung mass at least 0");
        return;
    }
    mWheels[id].suspension = data;
}

const PxVehicleSuspensionData& PxVehicleWheelsSimData::getSuspensionData(PxU32 id) const { return wheel(id).suspension; }

void PxVehicleWheelsSimData::setWheelData(PxU32 id, const PxVehicleWheelData& data)
{
    if (!checkId(id, "PxVehicleWheelsSimData::setWheelData"))
        return;
    if (!data.isValid())
    {
        PX_INVALID_PARAMETER("PxVehicleWheelsSimData::setWheelData: values must be finite, radius, mass and inertia above 0");
        return;
    }
    mWheels[id].wheel = data;
}

const PxVehicleWheelData& PxVehicleWheelsSimData::getWheelData(PxU32 id) const { return wheel(id).wheel; }

void PxVehicleWheelsSimData::setTireData(PxU32 id, const PxVehicleTireData& data)
{
    if (!checkId(id, "PxVehicleWheelsSimData::setTireData"))
        return;
    if (!data.isValid())
    {
        PX_INVALID_PARAMETER("PxVehicleWheelsSimData::setTireData: values must be finite");
        return;
    }
    mWheels[id].tire = data;
}

const PxVehicleTireData& PxVehicleWheelsSimData::getTireData(PxU32 id) const { return wheel(id).tire; }

void PxVehicleWheelsSimData::setSuspTravelDirection(PxU32 id, const PxVec3& direction)
{
    if (!checkId(id, "PxVehicleWheelsSimData::setSuspTravelDirection"))
        return;
    // A near-zero vector has no usable direction to normalise, so it is refused along with
    // non-finite ones.
    if (!direction.isFinite() || direction.magnitude() < 1e-6f)
    {
        PX_INVALID_PARAMETER("PxVehicleWheelsSimData::setSuspTravelDirection: a finite, non-zero direction");
        return;
    }
    // Must be of unit length, since SuspensionLine multiplies it by distances: (0, -2, 0) is
    // stored as (0, -1, 0), where the raw vector would double the suspension line.
    mWheels[id].travelDirection = direction.getNormalized();
}

const PxVec3& PxVehicleWheelsSimData::getSuspTravelDirection(PxU32 id) const { return wheel(id).travelDirection; }

// Generates a checked setter and a plain getter for each offset, so the three pairs cannot drift
// apart. The offsets are in the actor's axes and count from its centre of mass.
#define MORIX_VEHICLE_OFFSET_SETTER(Name, field)                                                                                           \
    void PxVehicleWheelsSimData::set##Name(PxU32 id, const PxVec3& offset)                                                                 \
    {                                                                                                                                      \
        if (!checkId(id, "PxVehicleWheelsSimData::set" #Name))                                                                             \
            return;                                                                                                                        \
        if (!offset.isFinite())                                                                                                            \
        {                                                                                                                                  \
            PX_INVALID_PARAMETER("PxVehicleWheelsSimData::set" #Name ": a finite offset");                                                 \
            return;                                                                                                                        \
        }                                                                                                                                  \
        mWheels[id].field = offset;                                                                                                        \
    }                                                                                                                                      \
    const PxVec3& PxVehicleWheelsSimData::get##Name(PxU32 id) const { return wheel(id).field; }
MORIX_VEHICLE_OFFSET_SETTER(SuspForceAppPointOffset, suspForcePoint)
MORIX_VEHICLE_OFFSET_SETTER(TireForceAppPointOffset, tireForcePoint)
MORIX_VEHICLE_OFFSET_SETTER(WheelCentreOffset, centreOffset)
#undef MORIX_VEHICLE_OFFSET_SETTER

void PxVehicleWheelsSimData::setWheelShapeMapping(PxU32 id, PxI32 shapeId)
{
    if (checkId(id, "PxVehicleWheelsSimData::setWheelShapeMapping"))
        mWheels[id].shapeMapping = shapeId;
}

PxI32 PxVehicleWheelsSimData::getWheelShapeMapping(PxU32 id) const { return wheel(id).shapeMapping; }

void PxVehicleWheelsSimData::setSceneQueryFilterData(PxU32 id, const PxFilterData& data)
{
    if (checkId(id, "PxVehicleWheelsSimData::setSceneQueryFilterData"))
        mWheels[id].queryFilterData = data;
}

const PxFilterData& PxVehicleWheelsSimData::getSceneQueryFilterData(PxU32 id) const { return wheel(id).queryFilterData; }

// A disabled wheel casts no ray, gets no force, does not spin and is reported as a default result.
// Its data stays stored for enableWheel().
void PxVehicleWheelsSimData::disableWheel(PxU32 id)
{
    if (checkId(id, "PxVehicleWheelsSimData::disableWheel"))
        mWheels[id].disabled = true;
}

void PxVehicleWheelsSimData::enableWheel(PxU32 id)
{
    if (checkId(id, "PxVehicleWheelsSimData::enableWheel"))
        mWheels[id].disabled = false;
}

// An id out of range answers false without a report, so false does not prove that the wheel
// exists.
bool PxVehicleWheelsSimData::getIsWheelDisabled(PxU32 id) const { return id < mNbWheels && mWheels[id].disabled; }

void PxVehicleWheelsSimData::setSubStepCount(PxReal thresholdLongitudinalSpeed, PxU32 lowForwardSpeedSubStepCount,
                                             PxU32 highForwardSpeedSubStepCount)
{
    // Written as !(x > 0) so that a NaN would fail as well. Counts of 0 are refused because
    // UpdateVehicle divides the time step by the count.
    if (!Finite(thresholdLongitudinalSpeed) || !(thresholdLongitudinalSpeed > 0) || lowForwardSpeedSubStepCount == 0 ||
        highForwardSpeedSubStepCount == 0 || lowForwardSpeedSubStepCount > 255 || highForwardSpeedSubStepCount > 255)
    {
        PX_INVALID_PARAMETER("PxVehicleWheelsSimData::setSubStepCount: a threshold above 0 and counts of 1 to 255");
        return;
    }
    // UpdateVehicle takes the low count while the forward speed is under the threshold and the
    // high count from the threshold upwards. All three values change together or not at all.
    mSubStepThreshold = thresholdLongitudinalSpeed;
    mLowSubSteps = lowForwardSpeedSubStepCount;
    mHighSubSteps = highForwardSpeedSubStepCount;
}

void PxVehicleWheelsSimData::setMinLongSlipDenominator(PxReal minLongSlipDenominator)
{
    // Has to be above 0 because it is what keeps the slip's divisor from reaching zero when the
    // vehicle stands still.
    if (!Finite(minLongSlipDenominator) || !(minLongSlipDenominator > 0))
    {
        PX_INVALID_PARAMETER("PxVehicleWheelsSimData::setMinLongSlipDenominator: a value above 0");
        return;
    }
    mMinLongSlipDenominator = minLongSlipDenominator;
}

// ---- Dynamic data -----------------------------------------------------------------------------

bool PxVehicleWheelsDynData::checkId(PxU32 id, const char* call) const
{
    if (id < mNbWheels)
        return true;
    PX_INVALID_PARAMETER("%s: wheel %u of %u", call, id, mNbWheels);
    return false;
}

void PxVehicleWheelsDynData::setToRestState()
{
    // Clears the whole arrays, whatever the wheel count. Tyre shader data and user data are
    // settings rather than motion, so they stay.
    std::fill(std::begin(mRotationSpeed), std::end(mRotationSpeed), 0.0f);
    std::fill(std::begin(mRotationAngle), std::end(mRotationAngle), 0.0f);
}

void PxVehicleWheelsDynData::setWheelRotationSpeed(PxU32 wheelIdx, PxReal speed)
{
    if (!checkId(wheelIdx, "PxVehicleWheelsDynData::setWheelRotationSpeed"))
        return;
    // The speed feeds back into each following sub-step, so one NaN stored here would never leave
    // the wheel again.
    if (!Finite(speed))
    {
        PX_INVALID_PARAMETER("PxVehicleWheelsDynData::setWheelRotationSpeed: a finite speed");
        return;
    }
    mRotationSpeed[wheelIdx] = speed;
}

PxReal PxVehicleWheelsDynData::getWheelRotationSpeed(PxU32 wheelIdx) const
{
    // Unlike the setter, a bad id is not reported and reads as 0.
    return wheelIdx < mNbWheels ? mRotationSpeed[wheelIdx] : 0.0f;
}

void PxVehicleWheelsDynData::setWheelRotationAngle(PxU32 wheelIdx, PxReal angle)
{
    if (!checkId(wheelIdx, "PxVehicleWheelsDynData::setWheelRotationAngle"))
        return;
    if (!Finite(angle))
    {
        PX_INVALID_PARAMETER("PxVehicleWheelsDynData::setWheelRotationAngle: a finite angle");
        return;
    }
    // Stored as given; the next update of an enabled wheel wraps it to within half a turn of zero.
    mRotationAngle[wheelIdx] = angle;
}

PxReal PxVehicleWheelsDynData::getWheelRotationAngle(PxU32 wheelIdx) const
{
    return wheelIdx < mNbWheels ? mRotationAngle[wheelIdx] : 0.0f;
}

void PxVehicleWheelsDynData::setTireForceShaderData(PxU32 tireId, const void* tireForceShaderData)
{
    // Only the pointer is kept. What it points to must outlive the updates, which hand it to the
    // tyre function.
    if (checkId(tireId, "PxVehicleWheelsDynData::setTireForceShaderData"))
        mShaderData[tireId] = tireForceShaderData;
}

const void* PxVehicleWheelsDynData::getTireForceShaderData(PxU32 tireId) const
{
    return tireId < mNbWheels ? mShaderData[tireId] : nullptr;
}

void PxVehicleWheelsDynData::setUserData(PxU32 tireIdx, void* userData)
{
    if (checkId(tireIdx, "PxVehicleWheelsDynData::setUserData"))
        mUserData[tireIdx] = userData;
}

void* PxVehicleWheelsDynData::getUserData(PxU32 tireIdx) const { return tireIdx < mNbWheels ? mUserData[tireIdx] : nullptr; }

// ---- Friction pairs ---------------------------------------------------------------------------

PxVehicleDrivableSurfaceToTireFrictionPairs* PxVehicleDrivableSurfaceToTireFrictionPairs::allocate(PxU32 maxNbTireTypes,
                                                                                                   PxU32 maxNbSurfaceTypes)
{
    // The limit of 256 each also keeps the products below small: at most 65536 friction entries,
    // far from overflowing PxU32.
    if (maxNbTireTypes == 0 || maxNbSurfaceTypes == 0 || maxNbTireTypes > 256 || maxNbSurfaceTypes > 256)
    {
        PX_INVALID_PARAMETER("PxVehicleDrivableSurfaceToTireFrictionPairs::allocate: 1 to 256 tyre and surface types");
        return nullptr;
    }
    auto* pairs = engine::New<PxVehicleDrivableSurfaceToTireFrictionPairs>();
    if (pairs == nullptr)
        return nullptr;
    pairs->mMaxTireTypes = maxNbTireTypes;
    pairs->mMaxSurfaceTypes = maxNbSurfaceTypes;
    pairs->mMaterials = static_cast<const PxMaterial**>(engine::Allocate(sizeof(PxMaterial*) * maxNbSurfaceTypes, "PhysicsEngine"));
    pairs->mSurfaceTypes = static_cast<PxU32*>(engine::Allocate(sizeof(PxU32) * maxNbSurfaceTypes, "PhysicsEngine"));
    pairs->mFriction = static_cast<PxReal*>(engine::Allocate(sizeof(PxReal) * maxNbSurfaceTypes * maxNbTireTypes, "PhysicsEngine"));
    // One failed table fails the whole allocation. release() deletes the object as well, so pairs
    // must not be used after it.
    if (pairs->mMaterials == nullptr || pairs->mSurfaceTypes == nullptr || pairs->mFriction == nullptr)
    {
        pairs->release();
        return nullptr;
    }
    for (PxU32 i = 0; i < maxNbSurfaceTypes; ++i)
    {
        pairs->mMaterials[i] = nullptr;
        pairs->mSurfaceTypes[i] = 0;
    }
    // The memory arrives without values, so each pair starts with a friction of 1, the same value
    // getTypePairFriction() returns for unknown types.
    for (PxU32 i = 0; i < maxNbSurfaceTypes * maxNbTireTypes; ++i)
        pairs->mFriction[i] = 1.0f;
    return pairs;
}

void PxVehicleDrivableSurfaceToTireFrictionPairs::setup(PxU32 nbTireTypes, PxU32 nbSurfaceTypes,
                                                        const PxMaterial** drivableSurfaceMaterials, const PxU32* drivableSurfaceTypes)
{
    // Checked before anything is written, so a refused call keeps the former tables. Missing
    // materials are allowed, missing surface types are not unless there are no surfaces.
    if (nbTireTypes > mMaxTireTypes || nbSurfaceTypes > mMaxSurfaceTypes || (nbSurfaceTypes > 0 && drivableSurfaceTypes == nullptr))
    {
        PX_INVALID_PARAMETER("PxVehicleDrivableSurfaceToTireFrictionPairs::setup: more types than allocated");
        return;
    }
    // The friction table is left alone: values set earlier survive a new setup and must be set
    // again if the types now mean something else.
    mNbTireTypes = nbTireTypes;
    mNbSurfaceTypes = nbSurfaceTypes;
    for (PxU32 i = 0; i < nbSurfaceTypes; ++i)
    {
        mMaterials[i] = drivableSurfaceMaterials != nullptr ? drivableSurfaceMaterials[i] : nullptr;
        // A type out of range falls back to surface 0, so that a lookup result stays a valid index
        // whenever any surface exists.
        mSurfaceTypes[i] = drivableSurfaceTypes[i] < nbSurfaceTypes ? drivableSurfaceTypes[i] : 0;
    }
}

void PxVehicleDrivableSurfaceToTireFrictionPairs::release()
{
    // The tables belong to this object and go first, because their pointers are lost once it is
    // deleted.
    engine::Free(mMaterials);
    engine::Free(mSurfaceTypes);
    engine::Free(mFriction);
    engine::Delete(this);
}

void PxVehicleDrivableSurfaceToTireFrictionPairs::setTypePairFriction(PxU32 surfaceType, PxU32 tireType, PxReal value)
{
    if (surfaceType >= mNbSurfaceTypes || tireType >= mNbTireTypes || !Finite(value) || value < 0)
    {
        PX_INVALID_PARAMETER("PxVehicleDrivableSurfaceToTireFrictionPairs::setTypePairFriction: known types and a finite value");
        return;
    }
    // Rows are spaced by the allocated tyre count, not the count in use, so an entry keeps its
    // place when setup() is called with fewer types. With 4 tyre types allocated, surface 2 and
    // tyre 1 land at 2 * 4 + 1 = 9.
    mFriction[surfaceType * mMaxTireTypes + tireType] = value;
}

PxReal PxVehicleDrivableSurfaceToTireFrictionPairs::getTypePairFriction(PxU32 surfaceType, PxU32 tireType) const
{
    return surfaceType < mNbSurfaceTypes && tireType < mNbTireTypes ? mFriction[surfaceType * mMaxTireTypes + tireType] : 1.0f;
}

PxU32 PxVehicleDrivableSurfaceToTireFrictionPairs::surfaceTypeOf(const PxMaterial* material) const
{
    // The first match wins if a material is listed twice. Materials are compared by address, and a
    // null entry matches a contact that has no material. An unlisted material counts as surface
    // type 0.
    for (PxU32 i = 0; i < mNbSurfaceTypes; ++i)
        if (mMaterials[i] == material)
            return mSurfaceTypes[i];
    return 0;
}

// ---- No-drive vehicle -----------------------------------------------------------------------

PxVehicleNoDrive* PxVehicleNoDrive::allocate(PxU32 nbWheels)
{
    if (nbWheels == 0 || nbWheels > kPxMaxNbWheels)
    {
        PX_INVALID_PARAMETER("PxVehicleNoDrive::allocate: %u wheels (1 to %u)", nbWheels, kPxMaxNbWheels);
        return nullptr;
    }
    PxVehicleNoDrive* vehicle = engine::New<PxVehicleNoDrive>();
    if (vehicle == nullptr)
        return nullptr;
    // The three counts must agree: the vehicle, its simulation data and its dynamic data each
    // check ids against their own.
    vehicle->mNbWheels = nbWheels;
    vehicle->mWheelsSimData.mNbWheels = nbWheels;
    vehicle->mWheelsDynData.mNbWheels = nbWheels;
    return vehicle;
}

void PxVehicleNoDrive::free() { engine::Delete(this); }

bool PxVehicleNoDrive::setup(PxPhysics*, PxRigidDynamic* vehActor, const PxVehicleWheelsSimData& wheelsData)
{
    // The count is fixed by allocate(), so the data must describe exactly that many wheels.
    if (vehActor == nullptr || wheelsData.getNbWheels() != mNbWheels)
    {
        PX_INVALID_PARAMETER("PxVehicleNoDrive::setup: an actor and simulation data of %u wheels", mNbWheels);
        return false;
    }
    mActor = vehActor;
    // Replaces the vehicle's record as a whole; wheel settings made on it before setup() are lost.
    mWheelsSimData = wheelsData;
    return true;
}

void PxVehicleNoDrive::setToRestState()
{
    // Covers wheels, inputs and rays but not the actor, whose velocity the caller has to clear.
    mWheelsDynData.setToRestState();
    std::fill(std::begin(mDriveTorque), std::end(mDriveTorque), 0.0f);
    std::fill(std::begin(mBrakeTorque), std::end(mBrakeTorque), 0.0f);
    std::fill(std::begin(mSteerAngle), std::end(mSteerAngle), 0.0f);
    for (WheelRay& ray : mRays)
        ray = WheelRay();
    // Until new rays are cast, an update treats all wheels as being in the air.
    mRaysValid = false;
}

bool PxVehicleNoDrive::checkId(PxU32 id, const char* call) const
{
    if (id < mNbWheels)
        return true;
    PX_INVALID_PARAMETER("%s: wheel %u of %u", call, id, mNbWheels);
    return false;
}

// Drive torque and steer angle may have either sign, so finiteness is the only test. The brake has
// its own setter because it needs a sign check too.
#define MORIX_VEHICLE_INPUT(Name, field)                                                                                                   \
    void PxVehicleNoDrive::set##Name(PxU32 id, PxReal value)                                                                               \
    {                                                                                                                                      \
        if (!checkId(id, "PxVehicleNoDrive::set" #Name))                                                                                   \
            return;                                                                                                                        \
        if (!Finite(value))                                                                                                                \
        {                                                                                                                                  \
            PX_INVALID_PARAMETER("PxVehicleNoDrive::set" #Name ": a finite value");                                                        \
            return;                                                                                                                        \
        }                                                                                                                                  \
        field[id] = value;                                                                                                                 \
    }                                                                                                                                      \
    PxReal PxVehicleNoDrive::get##Name(PxU32 id) const { return id < mNbWheels ? field[id] : 0.0f; }
MORIX_VEHICLE_INPUT(DriveTorque, mDriveTorque)
MORIX_VEHICLE_INPUT(SteerAngle, mSteerAngle)
#undef MORIX_VEHICLE_INPUT

void PxVehicleNoDrive::setBrakeTorque(PxU32 id, PxReal brakeTorque)
{
    if (!checkId(id, "PxVehicleNoDrive::setBrakeTorque"))
        return;
    // The brake's sign is supplied by StepWheel, which always works against the spin; a negative
    // value there would speed the wheel up.
    if (!Finite(brakeTorque) || brakeTorque < 0)
    {
        PX_INVALID_PARAMETER("PxVehicleNoDrive::setBrakeTorque: a finite torque of at least 0");
        return;
    }
    mBrakeTorque[id] = brakeTorque;
}

PxReal PxVehicleNoDrive::getBrakeTorque(PxU32 id) const { return id < mNbWheels ? mBrakeTorque[id] : 0.0f; }

// ---- Sprung masses --------------------------------------------------------------------------

void PxVehicleComputeSprungMasses(PxU32 nbSprungMasses, const PxVec3* sprungMassCoordinates, const PxVec3& centreOfMass, PxReal totalMass,
                                  PxU32 gravityDirection, PxReal* sprungMasses)
{
    // The mass is checked only for being finite. The results are written to the caller's array,
    // which must hold nbSprungMasses values.
    if (nbSprungMasses == 0 || sprungMassCoordinates == nullptr || sprungMasses == nullptr || gravityDirection > 2 || !Finite(totalMass))
    {
        PX_INVALID_PARAMETER("PxVehicleComputeSprungMasses: points, a finite mass and a gravity axis of 0 to 2");
        return;
    }
    // The two axes across gravity.
    const PxU32 first = gravityDirection == 0 ? 1 : 0;
    // Together with first this gives y and z for gravity along x, x and z for y, and x and y for
    // z.
    const PxU32 second = gravityDirection == 2 ? 1 : 2;
    // Rows of A: 1, x, z per point; minimum-norm m = A^T (A A^T)^+ b with b = (M, 0, 0).
    double aat[3][3] = {};
    // Coordinates are taken relative to the centre of mass, which turns the balance of moments
    // into the two zeros of b. The sums run in double because squares of distances lose digits
    // quickly in float.
    for (PxU32 i = 0; i < nbSprungMasses; ++i)
    {
        const double row[3] = {1.0, Component(sprungMassCoordinates[i], first) - Component(centreOfMass, first),
                               Component(sprungMassCoordinates[i], second) - Component(centreOfMass, second)};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                aat[r][c] += row[r] * row[c];
    }
    double inverse[3][3];
    SymmetricPseudoInverse(aat, inverse);
    // Only the first column is needed, as the other two entries of b are 0.
    const double y[3] = {inverse[0][0] * totalMass, inverse[1][0] * totalMass, inverse[2][0] * totalMass};
    for (PxU32 i = 0; i < nbSprungMasses; ++i)
    {
        const double x = Component(sprungMassCoordinates[i], first) - Component(centreOfMass, first);
        const double z = Component(sprungMassCoordinates[i], second) - Component(centreOfMass, second);
        // For points at z = 1 and z = -2 and a mass of 300, y is about (166.7, 0, 33.3), giving
        // 200 and 100: they add up to 300 and their moments cancel. A centre of mass outside the
        // points can give negative masses, which setSuspensionData() refuses. Where balance is
        // impossible the sum may miss the total: a single point 1 unit off centre gets half.
        sprungMasses[i] = static_cast<PxReal>(y[0] + y[1] * x + y[2] * z);
    }
}

// ---- Suspension rays --------------------------------------------------------------------------

namespace
{
// The suspension line of a wheel at the actor's current pose.
void SuspensionLine(const PxVehicleNoDrive& vehicle, PxU32 wheel, PxVec3& origin, PxVec3& dir, PxReal& length)
{
    // The actor must not be null; both callers have made sure of it beforehand.
    const PxVehicleWheelsSimData::Wheel& data = vehicle.mWheelsSimData.wheel(wheel);
    const PxRigidDynamic& actor = *vehicle.getRigidDynamicActor();
    const PxTransform pose = actor.getGlobalPose();
    const PxTransform centre = actor.getCMassLocalPose();
    const PxReal radius = data.wheel.mRadius;
    dir = pose.q.rotate(data.travelDirection);
    // The wheel's centre at zero jounce. The offset is added in the actor's own axes, so the
    // rotation of the mass frame plays no part.
    const PxVec3 rest = pose.transform(centre.p + data.centreOffset);
    // Starts at the top of the fully compressed wheel and ends at the bottom of the fully drooped
    // one. With compression 0.3, droop 0.1 and radius 0.5 it begins 0.8 before the rest centre and
    // is 1.4 long, so ground under a wheel at rest is met at 1.3.
    origin = rest - dir * (data.suspension.mMaxCompression + radius);
    length = data.suspension.mMaxCompression + data.suspension.mMaxDroop + 2.0f * radius;
}
} // namespace

void PxVehicleSuspensionRaycasts(PxBatchQuery* batchQuery, PxU32 nbVehicles, PxVehicleNoDrive** vehicles, PxU32 nbSceneQueryResults,
                                 PxRaycastQueryResult* sceneQueryResults, const bool* vehiclesToRaycast)
{
    if (batchQuery == nullptr || (nbVehicles > 0 && vehicles == nullptr))
    {
        PX_INVALID_PARAMETER("PxVehicleSuspensionRaycasts: a batch query and the vehicles");
        return;
    }
    const PxBatchQueryDesc& desc = batchQuery->getDesc();
    // nbSceneQueryResults limits the rays even if no result array is passed, so the count must be
    // given in either case.
    const PxU32 capacity = std::min(nbSceneQueryResults, desc.queryMemory.raycastResultBufferSize);
    // Links a queued ray to its wheel and to its place in the caller's array. The batch packs its
    // results without gaps, while the caller's array is laid out in blocks per vehicle.
    struct Slot
    {
        PxVehicleNoDrive* vehicle;
        PxU32 wheel;
        PxU32 result;
    };
    engine::Vector<Slot> slots;
    slots.reserve(capacity);
    PxU32 next = 0;
    for (PxU32 v = 0; v < nbVehicles; ++v)
    {
        PxVehicleNoDrive* vehicle = vehicles[v];
        if (vehicle == nullptr || vehicle->getRigidDynamicActor() == nullptr)
            continue;
        const PxU32 wheels = vehicle->getNbWheels();
        // Each vehicle takes a multiple of four results: 6 wheels give (6 + 3) & ~3 = 8. Wheel 2
        // of a vehicle after it is then found at 8 + 2 = 10.
        const PxU32 block = (wheels + 3) & ~3u;
        if (vehiclesToRaycast != nullptr && !vehiclesToRaycast[v])
        {
            // A vehicle left out keeps its block, so the positions of the others do not depend on
            // the mask. Null vehicles and those without an actor take no space at all.
            next += block;
            continue;
        }
        // Cleared before the capacity test, so a vehicle whose rays do not fit is not updated with
        // old hits.
        vehicle->mRaysValid = false;
        if (next + block > capacity)
        {
            PX_INVALID_OPERATION("PxVehicleSuspensionRaycasts: %u results do not hold the rays of vehicle %u", nbSceneQueryResults, v);
            next += block;
            continue;
        }
        for (PxU32 w = 0; w < wheels; ++w)
        {
            PxVehicleNoDrive::WheelRay& ray = vehicle->wheelRay(w);
            // Resetting first leaves a disabled wheel, or one whose ray was refused, without a hit
            // from an earlier frame.
            ray = PxVehicleNoDrive::WheelRay();
            if (vehicle->mWheelsSimData.getIsWheelDisabled(w))
                continue;
            SuspensionLine(*vehicle, w, ray.start, ray.dir, ray.length);
            // The pre-filter flag lets the batch's filter shader judge shapes by the wheel's
            // filter data, which is how a vehicle can ignore its own chassis.
            const PxQueryFilterData filter(
                vehicle->mWheelsSimData.getSceneQueryFilterData(w),
                PxQueryFlags(static_cast<PxU16>(PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER)));
            const PxU32 queued = batchQuery->getNbQueued();
            batchQuery->raycast(ray.start, ray.dir, ray.length, 0, PxHitFlags(PxHitFlag::eDEFAULT), filter, nullptr, nullptr);
            // Only a ray that was really queued gets a slot. A slot for a refused ray would shift
            // all later results to the wrong wheels.
            if (batchQuery->getNbQueued() == queued + 1)
                slots.push_back(Slot{vehicle, w, next + w});
        }
        vehicle->mRaysValid = true;
        next += block;
    }
    // Runs the rays of all vehicles at once. Result i is read for slot i below, so the batch must
    // have had nothing queued on entry.
    batchQuery->execute();
    const PxRaycastQueryResult* results = desc.queryMemory.userRaycastResultBuffer;
    for (size_t i = 0; i < slots.size(); ++i)
    {
        const PxRaycastQueryResult& result = results[i];
        PxVehicleNoDrive::WheelRay& ray = slots[i].vehicle->wheelRay(slots[i].wheel);
        ray.hasHit = result.hasBlock;
        if (result.hasBlock)
        {
            // The actor and shape are kept as pointers until the update reads them, so neither may
            // be released between the two calls.
            ray.hitPoint = result.block.position;
            ray.hitNormal = result.block.normal;
            ray.hitActor = result.block.actor;
            ray.hitShape = result.block.shape;
        }
        // If the caller passed the batch's own buffer, nothing is copied: a target index can lie
        // beyond i and would overwrite a result not yet read. The results then stay packed instead
        // of standing in blocks of four.
        if (sceneQueryResults != nullptr && sceneQueryResults != results && slots[i].result < nbSceneQueryResults)
            sceneQueryResults[slots[i].result] = result;
    }
}

// ---- Update -------------------------------------------------------------------------------------

namespace
{
// The chassis as a vehicle's update sees it.
struct Chassis
{
    // Only the velocities change during the update; pose, mass frame, centre and inertia frame
    // hold for all sub-steps.
    PxTransform pose;
    PxTransform massFrame;
    PxVec3 centre;
    PxQuat inertiaFrame;
    PxVec3 v, w;
};

// Where wheel i stands at the start of the update: its suspension line, the ground its ray hit
// (met again from the current pose) and its tyre's axes.
void PlaceWheel(const PxVehicleDrivableSurfaceToTireFrictionPairs& pairs, const PxVehicleNoDrive& vehicle, PxU32 i, const Chassis& chassis,
                WheelFrame& frame)
{
    const PxVehicleWheelsSimData::Wheel& data = vehicle.mWheelsSimData.wheel(i);
    frame.enabled = !data.disabled;
    if (!frame.enabled)
        return;
    SuspensionLine(vehicle, i, frame.origin, frame.travel, frame.length);
    // Assumes a wheel hanging at full droop until contact is found.
    frame.jounce = -data.suspension.mMaxDroop;
    const PxVehicleNoDrive::WheelRay& ray = vehicle.wheelRay(i);
    const PxReal steer = vehicle.getSteerAngle(i);
    const PxVec3 up = -frame.travel;
    // Steering turns the chassis' forward axis, its local z, about the suspension line rather than
    // the world's vertical.
    const PxVec3 forward = PxQuat(steer, up).rotate(chassis.pose.q.rotate(PxVec3(0, 0, 1)));
    frame.contactNormal = up;
    if (vehicle.mRaysValid && ray.hasHit)
    {
        // The hit plane, met again from the current pose.
        const PxVec3 n = SafeNormal(ray.hitNormal, up);
        const PxReal along = n.dot(frame.travel);
        // The distance measured when the ray was cast. It stands only if the hit plane is nearly
        // parallel to the travel or faces along it, where the division below would give nothing
        // usable.
        PxReal distance = (ray.hitPoint - ray.start).dot(ray.dir);
        if (along < -1e-6f)
            distance = n.dot(ray.hitPoint - frame.origin) / along;
        // Continuing the case of 0.3 compression and radius 0.5: a distance of 1.3 gives 0.3 + 1.0
        // - 1.3 = 0. If the chassis has sunk by 0.05 since the ray, the distance is 1.25 and the
        // jounce 0.05.
        const PxReal radius = data.wheel.mRadius;
        const PxReal jounce = data.suspension.mMaxCompression + 2.0f * radius - distance;
        // Beyond the line's end the wheel no longer reaches the ground, and a negative distance
        // puts the plane behind the line's start. Either way the wheel counts as in the air
        // despite the hit.
        if (distance <= frame.length && distance >= 0.0f)
        {
            frame.onGround = true;
            // Ground nearer than full compression allows does not compress the spring further; at
            // a distance of 0.8 the raw jounce of 0.5 becomes 0.3.
            frame.jounce = std::clamp(jounce, -data.suspension.mMaxDroop, data.suspension.mMaxCompression);
            frame.contactPoint = frame.origin + frame.travel * distance;
            frame.contactNormal = n;
            frame.groundActor = ray.hitActor;
            frame.groundShape = ray.hitShape;
            if (ray.hitShape != nullptr)
            {
                // One material stands for the whole shape, even if the shape has several.
                PxMaterial* material = nullptr;
                ray.hitShape->getMaterials(&material, 1);
                frame.material = material;
            }
            frame.surfaceType = pairs.surfaceTypeOf(frame.material);
            frame.friction = pairs.getTypePairFriction(frame.surfaceType, data.tire.mType);
        }
    }
    const PxVec3 n = frame.contactNormal;
    // Forward is flattened into the contact plane so that tyre forces have no part along the
    // normal, which belongs to the spring. For level ground and a straight wheel the cross product
    // below gives the chassis' local x.
    frame.longitudinal = SafeNormal(forward - n * n.dot(forward), forward);
    frame.lateral = SafeNormal(n.cross(frame.longitudinal), chassis.pose.q.rotate(PxVec3(1, 0, 0)));
    frame.suspArm = chassis.pose.q.rotate(data.suspForcePoint);
    frame.tireArm = chassis.pose.q.rotate(data.tireForcePoint);
    // On the ground, tyre forces turn the chassis about the line from its centre of mass to the
    // real contact point.
    frame.contactArm = frame.onGround ? frame.contactPoint - chassis.centre : frame.tireArm;
}

// One sub-step of wheel i: its spring's and tyre's impulses on the chassis are added, and its
// spin is integrated.
void StepWheel(PxVehicleNoDrive& vehicle, PxU32 i, WheelFrame& frame, const Chassis& chassis, PxReal g, PxReal dt,
               PxVehicleComputeTireForce tire, PxVec3& linearImpulse, PxVec3& angularImpulse)
{
    const PxVehicleWheelsSimData& sim = vehicle.mWheelsSimData;
    PxVehicleWheelsDynData& dyn = vehicle.mWheelsDynData;
    const PxReal denominator = sim.getMinLongSlipDenominator();
    const PxVehicleWheelsSimData::Wheel& data = sim.wheel(i);
    const PxReal radius = data.wheel.mRadius;
    const PxReal omega = dyn.getWheelRotationSpeed(i);
    PxReal tireTorque = 0, slope = 0;
    // Without ground contact the wheel exerts no force, yet the spin code at the end still runs,
    // so a wheel in the air reacts to drive, brake and damping.
    frame.springForce = 0;
    if (frame.onGround)
    {
        // Motion is measured against the ground, so a vehicle parked on a moving body has no slip.
        const PxVec3 ground = VelocityOf(frame.groundActor, frame.contactPoint);
        const PxVec3 originVelocity = chassis.v + chassis.w.cross(frame.origin - chassis.centre) - ground;
        const PxReal along = frame.contactNormal.dot(frame.travel);
        // The same projection as for the distance in PlaceWheel: on level ground a chassis sinking
        // at 1 gives -1 / -1 = 1, which is compression.
        const PxReal jounceRate = along < -1e-6f ? frame.contactNormal.dot(originVelocity) / along : 0.0f;
        const PxVehicleSuspensionData& suspension = data.suspension;
        // Zero jounce is the position where the spring carries exactly its sprung mass. With mass
        // 400, gravity 10, strength 30000, jounce 0.05, damper rate 4000 and jounce rate -0.5 the
        // force is 4000 + 1500 - 2000 = 3500. The lower bound of 0 stops a rebounding wheel from
        // pulling the chassis down.
        frame.springForce = std::max(0.0f, suspension.mSprungMass * g + suspension.mSpringStrength * frame.jounce +
                                               suspension.mSpringDamperRate * jounceRate);
        // The ground pushes back along its normal; along the travel a tilted chassis would
        // push itself along (a pitched car braking short, a rolled one creeping).
        const PxVec3 springForce = frame.contactNormal * frame.springForce;
        // Impulses are only gathered here. UpdateVehicle applies them after the last wheel, so all
        // wheels in a sub-step see the same chassis velocities and their order does not matter.
        linearImpulse += springForce * dt;
        angularImpulse += frame.suspArm.cross(springForce) * dt;

        const PxVec3 contactVelocity = chassis.v + chassis.w.cross(frame.contactArm) - ground;
        const PxReal vLong = contactVelocity.dot(frame.longitudinal);
        const PxReal vLat = contactVelocity.dot(frame.lateral);
        const PxReal slipScale = std::max(std::fabs(vLong), denominator);
        // Slip is the rim speed's excess over the ground speed, relative to the latter. A spin of
        // 22 at radius 0.5 and speed 10 gives (11 - 10) / 10 = 0.1. At standstill a denominator of
        // 4 takes over, and a rim speed of 1 gives 0.25.
        frame.longSlip = (omega * radius - vLong) / slipScale;
        // The absolute value keeps the angle within a quarter turn to either side in reverse too,
        // and atan2 returns 0 when both speeds are 0.
        frame.latSlip = std::atan2(vLat, std::fabs(vLong));
        const void* shader = dyn.getTireForceShaderData(i);
        const PxReal restLoad = suspension.mSprungMass * g;
        PxReal longForce, latForce;
        tireTorque = TireTorque(tire, shader, frame.friction, frame.longSlip, frame.latSlip, omega, radius, restLoad, frame.springForce, g,
                                longForce, latForce);
        // The wheel's spin is integrated in the tyre torque's slope, so stiff tyres at
        // low speed do not ring.
        const PxReal probe = 0.01f * slipScale / radius;
        PxReal probeLong, probeLat;
        const PxReal probeTorque = TireTorque(tire, shader, frame.friction, ((omega + probe) * radius - vLong) / slipScale, frame.latSlip,
                                              omega + probe, radius, restLoad, frame.springForce, g, probeLong, probeLat);
        // Only a torque that falls with rising spin is used. A positive slope would cut the
        // effective inertia below and could bring it to zero or less.
        slope = std::min(0.0f, (probeTorque - tireTorque) / probe);
        // The force that stops the sprung mass's sideways motion within one sub-step; anything
        // stronger would reverse it and make the car jitter. A mass of 400 sliding at 0.1 with a
        // dt of 0.01 allows 4000.
        const PxReal lateralLimit = suspension.mSprungMass * std::fabs(vLat) / dt;
        latForce = std::clamp(latForce, -lateralLimit, lateralLimit);
        const PxVec3 tireForce = frame.longitudinal * longForce + frame.lateral * latForce;
        linearImpulse += tireForce * dt;
        angularImpulse += frame.contactArm.cross(tireForce) * dt;
    }
    const PxReal damping = data.wheel.mDampingRate;
    // An implicit step: damping and tyre slope act as added inertia. With inertia 1, dt 0.01, no
    // damping and a slope of -900 this is 10, so the spin changes by a tenth of what a plain step
    // would give.
    const PxReal effective = data.wheel.mMOI + dt * (damping - slope);
    PxReal next = omega + dt * (vehicle.getDriveTorque(i) + tireTorque - damping * omega) / effective;
    const PxReal brake = vehicle.getBrakeTorque(i) * dt / effective;
    // The brake comes last and can only bring the spin to 0, never past it. With a brake step of
    // 1.5, a spin of 5 becomes 3.5 and a spin of 1 becomes 0. A wheel thus stays locked until the
    // other torques exceed the brake.
    next = std::fabs(next) <= brake ? 0.0f : next - std::copysign(brake, next);
    dyn.setWheelRotationSpeed(i, next);
    // Wraps the angle to within half a turn of zero, so it does not lose precision as it grows:
    // 3.2 becomes about -3.08.
    dyn.setWheelRotationAngle(i, std::remainder(dyn.getWheelRotationAngle(i) + next * dt, 6.2831853f));
}

// What the update leaves of wheel i for the caller.
void WriteWheelResult(const PxVehicleNoDrive& vehicle, PxU32 i, const WheelFrame& frame, const PxTransform& massFrame,
                      PxWheelQueryResult& out)
{
    const PxVehicleWheelsSimData& sim = vehicle.mWheelsSimData;
    const PxVehicleWheelsDynData& dyn = vehicle.mWheelsDynData;
    // Clears whatever the caller's record held, so a disabled wheel is reported with defaults.
    out = PxWheelQueryResult();
    if (!frame.enabled)
        return;
    const PxVehicleWheelsSimData::Wheel& data = sim.wheel(i);
    out.suspLineStart = frame.origin;
    out.suspLineDir = frame.travel;
    out.suspLineLength = frame.length;
    out.isInAir = !frame.onGround;
    out.tireContactActor = frame.groundActor;
    out.tireContactShape = frame.groundShape;
    out.tireSurfaceMaterial = frame.material;
    out.tireSurfaceType = frame.onGround ? frame.surfaceType : 0xFFFFFFFFu;
    // A wheel in the air reports the end of its suspension line as its contact point, so check
    // isInAir before using it.
    out.tireContactPoint = frame.onGround ? frame.contactPoint : frame.origin + frame.travel * frame.length;
    out.tireContactNormal = frame.contactNormal;
    out.tireFriction = frame.onGround ? frame.friction : 0.0f;
    out.suspJounce = frame.jounce;
    out.suspSpringForce = frame.springForce;
    out.tireLongitudinalDir = frame.longitudinal;
    out.tireLateralDir = frame.lateral;
    out.longitudinalSlip = frame.onGround ? frame.longSlip : 0.0f;
    out.lateralSlip = frame.onGround ? frame.latSlip : 0.0f;
    out.steerAngle = vehicle.getSteerAngle(i);
    // The local counterpart of the steering axis in PlaceWheel, as this pose is relative to the
    // actor and not to the world.
    const PxVec3 up = -data.travelDirection;
    // Compression moves the wheel against its travel. The product of the rotations spins the wheel
    // about its axle first and then steers it; the other order would make a steered wheel wobble.
    out.localPose = PxTransform(massFrame.p + data.centreOffset - data.travelDirection * frame.jounce,
                                PxQuat(out.steerAngle, up) * PxQuat(dyn.getWheelRotationAngle(i), PxVec3(1, 0, 0)));
}

void UpdateVehicle(PxReal timestep, const PxVec3& gravity, const PxVehicleDrivableSurfaceToTireFrictionPairs& pairs,
                   PxVehicleNoDrive& vehicle, PxVehicleWheelQueryResult* results)
{
    PxRigidDynamic* actor = vehicle.getRigidDynamicActor();
    // The caller's results for this vehicle are left untouched in this case.
    if (actor == nullptr)
        return;
    const PxVehicleWheelsSimData& sim = vehicle.mWheelsSimData;
    PxVehicleWheelsDynData& dyn = vehicle.mWheelsDynData;
    const PxU32 wheels = vehicle.getNbWheels();
    Chassis chassis;
    chassis.pose = actor->getGlobalPose();
    chassis.massFrame = actor->getCMassLocalPose();
    chassis.centre = chassis.pose.transform(chassis.massFrame.p);
    chassis.inertiaFrame = chassis.pose.q * chassis.massFrame.q;
    const PxReal g = gravity.magnitude();
    const PxReal invMass = actor->getInvMass();
    const PxVec3 inertia = actor->getMassSpaceInertiaTensor();
    chassis.v = actor->getLinearVelocity();
    chassis.w = actor->getAngularVelocity();
    // References, not copies: StepWheel reads the velocities through chassis, so changes made
    // below must show up there.
    PxVec3& v = chassis.v;
    PxVec3& w = chassis.w;

    // Torque on a disabled wheel does not count, as it could move nothing.
    bool anyDrive = false;
    for (PxU32 i = 0; i < wheels; ++i)
        anyDrive |= vehicle.getDriveTorque(i) != 0.0f && !sim.getIsWheelDisabled(i);
    const bool kinematic = actor->getRigidBodyFlags().isSet(PxRigidBodyFlag::eKINEMATIC);
    const bool inScene = actor->getScene() != nullptr;
    // A sleeping vehicle is woken by drive torque alone, not by steering or braking. When this is
    // false the wheels are still stepped and reported, but the chassis velocity is neither changed
    // nor written.
    const bool moves = inScene && !kinematic && !(actor->isSleeping() && !anyDrive);
    // Gravity joins the sub-steps, so the springs and dampers see the chassis fall as it will in
    // the scene's step; it is taken out again before the velocities are written back.
    const PxVec3 fall = actor->getActorFlags().isSet(PxActorFlag::eDISABLE_GRAVITY) ? PxVec3() : gravity;

    // Contacts are found once per update. The sub-steps refine only velocities, forces and spin,
    // not positions.
    WheelFrame frames[kPxMaxNbWheels];
    for (PxU32 i = 0; i < wheels; ++i)
        PlaceWheel(pairs, vehicle, i, chassis, frames[i]);

    // The size of the speed along the chassis' local z, so reversing picks its sub-step count just
    // as driving forward does.
    const PxReal forwardSpeed = std::fabs(v.dot(chassis.pose.q.rotate(PxVec3(0, 0, 1))));
    const PxU32 subSteps = std::max<PxU32>(1, forwardSpeed < sim.getSubStepThreshold() ? sim.getLowForwardSpeedSubStepCount()
                                                                                       : sim.getHighForwardSpeedSubStepCount());
    // The sub-steps add up to the whole time step: with a count of 3, a step of 0.03 is split into
    // three of 0.01.
    const PxReal dt = timestep / static_cast<PxReal>(subSteps);
    const PxVehicleComputeTireForce tire = dyn.getTireForceShaderFunction();

    for (PxU32 step = 0; step < subSteps; ++step)
    {
        PxVec3 linearImpulse, angularImpulse;
        for (PxU32 i = 0; i < wheels; ++i)
        {
            if (frames[i].enabled)
                StepWheel(vehicle, i, frames[i], chassis, g, dt, tire, linearImpulse, angularImpulse);
        }
        if (moves)
        {
            v += linearImpulse * invMass + fall * dt;
            // The inertia tensor is diagonal only in the mass frame, so the impulse is rotated
            // there, divided axis by axis and rotated back. An axis with inertia 0 takes no
            // rotation, which is how PhysX marks a locked axis.
            PxVec3 local = chassis.inertiaFrame.rotateInv(angularImpulse);
            local = PxVec3(inertia.x > 0 ? local.x / inertia.x : 0.0f, inertia.y > 0 ? local.y / inertia.y : 0.0f,
                           inertia.z > 0 ? local.z / inertia.z : 0.0f);
            w += chassis.inertiaFrame.rotate(local);
        }
    }
    // A result that is not finite is dropped, and the actor keeps the velocities it had before.
    if (moves && v.isFinite() && w.isFinite())
    {
        // The scene's step adds gravity itself, so leaving it in would count it twice. For a car
        // at rest with gravity 10 and a step of 0.02, the springs add 0.2 upwards and gravity
        // takes it away; 0.2 is then written and the scene's gravity cancels it.
        actor->setLinearVelocity(v - fall * timestep, true);
        actor->setAngularVelocity(w, true);
    }

    if (results == nullptr || results->wheelQueryResults == nullptr)
        return;
    // A shorter result array gets just the first wheels; entries beyond the wheel count are not
    // touched.
    const PxU32 count = std::min(wheels, results->nbWheelQueryResults);
    for (PxU32 i = 0; i < count; ++i)
    {
        PxWheelQueryResult& out = results->wheelQueryResults[i];
        out = PxWheelQueryResult();
        WriteWheelResult(vehicle, i, frames[i], chassis.massFrame, out);
    }
}
} // namespace

void PxVehicleUpdates(PxReal timestep, const PxVec3& gravity,
                      const PxVehicleDrivableSurfaceToTireFrictionPairs& vehicleDrivableSurfaceToTireFrictionPairs, PxU32 nbVehicles,
                      PxVehicleNoDrive** vehicles, PxVehicleWheelQueryResult* vehicleWheelQueryResults, PxVehicleConcurrentUpdateData*)
{
    // The whole call is refused before any vehicle is changed, so the rays also stay valid for
    // another try.
    if (!Finite(timestep) || !(timestep > 0) || !gravity.isFinite() || (nbVehicles > 0 && vehicles == nullptr))
    {
        PX_INVALID_PARAMETER("PxVehicleUpdates: a finite time step above 0, a finite gravity and the vehicles");
        return;
    }
    for (PxU32 i = 0; i < nbVehicles; ++i)
    {
        // A null entry is skipped but keeps its index, so result i still belongs to vehicle i.
        if (vehicles[i] == nullptr)
            continue;
        UpdateVehicle(timestep, gravity, vehicleDrivableSurfaceToTireFrictionPairs, *vehicles[i],
                      vehicleWheelQueryResults != nullptr ? &vehicleWheelQueryResults[i] : nullptr);
        // The hits are used once. An update without new rays finds all wheels in the air, and the
        // chassis gets no support from its springs.
        vehicles[i]->mRaysValid = false;
    }
}

} // namespace physx

#pragma once

// Vehicles of the player's 3D physics engine: no-drive vehicles whose
// wheels are rays under one dynamic actor. Written on the layer's public calls only.
//
// Use: PxInitVehicleSDK once after the SDK; build a PxVehicleWheelsSimData (allocate, fill,
// setup a PxVehicleNoDrive with it), cast the suspension rays of every vehicle through one
// batch query (PxVehicleSuspensionRaycasts), then PxVehicleUpdates before the scene's
// simulate. The vehicle writes its chassis velocities; the scene's step moves the actor.
//
// The wheel model, per sub-step of the update (sub-step count by the chassis' forward speed):
//   ray from the rest centre raised by maxCompression + r along -travel, along the travel
//   direction, of length maxCompression + maxDroop + 2r; jounce = maxCompression + 2r - hit
//   distance, within [-maxDroop, maxCompression]; no hit: jounce -maxDroop, in the air, no force.
//   Spring force = sprungMass |g| + spring jounce + damper jounceRate (at least 0) along the
//   contact normal at the suspension force point; the tyre load is that force. The jounce rate
//   comes from the contact's closing speed along the ray.
//   Slips: longitudinal (w r - v_long) / max(|v_long|, minLongSlipDenominator); lateral
//   atan2(v_lat, |v_long|); the tyre function turns them into forces at the tyre force point.
//   A lateral force never exceeds the one that stops the contact's lateral motion within the
//   sub-step (the sprung mass' share), so a car standing on a slope or at rest does not chatter.
//   Gravity acts on the chassis within the sub-steps (and is taken out again: the scene adds it).
//   Wheel spin: I dw/dt = drive + tyre torque - damping w, integrated implicitly in the tyre
//   torque's slope; the brake then takes up to brake dt / I off |w| and never reverses it.
//   Steer turns the wheel's forward axis (0, 0, 1) about -travel.
//
// Offsets (wheel centre, suspension and tyre force points) are in the actor's axes relative to
// its centre of mass. NaN or infinite values are refused (invalid parameter) and the old kept.
//
// Threads: every call on the thread that owns the scene, while no step runs.

#include "PlatformLayers/PhysicsEngine/Actors/PhysicsEngineActors.h"

namespace physx
{

// ---- Vehicle library ---------------------------------------------------------------------

constexpr PxU32 kPxMaxNbWheels = 20;

// False for a second start or without an SDK.
bool PxInitVehicleSDK(PxPhysics& physics, void* serializationRegistry = nullptr);
void PxCloseVehicleSDK(void* serializationRegistry = nullptr);
bool PxIsVehicleSDKInitialized();

struct PxVehicleSuspensionData
{
    PxReal mSpringStrength = 0.0f;
    PxReal mSpringDamperRate = 0.0f;
    PxReal mMaxCompression = 0.3f;
    PxReal mMaxDroop = 0.1f;
    PxReal mSprungMass = 0.0f;
    PxReal mCamberAtRest = 0.0f;
    PxReal mCamberAtMaxCompression = 0.0f;
    PxReal mCamberAtMaxDroop = 0.0f;
    bool isValid() const;
};

struct PxVehicleWheelData
{
    PxReal mRadius = 0.0f;
    PxReal mWidth = 0.0f;
    PxReal mMass = 20.0f;
    PxReal mMOI = 0.0f;
    PxReal mDampingRate = 0.25f;
    PxReal mMaxBrakeTorque = 1500.0f;
    PxReal mMaxHandBrakeTorque = 0.0f;
    PxReal mMaxSteer = 0.0f;
    PxReal mToeAngle = 0.0f;
    bool isValid() const;
};

struct PxVehicleTireData
{
    PxReal mLatStiffX = 2.0f;
    PxReal mLatStiffY = 17.95f;
    PxReal mLongitudinalStiffnessPerUnitGravity = 1000.0f;
    PxReal mCamberStiffnessPerUnitGravity = 57.29578f;
    PxReal mFrictionVsSlipGraph[3][2] = {{0.0f, 1.0f}, {0.1f, 1.0f}, {1.0f, 1.0f}};
    PxU32 mType = 0;
    bool isValid() const;
};

// Kept and copied; the layer hands the raw normalised load to the tyre function.
struct PxVehicleTireLoadFilterData
{
    PxReal mMinNormalisedLoad = 0.0f;
    PxReal mMinFilteredNormalisedLoad = 0.2308f;
    PxReal mMaxNormalisedLoad = 3.0f;
    PxReal mMaxFilteredNormalisedLoad = 3.0f;
};

// The tyre forces of one wheel: from the slips, the wheel's state and its load; writes the
// torque on the wheel, the longitudinal and lateral force and the aligning moment.
using PxVehicleComputeTireForce = void (*)(const void* shaderData, PxF32 tireFriction, PxF32 longSlip, PxF32 latSlip, PxF32 camber,
                                           PxF32 wheelOmega, PxF32 wheelRadius, PxF32 recipWheelRadius, PxF32 restTireLoad,
                                           PxF32 normalisedTireLoad, PxF32 tireLoad, PxF32 gravity, PxF32 recipGravity, PxF32& wheelTorque,
                                           PxF32& tireLongForceMag, PxF32& tireLatForceMag, PxF32& tireAlignMoment);

class PxVehicleWheelsSimData
{
public:
    // Null for 0 or more than kPxMaxNbWheels wheels; every wheel enabled, zero data.
    static PxVehicleWheelsSimData* allocate(PxU32 nbWheels);
    void free();
    PxU32 getNbWheels() const { return mNbWheels; }
    // Wheel srcWheel's data (all but the enable flag) into wheel trgWheel.
    void copy(const PxVehicleWheelsSimData& src, PxU32 srcWheel, PxU32 trgWheel);

    void setSuspensionData(PxU32 id, const PxVehicleSuspensionData& data);
    const PxVehicleSuspensionData& getSuspensionData(PxU32 id) const;
    void setWheelData(PxU32 id, const PxVehicleWheelData& data);
    const PxVehicleWheelData& getWheelData(PxU32 id) const;
    void setTireData(PxU32 id, const PxVehicleTireData& data);
    const PxVehicleTireData& getTireData(PxU32 id) const;
    // A non-zero direction, normalised.
    void setSuspTravelDirection(PxU32 id, const PxVec3& direction);
    const PxVec3& getSuspTravelDirection(PxU32 id) const;
    void setSuspForceAppPointOffset(PxU32 id, const PxVec3& offset);
    const PxVec3& getSuspForceAppPointOffset(PxU32 id) const;
    void setTireForceAppPointOffset(PxU32 id, const PxVec3& offset);
    const PxVec3& getTireForceAppPointOffset(PxU32 id) const;
    void setWheelCentreOffset(PxU32 id, const PxVec3& offset);
    const PxVec3& getWheelCentreOffset(PxU32 id) const;
    // The actor's shape that shows the wheel, -1 for none (kept).
    void setWheelShapeMapping(PxU32 id, PxI32 shapeId);
    PxI32 getWheelShapeMapping(PxU32 id) const;
    void setSceneQueryFilterData(PxU32 id, const PxFilterData& data);
    const PxFilterData& getSceneQueryFilterData(PxU32 id) const;
    void disableWheel(PxU32 id);
    void enableWheel(PxU32 id);
    bool getIsWheelDisabled(PxU32 id) const;
    // Below the threshold forward speed the update takes lowCount sub-steps, else highCount;
    // a threshold or count of 0 is refused.
    void setSubStepCount(PxReal thresholdLongitudinalSpeed, PxU32 lowForwardSpeedSubStepCount, PxU32 highForwardSpeedSubStepCount);
    PxReal getSubStepThreshold() const { return mSubStepThreshold; }
    PxU32 getLowForwardSpeedSubStepCount() const { return mLowSubSteps; }
    PxU32 getHighForwardSpeedSubStepCount() const { return mHighSubSteps; }
    void setMinLongSlipDenominator(PxReal minLongSlipDenominator);
    PxReal getMinLongSlipDenominator() const { return mMinLongSlipDenominator; }
    void setTireLoadFilterData(const PxVehicleTireLoadFilterData& data) { mTireLoadFilter = data; }
    const PxVehicleTireLoadFilterData& getTireLoadFilterData() const { return mTireLoadFilter; }

    struct Wheel
    {
        PxVehicleSuspensionData suspension;
        PxVehicleWheelData wheel;
        PxVehicleTireData tire;
        PxVec3 travelDirection{0.0f, -1.0f, 0.0f};
        PxVec3 suspForcePoint;
        PxVec3 tireForcePoint;
        PxVec3 centreOffset;
        PxFilterData queryFilterData;
        PxI32 shapeMapping = -1;
        bool disabled = false;
    };
    const Wheel& wheel(PxU32 id) const { return mWheels[id < mNbWheels ? id : 0]; }

private:
    friend class PxVehicleNoDrive;
    bool checkId(PxU32 id, const char* call) const;
    PxU32 mNbWheels = 0;
    PxReal mSubStepThreshold = 5.0f;
    PxU32 mLowSubSteps = 3;
    PxU32 mHighSubSteps = 1;
    PxReal mMinLongSlipDenominator = 4.0f;
    PxVehicleTireLoadFilterData mTireLoadFilter;
    Wheel mWheels[kPxMaxNbWheels];
};

class PxVehicleWheelsDynData
{
public:
    PxU32 getNbWheels() const { return mNbWheels; }
    // Zero spin, angle and jounce history.
    void setToRestState();
    void setWheelRotationSpeed(PxU32 wheelIdx, PxReal speed);
    PxReal getWheelRotationSpeed(PxU32 wheelIdx) const;
    void setWheelRotationAngle(PxU32 wheelIdx, PxReal angle);
    PxReal getWheelRotationAngle(PxU32 wheelIdx) const;
    void setTireForceShaderData(PxU32 tireId, const void* tireForceShaderData);
    const void* getTireForceShaderData(PxU32 tireId) const;
    // The function every wheel's tyre forces come from; without one, a wheel gives no tyre force.
    void setTireForceShaderFunction(PxVehicleComputeTireForce tireForceShaderFn) { mTireForceFunction = tireForceShaderFn; }
    PxVehicleComputeTireForce getTireForceShaderFunction() const { return mTireForceFunction; }
    void setUserData(PxU32 tireIdx, void* userData);
    void* getUserData(PxU32 tireIdx) const;

private:
    friend class PxVehicleNoDrive;
    bool checkId(PxU32 id, const char* call) const;
    PxU32 mNbWheels = 0;
    PxVehicleComputeTireForce mTireForceFunction = nullptr;
    PxReal mRotationSpeed[kPxMaxNbWheels] = {};
    PxReal mRotationAngle[kPxMaxNbWheels] = {};
    const void* mShaderData[kPxMaxNbWheels] = {};
    void* mUserData[kPxMaxNbWheels] = {};
};

// One wheel's state after the last update.
struct PxWheelQueryResult
{
    PxVec3 suspLineStart;
    PxVec3 suspLineDir;
    PxReal suspLineLength = 0.0f;
    bool isInAir = true;
    PxRigidActor* tireContactActor = nullptr;
    PxShape* tireContactShape = nullptr;
    const PxMaterial* tireSurfaceMaterial = nullptr;
    PxU32 tireSurfaceType = 0xFFFFFFFFu;
    PxVec3 tireContactPoint;
    PxVec3 tireContactNormal;
    PxReal tireFriction = 0.0f;
    PxReal suspJounce = 0.0f;
    PxReal suspSpringForce = 0.0f;
    PxVec3 tireLongitudinalDir;
    PxVec3 tireLateralDir;
    PxReal longitudinalSlip = 0.0f;
    PxReal lateralSlip = 0.0f;
    PxReal steerAngle = 0.0f;
    PxTransform localPose;
};

struct PxVehicleWheelQueryResult
{
    PxWheelQueryResult* wheelQueryResults = nullptr;
    PxU32 nbWheelQueryResults = 0;
};

// Tyre-type and surface-type friction table; surfaces are known by their material.
class PxVehicleDrivableSurfaceToTireFrictionPairs
{
public:
    static PxVehicleDrivableSurfaceToTireFrictionPairs* allocate(PxU32 maxNbTireTypes, PxU32 maxNbSurfaceTypes);
    // Each material (null allowed) maps to the surface type at the same position; friction 1.
    void setup(PxU32 nbTireTypes, PxU32 nbSurfaceTypes, const PxMaterial** drivableSurfaceMaterials, const PxU32* drivableSurfaceTypes);
    void release();
    void setTypePairFriction(PxU32 surfaceType, PxU32 tireType, PxReal value);
    PxReal getTypePairFriction(PxU32 surfaceType, PxU32 tireType) const;
    PxU32 getNbSurfaceTypes() const { return mNbSurfaceTypes; }
    PxU32 getNbTireTypes() const { return mNbTireTypes; }
    // The surface type of a material (an unmapped one takes type 0).
    PxU32 surfaceTypeOf(const PxMaterial* material) const;

private:
    PxU32 mMaxTireTypes = 0, mMaxSurfaceTypes = 0;
    PxU32 mNbTireTypes = 0, mNbSurfaceTypes = 0;
    const PxMaterial** mMaterials = nullptr;
    PxU32* mSurfaceTypes = nullptr;
    PxReal* mFriction = nullptr;
};

class PxVehicleNoDrive
{
public:
    // Null for 0 or more than kPxMaxNbWheels wheels.
    static PxVehicleNoDrive* allocate(PxU32 nbWheels);
    void free();
    // Copies the simulation data (of the allocated wheel count) and binds the actor; false for
    // a null actor or data of another wheel count.
    bool setup(PxPhysics* physics, PxRigidDynamic* vehActor, const PxVehicleWheelsSimData& wheelsData);
    void setToRestState();
    void setDriveTorque(PxU32 id, PxReal driveTorque);
    void setBrakeTorque(PxU32 id, PxReal brakeTorque);
    void setSteerAngle(PxU32 id, PxReal steerAngle);
    PxReal getDriveTorque(PxU32 id) const;
    PxReal getBrakeTorque(PxU32 id) const;
    PxReal getSteerAngle(PxU32 id) const;
    PxU32 getNbWheels() const { return mNbWheels; }
    PxRigidDynamic* getRigidDynamicActor() const { return mActor; }
    // The latest suspension ray of each wheel (set by PxVehicleSuspensionRaycasts).
    struct WheelRay
    {
        PxVec3 start, dir;
        PxReal length = 0;
        bool hasHit = false;
        PxVec3 hitPoint, hitNormal;
        PxRigidActor* hitActor = nullptr;
        PxShape* hitShape = nullptr;
    };
    const WheelRay& wheelRay(PxU32 id) const { return mRays[id < mNbWheels ? id : 0]; }
    WheelRay& wheelRay(PxU32 id) { return mRays[id < mNbWheels ? id : 0]; }
    // True from a cast until the next update, while the rays above are fresh.
    bool mRaysValid = false;

    PxVehicleWheelsSimData mWheelsSimData;
    PxVehicleWheelsDynData mWheelsDynData;

private:
    bool checkId(PxU32 id, const char* call) const;
    PxU32 mNbWheels = 0;
    PxRigidDynamic* mActor = nullptr;
    PxReal mDriveTorque[kPxMaxNbWheels] = {};
    PxReal mBrakeTorque[kPxMaxNbWheels] = {};
    PxReal mSteerAngle[kPxMaxNbWheels] = {};
    WheelRay mRays[kPxMaxNbWheels];
};

// Sprung masses of n points (offsets from the centre of mass in the actor's axes) that carry the
// total mass with no moment about the centre: sum m = M, sum m x = 0 and sum m z = 0 for gravity
// along y (direction 1; 0 x, 2 z), solved by least norm (exact for layouts that allow it, the
// least-squares answer for the rest; coincident or collinear points need no special case).
void PxVehicleComputeSprungMasses(PxU32 nbSprungMasses, const PxVec3* sprungMassCoordinates, const PxVec3& centreOfMass, PxReal totalMass,
                                  PxU32 gravityDirection, PxReal* sprungMasses);

// Queues one ray per enabled wheel of the vehicles (each vehicle takes its wheel count rounded up
// to four result slots, in order), runs the batch and keeps each wheel's hit in its vehicle.
// Vehicles past the results' capacity are not cast (invalid operation); their wheels update in
// the air.
void PxVehicleSuspensionRaycasts(PxBatchQuery* batchQuery, PxU32 nbVehicles, PxVehicleNoDrive** vehicles, PxU32 nbSceneQueryResults,
                                 PxRaycastQueryResult* sceneQueryResults, const bool* vehiclesToRaycast = nullptr);

struct PxVehicleConcurrentUpdateData;

// Turns every vehicle's springs, tyres, torques and steer into chassis velocity changes over
// timestep, and writes each wheel's result into the vehicle's result record when given.
void PxVehicleUpdates(PxReal timestep, const PxVec3& gravity,
                      const PxVehicleDrivableSurfaceToTireFrictionPairs& vehicleDrivableSurfaceToTireFrictionPairs, PxU32 nbVehicles,
                      PxVehicleNoDrive** vehicles, PxVehicleWheelQueryResult* vehicleWheelQueryResults,
                      PxVehicleConcurrentUpdateData* vehicleConcurrentUpdates = nullptr);

} // namespace physx

/*
 * Creates and releases one cooking object whose fixed parameters favour quick cooking over the
 * speed of the cooked mesh.
 */
#include "Modules/Physics/Cooking/FastCooker.h"

#include "Foundation/Logging/Log.h"

namespace morix
{
void FastCooker::Initialize(physx::PxFoundation* foundation)
{
    // A held cooking object is released, not just forgotten: a second start would leak it.
    Release();
    if (foundation == nullptr)
    {
        MORIX_LOG_WARNING("Could not initialize FastCooker because PxFoundation is null.");
        return;
    }
    physx::PxTolerancesScale scale;
    scale.length = 1.0f;
    scale.mass = 1000.0f;
    scale.speed = 10.0f;
    physx::PxCookingParams params(scale);
    params.targetPlatform = physx::PxPlatform::ePC;
    params.skinWidth = 0.025f;
    params.areaTestEpsilon = 0.06f;
    // Cooked triangle meshes keep the table that leads from their reordered triangles back to the
    // source triangles.
    params.suppressTriangleMeshRemapTable = false;
    params.buildTriangleAdjacencies = false;
    params.meshPreprocessParams = physx::PxMeshPreprocessingFlags();
    params.meshCookingHint = physx::PxMeshCookingHint::eCOOKING_PERFORMANCE;
    params.reserved = 0;
    params.meshSizePerformanceTradeOff = 0.55f;
    // Creation can fail and give null, so users of GetCooking have to allow for it.
    m_Cooking = physx::PxCreateCooking(physx::kPxPhysicsVersion, *foundation, params);
}

void FastCooker::Release()
{
    if (m_Cooking != nullptr)
        m_Cooking->release();
    // Clearing the pointer lets Release run again, as it does from Initialize and the destructor.
    m_Cooking = nullptr;
}
} // namespace morix

#pragma once

// The cloth classes behind PxCloth.h. Only this layer's sources include this file.

#include "PlatformLayers/PhysicsEngine/Actors/ActorsInternal.h"
#include "PlatformLayers/PhysicsEngine/Cloth/PxCloth.h"

namespace physx::engine
{

class ClothFabric final : public PxClothFabric
{
public:
    struct Phase
    {
        PxClothFabricPhaseType::Enum type;
        Vector<PxClothFabricConstraint> constraints;
    };

    void release() override;
    PxU32 getNbParticles() const override { return m_ParticleCount; }
    PxU32 getNbPhases() const override { return static_cast<PxU32>(m_Phases.size()); }
    PxClothFabricPhaseType::Enum getPhaseType(PxU32 phase) const override;
    PxU32 getNbConstraints(PxU32 phase) const override;
    const PxClothFabricConstraint* getConstraints(PxU32 phase) const override;
    PxU32 getNbTethers() const override { return static_cast<PxU32>(m_TetherAnchors.size()); }
    const PxU32* getTetherAnchors() const override { return m_TetherAnchors.data(); }
    const PxReal* getTetherLengths() const override { return m_TetherLengths.data(); }
    PxU32 getReferenceCount() const override { return m_References; }

    void addReference() { ++m_References; }
    void removeReference() { --m_References; }

    PxU32 m_ParticleCount = 0;
    Vector<Phase> m_Phases;
    Vector<PxU32> m_TetherAnchors;
    Vector<PxReal> m_TetherLengths;
    Vector<PxU32> m_Triangles; // for the virtual particles the caller builds from them
    PxU32 m_References = 0;
};

// The scene's cloth hooks (SceneClothHooks), which PxRegisterCloth installs:

// Steps every awake cloth of the list by dt, then pushes the particles of different cloths
// apart to the inter-collision distance.
void StepCloths(PxActor* const* cloths, PxU32 count, const ClothStepContext& context);
// The scene is going: its cloths forget it.
void ClothSceneGone(PxActor& cloth);
// The scene took the cloth (false: not a cloth of this layer, or in a scene already).
bool ClothJoinScene(PxActor& cloth, Scene& scene);
void ClothLeaveScene(PxActor& cloth);
bool ClothRegistered();
void ForgetClothRegistration();

} // namespace physx::engine

using System;
using System.Collections.Generic;
using MorixEngine;

namespace MorixEngine
{
    // The constraint radii of one cloth particle.
    public struct ClothSkinningCoefficient
    {
        public float maxDistance;
        public float collisionSphereDistance;
    }

    // One sphere, or a capsule between two spheres, that a cloth collides with.
    public struct ClothSphereColliderPair
    {
        SphereCollider m_First;
        SphereCollider m_Second;

        public ClothSphereColliderPair(SphereCollider a) { m_First = a; m_Second = null; }
        public ClothSphereColliderPair(SphereCollider a, SphereCollider b) { m_First = a; m_Second = b; }
        public SphereCollider first { get { return m_First; } set { m_First = value; } }
        public SphereCollider second { get { return m_Second; } set { m_Second = value; } }
    }

    // The cloth of the cloth module; every engine-backed member is one of its 58 internal calls,
    // declared by the build from the module's rows (Modules/Cloth/ClothBindings.inc).
    public sealed partial class Cloth : Component
    {
        public void ClearTransformMotion() { INTERNAL_CALL_ClearTransformMotion(this); }
        public void SetEnabledFading(bool enabled) { SetEnabledFading(enabled, 0.5f); }

        public void GetVirtualParticleIndices(List<uint> indicesOutList) { GetVirtualParticleIndicesMono(indicesOutList); }
        public void SetVirtualParticleIndices(List<uint> indicesIn) { SetVirtualParticleIndicesMono(indicesIn); }
        public void GetVirtualParticleWeights(List<Vector3> weightsOutList) { GetVirtualParticleWeightsMono(weightsOutList); }
        public void SetVirtualParticleWeights(List<Vector3> weights) { SetVirtualParticleWeightsMono(weights); }
        public void GetSelfAndInterCollisionIndices(List<uint> indices) { GetSelfAndInterCollisionIndicesMono(indices); }
        public void SetSelfAndInterCollisionIndices(List<uint> indices) { SetSelfAndInterCollisionIndicesMono(indices); }
    }
}

using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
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

    // The cloth of the cloth module; every engine-backed member is one of its 58 internal calls.
    public sealed class Cloth : Component
    {
        public extern float sleepThreshold
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float bendingStiffness
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float stretchingStiffness
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float damping
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float friction
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float collisionMassScale
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float worldVelocityScale
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float worldAccelerationScale
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float clothSolverFrequency
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float stiffnessFrequency
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float selfCollisionDistance
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float selfCollisionStiffness
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool useGravity
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool selfCollision
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool useContinuousCollision
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool enableContinuousCollision
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool useVirtualParticles
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool useTethers
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public Vector3 externalAcceleration
        {
            get { Vector3 value; INTERNAL_get_externalAcceleration(out value); return value; }
            set { INTERNAL_set_externalAcceleration(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_externalAcceleration(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_externalAcceleration(ref Vector3 value);
        public Vector3 randomAcceleration
        {
            get { Vector3 value; INTERNAL_get_randomAcceleration(out value); return value; }
            set { INTERNAL_set_randomAcceleration(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_randomAcceleration(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_randomAcceleration(ref Vector3 value);

        public extern Vector3[] vertices { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern Vector3[] normals { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern ClothSkinningCoefficient[] coefficients
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern CapsuleCollider[] capsuleColliders
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern ClothSphereColliderPair[] sphereColliders
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public void ClearTransformMotion() { INTERNAL_CALL_ClearTransformMotion(this); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_ClearTransformMotion(Cloth self);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetEnabledFading(bool enabled, float interpolationTime);
        public void SetEnabledFading(bool enabled) { SetEnabledFading(enabled, 0.5f); }

        public void GetVirtualParticleIndices(List<uint> indicesOutList) { GetVirtualParticleIndicesMono(indicesOutList); }
        public void SetVirtualParticleIndices(List<uint> indicesIn) { SetVirtualParticleIndicesMono(indicesIn); }
        public void GetVirtualParticleWeights(List<Vector3> weightsOutList) { GetVirtualParticleWeightsMono(weightsOutList); }
        public void SetVirtualParticleWeights(List<Vector3> weights) { SetVirtualParticleWeightsMono(weights); }
        public void GetSelfAndInterCollisionIndices(List<uint> indices) { GetSelfAndInterCollisionIndicesMono(indices); }
        public void SetSelfAndInterCollisionIndices(List<uint> indices) { SetSelfAndInterCollisionIndicesMono(indices); }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetVirtualParticleIndicesMono(object indicesOutList);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetVirtualParticleIndicesMono(object indicesIn);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetVirtualParticleWeightsMono(object weightsOutList);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetVirtualParticleWeightsMono(object weightsIn);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetSelfAndInterCollisionIndicesMono(object indicesOutList);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetSelfAndInterCollisionIndicesMono(object indicesIn);
    }
}

using System.Runtime.CompilerServices;

namespace MorixEngine
{
    public enum ParticleSystemCollisionType
    {
        Planes = 0,
        World = 1
    }

    public enum ParticleSystemCollisionMode
    {
        Collision3D = 0,
        Collision2D = 1
    }

    public enum ParticleSystemCollisionQuality
    {
        High = 0,
        Medium = 1,
        Low = 2
    }

    public enum ParticleSystemOverlapAction
    {
        Ignore = 0,
        Kill = 1,
        Callback = 2
    }

    public sealed partial class ParticleSystem
    {
        public CollisionModule collision { get { return new CollisionModule(this); } }
        public TriggerModule trigger { get { return new TriggerModule(this); } }

        // How particles hit planes or the world's colliders.
        public partial struct CollisionModule
        {
            internal ParticleSystem m_ParticleSystem;
            internal CollisionModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }

            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public ParticleSystemCollisionType type { get { return (ParticleSystemCollisionType)GetType(m_ParticleSystem); } set { SetType(m_ParticleSystem, (int)value); } }
            public ParticleSystemCollisionMode mode { get { return (ParticleSystemCollisionMode)GetMode(m_ParticleSystem); } set { SetMode(m_ParticleSystem, (int)value); } }
            public MinMaxCurve dampen { get { MinMaxCurve r = new MinMaxCurve(); GetDampen(m_ParticleSystem, ref r); return r; } set { SetDampen(m_ParticleSystem, ref value); } }
            public float dampenMultiplier { get { return GetDampenMultiplier(m_ParticleSystem); } set { SetDampenMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve bounce { get { MinMaxCurve r = new MinMaxCurve(); GetBounce(m_ParticleSystem, ref r); return r; } set { SetBounce(m_ParticleSystem, ref value); } }
            public float bounceMultiplier { get { return GetBounceMultiplier(m_ParticleSystem); } set { SetBounceMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve lifetimeLoss { get { MinMaxCurve r = new MinMaxCurve(); GetLifetimeLoss(m_ParticleSystem, ref r); return r; } set { SetLifetimeLoss(m_ParticleSystem, ref value); } }
            public float lifetimeLossMultiplier { get { return GetLifetimeLossMultiplier(m_ParticleSystem); } set { SetLifetimeLossMultiplier(m_ParticleSystem, value); } }
            public float minKillSpeed { get { return GetMinKillSpeed(m_ParticleSystem); } set { SetMinKillSpeed(m_ParticleSystem, value); } }
            public float maxKillSpeed { get { return GetMaxKillSpeed(m_ParticleSystem); } set { SetMaxKillSpeed(m_ParticleSystem, value); } }
            public int collidesWithMask { get { return GetCollidesWith(m_ParticleSystem); } set { SetCollidesWith(m_ParticleSystem, value); } }
            public bool enableDynamicColliders { get { return GetEnableDynamicColliders(m_ParticleSystem); } set { SetEnableDynamicColliders(m_ParticleSystem, value); } }
            public bool enableInteriorCollisions { get { return GetEnableInteriorCollisions(m_ParticleSystem); } set { SetEnableInteriorCollisions(m_ParticleSystem, value); } }
            public int maxCollisionShapes { get { return GetMaxCollisionShapes(m_ParticleSystem); } set { SetMaxCollisionShapes(m_ParticleSystem, value); } }
            public ParticleSystemCollisionQuality quality { get { return (ParticleSystemCollisionQuality)GetQuality(m_ParticleSystem); } set { SetQuality(m_ParticleSystem, (int)value); } }
            public float voxelSize { get { return GetVoxelSize(m_ParticleSystem); } set { SetVoxelSize(m_ParticleSystem, value); } }
            public float radiusScale { get { return GetRadiusScale(m_ParticleSystem); } set { SetRadiusScale(m_ParticleSystem, value); } }
            public bool sendCollisionMessages { get { return GetUsesCollisionMessages(m_ParticleSystem); } set { SetUsesCollisionMessages(m_ParticleSystem, value); } }
            public float colliderForce { get { return GetColliderForce(m_ParticleSystem); } set { SetColliderForce(m_ParticleSystem, value); } }
            public bool multiplyColliderForceByCollisionAngle { get { return GetMultiplyColliderForceByCollisionAngle(m_ParticleSystem); } set { SetMultiplyColliderForceByCollisionAngle(m_ParticleSystem, value); } }
            public bool multiplyColliderForceByParticleSpeed { get { return GetMultiplyColliderForceByParticleSpeed(m_ParticleSystem); } set { SetMultiplyColliderForceByParticleSpeed(m_ParticleSystem, value); } }
            public bool multiplyColliderForceByParticleSize { get { return GetMultiplyColliderForceByParticleSize(m_ParticleSystem); } set { SetMultiplyColliderForceByParticleSize(m_ParticleSystem, value); } }

            public int maxPlaneCount { get { return GetMaxPlaneCount(); } }
            public void SetPlane(int index, Transform transform) { SetPlane(m_ParticleSystem, index, transform); }
            public Transform GetPlane(int index) { return GetPlane(m_ParticleSystem, index); }
            public LayerMask collidesWith { get { LayerMask mask = new LayerMask(); mask.value = GetCollidesWith(m_ParticleSystem); return mask; } set { SetCollidesWith(m_ParticleSystem, value.value); } }

        }

        // What particles inside, outside, entering or leaving the listed colliders do.
        public partial struct TriggerModule
        {
            internal ParticleSystem m_ParticleSystem;
            internal TriggerModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }

            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public ParticleSystemOverlapAction inside { get { return (ParticleSystemOverlapAction)GetInside(m_ParticleSystem); } set { SetInside(m_ParticleSystem, (int)value); } }
            public ParticleSystemOverlapAction outside { get { return (ParticleSystemOverlapAction)GetOutside(m_ParticleSystem); } set { SetOutside(m_ParticleSystem, (int)value); } }
            public ParticleSystemOverlapAction enter { get { return (ParticleSystemOverlapAction)GetEnter(m_ParticleSystem); } set { SetEnter(m_ParticleSystem, (int)value); } }
            public ParticleSystemOverlapAction exit { get { return (ParticleSystemOverlapAction)GetExit(m_ParticleSystem); } set { SetExit(m_ParticleSystem, (int)value); } }
            public float radiusScale { get { return GetRadiusScale(m_ParticleSystem); } set { SetRadiusScale(m_ParticleSystem, value); } }

            public int maxColliderCount { get { return GetMaxColliderCount(); } }
            public void SetCollider(int index, Component collider) { SetCollider(m_ParticleSystem, index, collider); }
            public Component GetCollider(int index) { return GetCollider(m_ParticleSystem, index); }

        }
    }
}

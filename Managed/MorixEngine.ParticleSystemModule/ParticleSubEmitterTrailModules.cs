using System.Runtime.CompilerServices;

namespace MorixEngine
{
    public enum ParticleSystemSubEmitterType
    {
        Birth = 0,
        Collision = 1,
        Death = 2
    }

    [System.Flags]
    public enum ParticleSystemSubEmitterProperties
    {
        InheritNothing = 0,
        InheritColor = 1,
        InheritSize = 2,
        InheritRotation = 4,
        InheritLifetime = 8,
        InheritEverything = 15
    }

    public enum ParticleSystemTrailMode
    {
        PerParticle = 0,
        Ribbon = 1
    }

    public enum ParticleSystemTrailTextureMode
    {
        Stretch = 0,
        Tile = 1,
        DistributePerSegment = 2,
        RepeatPerSegment = 3
    }

    public sealed partial class ParticleSystem
    {
        public SubEmittersModule subEmitters { get { return new SubEmittersModule(this); } }
        public TrailModule trails { get { return new TrailModule(this); } }

        // The child systems that emit at the particles' births, collisions and deaths.
        public partial struct SubEmittersModule
        {
            internal ParticleSystem m_ParticleSystem;
            internal SubEmittersModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }

            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }

            public int subEmittersCount { get { return GetSubEmittersCount(m_ParticleSystem); } }
            public void AddSubEmitter(ParticleSystem subEmitter, ParticleSystemSubEmitterType type, ParticleSystemSubEmitterProperties properties) { AddSubEmitter(m_ParticleSystem, subEmitter, (int)type, (int)properties); }
            public void RemoveSubEmitter(int index) { RemoveSubEmitter(m_ParticleSystem, index); }
            public void SetSubEmitterSystem(int index, ParticleSystem subEmitter) { SetSubEmitterSystem(m_ParticleSystem, index, subEmitter); }
            public void SetSubEmitterType(int index, ParticleSystemSubEmitterType type) { SetSubEmitterType(m_ParticleSystem, index, (int)type); }
            public void SetSubEmitterProperties(int index, ParticleSystemSubEmitterProperties properties) { SetSubEmitterProperties(m_ParticleSystem, index, (int)properties); }
            public ParticleSystem GetSubEmitterSystem(int index) { return GetSubEmitterSystem(m_ParticleSystem, index); }
            public ParticleSystemSubEmitterType GetSubEmitterType(int index) { return (ParticleSystemSubEmitterType)GetSubEmitterType(m_ParticleSystem, index); }
            public ParticleSystemSubEmitterProperties GetSubEmitterProperties(int index) { return (ParticleSystemSubEmitterProperties)GetSubEmitterProperties(m_ParticleSystem, index); }
            public ParticleSystem birth0 { get { return GetBirth(m_ParticleSystem, 0); } set { SetBirth(m_ParticleSystem, 0, value); } }
            public ParticleSystem birth1 { get { return GetBirth(m_ParticleSystem, 1); } set { SetBirth(m_ParticleSystem, 1, value); } }
            public ParticleSystem collision0 { get { return GetCollision(m_ParticleSystem, 0); } set { SetCollision(m_ParticleSystem, 0, value); } }
            public ParticleSystem collision1 { get { return GetCollision(m_ParticleSystem, 1); } set { SetCollision(m_ParticleSystem, 1, value); } }
            public ParticleSystem death0 { get { return GetDeath(m_ParticleSystem, 0); } set { SetDeath(m_ParticleSystem, 0, value); } }
            public ParticleSystem death1 { get { return GetDeath(m_ParticleSystem, 1); } set { SetDeath(m_ParticleSystem, 1, value); } }
            public ParticleSystem GetBirth(int index) { return GetBirth(m_ParticleSystem, index); }
            public void SetBirth(int index, ParticleSystem subEmitter) { SetBirth(m_ParticleSystem, index, subEmitter); }

        }

        // The trails or ribbons behind the particles.
        public partial struct TrailModule
        {
            internal ParticleSystem m_ParticleSystem;
            internal TrailModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }

            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public ParticleSystemTrailMode mode { get { return (ParticleSystemTrailMode)GetMode(m_ParticleSystem); } set { SetMode(m_ParticleSystem, (int)value); } }
            public float ratio { get { return GetRatio(m_ParticleSystem); } set { SetRatio(m_ParticleSystem, value); } }
            public MinMaxCurve lifetime { get { MinMaxCurve r = new MinMaxCurve(); GetLifetime(m_ParticleSystem, ref r); return r; } set { SetLifetime(m_ParticleSystem, ref value); } }
            public float lifetimeMultiplier { get { return GetLifetimeMultiplier(m_ParticleSystem); } set { SetLifetimeMultiplier(m_ParticleSystem, value); } }
            public float minVertexDistance { get { return GetMinVertexDistance(m_ParticleSystem); } set { SetMinVertexDistance(m_ParticleSystem, value); } }
            public ParticleSystemTrailTextureMode textureMode { get { return (ParticleSystemTrailTextureMode)GetTextureMode(m_ParticleSystem); } set { SetTextureMode(m_ParticleSystem, (int)value); } }
            public bool worldSpace { get { return GetWorldSpace(m_ParticleSystem); } set { SetWorldSpace(m_ParticleSystem, value); } }
            public bool dieWithParticles { get { return GetDieWithParticles(m_ParticleSystem); } set { SetDieWithParticles(m_ParticleSystem, value); } }
            public bool sizeAffectsWidth { get { return GetSizeAffectsWidth(m_ParticleSystem); } set { SetSizeAffectsWidth(m_ParticleSystem, value); } }
            public bool sizeAffectsLifetime { get { return GetSizeAffectsLifetime(m_ParticleSystem); } set { SetSizeAffectsLifetime(m_ParticleSystem, value); } }
            public bool inheritParticleColor { get { return GetInheritParticleColor(m_ParticleSystem); } set { SetInheritParticleColor(m_ParticleSystem, value); } }
            public MinMaxGradient colorOverLifetime { get { MinMaxGradient r = new MinMaxGradient(); GetColorOverLifetime(m_ParticleSystem, ref r); return r; } set { SetColorOverLifetime(m_ParticleSystem, ref value); } }
            public MinMaxCurve widthOverTrail { get { MinMaxCurve r = new MinMaxCurve(); GetWidthOverTrail(m_ParticleSystem, ref r); return r; } set { SetWidthOverTrail(m_ParticleSystem, ref value); } }
            public float widthOverTrailMultiplier { get { return GetWidthOverTrailMultiplier(m_ParticleSystem); } set { SetWidthOverTrailMultiplier(m_ParticleSystem, value); } }
            public MinMaxGradient colorOverTrail { get { MinMaxGradient r = new MinMaxGradient(); GetColorOverTrail(m_ParticleSystem, ref r); return r; } set { SetColorOverTrail(m_ParticleSystem, ref value); } }
            public bool generateLightingData { get { return GetGenerateLightingData(m_ParticleSystem); } set { SetGenerateLightingData(m_ParticleSystem, value); } }
            public int ribbonCount { get { return GetRibbonCount(m_ParticleSystem); } set { SetRibbonCount(m_ParticleSystem, value); } }

        }
    }
}

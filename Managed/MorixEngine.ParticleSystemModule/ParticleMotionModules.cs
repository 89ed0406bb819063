using System.Runtime.CompilerServices;

namespace MorixEngine
{
    public enum ParticleSystemInheritVelocityMode
    {
        Initial = 0,
        Current = 1
    }

    public enum ParticleSystemNoiseQuality
    {
        Low = 0,
        Medium = 1,
        High = 2
    }

    public sealed partial class ParticleSystem
    {
        public VelocityOverLifetimeModule velocityOverLifetime { get { return new VelocityOverLifetimeModule(this); } }
        public LimitVelocityOverLifetimeModule limitVelocityOverLifetime { get { return new LimitVelocityOverLifetimeModule(this); } }
        public InheritVelocityModule inheritVelocity { get { return new InheritVelocityModule(this); } }
        public ForceOverLifetimeModule forceOverLifetime { get { return new ForceOverLifetimeModule(this); } }
        public ExternalForcesModule externalForces { get { return new ExternalForcesModule(this); } }
        public NoiseModule noise { get { return new NoiseModule(this); } }
        public RotationOverLifetimeModule rotationOverLifetime { get { return new RotationOverLifetimeModule(this); } }
        public RotationBySpeedModule rotationBySpeed { get { return new RotationBySpeedModule(this); } }

        // A velocity added over each particle's life.
        public partial struct VelocityOverLifetimeModule
        {
            internal ParticleSystem m_ParticleSystem;
            internal VelocityOverLifetimeModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }

            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public MinMaxCurve x { get { MinMaxCurve r = new MinMaxCurve(); GetX(m_ParticleSystem, ref r); return r; } set { SetX(m_ParticleSystem, ref value); } }
            public float xMultiplier { get { return GetXMultiplier(m_ParticleSystem); } set { SetXMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve y { get { MinMaxCurve r = new MinMaxCurve(); GetY(m_ParticleSystem, ref r); return r; } set { SetY(m_ParticleSystem, ref value); } }
            public float yMultiplier { get { return GetYMultiplier(m_ParticleSystem); } set { SetYMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve z { get { MinMaxCurve r = new MinMaxCurve(); GetZ(m_ParticleSystem, ref r); return r; } set { SetZ(m_ParticleSystem, ref value); } }
            public float zMultiplier { get { return GetZMultiplier(m_ParticleSystem); } set { SetZMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve speedModifier { get { MinMaxCurve r = new MinMaxCurve(); GetSpeedModifier(m_ParticleSystem, ref r); return r; } set { SetSpeedModifier(m_ParticleSystem, ref value); } }
            public float speedModifierMultiplier { get { return GetSpeedModifierMultiplier(m_ParticleSystem); } set { SetSpeedModifierMultiplier(m_ParticleSystem, value); } }
            public ParticleSystemSimulationSpace space { get { return GetWorldSpace(m_ParticleSystem) ? ParticleSystemSimulationSpace.World : ParticleSystemSimulationSpace.Local; } set { SetWorldSpace(m_ParticleSystem, value == ParticleSystemSimulationSpace.World); } }

        }

        // The speed limits over each particle's life, with their dampening and drag.
        public partial struct LimitVelocityOverLifetimeModule
        {
            internal ParticleSystem m_ParticleSystem;
            internal LimitVelocityOverLifetimeModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }

            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public MinMaxCurve limitX { get { MinMaxCurve r = new MinMaxCurve(); GetX(m_ParticleSystem, ref r); return r; } set { SetX(m_ParticleSystem, ref value); } }
            public float limitXMultiplier { get { return GetXMultiplier(m_ParticleSystem); } set { SetXMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve limitY { get { MinMaxCurve r = new MinMaxCurve(); GetY(m_ParticleSystem, ref r); return r; } set { SetY(m_ParticleSystem, ref value); } }
            public float limitYMultiplier { get { return GetYMultiplier(m_ParticleSystem); } set { SetYMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve limitZ { get { MinMaxCurve r = new MinMaxCurve(); GetZ(m_ParticleSystem, ref r); return r; } set { SetZ(m_ParticleSystem, ref value); } }
            public float limitZMultiplier { get { return GetZMultiplier(m_ParticleSystem); } set { SetZMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve limit { get { MinMaxCurve r = new MinMaxCurve(); GetMagnitude(m_ParticleSystem, ref r); return r; } set { SetMagnitude(m_ParticleSystem, ref value); } }
            public float limitMultiplier { get { return GetMagnitudeMultiplier(m_ParticleSystem); } set { SetMagnitudeMultiplier(m_ParticleSystem, value); } }
            public float dampen { get { return GetDampen(m_ParticleSystem); } set { SetDampen(m_ParticleSystem, value); } }
            public bool separateAxes { get { return GetSeparateAxes(m_ParticleSystem); } set { SetSeparateAxes(m_ParticleSystem, value); } }
            public ParticleSystemSimulationSpace space { get { return GetWorldSpace(m_ParticleSystem) ? ParticleSystemSimulationSpace.World : ParticleSystemSimulationSpace.Local; } set { SetWorldSpace(m_ParticleSystem, value == ParticleSystemSimulationSpace.World); } }
            public MinMaxCurve drag { get { MinMaxCurve r = new MinMaxCurve(); GetDrag(m_ParticleSystem, ref r); return r; } set { SetDrag(m_ParticleSystem, ref value); } }
            public float dragMultiplier { get { return GetDragMultiplier(m_ParticleSystem); } set { SetDragMultiplier(m_ParticleSystem, value); } }
            public bool multiplyDragByParticleSize { get { return GetMultiplyDragByParticleSize(m_ParticleSystem); } set { SetMultiplyDragByParticleSize(m_ParticleSystem, value); } }
            public bool multiplyDragByParticleVelocity { get { return GetMultiplyDragByParticleVelocity(m_ParticleSystem); } set { SetMultiplyDragByParticleVelocity(m_ParticleSystem, value); } }

        }

        // The share of the emitter's velocity the particles take.
        public partial struct InheritVelocityModule
        {
            internal ParticleSystem m_ParticleSystem;
            internal InheritVelocityModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }

            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public ParticleSystemInheritVelocityMode mode { get { return (ParticleSystemInheritVelocityMode)GetMode(m_ParticleSystem); } set { SetMode(m_ParticleSystem, (int)value); } }
            public MinMaxCurve curve { get { MinMaxCurve r = new MinMaxCurve(); GetCurve(m_ParticleSystem, ref r); return r; } set { SetCurve(m_ParticleSystem, ref value); } }
            public float curveMultiplier { get { return GetCurveMultiplier(m_ParticleSystem); } set { SetCurveMultiplier(m_ParticleSystem, value); } }

        }

        // A force applied over each particle's life.
        public partial struct ForceOverLifetimeModule
        {
            internal ParticleSystem m_ParticleSystem;
            internal ForceOverLifetimeModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }

            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public MinMaxCurve x { get { MinMaxCurve r = new MinMaxCurve(); GetX(m_ParticleSystem, ref r); return r; } set { SetX(m_ParticleSystem, ref value); } }
            public float xMultiplier { get { return GetXMultiplier(m_ParticleSystem); } set { SetXMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve y { get { MinMaxCurve r = new MinMaxCurve(); GetY(m_ParticleSystem, ref r); return r; } set { SetY(m_ParticleSystem, ref value); } }
            public float yMultiplier { get { return GetYMultiplier(m_ParticleSystem); } set { SetYMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve z { get { MinMaxCurve r = new MinMaxCurve(); GetZ(m_ParticleSystem, ref r); return r; } set { SetZ(m_ParticleSystem, ref value); } }
            public float zMultiplier { get { return GetZMultiplier(m_ParticleSystem); } set { SetZMultiplier(m_ParticleSystem, value); } }
            public ParticleSystemSimulationSpace space { get { return GetWorldSpace(m_ParticleSystem) ? ParticleSystemSimulationSpace.World : ParticleSystemSimulationSpace.Local; } set { SetWorldSpace(m_ParticleSystem, value == ParticleSystemSimulationSpace.World); } }
            public bool randomized { get { return GetRandomized(m_ParticleSystem); } set { SetRandomized(m_ParticleSystem, value); } }

        }

        // How strongly wind zones push the particles.
        public partial struct ExternalForcesModule
        {
            internal ParticleSystem m_ParticleSystem;
            internal ExternalForcesModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }

            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public float multiplier { get { return GetMultiplier(m_ParticleSystem); } set { SetMultiplier(m_ParticleSystem, value); } }

        }

        // Turbulence over the particles' positions, rotations and sizes.
        public partial struct NoiseModule
        {
            internal ParticleSystem m_ParticleSystem;
            internal NoiseModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }

            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public bool separateAxes { get { return GetSeparateAxes(m_ParticleSystem); } set { SetSeparateAxes(m_ParticleSystem, value); } }
            public MinMaxCurve strength { get { MinMaxCurve r = new MinMaxCurve(); GetStrengthX(m_ParticleSystem, ref r); return r; } set { SetStrengthX(m_ParticleSystem, ref value); } }
            public float strengthMultiplier { get { return GetStrengthXMultiplier(m_ParticleSystem); } set { SetStrengthXMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve strengthX { get { MinMaxCurve r = new MinMaxCurve(); GetStrengthX(m_ParticleSystem, ref r); return r; } set { SetStrengthX(m_ParticleSystem, ref value); } }
            public float strengthXMultiplier { get { return GetStrengthXMultiplier(m_ParticleSystem); } set { SetStrengthXMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve strengthY { get { MinMaxCurve r = new MinMaxCurve(); GetStrengthY(m_ParticleSystem, ref r); return r; } set { SetStrengthY(m_ParticleSystem, ref value); } }
            public float strengthYMultiplier { get { return GetStrengthYMultiplier(m_ParticleSystem); } set { SetStrengthYMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve strengthZ { get { MinMaxCurve r = new MinMaxCurve(); GetStrengthZ(m_ParticleSystem, ref r); return r; } set { SetStrengthZ(m_ParticleSystem, ref value); } }
            public float strengthZMultiplier { get { return GetStrengthZMultiplier(m_ParticleSystem); } set { SetStrengthZMultiplier(m_ParticleSystem, value); } }
            public float frequency { get { return GetFrequency(m_ParticleSystem); } set { SetFrequency(m_ParticleSystem, value); } }
            public bool damping { get { return GetDamping(m_ParticleSystem); } set { SetDamping(m_ParticleSystem, value); } }
            public int octaveCount { get { return GetOctaveCount(m_ParticleSystem); } set { SetOctaveCount(m_ParticleSystem, value); } }
            public float octaveMultiplier { get { return GetOctaveMultiplier(m_ParticleSystem); } set { SetOctaveMultiplier(m_ParticleSystem, value); } }
            public float octaveScale { get { return GetOctaveScale(m_ParticleSystem); } set { SetOctaveScale(m_ParticleSystem, value); } }
            public ParticleSystemNoiseQuality quality { get { return (ParticleSystemNoiseQuality)GetQuality(m_ParticleSystem); } set { SetQuality(m_ParticleSystem, (int)value); } }
            public MinMaxCurve scrollSpeed { get { MinMaxCurve r = new MinMaxCurve(); GetScrollSpeed(m_ParticleSystem, ref r); return r; } set { SetScrollSpeed(m_ParticleSystem, ref value); } }
            public float scrollSpeedMultiplier { get { return GetScrollSpeedMultiplier(m_ParticleSystem); } set { SetScrollSpeedMultiplier(m_ParticleSystem, value); } }
            public bool remapEnabled { get { return GetRemapEnabled(m_ParticleSystem); } set { SetRemapEnabled(m_ParticleSystem, value); } }
            public MinMaxCurve remap { get { MinMaxCurve r = new MinMaxCurve(); GetRemapX(m_ParticleSystem, ref r); return r; } set { SetRemapX(m_ParticleSystem, ref value); } }
            public float remapMultiplier { get { return GetRemapXMultiplier(m_ParticleSystem); } set { SetRemapXMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve remapX { get { MinMaxCurve r = new MinMaxCurve(); GetRemapX(m_ParticleSystem, ref r); return r; } set { SetRemapX(m_ParticleSystem, ref value); } }
            public float remapXMultiplier { get { return GetRemapXMultiplier(m_ParticleSystem); } set { SetRemapXMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve remapY { get { MinMaxCurve r = new MinMaxCurve(); GetRemapY(m_ParticleSystem, ref r); return r; } set { SetRemapY(m_ParticleSystem, ref value); } }
            public float remapYMultiplier { get { return GetRemapYMultiplier(m_ParticleSystem); } set { SetRemapYMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve remapZ { get { MinMaxCurve r = new MinMaxCurve(); GetRemapZ(m_ParticleSystem, ref r); return r; } set { SetRemapZ(m_ParticleSystem, ref value); } }
            public float remapZMultiplier { get { return GetRemapZMultiplier(m_ParticleSystem); } set { SetRemapZMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve positionAmount { get { MinMaxCurve r = new MinMaxCurve(); GetPositionAmount(m_ParticleSystem, ref r); return r; } set { SetPositionAmount(m_ParticleSystem, ref value); } }
            public MinMaxCurve rotationAmount { get { MinMaxCurve r = new MinMaxCurve(); GetRotationAmount(m_ParticleSystem, ref r); return r; } set { SetRotationAmount(m_ParticleSystem, ref value); } }
            public MinMaxCurve sizeAmount { get { MinMaxCurve r = new MinMaxCurve(); GetSizeAmount(m_ParticleSystem, ref r); return r; } set { SetSizeAmount(m_ParticleSystem, ref value); } }

        }

        // An angular velocity over each particle's life.
        public partial struct RotationOverLifetimeModule
        {
            internal ParticleSystem m_ParticleSystem;
            internal RotationOverLifetimeModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }

            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public MinMaxCurve x { get { MinMaxCurve r = new MinMaxCurve(); GetX(m_ParticleSystem, ref r); return r; } set { SetX(m_ParticleSystem, ref value); } }
            public float xMultiplier { get { return GetXMultiplier(m_ParticleSystem); } set { SetXMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve y { get { MinMaxCurve r = new MinMaxCurve(); GetY(m_ParticleSystem, ref r); return r; } set { SetY(m_ParticleSystem, ref value); } }
            public float yMultiplier { get { return GetYMultiplier(m_ParticleSystem); } set { SetYMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve z { get { MinMaxCurve r = new MinMaxCurve(); GetZ(m_ParticleSystem, ref r); return r; } set { SetZ(m_ParticleSystem, ref value); } }
            public float zMultiplier { get { return GetZMultiplier(m_ParticleSystem); } set { SetZMultiplier(m_ParticleSystem, value); } }
            public bool separateAxes { get { return GetSeparateAxes(m_ParticleSystem); } set { SetSeparateAxes(m_ParticleSystem, value); } }

        }

        // An angular velocity by each particle's speed within a range.
        public partial struct RotationBySpeedModule
        {
            internal ParticleSystem m_ParticleSystem;
            internal RotationBySpeedModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }

            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public MinMaxCurve x { get { MinMaxCurve r = new MinMaxCurve(); GetX(m_ParticleSystem, ref r); return r; } set { SetX(m_ParticleSystem, ref value); } }
            public float xMultiplier { get { return GetXMultiplier(m_ParticleSystem); } set { SetXMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve y { get { MinMaxCurve r = new MinMaxCurve(); GetY(m_ParticleSystem, ref r); return r; } set { SetY(m_ParticleSystem, ref value); } }
            public float yMultiplier { get { return GetYMultiplier(m_ParticleSystem); } set { SetYMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve z { get { MinMaxCurve r = new MinMaxCurve(); GetZ(m_ParticleSystem, ref r); return r; } set { SetZ(m_ParticleSystem, ref value); } }
            public float zMultiplier { get { return GetZMultiplier(m_ParticleSystem); } set { SetZMultiplier(m_ParticleSystem, value); } }
            public bool separateAxes { get { return GetSeparateAxes(m_ParticleSystem); } set { SetSeparateAxes(m_ParticleSystem, value); } }
            public Vector2 range { get { Vector2 v; INTERNAL_CALL_GetRange(m_ParticleSystem, out v); return v; } set { INTERNAL_CALL_SetRange(m_ParticleSystem, ref value); } }

        }
    }
}

using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MorixEngine
{
    // A particle effect. Every call reaches the native system, which first waits for its update
    // job; playback calls act on the system's child systems too unless told otherwise.
    public sealed partial class ParticleSystem : Component
    {
        // One particle as scripts read and write it: 120 bytes in the engine's layout; rotations
        // are radians inside and degrees on the properties.
        [StructLayout(LayoutKind.Explicit, Size = 120)]
        public partial struct Particle
        {
            [FieldOffset(0)] Vector3 m_Position;
            [FieldOffset(12)] Vector3 m_Velocity;
            [FieldOffset(24)] Vector3 m_AnimatedVelocity;
            [FieldOffset(36)] Vector3 m_InitialVelocity;
            [FieldOffset(48)] Vector3 m_AxisOfRotation;
            [FieldOffset(60)] Vector3 m_Rotation;
            [FieldOffset(72)] Vector3 m_AngularVelocity;
            [FieldOffset(84)] Vector3 m_StartSize;
            [FieldOffset(96)] Color32 m_StartColor;
            [FieldOffset(100)] uint m_RandomSeed;
            [FieldOffset(104)] float m_Lifetime;
            [FieldOffset(108)] float m_StartLifetime;
            [FieldOffset(112)] float m_EmitAccumulator0;
            [FieldOffset(116)] float m_EmitAccumulator1;

            public Vector3 position { get { return m_Position; } set { m_Position = value; } }
            public Vector3 velocity { get { return m_Velocity; } set { m_Velocity = value; } }
            public Vector3 animatedVelocity { get { return m_AnimatedVelocity; } }
            public Vector3 totalVelocity { get { return m_InitialVelocity + m_Velocity + m_AnimatedVelocity; } }
            public float remainingLifetime { get { return m_Lifetime; } set { m_Lifetime = value; } }
            public float startLifetime { get { return m_StartLifetime; } set { m_StartLifetime = value; } }
            public Color32 startColor { get { return m_StartColor; } set { m_StartColor = value; } }
            public uint randomSeed { get { return m_RandomSeed; } set { m_RandomSeed = value; } }
            public Vector3 axisOfRotation { get { return m_AxisOfRotation; } set { m_AxisOfRotation = value; } }
            public float startSize { get { return m_StartSize.x; } set { m_StartSize = new Vector3(value, value, value); } }
            public Vector3 startSize3D { get { return m_StartSize; } set { m_StartSize = value; } }
            public float rotation { get { return m_Rotation.z * Mathf.Rad2Deg; } set { m_Rotation = new Vector3(0, 0, value * Mathf.Deg2Rad); } }
            public Vector3 rotation3D { get { return m_Rotation * Mathf.Rad2Deg; } set { m_Rotation = value * Mathf.Deg2Rad; } }
            public float angularVelocity { get { return m_AngularVelocity.z * Mathf.Rad2Deg; } set { m_AngularVelocity = new Vector3(0, 0, value * Mathf.Deg2Rad); } }
            public Vector3 angularVelocity3D { get { return m_AngularVelocity * Mathf.Rad2Deg; } set { m_AngularVelocity = value * Mathf.Deg2Rad; } }

            // The size and colour now, through the system's size and colour modules.
            public float GetCurrentSize(ParticleSystem system) { return GetCurrentSize(system, ref this); }
            public Vector3 GetCurrentSize3D(ParticleSystem system)
            {
                Vector3 size;
                INTERNAL_CALL_GetCurrentSize3D(system, ref this, out size);
                return size;
            }
            public Color32 GetCurrentColor(ParticleSystem system)
            {
                Color32 color;
                INTERNAL_CALL_GetCurrentColor(system, ref this, out color);
                return color;
            }

        }

        // What Emit overrides of the main module's start values: a particle record and, for each
        // field, whether it was set; the engine reads the ten flags from byte 120 on.
        [StructLayout(LayoutKind.Explicit, Size = 132)]
        public struct EmitParams
        {
            [FieldOffset(0)] internal Particle m_Particle;
            [FieldOffset(120)] internal bool m_PositionSet;
            [FieldOffset(121)] internal bool m_VelocitySet;
            [FieldOffset(122)] internal bool m_AxisOfRotationSet;
            [FieldOffset(123)] internal bool m_RotationSet;
            [FieldOffset(124)] internal bool m_AngularVelocitySet;
            [FieldOffset(125)] internal bool m_StartSizeSet;
            [FieldOffset(126)] internal bool m_StartColorSet;
            [FieldOffset(127)] internal bool m_RandomSeedSet;
            [FieldOffset(128)] internal bool m_StartLifetimeSet;
            [FieldOffset(129)] internal bool m_ApplyShapeToPosition;

            public Particle particle
            {
                get { return m_Particle; }
                set
                {
                    m_Particle = value;
                    m_PositionSet = m_VelocitySet = m_AxisOfRotationSet = m_RotationSet = m_AngularVelocitySet = true;
                    m_StartSizeSet = m_StartColorSet = m_RandomSeedSet = m_StartLifetimeSet = true;
                }
            }
            public Vector3 position { get { return m_Particle.position; } set { m_Particle.position = value; m_PositionSet = true; } }
            public bool applyShapeToPosition { get { return m_ApplyShapeToPosition; } set { m_ApplyShapeToPosition = value; } }
            public Vector3 velocity { get { return m_Particle.velocity; } set { m_Particle.velocity = value; m_VelocitySet = true; } }
            public float startLifetime { get { return m_Particle.startLifetime; } set { m_Particle.startLifetime = value; m_StartLifetimeSet = true; } }
            public float startSize { get { return m_Particle.startSize; } set { m_Particle.startSize = value; m_StartSizeSet = true; } }
            public Vector3 startSize3D { get { return m_Particle.startSize3D; } set { m_Particle.startSize3D = value; m_StartSizeSet = true; } }
            public Vector3 axisOfRotation { get { return m_Particle.axisOfRotation; } set { m_Particle.axisOfRotation = value; m_AxisOfRotationSet = true; } }
            public float rotation { get { return m_Particle.rotation; } set { m_Particle.rotation = value; m_RotationSet = true; } }
            public Vector3 rotation3D { get { return m_Particle.rotation3D; } set { m_Particle.rotation3D = value; m_RotationSet = true; } }
            public float angularVelocity { get { return m_Particle.angularVelocity; } set { m_Particle.angularVelocity = value; m_AngularVelocitySet = true; } }
            public Vector3 angularVelocity3D { get { return m_Particle.angularVelocity3D; } set { m_Particle.angularVelocity3D = value; m_AngularVelocitySet = true; } }
            public Color32 startColor { get { return m_Particle.startColor; } set { m_Particle.startColor = value; m_StartColorSet = true; } }
            public uint randomSeed { get { return m_Particle.randomSeed; } set { m_Particle.randomSeed = value; m_RandomSeedSet = true; } }

            public void ResetPosition() { m_PositionSet = false; }
            public void ResetVelocity() { m_VelocitySet = false; }
            public void ResetAxisOfRotation() { m_AxisOfRotationSet = false; }
            public void ResetRotation() { m_RotationSet = false; }
            public void ResetAngularVelocity() { m_AngularVelocitySet = false; }
            public void ResetStartSize() { m_StartSizeSet = false; }
            public void ResetStartColor() { m_StartColorSet = false; }
            public void ResetRandomSeed() { m_RandomSeedSet = false; }
            public void ResetStartLifetime() { m_StartLifetimeSet = false; }
        }

        // Playback, for this system and (withChildren) the systems below it.
        public void Play() { Play(true); }
        public void Stop() { Stop(true, ParticleSystemStopBehavior.StopEmitting); }
        public void Stop(bool withChildren) { Stop(withChildren, ParticleSystemStopBehavior.StopEmitting); }
        public void Pause() { Pause(true); }
        public void Clear() { Clear(true); }
        public void Simulate(float t) { Simulate(t, true, true, true); }
        public void Simulate(float t, bool withChildren) { Simulate(t, withChildren, true, true); }
        public void Simulate(float t, bool withChildren, bool restart) { Simulate(t, withChildren, restart, true); }
        public bool IsAlive() { return IsAlive(true); }

        public Vector3 startRotation3D
        {
            get { Vector3 value; INTERNAL_get_startRotation3D(out value); return value; }
            set { INTERNAL_set_startRotation3D(ref value); }
        }
        public Color startColor
        {
            get { Color value; INTERNAL_get_startColor(out value); return value; }
            set { INTERNAL_set_startColor(ref value); }
        }

        public void SetParticles(Particle[] particles) { SetParticles(particles, -1); }

        public int GetCustomParticleData(List<Vector4> customData, ParticleSystemCustomData streamIndex)
        {
            return GetCustomParticleDataInternal(customData, (int)streamIndex);
        }
        public void SetCustomParticleData(List<Vector4> customData, ParticleSystemCustomData streamIndex)
        {
            SetCustomParticleDataInternal(customData, (int)streamIndex);
        }

        // count particles with the main module's start values.
        public void Emit(int count) { INTERNAL_CALL_Emit(this, count); }
        // One particle of these values; rotations in degrees.
        public void Emit(Vector3 position, Vector3 velocity, float size, float lifetime, Color32 color)
        {
            Particle particle = new Particle();
            particle.position = position;
            particle.velocity = velocity;
            particle.startSize = size;
            particle.remainingLifetime = lifetime;
            particle.startLifetime = lifetime;
            particle.startColor = color;
            particle.axisOfRotation = new Vector3(0, 0, 1);
            Internal_EmitOld(ref particle);
        }
        public void Emit(Particle particle) { Internal_EmitOld(ref particle); }
        // count particles of the parameters' set fields, the others from the main module.
        public void Emit(EmitParams emitParams, int count) { Internal_Emit(ref emitParams, count); }

    }
}

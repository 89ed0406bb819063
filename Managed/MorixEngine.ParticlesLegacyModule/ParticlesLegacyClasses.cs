using System.Runtime.InteropServices;
using MorixEngine;

namespace MorixEngine
{
    // How old content's particles are drawn.
    public enum ParticleRenderMode
    {
        Billboard = 0,
        Stretch = 3,
        SortedBillboard = 2,
        HorizontalBillboard = 4,
        VerticalBillboard = 5
    }

    // One particle of an emitter as scripts read and write it: rotations in degrees, the colour
    // in 0..1. 60 bytes, the layout the engine copies.
    [StructLayout(LayoutKind.Sequential)]
    public struct Particle
    {
        Vector3 m_Position;
        Vector3 m_Velocity;
        float m_Size;
        float m_Rotation;
        float m_AngularVelocity;
        float m_Energy;
        float m_StartEnergy;
        Color m_Color;

        public Vector3 position { get { return m_Position; } set { m_Position = value; } }
        public Vector3 velocity { get { return m_Velocity; } set { m_Velocity = value; } }
        public float size { get { return m_Size; } set { m_Size = value; } }
        public float rotation { get { return m_Rotation; } set { m_Rotation = value; } }
        public float angularVelocity { get { return m_AngularVelocity; } set { m_AngularVelocity = value; } }
        public float energy { get { return m_Energy; } set { m_Energy = value; } }
        public float startEnergy { get { return m_StartEnergy; } set { m_StartEnergy = value; } }
        public Color color { get { return m_Color; } set { m_Color = value; } }
    }

    // What Emit passes for one particle: 56 bytes.
    [StructLayout(LayoutKind.Sequential)]
    struct EmitParticleArguments
    {
        public Vector3 pos;
        public Vector3 velocity;
        public float size;
        public float energy;
        public Color color;
        public float rotation;
        public float angularVelocity;
    }

    // An emitter of old content's particles. The engine-backed members are in
    // ParticlesLegacyBindings.cs, written from the module's entry rows.
    public partial class ParticleEmitter : Component
    {
        // Emits a burst of a random count between the emission rates.
        public void Emit() { Emit2((int)Random.Range(minEmission, maxEmission)); }

        // Emits count particles at once, without the emitter's movement.
        public void Emit(int count) { Emit2(count); }

        // Emits one particle with these values; rotation 0, no spin.
        public void Emit(Vector3 pos, Vector3 velocity, float size, float energy, Color color) { Emit(pos, velocity, size, energy, color, 0, 0); }

        // Emits one particle with these values; rotations in degrees.
        public void Emit(Vector3 pos, Vector3 velocity, float size, float energy, Color color, float rotation, float angularVelocity)
        {
            EmitParticleArguments args = new EmitParticleArguments();
            args.pos = pos;
            args.velocity = velocity;
            args.size = size;
            args.energy = energy;
            args.color = color;
            args.rotation = rotation;
            args.angularVelocity = angularVelocity;
            Emit3(ref args);
        }

        // Removes every particle.
        public void ClearParticles() { INTERNAL_CALL_ClearParticles(this); }
    }

    // Emits from an ellipsoid around its game object.
    public sealed class EllipsoidParticleEmitter : ParticleEmitter
    {
    }

    // Emits from the vertices or triangles of its game object's mesh.
    public sealed class MeshParticleEmitter : ParticleEmitter
    {
    }

    // Ages, colours, pushes and grows the particles of its game object's emitter.
    public sealed partial class ParticleAnimator : Component
    {
    }

    // Draws the particles of its game object's emitter.
    public sealed partial class ParticleRenderer : Renderer
    {
    }
}

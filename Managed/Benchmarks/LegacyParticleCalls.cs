// Old content's particle arrays read by scripts, against the same records copied by one call.
using System.Runtime.CompilerServices;
using MorixEngine;

namespace Morix.Benchmarks
{
    public static class LegacyParticleCalls
    {
        // The emitter's particles as a new array, count times.
        public static int ReadParticles(ParticleEmitter emitter, int count)
        {
            int total = 0;
            for (int i = 0; i < count; ++i)
                total += emitter.particles.Length;
            return total;
        }

        // The peer: a new array of the same length filled from a native buffer of the same
        // records by one call, count times.
        public static int CopyParticles(int length, int count)
        {
            int total = 0;
            for (int i = 0; i < count; ++i)
            {
                Particle[] particles = new Particle[length];
                CopyNativeParticles(particles);
                total += particles.Length;
            }
            return total;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void CopyNativeParticles(Particle[] destination);
    }
}

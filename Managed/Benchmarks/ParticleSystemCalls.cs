// A module setting written by scripts, against an empty internal call of the same signature.
using System.Runtime.CompilerServices;
using MorixEngine;

namespace Morix.Benchmarks
{
    public static class ParticleSystemCalls
    {
        // The main module's start speed multiplier set count times.
        public static float SetStartSpeed(ParticleSystem system, int count)
        {
            ParticleSystem.MainModule main = system.main;
            for (int i = 0; i < count; ++i)
                main.startSpeedMultiplier = i & 7;
            return main.startSpeedMultiplier;
        }

        // The main module's start lifetime read count times: a new managed curve object each read
        // when the mode names a curve.
        public static int GetStartLifetime(ParticleSystem system, int count)
        {
            ParticleSystem.MainModule main = system.main;
            int curves = 0;
            for (int i = 0; i < count; ++i)
                curves += main.startLifetime.curveMax != null ? 1 : 0;
            return curves;
        }

        // The start lifetime's multiplier written count times.
        public static float SetStartLifetimeMultiplier(ParticleSystem system, int count)
        {
            ParticleSystem.MainModule main = system.main;
            for (int i = 0; i < count; ++i)
                main.startLifetimeMultiplier = 1 + (i & 7);
            return main.startLifetimeMultiplier;
        }

        // The peer: the same number of calls of an internal call that does nothing.
        public static int CallEmpty(ParticleSystem system, int count)
        {
            for (int i = 0; i < count; ++i)
                EmptySetter(system, i & 7);
            return count;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void EmptySetter(ParticleSystem system, float value);
    }
}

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

        // The limit velocity module's drag multiplier set count times.
        public static float SetDrag(ParticleSystem system, int count)
        {
            ParticleSystem.LimitVelocityOverLifetimeModule limit = system.limitVelocityOverLifetime;
            for (int i = 0; i < count; ++i)
                limit.dragMultiplier = i & 7;
            return limit.dragMultiplier;
        }

        // The system of each of eight sub-emitter entries in turn, count reads.
        public static int GetSubEmitterSystem(ParticleSystem system, int count)
        {
            ParticleSystem.SubEmittersModule sub = system.subEmitters;
            int found = 0;
            for (int i = 0; i < count; ++i)
                found += (object)sub.GetSubEmitterSystem(i & 7) != null ? 1 : 0;
            return found;
        }

        // The peer of the read: an internal call of the same arguments that returns null.
        public static int CallEmptyGetter(ParticleSystem system, int count)
        {
            int found = 0;
            for (int i = 0; i < count; ++i)
                found += EmptyGetter(system, i & 7) != null ? 1 : 0;
            return found;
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

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern object EmptyGetter(ParticleSystem system, int index);
    }
}

using System.Runtime.CompilerServices;

namespace Morix.Tests
{
    // Native code called from compiled managed code: the native stack then holds managed frames.
    public static class NativeFrames
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string CaptureNativeStack();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void FaultInNativeCode();

        // Tells the native side that the caller is about to spin.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SpinningStarts();

        static volatile int s_Spins;

        // Runs compiled managed code for ever, for a signal to land in.
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static void SpinInManagedCode()
        {
            SpinningStarts();
            for (;;)
                s_Spins++;
        }

        [MethodImpl(MethodImplOptions.NoInlining)]
        public static string StackFromManagedCaller()
        {
            return CaptureNativeStack();
        }

        [MethodImpl(MethodImplOptions.NoInlining)]
        public static void FaultFromManagedCaller()
        {
            FaultInNativeCode();
        }

        class Holder
        {
            public int Value = 1;
        }

        [MethodImpl(MethodImplOptions.NoInlining)]
        static int ReadThrough(Holder holder)
        {
            return holder.Value;
        }

        [MethodImpl(MethodImplOptions.NoInlining)]
        static int Divide(int dividend, int divisor)
        {
            return dividend / divisor;
        }

        // An integer division by zero in managed code is the runtime's too.
        public static string CatchDivideByZero()
        {
            try
            {
                return Divide(7, s_Spins - s_Spins).ToString();
            }
            catch (System.DivideByZeroException)
            {
                return "caught";
            }
        }

        // A fault in managed code is the runtime's: it becomes an exception.
        public static string CatchNullReference()
        {
            try
            {
                return ReadThrough(null).ToString();
            }
            catch (System.NullReferenceException)
            {
                return "caught";
            }
        }
    }
}

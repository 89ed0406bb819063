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

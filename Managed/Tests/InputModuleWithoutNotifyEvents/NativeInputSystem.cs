using System;

namespace MorixEngineInternal.Input
{
    // An input module whose NativeInputSystem lacks NotifyEvents, for the lookup's tests.
    public static class NativeInputSystem
    {
        public static int updates;

        internal static void NotifyDeviceDiscovered(IntPtr deviceInfo)
        {
        }

        internal static void NotifyUpdate(int updateType)
        {
            ++updates;
        }
    }
}

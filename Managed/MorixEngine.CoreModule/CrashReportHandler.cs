using System.Runtime.CompilerServices;

namespace MorixEngine.CrashReportHandler
{
    // Whether the game's unhandled exceptions are reported; the crash reporting module serves it
    // (false, and setting it does nothing, while no reporter runs).
    public static class CrashReportHandler
    {
        public static extern bool enableCaptureExceptions
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }
}

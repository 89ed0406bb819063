using System.Runtime.CompilerServices;

namespace MorixEngine.Windows
{
    // The folder of the crash reports of the platforms that write them; this player writes
    // none, so the folder is an empty string.
    public static class CrashReporting
    {
        public static extern string crashReportFolder { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }
}

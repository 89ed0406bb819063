using System.Runtime.CompilerServices;

namespace MorixEngine
{
    // The crash reports the player keeps: none.
    public sealed class CrashReport
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern string[] GetReports();

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern string GetReportData(string id, out double secondsSinceEpoch);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern bool RemoveReport(string id);
    }
}

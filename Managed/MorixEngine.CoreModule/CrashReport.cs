using System.Runtime.CompilerServices;

namespace MorixEngine
{
    // The crash reports the player keeps, by id: none. The list is empty, a report's data is
    // never found (null, and 0 seconds since the epoch) and nothing can be removed.
    public sealed class CrashReport
    {
        CrashReport() {}

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string[] GetReports();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string GetReportData(string id, out double secondsSinceEpoch);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool RemoveReport(string id);
    }
}

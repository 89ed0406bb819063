using MorixEngine;

namespace Morix.Corpus
{
    // Sends the crash reports of earlier runs once at start, then removes them; also looks up the
    // report a support page asked about.
    public class CrashReportSender : MonoBehaviour
    {
        public string askedAbout = "last-session";
        public int reportCount = -1;
        public int sent;
        public bool askedFound = true;
        public double askedSeconds = -1.0;
        public bool askedRemoved = true;

        void Start()
        {
            string[] reports = CrashReport.GetReports();
            reportCount = reports.Length;
            foreach (string id in reports)
            {
                double seconds;
                string text = CrashReport.GetReportData(id, out seconds);
                if (text != null)
                    Debug.LogFormat("sending report {0} of {1}s: {2} characters", id, seconds, text.Length);
                if (CrashReport.RemoveReport(id))
                    ++sent;
            }
            string asked = CrashReport.GetReportData(askedAbout, out askedSeconds);
            askedFound = asked != null;
            askedRemoved = CrashReport.RemoveReport(askedAbout);
        }
    }
}

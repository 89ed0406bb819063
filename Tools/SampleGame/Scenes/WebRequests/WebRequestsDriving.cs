using MorixEngine;

// The web-request scene's part of the driver: its option, the server's base URL
// (-sample-web-requests BASE_URL, an http URL of 127.0.0.1), and the hold of the scene's last
// frame while its requests are under way.
public partial class SampleDriver
{
    internal static readonly bool s_WebRequestsJoins = JoinKind(new WebRequestsDriving());

    sealed class WebRequestsDriving : KindDriving
    {
        public override bool ReadOptions(SampleDriver driver, bool refused)
        {
            string url = Application.GetValueForARGV("sample-web-requests");
            if (url.Length == 0)
                return refused;
            // The scene talks to a server of the run's own on this machine, never elsewhere.
            if (!url.StartsWith("http://127.0.0.1:"))
            {
                Debug.LogError("SampleGame: -sample-web-requests needs an http URL of 127.0.0.1, not \"" + url + "\"");
                return true;
            }
            SampleWebRequests.s_BaseUrl = url;
            return refused;
        }

        public override void Loading(SampleDriver driver, int index) { SampleWebRequests.s_Busy = false; }

        public override bool Holds(SampleDriver driver, int index) { return SampleWebRequests.s_Busy; }
    }
}

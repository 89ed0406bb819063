using System.Globalization;
using MorixEngine;

// The transport scene's part of the driver: its options, -sample-transport-role host|join,
// -sample-transport-port PORT (the scene's own without it), -sample-transport-protocol udp|ws and
// -sample-transport-calls on|off (the scene's without them), the hold of the scene's last frame
// while a side's work goes on and the run kept going meanwhile (its -quit-after-frames counts
// from the side's end), then the run's end a few frames after it; a side that failed ends the
// list with its stage. Without a role the scene plays its frames idle.
public partial class SampleDriver
{
    internal static readonly bool s_TransportJoins = JoinKind(new TransportDriving());

    sealed class TransportDriving : KindDriving
    {
        // The frames after a side's end: its screenshot asked, written and waited for.
        const int kFramesAfterEnd = 5;
        bool m_Ended;

        public override bool ReadOptions(SampleDriver driver, bool refused)
        {
            string role = Application.GetValueForARGV("sample-transport-role");
            if (role.Length > 0 && role != "host" && role != "join")
            {
                Debug.LogError("SampleGame: -sample-transport-role is host or join, not \"" + role + "\"");
                refused = true;
            }
            else
                SampleTransportSide.s_Role = role;
            string protocol = Application.GetValueForARGV("sample-transport-protocol");
            if (protocol.Length > 0 && protocol != "udp" && protocol != "ws")
            {
                Debug.LogError("SampleGame: -sample-transport-protocol is udp or ws, not \"" + protocol + "\"");
                refused = true;
            }
            else
                SampleTransportSide.s_Protocol = protocol;
            string calls = Application.GetValueForARGV("sample-transport-calls");
            if (calls.Length > 0 && calls != "on" && calls != "off")
            {
                Debug.LogError("SampleGame: -sample-transport-calls is on or off, not \"" + calls + "\"");
                refused = true;
            }
            else
                SampleTransportSide.s_Calls = calls;
            string port = Application.GetValueForARGV("sample-transport-port");
            int value;
            if (port.Length > 0)
            {
                if (!int.TryParse(port, NumberStyles.None, CultureInfo.InvariantCulture, out value) || value < 1024 || value > 65535)
                {
                    Debug.LogError("SampleGame: -sample-transport-port needs a port from 1024 to 65535, not \"" + port + "\"");
                    refused = true;
                }
                else
                    SampleTransportSide.s_Port = value;
            }
            return refused;
        }

        public override void Loading(SampleDriver driver, int index)
        {
            SampleTransportSide.s_Busy = false;
            SampleTransportSide.s_Done = false;
            SampleTransportSide.s_Failure = null;
        }

        public override bool Holds(SampleDriver driver, int index) { return SampleTransportSide.s_Busy; }

        public override void LateFrame(SampleDriver driver)
        {
            if (driver.m_QuitAfterFrames <= 0)
                return;
            if (SampleTransportSide.s_Busy && driver.m_Updates + 2 >= driver.m_QuitAfterFrames)
                driver.m_QuitAfterFrames = driver.m_Updates + 3;
            if ((SampleTransportSide.s_Done || SampleTransportSide.s_Failure != null) && !m_Ended)
            {
                m_Ended = true;
                if (driver.m_StayScene >= 0)
                    driver.m_QuitAfterFrames = driver.m_Updates + kFramesAfterEnd;
            }
        }

        public override string FailureAtEnd(SampleDriver driver, int index) { return SampleTransportSide.s_Failure; }
    }
}

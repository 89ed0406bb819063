using System.Threading;
using MorixEngine;
using MorixEngine.Networking;

// The transport scene's host (the run's -sample-transport-role host), on the red cube: a host of
// the scene's connections on 127.0.0.1 at its port, which waits for the joiner's connection, plays
// its frames while connected until it sent its messages and received the joiner's, then sends its
// end and, at the joiner's disconnect, logs its statistics and ends
// (SampleTransportSide.cs says what each frame does and logs).
public class SampleTransportHost : SampleTransportSide
{
    const int kPauseMilliseconds = 10;
    bool m_Stopped;

    protected override string Role { get { return "host"; } }
    protected override string OtherRole { get { return "join"; } }

    protected override bool Begin(ConnectionConfigInternal config)
    {
        HostTopologyInternal topology = new HostTopologyInternal(config, m_Connections);
        m_Host = OverWebSockets ? NetworkTransport.AddWebsocketHost(topology, m_Port, "127.0.0.1") : NetworkTransport.AddHost(topology, m_Port, "127.0.0.1");
        topology.Dispose();
        Log("listening on 127.0.0.1:" + m_Port + " over " + m_Protocol + " (host " + m_Host + ")");
        return m_Host >= 0;
    }

    protected override void Disconnected(int connection, byte error)
    {
        if (connection != m_Connection)
            return;
        LogStatistics();
        Finish();
    }

    void Update()
    {
        if (!Acting)
            return;
        // At most a hundred frames a second: the joiner shares the machine.
        Thread.Sleep(kPauseMilliseconds);
        if (PlaysAlone())
            return;
        ReceiveAll();
        if (!Acting)
            return;
        if (m_Frame >= 0)
        {
            if (m_Stopped)
                return;
            if (m_Frame >= m_Count && m_MessagesReceived >= m_Count)
            {
                SendEnd();
                m_Stopped = true;
                return;
            }
            SendFrame();
        }
        else
            TimedOut("saw no joiner connect");
    }
}

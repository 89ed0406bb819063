using System.Threading;
using MorixEngine;
using MorixEngine.Networking;

// The transport scene's joiner (the run's -sample-transport-role join), on the blue cube: a host
// of its own on 127.0.0.1, which connects to the host's port (again after a connect that timed
// out, while the host is not up yet), plays its frames while connected and, from its
// disconnectFrame on, once every message of the host and its end arrived, disconnects and ends. It runs
// headless: it sleeps a little each frame so as not to spin against the host for the machine.
public class SampleTransportJoin : SampleTransportSide
{
    const int kPauseMilliseconds = 15;

    protected override string Role { get { return "join"; } }
    protected override string OtherRole { get { return "host"; } }

    protected override bool Begin(ConnectionConfigInternal config)
    {
        HostTopologyInternal topology = new HostTopologyInternal(config, 1);
        // Over web sockets the library's web-socket host of no port carries the outgoing connection.
        m_Host = OverWebSockets ? NetworkTransport.AddWebsocketHost(topology, 0, "127.0.0.1") : NetworkTransport.AddHost(topology, 0, "127.0.0.1");
        topology.Dispose();
        return m_Host >= 0 && Connect();
    }

    bool Connect()
    {
        m_Connection = NetworkTransport.Connect(m_Host, "127.0.0.1", m_Port, 0, out m_Error);
        Log("connecting to 127.0.0.1:" + m_Port + " over " + m_Protocol + " (connection " + m_Connection + ", error " + m_Error + ")");
        return m_Connection > 0;
    }

    protected override void Disconnected(int connection, byte error)
    {
        // Before the connection stood: the host is not listening yet, so ask again.
        if (m_Frame < 0)
        {
            if (!TimedOut("could not connect") && !Connect())
                Fail("could not ask for a connection");
            return;
        }
        Fail("was disconnected by the host (error " + error + ")");
    }

    void Update()
    {
        if (!Acting)
            return;
        Thread.Sleep(kPauseMilliseconds);
        if (PlaysAlone())
            return;
        ReceiveAll();
        if (!Acting || m_Frame < 0)
        {
            if (Acting)
                TimedOut("saw no connect event");
            return;
        }
        if (m_Frame >= m_DisconnectFrame && m_MessagesReceived >= m_Count && m_OtherEnded)
        {
            bool asked = NetworkTransport.Disconnect(m_Host, m_Connection, out m_Error);
            Log("disconnect: connection " + m_Connection + " error " + m_Error + (asked ? "" : " (refused)") + " (frame " + m_Frame + ")");
            LogStatistics();
            Finish();
            return;
        }
        if (m_Frame >= m_DisconnectFrame)
            TimedOut("received not every message of the host");
        else
            SendFrame();
    }
}

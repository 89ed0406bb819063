using System;
using System.Globalization;
using System.Security.Cryptography;
using System.Text;
using MorixEngine;
using MorixEngine.Networking;

// What the transport scene's host and joiner share (SampleTransportHost.cs, SampleTransportJoin.cs):
// the settings the builder writes, the library's start, the cube's path by frame, the numbered
// messages' bodies and the log lines. Frames count from the frame a side saw its connect event
// (frame 0): at frame k it moves its cube along its circle, sends its state on the state-update
// channel and, while k is below the message count, message k on the reliable channel (the
// fragmented one above fragmentAbove bytes). The host stops once it sent its messages and received
// the joiner's, telling it so by its end message (-1, on the reliable channel): the joiner, which
// stops at its disconnectFrame, disconnects once that came, so nothing is sent to a connection
// that is gone. Each side moves the other's cube to the newest
// state received. Its lines, "SampleGame: transport <role>: ..." (check_transport_log.py reads them):
//   listening on 127.0.0.1:<port> over <udp|ws> (host <h>)  |  connecting to 127.0.0.1:<port> ...
//   connect event: connection <c> error <e> (frame <own frame count>)
//   sent message <n> size <s> sha256 <16 hex> error <e>
//   message <n> size <s> sha256 <16 hex> (frame <k>)
//   state from frame <k>: <x> <y> <z> <qx> <qy> <qz> <qw> (frame <own k>)
//   sent end at frame <k> error <e>  |  end of the <other role>'s sends (frame <k>)
//   sent states of frames 0 to <k>
//   disconnect event: connection <c> error <e> (frame <k>)
//   statistics: packets <p> messages <m> userBytes <u> systemBytes <s> fullBytes <f> error <e>  |  statistics: none over ws
//   done at frame <k>: own <x y z qx qy qz qw> other <x y z qx qy qz qw | none>
public abstract class SampleTransportSide : MonoBehaviour
{
    // Written by the builder: "name value" lines, and the other side's cube.
    public string settings = "";
    public string otherCube = "";

    // The run's role (-sample-transport-role), port (-sample-transport-port, 0: the scene's) and
    // protocol (-sample-transport-protocol udp|ws, empty: the scene's).
    internal static string s_Role = "";
    internal static int s_Port;
    internal static string s_Protocol = "";
    // -sample-transport-calls on|off (empty: the scene's "calls").
    internal static string s_Calls = "";
    // While a side's work goes on the driver holds the scene's last frame and keeps the run
    // going; a failure ends it with the stage that did not come.
    internal static bool s_Busy;
    internal static bool s_Done;
    internal static string s_Failure;

    internal const byte kReliable = 0, kState = 1, kFragmented = 2;
    const float kMostWaitSeconds = 120.0f;
    // The side's frames timed with -sample-frame-times: from frame 30 on, 300 of them.
    const int kTimedFrom = 30, kTimedFrames = 300;

    protected int m_Port, m_Connections, m_Count, m_Largest, m_SizeStep, m_FragmentAbove, m_DisconnectFrame;
    protected uint m_Seed;
    // "udp", or "ws": the sides meet through the library's web-socket host.
    protected string m_Protocol = "udp";
    // False: the side plays its frames alone and never calls the transport.
    protected bool m_Calls = true;
    // With -sample-frame-times, the real time at each of the side's frames from frame 0 on.
    float[] m_FrameStarts;
    protected float m_Radius, m_Turns, m_Framerate, m_Phase, m_CenterX, m_CenterZ;
    protected int m_Host = -1;
    protected int m_Connection = -1;
    // Frames since the connect event (-1: not connected), the newest state received.
    protected int m_Frame = -1;
    protected int m_NewestState = -1;
    protected int m_MessagesReceived;
    // Whether the other side said it sends nothing more (its end message, number -1).
    protected bool m_OtherEnded;
    int m_LastSentState = -1;
    protected bool m_Finished;
    float m_Began;
    Transform m_Other;
    readonly byte[] m_Buffer = new byte[65536];
    readonly byte[] m_StateBytes = new byte[32];
    protected byte m_Error;

    protected abstract string Role { get; }
    protected abstract string OtherRole { get; }
    // At the side's start, once the library runs.
    protected abstract bool Begin(ConnectionConfigInternal config);

    static string Number(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }

    protected void Log(string text) { Debug.Log("SampleGame: transport " + Role + ": " + text); }

    protected void Fail(string stage)
    {
        if (s_Failure == null)
            s_Failure = "the transport scene's " + Role + " " + stage;
        Debug.LogError("SampleGame: transport " + Role + ": " + stage);
        s_Busy = false;
        m_Finished = true;
        if (m_Calls)
            NetworkTransport.Shutdown();
    }

    void Configure()
    {
        foreach (string line in settings.Split('\n'))
        {
            int space = line.IndexOf(' ');
            if (space < 0)
                continue;
            string name = line.Substring(0, space), value = line.Substring(space + 1);
            if (name == "protocol")
            {
                m_Protocol = value;
                continue;
            }
            if (name == "calls")
            {
                m_Calls = value != "0";
                continue;
            }
            float number = float.Parse(value, CultureInfo.InvariantCulture);
            switch (name)
            {
                case "port": m_Port = (int)number; break;
                case "connections": m_Connections = (int)number; break;
                case "count": m_Count = (int)number; break;
                case "largest": m_Largest = (int)number; break;
                case "sizeStep": m_SizeStep = (int)number; break;
                case "fragmentAbove": m_FragmentAbove = (int)number; break;
                case "disconnectFrame": m_DisconnectFrame = (int)number; break;
                case "seed": m_Seed = uint.Parse(value, CultureInfo.InvariantCulture); break;
                case "turnsPerSecond": m_Turns = number; break;
                case "captureFramerate": m_Framerate = number; break;
            }
            if (name == Role + "Phase")
                m_Phase = number;
            if (name == Role + "Radius")
                m_Radius = number;
            if (name == Role + "X")
                m_CenterX = number;
            if (name == Role + "Z")
                m_CenterZ = number;
        }
        if (s_Port > 0)
            m_Port = s_Port;
        if (s_Protocol.Length > 0)
            m_Protocol = s_Protocol;
        if (s_Calls.Length > 0)
            m_Calls = s_Calls == "on";
    }

    protected bool OverWebSockets { get { return m_Protocol == "ws"; } }

    void Start()
    {
        // The one line of a run without a role, said by the host's script alone.
        if (s_Role.Length == 0 && Role == "host")
            Debug.Log("SampleGame: transport: no role given (-sample-transport-role), the scene plays idle");
        if (s_Role != Role)
            return;
        Configure();
        GameObject other = GameObject.Find(otherCube);
        m_Other = other != null ? other.transform : null;
        m_Began = Time.realtimeSinceStartup;
        s_Busy = true;
        s_Done = false;
        s_Failure = null;
        if (Application.HasARGV("sample-frame-times"))
            m_FrameStarts = new float[kTimedFrom + kTimedFrames + 1];
        if (!m_Calls)
        {
            // Alone: connected from the first frame on, to the joiner's disconnect frame.
            Log("calls off: plays its frames alone, the transport never called");
            m_Host = 0;
            m_Frame = 0;
            return;
        }
        GlobalConfigInternal global = new GlobalConfigInternal();
        NetworkTransport.Init(global);
        global.Dispose();
        ConnectionConfigInternal config = new ConnectionConfigInternal();
        config.AddChannel(QosType.Reliable);
        config.AddChannel(QosType.StateUpdate);
        config.AddChannel(QosType.ReliableFragmented);
        bool begun = Begin(config);
        config.Dispose();
        if (!begun)
            Fail("could not start");
    }

    // The cube's pose at frame k on its side's circle.
    void PoseAt(int frame, out Vector3 position, out Quaternion rotation)
    {
        double angle = 2.0 * Math.PI * ((double)m_Phase + (double)m_Turns * frame / m_Framerate);
        position = new Vector3((float)(m_CenterX + m_Radius * Math.Cos(angle)), 0.0f, (float)(m_CenterZ + m_Radius * Math.Sin(angle)));
        rotation = new Quaternion(0.0f, (float)Math.Sin(-angle / 2.0), 0.0f, (float)Math.Cos(-angle / 2.0));
    }

    // Sizes cycle through 1 to largest, at least the four bytes of the number.
    internal static int SizeOf(int number, int sizeStep, int largest) { return Math.Max(4, 1 + (int)((long)number * sizeStep % largest)); }

    // Message n's body of the side (1: host, 2: joiner): xorshift32's high bytes from a state
    // made of the seed, the number and the side.
    internal static byte[] BodyOf(int number, int side, uint seed, int size)
    {
        uint state = unchecked(seed * 1000003u + (uint)number * 7919u + (uint)side) | 1u;
        byte[] body = new byte[size];
        for (int i = 0; i < size; ++i)
        {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            body[i] = (byte)(state >> 24);
        }
        return body;
    }

    protected int Side(string role) { return role == "host" ? 1 : 2; }

    static string HashOf(byte[] bytes, int size)
    {
        using (SHA256 sha = SHA256.Create())
        {
            byte[] hash = sha.ComputeHash(bytes, 0, size);
            StringBuilder text = new StringBuilder();
            for (int i = 0; i < 8; ++i)
                text.Append(hash[i].ToString("x2"));
            return text.ToString();
        }
    }

    string PoseText(Transform transform)
    {
        Vector3 p = transform.position;
        Quaternion q = transform.rotation;
        return Number(p.x) + " " + Number(p.y) + " " + Number(p.z) + " " + Number(q.x) + " " + Number(q.y) + " " + Number(q.z) + " " + Number(q.w);
    }

    // The side's events of this frame; the connect, data and disconnect events each handled.
    protected void ReceiveAll()
    {
        for (int guard = 0; guard < 100000 && !m_Finished; ++guard)
        {
            int connection, channel, size;
            NetworkEventType e = NetworkTransport.ReceiveFromHost(m_Host, out connection, out channel, m_Buffer, m_Buffer.Length, out size, out m_Error);
            if (e == NetworkEventType.Nothing)
                return;
            if (e == NetworkEventType.ConnectEvent)
            {
                Log("connect event: connection " + connection + " error " + m_Error + " (frame " + Time.frameCount + ")");
                m_Connection = connection;
                m_Frame = 0;
                Connected();
            }
            else if (e == NetworkEventType.DisconnectEvent)
            {
                Log("disconnect event: connection " + connection + " error " + m_Error + " (frame " + m_Frame + ")");
                Disconnected(connection, m_Error);
            }
            else if (e == NetworkEventType.DataEvent)
                Received(channel, size);
        }
    }

    protected virtual void Connected() { }
    protected abstract void Disconnected(int connection, byte error);

    void Received(int channel, int size)
    {
        if (channel == kState)
        {
            if (size != 32)
            {
                Log("state of " + size + " bytes, not 32 (frame " + m_Frame + ")");
                return;
            }
            int frame = BitConverter.ToInt32(m_Buffer, 0);
            float[] v = new float[7];
            for (int i = 0; i < 7; ++i)
                v[i] = BitConverter.ToSingle(m_Buffer, 4 + 4 * i);
            Log("state from frame " + frame + ": " + Number(v[0]) + " " + Number(v[1]) + " " + Number(v[2]) + " " + Number(v[3]) + " " + Number(v[4]) + " " +
                Number(v[5]) + " " + Number(v[6]) + " (frame " + m_Frame + ")");
            if (frame > m_NewestState && m_Other != null)
            {
                m_NewestState = frame;
                m_Other.position = new Vector3(v[0], v[1], v[2]);
                m_Other.rotation = new Quaternion(v[3], v[4], v[5], v[6]);
            }
            return;
        }
        // A message: its first four bytes are its number; -1 alone is the sender's end.
        int number = size >= 4 ? BitConverter.ToInt32(m_Buffer, 0) : -2;
        if (number == -1 && size == 4)
        {
            Log("end of the " + OtherRole + "'s sends (frame " + m_Frame + ")");
            m_OtherEnded = true;
            return;
        }
        Log("message " + number + " size " + size + " sha256 " + HashOf(m_Buffer, size) + " channel " + channel + " (frame " + m_Frame + ")");
        ++m_MessagesReceived;
    }

    // One frame's sends once connected: the state, then message k while k is below the count.
    protected void SendFrame()
    {
        if (m_FrameStarts != null && m_Frame < m_FrameStarts.Length)
            m_FrameStarts[m_Frame] = Time.realtimeSinceStartup;
        Vector3 position;
        Quaternion rotation;
        PoseAt(m_Frame, out position, out rotation);
        transform.position = position;
        transform.rotation = rotation;
        Buffer.BlockCopy(BitConverter.GetBytes(m_Frame), 0, m_StateBytes, 0, 4);
        float[] values = {position.x, position.y, position.z, rotation.x, rotation.y, rotation.z, rotation.w};
        for (int i = 0; i < 7; ++i)
            Buffer.BlockCopy(BitConverter.GetBytes(values[i]), 0, m_StateBytes, 4 + 4 * i, 4);
        if (!m_Calls)
            m_LastSentState = m_Frame;
        else if (NetworkTransport.Send(m_Host, m_Connection, kState, m_StateBytes, m_StateBytes.Length, out m_Error))
            m_LastSentState = m_Frame;
        else
            Log("state of frame " + m_Frame + " not sent: error " + m_Error);
        if (m_Frame < m_Count)
        {
            int size = SizeOf(m_Frame, m_SizeStep, m_Largest);
            byte[] body = BodyOf(m_Frame, Side(Role), m_Seed, size);
            // The first four bytes carry the number, so that a receiver can name what came.
            Buffer.BlockCopy(BitConverter.GetBytes(m_Frame), 0, body, 0, 4);
            bool sent = !m_Calls || NetworkTransport.Send(m_Host, m_Connection, size > m_FragmentAbove ? kFragmented : kReliable, body, size, out m_Error);
            Log("sent message " + m_Frame + " size " + size + " sha256 " + HashOf(body, size) + " error " + m_Error + (sent ? "" : " (refused)"));
        }
        ++m_Frame;
    }

    // The side's end message: it sends nothing more.
    protected void SendEnd()
    {
        byte[] end = BitConverter.GetBytes(-1);
        bool sent = NetworkTransport.Send(m_Host, m_Connection, kReliable, end, end.Length, out m_Error);
        Log("sent end at frame " + m_Frame + " error " + m_Error + (sent ? "" : " (refused)"));
    }

    protected void LogStatistics()
    {
        if (!m_Calls)
            return;
        // The library keeps no counts for its web-socket host and refuses the calls with an error.
        if (OverWebSockets)
        {
            Log("statistics: none over ws");
            return;
        }
        byte e1, e2, e3, e4, e5;
        int packets = NetworkTransport.GetOutgoingPacketCountForHost(m_Host, out e1);
        int messages = NetworkTransport.GetOutgoingMessageCountForHost(m_Host, out e2);
        int user = NetworkTransport.GetOutgoingUserBytesCountForHost(m_Host, out e3);
        int system = NetworkTransport.GetOutgoingSystemBytesCountForHost(m_Host, out e4);
        int full = NetworkTransport.GetOutgoingFullBytesCountForHost(m_Host, out e5);
        Log("statistics: packets " + packets + " messages " + messages + " userBytes " + user + " systemBytes " + system + " fullBytes " + full +
            " error " + Math.Max(Math.Max(Math.Max(e1, e2), Math.Max(e3, e4)), e5));
    }

    // The side's end: its last frame's poses, the library stopped, the run let go.
    protected void Finish()
    {
        Log("sent states of frames 0 to " + m_LastSentState);
        LogFrameTimes();
        Log("done at frame " + m_Frame + ": own " + PoseText(transform) + " other " + (m_NewestState >= 0 && m_Other != null ? PoseText(m_Other) : "none"));
        if (m_Calls)
            NetworkTransport.Shutdown();
        m_Finished = true;
        s_Busy = false;
        s_Done = true;
    }

    // The median period between the side's frames 30 to 330 (each frame's whole time, its pause
    // included), with -sample-frame-times.
    void LogFrameTimes()
    {
        if (m_FrameStarts == null)
            return;
        if (m_Frame <= kTimedFrom + kTimedFrames)
        {
            Log("frame times: only " + m_Frame + " frames, not the " + (kTimedFrom + kTimedFrames + 1) + " timed");
            return;
        }
        float[] periods = new float[kTimedFrames];
        for (int i = 0; i < kTimedFrames; ++i)
            periods[i] = m_FrameStarts[kTimedFrom + i + 1] - m_FrameStarts[kTimedFrom + i];
        Array.Sort(periods);
        float median = (periods[kTimedFrames / 2 - 1] + periods[kTimedFrames / 2]) * 0.5f;
        Log("frame time median " + (int)Math.Round(median * 1e6) + " us over frames " + kTimedFrom + " to " + (kTimedFrom + kTimedFrames) + (m_Calls ? "" : " (calls off)"));
    }

    protected bool TimedOut(string stage)
    {
        if (Time.realtimeSinceStartup - m_Began < kMostWaitSeconds)
            return false;
        Fail(stage + " within " + kMostWaitSeconds + " s");
        return true;
    }

    // With the calls off, the frame of a side alone: its frames to the disconnect frame, then its end.
    protected bool PlaysAlone()
    {
        if (m_Calls)
            return false;
        if (m_Frame >= m_DisconnectFrame)
            Finish();
        else
            SendFrame();
        return true;
    }

    protected bool Acting { get { return s_Role == Role && !m_Finished && m_Host >= 0; } }

    void OnDestroy()
    {
        if (s_Role == Role && !m_Finished && m_Host >= 0 && m_Calls)
            NetworkTransport.Shutdown();
    }
}

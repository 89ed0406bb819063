// The transport's sending and receiving from scripts: messages of a given size sent on one
// connection and received on the other host of the same process.
using System;
using MorixEngine.Networking;

namespace Morix.Benchmarks
{
    public static class TransportCalls
    {
        // Sends count messages of size bytes from the client's connection, then receives until the
        // server has them all (ten seconds at most); the messages received.
        public static int SendReceive(int client, int connection, int server, int count, int size)
        {
            byte[] message = new byte[size];
            byte[] buffer = new byte[1500];
            byte error;
            for (int i = 0; i < count; ++i)
                NetworkTransport.Send(client, connection, 0, message, size, out error);
            int received = 0;
            DateTime end = DateTime.UtcNow.AddSeconds(10);
            while (received < count && DateTime.UtcNow < end)
            {
                int connectionId, channel, length;
                NetworkEventType e = NetworkTransport.ReceiveFromHost(server, out connectionId, out channel, buffer, buffer.Length, out length, out error);
                if (e == NetworkEventType.DataEvent)
                    ++received;
            }
            return received;
        }
    }
}

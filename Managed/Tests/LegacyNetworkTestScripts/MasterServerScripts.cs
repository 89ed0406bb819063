using System.Text;
using MorixEngine;

namespace Morix.LegacyNetworkTests
{
    // The scripts of MasterServer; each answers
    // what it saw as text.
    public static partial class NetworkBindingScripts
    {
        public static void SetMasterSettings(string ip, int port)
        {
            MasterServer.ipAddress = ip;
            MasterServer.port = port;
            MasterServer.updateRate = 3;
            MasterServer.dedicatedServer = true;
        }

        public static string ReadMasterSettings()
        {
            return MasterServer.ipAddress + " " + MasterServer.port + " " + MasterServer.updateRate + " " + B(MasterServer.dedicatedServer);
        }

        public static void SetDedicated(bool value) { MasterServer.dedicatedServer = value; }
        public static void Register(string gameType, string gameName, string comment) { MasterServer.RegisterHost(gameType, gameName, comment); }
        public static void Unregister() { MasterServer.UnregisterHost(); }
        public static void Request(string gameType) { MasterServer.RequestHostList(gameType); }
        public static void Clear() { MasterServer.ClearHostList(); }

        // The host list, one line per host in the fill's field order.
        public static string Hosts()
        {
            HostData[] hosts = MasterServer.PollHostList();
            if (hosts == null)
                return "null";
            StringBuilder text = new StringBuilder(hosts.Length.ToString());
            foreach (HostData host in hosts)
            {
                text.Append('\n').Append(B(host.useNat)).Append('|').Append(host.gameType).Append('|').Append(host.gameName).Append('|');
                text.Append(host.connectedPlayers).Append('|').Append(host.playerLimit).Append('|');
                text.Append(host.ip == null ? "null" : string.Join(",", host.ip)).Append('|').Append(host.port).Append('|');
                text.Append(B(host.passwordProtected)).Append('|').Append(host.comment).Append('|').Append(host.guid);
            }
            return text.ToString();
        }
    }
}

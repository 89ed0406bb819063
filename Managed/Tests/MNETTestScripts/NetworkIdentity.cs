namespace MorixEngine.Networking
{
    // The networking layer's per-frame entry as the transport looks it up: it counts its calls.
    public class NetworkIdentity
    {
        public static int Calls;

        static void MNetStaticUpdate() { Calls++; }

        public static int TakeCalls()
        {
            int calls = Calls;
            Calls = 0;
            return calls;
        }
    }
}

using MorixEngine;

namespace Morix.LegacyNetworkTests
{
    // The scripts of Network.Instantiate, Network.Destroy and Network.DestroyPlayerObjects.
    public static partial class NetworkBindingScripts
    {
        public static string InstantiateNull()
        {
            return Thrown(delegate { Network.Instantiate(null, Vector3.zero, Quaternion.identity, 0); });
        }

        public static Object Instantiate(Object prefab, Vector3 position, int group)
        {
            return Network.Instantiate(prefab, position, Quaternion.identity, group);
        }

        public static void Destroy(NetworkView view) { Network.Destroy(view.viewID); }
        public static void DestroyPlayerObjects(int index) { Network.DestroyPlayerObjects(new NetworkPlayer(index)); }
    }
}

using MorixEngine;

namespace Morix.Benchmarks
{
    // The receiving end of a remote procedure call of three common kinds; the call is what is timed.
    public class RPCMoveScript : MonoBehaviour
    {
        public int m_Calls;

        [RPC]
        void Move(int step, float speed, Vector3 position)
        {
            ++m_Calls;
        }

        // The arguments a script hands to the call.
        public static object[] MoveArguments()
        {
            return new object[] { 7, 0.5f, new Vector3(1f, 2f, 3f) };
        }
    }
}

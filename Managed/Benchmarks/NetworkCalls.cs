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

namespace Morix.Benchmarks
{
    // Floats written through a script's bit stream one call at a time; the calls are what is timed.
    public static class BitStreamCalls
    {
        public static void SerializeFloats(BitStream stream, int count)
        {
            float value = 0.25F;
            for (int i = 0; i < count; ++i)
            {
                stream.Serialize(ref value);
                value += 1.0F;
            }
        }
    }
}

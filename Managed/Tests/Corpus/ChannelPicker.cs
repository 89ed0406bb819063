using MorixEngine;

namespace Morix.Corpus
{
    // Dims one channel of a tint picked by number, hands the tint to a shader as a vector in
    // -1..1, and packs the object's turn component by component for a replay.
    public class ChannelPicker : MonoBehaviour
    {
        public int channel = 0;
        public float level = 0.25f;
        public Color tint;
        public Vector4 shaderTint;
        public Vector4 packedTurn;

        void Start()
        {
            tint = Color.white;
            tint[channel] = level;
            shaderTint = new Vector4(tint[0], tint[1], tint[2], tint[3]) * 2f - Vector4.one;
            Quaternion turn = Quaternion.Euler(0f, 90f, 0f);
            for (int i = 0; i < 4; ++i)
                packedTurn[i] = turn[i];
        }
    }
}

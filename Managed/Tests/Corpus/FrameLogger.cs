using MorixEngine;

namespace Morix.Corpus
{
    // Logs the frame rate every few seconds, and warns when it drops.
    public class FrameLogger : MonoBehaviour
    {
        public float every = 5f;
        public float warnBelow = 30f;
        float since;
        int frames;

        void Update()
        {
            since += Time.unscaledDeltaTime;
            ++frames;
            if (since < every)
                return;
            float rate = frames / since;
            Debug.LogFormat("{0:F1} frames a second at frame {1}", rate, Time.frameCount);
            if (rate < warnBelow)
                Debug.LogWarning("slow frames");
            since = 0f;
            frames = 0;
        }
    }
}

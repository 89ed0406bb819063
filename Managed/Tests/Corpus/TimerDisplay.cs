using MorixEngine;

namespace Morix.Corpus
{
    // Counts the time down on a text mesh and reports when it runs out.
    public class TimerDisplay : MonoBehaviour
    {
        public float seconds = 60f;
        public TextMesh label;
        bool over;

        void Update()
        {
            if (over)
                return;
            seconds = Mathf.Max(0f, seconds - Time.deltaTime);
            int whole = Mathf.CeilToInt(seconds);
            label.text = string.Format("{0}:{1:00}", whole / 60, whole % 60);
            if (seconds <= 0f)
            {
                over = true;
                Debug.LogFormat(this, "time is up after {0:F1} s", Time.timeSinceLevelLoad);
            }
        }
    }
}

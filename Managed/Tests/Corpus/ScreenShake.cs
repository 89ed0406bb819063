using MorixEngine;

namespace Morix.Corpus
{
    // Shakes the camera for a moment, less and less.
    public class ScreenShake : MonoBehaviour
    {
        public float strength = 0.3f;
        public float duration = 0.5f;
        float left;
        Vector3 rest;

        void Start() { rest = transform.localPosition; }

        public void Shake() { left = duration; }

        void Update()
        {
            if (left <= 0f)
                return;
            left -= Time.deltaTime;
            float fade = Mathf.Clamp01(left / duration);
            transform.localPosition = left > 0f ? rest + Random.insideUnitSphere * strength * fade : rest;
        }
    }
}

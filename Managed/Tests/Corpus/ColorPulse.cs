using MorixEngine;

namespace Morix.Corpus
{
    // Blends its colour from red to blue and back over two seconds.
    public class ColorPulse : MonoBehaviour
    {
        public Color from = Color.red;
        public Color to = Color.blue;
        public Color current;

        void Update()
        {
            current = Color.Lerp(from, to, Mathf.PingPong(Time.time, 1f));
            SpriteRenderer sprite = GetComponent<SpriteRenderer>();
            if (sprite != null)
                sprite.color = current;
        }
    }
}

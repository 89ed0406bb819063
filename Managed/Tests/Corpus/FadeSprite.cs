using MorixEngine;

namespace Morix.Corpus
{
    // Fades the sprite out and deactivates it when it is gone.
    public class FadeSprite : MonoBehaviour
    {
        public float seconds = 1f;
        SpriteRenderer sprite;
        float elapsed;

        void Awake() { sprite = GetComponent<SpriteRenderer>(); }

        void Update()
        {
            elapsed += Time.deltaTime;
            Color clear = Color.white;
            clear.a = 0f;
            sprite.color = Color.Lerp(Color.white, clear, elapsed / seconds);
            if (elapsed >= seconds)
                gameObject.SetActive(false);
        }
    }
}

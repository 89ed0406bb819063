using MorixEngine;

namespace Morix.Corpus
{
    // Remembers the furthest checkpoint reached between sessions.
    public class Checkpoint : MonoBehaviour
    {
        public int index;

        void OnTriggerEnter2D(Collider2D other)
        {
            if (!other.CompareTag("Player"))
                return;
            if (index > PlayerPrefs.GetInt("checkpoint", 0))
            {
                PlayerPrefs.SetInt("checkpoint", index);
                PlayerPrefs.Save();
            }
        }
    }
}

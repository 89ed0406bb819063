using System.Collections;
using MorixEngine;

namespace Morix.Corpus
{
    // Fades its source in on start and out when asked to.
    public class AudioFader : MonoBehaviour
    {
        public float fadeSeconds = 2f;
        AudioSource source;

        void Start()
        {
            source = GetComponent<AudioSource>();
            source.volume = 0f;
            source.Play();
            StartCoroutine(FadeTo(1f));
        }

        public void FadeOut() { StartCoroutine(FadeTo(0f)); }

        IEnumerator FadeTo(float volume)
        {
            while (!Mathf.Approximately(source.volume, volume))
            {
                source.volume = Mathf.MoveTowards(source.volume, volume, Time.deltaTime / fadeSeconds);
                yield return null;
            }
            if (volume == 0f)
                source.Stop();
        }
    }
}

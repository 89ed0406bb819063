using System.Collections;
using MorixEngine;

namespace Morix.Corpus
{
    // Sends waves of enemies, each larger than the last, with a pause between them.
    public class EnemyWaves : MonoBehaviour
    {
        public GameObject enemy;
        public int firstWave = 3;
        public float pause = 5f;
        int wave;

        IEnumerator Start()
        {
            while (enabled)
            {
                for (int i = 0; i < firstWave + wave; ++i)
                {
                    Vector3 at = transform.position + Random.onUnitSphere * 8f;
                    at.y = 0f;
                    Instantiate(enemy, at, Quaternion.Euler(0f, Random.Range(0f, 360f), 0f));
                }
                ++wave;
                yield return new WaitForSeconds(pause);
            }
        }
    }
}

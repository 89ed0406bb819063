using System.Collections;
using MorixEngine;

namespace Morix.Corpus
{
    // Spawns a copy of the prefab at a random point every interval, a given number of times.
    public class CoroutineSpawner : MonoBehaviour
    {
        public GameObject prefab;
        public float interval = 1.5f;
        public int count = 10;
        public float radius = 4f;

        void Start() { StartCoroutine(Spawn()); }

        IEnumerator Spawn()
        {
            for (int i = 0; i < count; ++i)
            {
                Vector2 point = Random.insideUnitCircle * radius;
                GameObject made = Instantiate(prefab, transform.position + new Vector3(point.x, 0f, point.y), Quaternion.identity);
                Destroy(made, 10f);
                yield return new WaitForSeconds(interval);
            }
        }
    }
}

using MorixEngine;
using MorixEngine.SceneManagement;

namespace Morix.Corpus
{
    // Loads the next level when the player reaches the exit, and reloads this one on R.
    public class SceneLoader : MonoBehaviour
    {
        public string nextScene = "Level2";

        void Update()
        {
            if (Input.GetKeyDown(KeyCode.R))
                SceneManager.LoadScene(SceneManager.GetActiveScene().name);
        }

        void OnTriggerEnter(Collider other)
        {
            if (other.CompareTag("Player"))
                SceneManager.LoadScene(nextScene);
        }
    }
}

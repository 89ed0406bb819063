using MorixEngine;

namespace Morix.Corpus
{
    // Escape pauses the game and shows a resume button.
    public class PauseMenu : MonoBehaviour
    {
        bool paused;

        void Update()
        {
            if (Input.GetKeyDown(KeyCode.Escape))
                SetPaused(!paused);
        }

        void SetPaused(bool value)
        {
            paused = value;
            Time.timeScale = paused ? 0f : 1f;
        }

        void OnGUI()
        {
            if (!paused)
                return;
            GUI.Box(new Rect(Screen.width / 2 - 100, Screen.height / 2 - 50, 200, 100), "Paused");
            if (GUI.Button(new Rect(Screen.width / 2 - 50, Screen.height / 2, 100, 30), "Resume"))
                SetPaused(false);
        }
    }
}

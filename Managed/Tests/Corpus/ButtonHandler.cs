using MorixEngine;

namespace Morix.Corpus
{
    // A start button and a quit button with the built-in skin's styles.
    public class ButtonHandler : MonoBehaviour
    {
        public string title = "My Game";
        int starts;

        void OnGUI()
        {
            GUI.Label(new Rect(10, 10, 200, 30), title, GUI.skin.label);
            if (GUI.Button(new Rect(10, 50, 120, 30), "Start"))
            {
                ++starts;
                Debug.Log("started " + starts + " times");
            }
            if (GUI.Button(new Rect(10, 90, 120, 30), "Quit", GUI.skin.button))
                Application.Quit();
        }
    }
}

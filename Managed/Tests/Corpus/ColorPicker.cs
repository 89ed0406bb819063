using MorixEngine;

namespace Morix.Corpus
{
    // Cycles the material through a few named colours on the space key.
    public class ColorPicker : MonoBehaviour
    {
        static readonly Color[] Choices = { Color.red, Color.green, Color.blue, Color.yellow, Color.cyan, Color.magenta, Color.black, Color.white };
        int chosen;

        void Update()
        {
            if (!Input.GetKeyDown(KeyCode.Space))
                return;
            chosen = (chosen + 1) % Choices.Length;
            GetComponent<Renderer>().material.color = Choices[chosen];
            Color html;
            if (ColorUtility.TryParseHtmlString("#ff8000", out html))
                Debug.Log("orange-ish is " + html);
        }
    }
}

using MorixEngine;

namespace Morix.Corpus
{
    // Shows the score on a text mesh, in red once it passes the target.
    public class ScoreLabel : MonoBehaviour
    {
        public int target = 100;
        TextMesh label;
        int score;

        void Awake() { label = GetComponent<TextMesh>(); }

        public void Add(int points)
        {
            score += points;
            label.text = "Score: " + score;
            label.color = score >= target ? Color.red : Color.white;
            Debug.LogFormat("score {0} of {1}", score, target);
        }
    }
}

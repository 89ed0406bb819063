using System.Globalization;
using MorixEngine;

// In a listed scene: plays the movie texture its renderer's material shows and the movie's
// sound through the AudioSource beside it when the scene starts, then logs what the texture
// answers, which scripts/run holds to the scene file (check_movie_log.py):
//   SampleGame: movie <name>: isPlaying <bool> isReadyToPlay <bool> duration <seconds> width <w> height <h> audioClip <bool>
//
// A run that writes its sound to a file holds its quit until the movie has sounded for
// kHeardSeconds, however fast the frames go, so that its sound can be checked.
public class SampleMovie : MonoBehaviour
{
    const double kHeardSeconds = 1.0;

    void Start()
    {
        Renderer target = GetComponent<Renderer>();
        MovieTexture movie = target != null ? target.sharedMaterial.mainTexture as MovieTexture : null;
        AudioSource source = GetComponent<AudioSource>();
        if (movie == null || source == null)
        {
            Debug.LogError("SampleGame: " + name + " has no movie texture or no audio source to play it through");
            return;
        }
        AudioClip clip = movie.audioClip;
        movie.Play();
        source.clip = clip;
        source.Play();
        SampleDriver.HoldSoundUntil(AudioSettings.dspTime + kHeardSeconds);
        Debug.Log("SampleGame: movie " + movie.name + ": isPlaying " + movie.isPlaying + " isReadyToPlay " + movie.isReadyToPlay +
                  " duration " + movie.duration.ToString("R", CultureInfo.InvariantCulture) + " width " + movie.width + " height " +
                  movie.height + " audioClip " + (clip != null));
    }
}

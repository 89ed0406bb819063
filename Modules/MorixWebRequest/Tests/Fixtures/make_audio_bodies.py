#!/usr/bin/python3
"""Writes the audio bodies the clip download tests serve, with the independent decodes they are
compared with: a 16-bit stereo WAV made by sox (sox's own float decode beside it), the same
sound as Ogg Vorbis made by oggenc (oggdec's 16-bit decode beside it), and the WAV again under a
name without an extension."""
import shutil
import subprocess
import sys

folder = sys.argv[1]


def run(*command):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


wav = folder + "/tone.wav"
# Two tones, one a channel, long enough to span several blocks of the transfer.
run("/usr/bin/sox", "-n", "-r", "22050", "-b", "16", "-c", "2", wav, "synth", "0.75", "sine", "440", "sine", "1250", "vol", "0.6")
run("/usr/bin/sox", wav, "-t", "f32", folder + "/tone.wav.f32")
run("/usr/bin/oggenc", "-Q", "-q", "3", "-o", folder + "/tone.ogg", wav)
run("/usr/bin/oggdec", "-Q", "-R", "-o", folder + "/tone.ogg.s16", folder + "/tone.ogg")
shutil.copyfile(wav, folder + "/tone")
with open(folder + "/words.txt", "w") as text:
    text.write("not a sound at all\n" * 40)

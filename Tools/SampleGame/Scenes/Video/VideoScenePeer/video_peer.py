#!/usr/bin/python3
"""The video scene's peer: decodes the scene's WebM clip with ffmpeg's native decoders (vp8 and
vorbis, which share no code with libvpx and libvorbis, the encoders the builder ran) and writes
what the engine's players should present, for check_video_log.py and check_audio.py.

    video_peer.py <SampleScene.json> <scene> <clip.webm> <out folder> [--flip]

Per frame index, the RGB of the scene's "texels" (x, y from the picture's top left), converted
here from the decoded Y'CbCr planes by the limited-range BT.601 matrix in floating point (each
pixel taking the chroma sample of its 2 x 2 block, as 4:2:0 without filtering), rounded and
clamped; every whole frame in RGB by the engine's documented 8-bit fixed-point conversion (for
the screenshot's model); and the decoded sound as 16-bit WAV. Written as
<out>/<scene>-video-peer.json, -video-peer-frames.npy and -video-peer.wav. --flip turns each picture upside down first (a negative control:
the pixel check must then fail). Exit status 0 written, 2 ffmpeg missing or failing, or bad input.
The engine never reads these files.
"""

import json
import os
import shutil
import subprocess
import sys

import numpy as np


def limited_range_rgb(y, cb, cr):
    """BT.601, studio range: Y' 16..235, Cb and Cr 16..240 around 128."""
    luma = 255.0 / 219.0 * (y - 16.0)
    blue_difference = 255.0 / 224.0 * (cb - 128.0)
    red_difference = 255.0 / 224.0 * (cr - 128.0)
    kr, kb = 0.299, 0.114
    kg = 1.0 - kr - kb
    red = luma + 2.0 * (1.0 - kr) * red_difference
    blue = luma + 2.0 * (1.0 - kb) * blue_difference
    green = luma - (2.0 * kb * (1.0 - kb) / kg) * blue_difference - (2.0 * kr * (1.0 - kr) / kg) * red_difference
    return np.clip(np.floor(np.stack([red, green, blue], axis=-1) + 0.5), 0, 255).astype(int)


def fixed_point_rgb(y, cb, cr):
    """The frame as the engine's GPU conversion documents it: BT.601 limited range in 8-bit
    fixed point, rounded, c(x) = floor(x / 256) clamped (the screenshot's model, whose probes allow 2)."""
    def c(value):
        return np.clip(np.floor(value / 256.0), 0, 255)
    return np.stack([c(298 * y + 409 * cr - 56992), c(298 * y - 100 * cb - 208 * cr + 34784), c(298 * y + 516 * cb - 70688)],
                    axis=-1).astype(np.uint8)


def full_frame(planes, flip):
    """The whole frame in RGB by the fixed-point conversion, each pixel taking its block's chroma."""
    y, cb, cr = (plane.astype(np.int64) for plane in planes)
    cb = np.repeat(np.repeat(cb, 2, axis=0), 2, axis=1)[:y.shape[0], :y.shape[1]]
    cr = np.repeat(np.repeat(cr, 2, axis=0), 2, axis=1)[:y.shape[0], :y.shape[1]]
    rgb = fixed_point_rgb(y, cb, cr)
    return rgb[::-1] if flip else rgb


def decode_planes(ffmpeg, clip, width, height):
    """The 4:2:0 frames as arrays of (Y, Cb, Cr) planes."""
    raw = subprocess.run([ffmpeg, "-nostdin", "-hide_banner", "-loglevel", "error", "-c:v", "vp8", "-i", clip, "-map", "0:v",
                          "-f", "rawvideo", "-pix_fmt", "yuv420p", "-"], capture_output=True, timeout=300)
    if raw.returncode != 0:
        raise RuntimeError("ffmpeg's vp8 decode failed: %s" % raw.stderr.decode(errors="replace").strip())
    frame_bytes = width * height * 3 // 2
    data = np.frombuffer(raw.stdout, dtype=np.uint8)
    if data.size == 0 or data.size % frame_bytes != 0:
        raise RuntimeError("ffmpeg's vp8 decode gave %d bytes, not whole %d x %d frames" % (data.size, width, height))
    frames = []
    for start in range(0, data.size, frame_bytes):
        frame = data[start:start + frame_bytes]
        y = frame[:width * height].reshape(height, width)
        cb = frame[width * height:width * height * 5 // 4].reshape(height // 2, width // 2)
        cr = frame[width * height * 5 // 4:].reshape(height // 2, width // 2)
        frames.append((y, cb, cr))
    return frames


def texels_of(planes, texels, flip):
    y, cb, cr = planes
    height = y.shape[0]
    out = []
    for x, row in texels:
        source = height - 1 - row if flip else row
        out.append([int(v) for v in limited_range_rgb(float(y[source, x]), float(cb[source // 2, x // 2]), float(cr[source // 2, x // 2]))])
    return out


def main(arguments):
    flip = "--flip" in arguments
    arguments = [a for a in arguments if a != "--flip"]
    if len(arguments) != 5:
        print(__doc__.strip().splitlines()[4].strip(), file=sys.stderr)
        return 2
    scene_path, name, clip, folder = arguments[1:]
    ffmpeg = shutil.which("ffmpeg")
    if ffmpeg is None:
        print("video_peer: %s: ffmpeg is not installed: there is nothing to check the video against" % name, file=sys.stderr)
        return 2
    try:
        entry = next(e for e in json.load(open(scene_path))["scenes"] if e["name"] == name)
        video = entry["video"]
        width, height = int(video["clip"]["width"]), int(video["clip"]["height"])
        frames = decode_planes(ffmpeg, clip, width, height)
        wav = os.path.join(folder, "%s-video-peer.wav" % name)
        sound = subprocess.run([ffmpeg, "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-c:a", "vorbis", "-i", clip, "-map", "0:a",
                                "-c:a", "pcm_s16le", wav], capture_output=True, timeout=300)
        if sound.returncode != 0:
            raise RuntimeError("ffmpeg's vorbis decode failed: %s" % sound.stderr.decode(errors="replace").strip())
    except (OSError, ValueError, KeyError, StopIteration, RuntimeError, subprocess.TimeoutExpired) as error:
        print("video_peer: %s: %s" % (name, error), file=sys.stderr)
        return 2
    result = {"scene": name, "width": width, "height": height, "flipped": flip, "texels": video["texels"],
              "frames": [texels_of(planes, video["texels"], flip) for planes in frames], "sound": os.path.basename(wav)}
    with open(os.path.join(folder, "%s-video-peer.json" % name), "w") as out:
        json.dump(result, out)
    np.save(os.path.join(folder, "%s-video-peer-frames.npy" % name), np.stack([full_frame(planes, flip) for planes in frames]))
    print("video_peer: %s: %d frames decoded by ffmpeg's own decoders%s" % (name, len(frames), ", flipped" if flip else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

#!/bin/sh
# Makes the WebM fixtures of the video tests with Debian's ffmpeg into the folder given:
#   clip.webm   VP8 (libvpx) 320 x 240 at 30 fps, 90 frames, a key frame every 30, and two Vorbis
#               tracks: 1 channel at 44100 Hz ("eng") and 2 channels at 48000 Hz ("fra")
#   long.webm   VP8 64 x 48 at 30 fps for 10 s, no audio
#   vp9.webm    VP9 video
#   opus.webm   VP8 video with an Opus track
#   audio.webm  Vorbis audio only
#   ntsc.webm   VP8 64 x 48 at 30000/1001 fps for 10 s
#   fast.webm   VP8 64 x 48 at 200 fps for 1 s
#   single.webm VP8 64 x 48, one frame at 200 fps
#   alpha.webm  VP8 64 x 48 at 30 fps with an alpha stream (yuva420p), 20 frames, a key frame
#               every 5, the alpha a moving ramp
#   odd.ivf, odd.ogg  30 VP8 frames of 64 x 48 and 1 s of 1-channel Vorbis at 44100 Hz, which
#               make_odd_webm.py muxes into the files ffmpeg will not write: comment300.webm,
#               nocues.webm, norate.webm and badfirst.webm (see there)
set -eu
out=$1
ff="ffmpeg -nostdin -v error -y"
$ff -f lavfi -i testsrc=size=320x240:rate=30 -f lavfi -i sine=frequency=440:sample_rate=44100 \
    -f lavfi -i "sine=frequency=660:sample_rate=48000,aformat=channel_layouts=stereo" \
    -map 0:v -map 1:a -map 2:a -frames:v 90 -t 3 -c:v libvpx -g 30 -b:v 500k -c:a libvorbis \
    -metadata:s:a:0 language=eng -metadata:s:a:1 language=fra "$out/clip.webm"
$ff -f lavfi -i testsrc=size=64x48:rate=30 -t 10 -c:v libvpx -g 30 "$out/long.webm"
$ff -f lavfi -i testsrc=size=64x48:rate=30 -frames:v 5 -c:v libvpx-vp9 "$out/vp9.webm"
$ff -f lavfi -i testsrc=size=64x48:rate=30 -f lavfi -i sine=sample_rate=48000 -frames:v 10 -t 0.34 -c:v libvpx -c:a libopus "$out/opus.webm"
$ff -f lavfi -i sine=sample_rate=44100 -t 1 -c:a libvorbis "$out/audio.webm"
$ff -f lavfi -i testsrc=size=64x48:rate=30000/1001 -t 10 -c:v libvpx -g 30 "$out/ntsc.webm"
$ff -f lavfi -i testsrc=size=64x48:rate=200 -t 1 -c:v libvpx -g 30 "$out/fast.webm"
$ff -f lavfi -i testsrc=size=64x48:rate=200 -frames:v 1 -c:v libvpx "$out/single.webm"
$ff -f lavfi -i "testsrc=size=64x48:rate=30,format=yuva420p,geq=lum='p(X,Y)':cb='p(X,Y)':cr='p(X,Y)':a='mod(X*4+Y*3+N*11,256)'" \
    -frames:v 20 -g 5 -auto-alt-ref 0 -c:v libvpx -pix_fmt yuva420p "$out/alpha.webm"
$ff -f lavfi -i testsrc=size=64x48:rate=30 -frames:v 30 -c:v libvpx -g 10 -f ivf "$out/odd.ivf"
$ff -f lavfi -i sine=frequency=500:sample_rate=44100 -t 1 -c:a libvorbis -f ogg "$out/odd.ogg"
/usr/bin/python3 "$(dirname "$0")/make_odd_webm.py" "$out/odd.ivf" "$out/odd.ogg" "$out"

#!/bin/sh
# Makes tone440.wav, the clip of sound_pan.wrl: 1 s of a 440 Hz sine, 11025 Hz 16-bit mono.
ffmpeg -f lavfi -i "sine=frequency=440:sample_rate=11025:duration=1" -fflags +bitexact -flags:a +bitexact \
  -c:a pcm_s16le -ac 1 -y tone440.wav

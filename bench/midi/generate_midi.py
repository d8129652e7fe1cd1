#!/usr/bin/env python3
"""Writes a format-1 MIDI file of about SECONDS seconds: a tempo track and four
instrument tracks (piano chords, bass, strings, drums) at 120 beats a minute."""
import argparse


def var_len(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, (value & 0x7F) | 0x80)
        value >>= 7
    return bytes(out)


def track(events):
    """events: (tick, bytes) in any order."""
    data = bytearray()
    last = 0
    for tick, message in sorted(events, key=lambda e: e[0]):
        data += var_len(tick - last) + message
        last = tick
    data += var_len(0) + b"\xff\x2f\x00"
    return b"MTrk" + len(data).to_bytes(4, "big") + bytes(data)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seconds", type=int, default=180)
    parser.add_argument("output")
    args = parser.parse_args()
    division = 480
    beats = args.seconds * 2
    tracks = [track([(0, b"\xff\x51\x03\x07\xa1\x20")])]
    parts = [(0, 0, [60, 64, 67], 2, 80), (1, 33, [36], 1, 100), (2, 48, [72, 76], 4, 60)]
    for channel, program, keys, per_beat, velocity in parts:
        events = [(0, bytes([0xC0 | channel, program])), (0, bytes([0xB0 | channel, 7, 100]))]
        step = division // per_beat
        for n in range(beats * per_beat):
            tick = n * step
            shift = (n // 8) % 5
            for key in keys:
                events.append((tick, bytes([0x90 | channel, key + shift, velocity])))
                events.append((tick + step - 10, bytes([0x80 | channel, key + shift, 0])))
        tracks.append(track(events))
    drums = []
    for n in range(beats * 2):
        tick = n * division // 2
        for key in ([36] if n % 2 == 0 else [38]) + [42]:
            drums.append((tick, bytes([0x99, key, 90])))
            drums.append((tick + 100, bytes([0x89, key, 0])))
    tracks.append(track(drums))
    header = b"MThd" + (6).to_bytes(4, "big") + (1).to_bytes(2, "big") + len(tracks).to_bytes(2, "big") + \
        division.to_bytes(2, "big")
    with open(args.output, "wb") as out:
        out.write(header + b"".join(tracks))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Measures a 16-bit PCM wave file written by OpenAL Soft's wave-file driver.

Prints the rate and the channel count on the first line, then one line per
sounding segment (a run of 2 ms windows whose RMS is above a threshold): its
start and length in seconds, its frequency from the left channel's rising zero
crossings and the RMS of each channel.
"""
import math
import struct
import sys

WINDOW_S = 0.002
THRESHOLD = 300.0


def read_wave(path):
    data = open(path, "rb").read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise SystemExit("not a wave file")
    pos, fmt, pcm = 12, None, None
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif tag == b"data":
            pcm = body
        pos += 8 + size + (size & 1)
    if fmt is None or pcm is None:
        raise SystemExit("no fmt or data chunk")
    channels, rate, bits = fmt[1], fmt[2], fmt[5]
    if bits != 16:
        raise SystemExit("expected 16-bit samples, got %d" % bits)
    n = len(pcm) // (2 * channels)
    samples = struct.unpack("<%dh" % (n * channels), pcm[:n * channels * 2])
    return rate, channels, [samples[c::channels] for c in range(channels)]


def rms(xs):
    return math.sqrt(sum(x * x for x in xs) / len(xs)) if xs else 0.0


def main():
    rate, channels, chans = read_wave(sys.argv[1])
    win = max(1, int(rate * WINDOW_S))
    count = len(chans[0]) // win
    loud = []
    for w in range(count):
        lo, hi = w * win, (w + 1) * win
        loud.append(max(rms(ch[lo:hi]) for ch in chans) > THRESHOLD)
    segments, w = [], 0
    while w < count:
        if not loud[w]:
            w += 1
            continue
        start = w
        while w < count and loud[w]:
            w += 1
        lo, hi = start * win, w * win
        # The frequency is read away from the segment's edges, where the
        # windows are only partly loud.
        trim = min(int(rate * 0.01), (hi - lo) // 4)
        left = chans[0][lo + trim:hi - trim]
        # Periods between the first and last rising zero crossing, so the
        # window-rounded ends of the segment do not bias the frequency.
        rising = [i for i in range(1, len(left)) if left[i - 1] < 0 <= left[i]]
        seconds = (hi - lo) / rate
        freq = (len(rising) - 1) * rate / (rising[-1] - rising[0]) if len(rising) > 1 else 0.0
        segments.append({
            "start": lo / rate,
            "length": seconds,
            "freq": freq,
            "rms": [rms(ch[lo:hi]) for ch in chans],
        })
    print(rate, channels)
    for s in segments:
        print("%.5f %.5f %.2f %s" % (s["start"], s["length"], s["freq"], " ".join("%.2f" % r for r in s["rms"])))


if __name__ == "__main__":
    main()

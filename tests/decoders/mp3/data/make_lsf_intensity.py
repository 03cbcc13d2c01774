#!/usr/bin/env python3
"""Writes the MPEG-2 and MPEG-2.5 intensity-stereo test streams lsf_is_*.mp3.

Legal joint-stereo frames with random spectra (count1 quadruples only, so no
Huffman tables are needed), random scale factors and intensity positions,
no reservoir. The decoder under test is checked against mpg123 and ffmpeg
on these streams; nothing here follows its reading of the format.

    make_lsf_intensity.py OUTPUT_FOLDER
"""
import random
import sys

LONG_EDGES = {
    22050: [0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576],
    24000: [0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 114, 136, 162, 194, 232, 278, 332, 394, 464, 540, 576],
    16000: [0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576],
    11025: [0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576],
    12000: [0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576],
    8000: [0, 12, 24, 36, 48, 60, 72, 88, 108, 132, 160, 192, 232, 280, 336, 400, 476, 566, 568, 570, 572, 574, 576],
}
SHORT_EDGES = {
    22050: [0, 4, 8, 12, 18, 24, 32, 42, 56, 74, 100, 132, 174, 192],
    24000: [0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 136, 180, 192],
    16000: [0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192],
    11025: [0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192],
    12000: [0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192],
    8000: [0, 8, 16, 24, 36, 52, 72, 96, 124, 160, 162, 164, 166, 192],
}
# (version bits, rate index) of each rate: 10 MPEG-2, 00 MPEG-2.5.
RATE_CODE = {22050: (2, 0), 24000: (2, 1), 16000: (2, 2), 11025: (0, 0), 12000: (0, 1), 8000: (0, 2)}
# Scale factors per partition, [row][long, short, mixed].
PARTITIONS = [
    [[6, 5, 5, 5], [9, 9, 9, 9], [6, 9, 9, 9]],
    [[6, 5, 7, 3], [9, 9, 12, 6], [6, 9, 12, 6]],
    [[11, 10, 0, 0], [18, 18, 0, 0], [15, 18, 0, 0]],
    [[7, 7, 7, 0], [12, 12, 12, 0], [6, 15, 12, 0]],
    [[6, 6, 6, 3], [12, 9, 9, 6], [6, 12, 9, 6]],
    [[8, 8, 5, 0], [15, 12, 9, 0], [6, 18, 9, 0]],
]
KBPS_INDEX = 14  # 160 kbit/s


class BitWriter:
    def __init__(self):
        self.bits = []

    def put(self, value, n):
        for i in range(n - 1, -1, -1):
            self.bits.append((value >> i) & 1)

    def to_bytes(self, size):
        out = bytearray(size)
        assert len(self.bits) <= size * 8, "frame overflow"
        for i, b in enumerate(self.bits):
            out[i >> 3] |= b << (7 - (i & 7))
        return bytes(out)


def plain_compress(rng):
    """scalefac_compress and slen of a channel that is not the intensity right channel."""
    row = rng.choice([0, 0, 1, 2])
    if row == 0:
        sl = [rng.randrange(5), rng.randrange(5), rng.randrange(4), rng.randrange(4)]
        return (((sl[0] * 5 + sl[1]) << 4) | (sl[2] << 2) | sl[3]), row, sl
    if row == 1:
        sl = [rng.randrange(5), rng.randrange(5), rng.randrange(4), 0]
        return 400 + (((sl[0] * 5 + sl[1]) << 2) | sl[2]), row, sl
    i = rng.randrange(12)
    return 500 + i, row, [i // 3, i % 3, 0, 0]


def intensity_compress(rng, want_slen, scale):
    """scalefac_compress, row and slen of the intensity right channel; some partition gets want_slen."""
    while True:
        row = rng.choice([3, 3, 4, 5])
        if row == 3:
            sl = [rng.randrange(5), rng.randrange(6), rng.randrange(6), 0]
            isc = sl[0] * 36 + sl[1] * 6 + sl[2]
        elif row == 4:
            sl = [rng.randrange(4), rng.randrange(4), rng.randrange(4), 0]
            isc = 180 + ((sl[0] << 4) | (sl[1] << 2) | sl[2])
        else:
            i = rng.randrange(11)
            sl = [i // 3, i % 3, 0, 0]
            isc = 244 + i
        if want_slen is None or want_slen in sl:
            return isc * 2 + scale, row, sl


def pick_position(rng, slen, special):
    """An intensity position of a band coded with slen bits."""
    top = (1 << slen) - 1
    if special and slen == special[0] and rng.random() < 0.5:
        return rng.choice(special[1])
    # Positions both reference decoders read alike: not 7, not 16 or more.
    choices = [v for v in range(top + 1) if v != 7 and v < 16]
    if top in choices and rng.random() < 0.3:
        return top  # the largest value of the field, often
    return rng.choice(choices)


def band_lines(kind, rate, band, window):
    """Coded line range of a band: long (window None) or one window of a short band."""
    if window is None:
        e = LONG_EDGES[rate]
        return e[band], e[band + 1]
    e = SHORT_EDGES[rate]
    w = e[band + 1] - e[band]
    start = 3 * e[band] + window * w
    return start, start + w


def sf_layout(kind, rate):
    """Per scale-factor slot: (long band, None) or (short band, window), in coded order."""
    if kind == 0:
        return [(b, None) for b in range(21)]
    slots = []
    first = 0
    if kind == 2:
        slots += [(b, None) for b in range(6)]
        first = 3
    for b in range(first, 12):
        slots += [(b, w) for w in range(3)]
    return slots


def random_spectrum(rng, lines, density):
    return [rng.choice((-1, 1)) if rng.random() < density else 0 for _ in range(lines)]


def write_count1(bw, spec):
    """Table B quadruples up to the last nonzero one, then sign bits."""
    last = max((i for i, v in enumerate(spec) if v), default=-1)
    n = (last // 4 + 1) * 4 if last >= 0 else 0
    for q in range(0, n, 4):
        vals = spec[q:q + 4]
        code = 0
        for v in vals:
            code = (code << 1) | (1 if v else 0)
        bw.put(15 - code, 4)
        for v in vals:
            if v:
                bw.put(1 if v < 0 else 0, 1)


def make_channel(rng, rate, kind, intensity_right, cfg):
    ch = {}
    if intensity_right:
        scale = rng.randrange(2) if cfg.get("scale") is None else cfg["scale"]
        sfc, row, slen = intensity_compress(rng, cfg.get("special", (None,))[0], scale)
    else:
        sfc, row, slen = plain_compress(rng)
    ch["sfc"] = sfc
    slots = sf_layout(kind, rate)
    counts = PARTITIONS[row][kind]
    values = []
    k = 0
    for p in range(4):
        for _ in range(counts[p]):
            if k < len(slots):
                band, window = slots[k]
                s = slen[p]
                if intensity_right and s:
                    # Below the intensity start these are scale factors; any value does.
                    v = pick_position(rng, s, cfg.get("special"))
                else:
                    v = rng.randrange(1 << s) if s else 0
                values.append((v, s))
            k += 1
    ch["sf"] = values
    return ch


def make_frame(rng, rate, cfg, block, mixed):
    version_bits, rate_index = RATE_CODE[rate]
    mode_ext = cfg["mode_ext"] if cfg["mode_ext"] != "random" else rng.choice((1, 3))
    kind = 0 if block != 2 else (2 if mixed else 1)
    # Where the right channel's values end; intensity starts above. With
    # "top", the right channel may have values in the top band, which then
    # has no intensity; with "mixed_long", mixed blocks may take intensity
    # from a long band (their short part then empty).
    top = cfg.get("top", False)
    right_start = {"long": 22, "short": [13, 13, 13]}
    long_is = False
    if kind == 0:
        right_start["long"] = rng.randrange(23 if top else 22)
    else:
        short_from = 3 if kind == 2 else 0
        long_is = kind == 2 and cfg.get("mixed_long", False) and rng.random() < 0.6
        if long_is:
            right_start["long"] = rng.choice([0, 2, 4])
            right_start["short"] = [3, 3, 3]
        else:
            right_start["short"] = [rng.randrange(short_from, 14 if top else 13) for _ in range(3)]
            right_start["long"] = 6
    # Spectra in coded order.
    left = [0] * 576
    right = [0] * 576
    width = rng.choice([576, 400, 300])
    left[:width] = random_spectrum(rng, width, 0.25)

    def fill_right(lo, hi):
        for i in range(lo, hi):
            if rng.random() < 0.3:
                right[i] = rng.choice((-1, 1))
        right[hi - 1] = rng.choice((-1, 1))  # the line that ends the right channel's values

    if kind == 0 or long_is:
        if right_start["long"] > 0:
            fill_right(0, LONG_EDGES[rate][right_start["long"]])
    else:
        if kind == 2:
            fill_right(0, LONG_EDGES[rate][6])
        for w in range(3):
            for band in range(short_from, right_start["short"][w]):
                lo, hi = band_lines(kind, rate, band, w)
                if rng.random() < 0.5 or band == right_start["short"][w] - 1:
                    fill_right(lo, hi)
    if rate == 24000 and kind == 0:
        # Lines 330 and 331 lie in band 16 or 17 depending on the decoder: keep them empty.
        left[330:332] = right[330:332] = [0, 0]
    intensity_right = bool(mode_ext & 1)
    chans = []
    for c, spec in ((0, left), (1, right)):
        ch = make_channel(rng, rate, kind, c == 1 and intensity_right, cfg)
        ch["spec"] = spec
        ch["gg"] = rng.randrange(174, 190)
        ch["sfscale"] = rng.randrange(2)
        ch["subgain"] = [rng.randrange(2) for _ in range(3)]
        bw = BitWriter()
        for v, s in ch["sf"]:
            bw.put(v, s)
        write_count1(bw, spec)
        ch["bits"] = bw.bits
        chans.append(ch)

    kbps = [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160][KBPS_INDEX]
    size = 72000 * kbps // rate
    hdr = bytes([0xFF, 0xE0 | (version_bits << 3) | (1 << 1) | 1, (KBPS_INDEX << 4) | (rate_index << 2),
                 (1 << 6) | (mode_ext << 4)])
    side = BitWriter()
    side.put(0, 8)  # main_data_begin
    side.put(0, 2)  # private bits
    for ch in chans:
        side.put(len(ch["bits"]), 12)
        side.put(0, 9)  # big_values
        side.put(ch["gg"], 8)
        side.put(ch["sfc"], 9)
        if block != 0:
            side.put(1, 1)
            side.put(block, 2)
            side.put(1 if mixed else 0, 1)
            side.put(0, 5)
            side.put(0, 5)
            for g in ch["subgain"]:
                side.put(g, 3)
        else:
            side.put(0, 1)
            side.put(0, 15)
            side.put(0, 4)
            side.put(0, 3)
        side.put(ch["sfscale"], 1)
        side.put(1, 1)  # count1 table B
    main = BitWriter()
    main.bits = side.bits + chans[0]["bits"] + chans[1]["bits"]
    return hdr + main.to_bytes(size - 4)


def block_sequence(pattern, n):
    if pattern == "long":
        return [(0, False)] * n
    if pattern == "short":
        cycle = [(0, False), (1, False), (2, False), (2, False), (2, False), (3, False)]
    else:
        # Mixed blocks follow each other or end in a stop block.
        cycle = [(0, False), (1, False), (2, True), (2, True), (2, True), (3, False)]
    return [cycle[i % len(cycle)] for i in range(n)]


STREAMS = {
    # Both reference decoders read these alike.
    "lsf_is_22k_long": dict(rate=22050, blocks="long", mode_ext="random"),
    "lsf_is_8k_long": dict(rate=8000, blocks="long", mode_ext=3),
    "lsf_is_24k_short": dict(rate=24000, blocks="short", mode_ext="random"),
    "lsf_is_16k_short": dict(rate=16000, blocks="short", mode_ext="random"),
    "lsf_is_11k_short": dict(rate=11025, blocks="short", mode_ext=1),
    # Where they part: the largest 3-bit position (7), the 4-bit 7, 5-bit
    # positions of 16 and more, the 5-bit 31; right-channel values in the
    # top band; mixed blocks, with intensity from a long or a short band.
    "lsf_is_16k_pos7": dict(rate=16000, blocks="short", mode_ext="random", special=(3, [7])),
    "lsf_is_22k_pos7of4": dict(rate=22050, blocks="long", mode_ext="random", special=(4, [7])),
    "lsf_is_22k_pos16": dict(rate=22050, blocks="long", mode_ext="random", special=(5, [16, 20, 24, 30])),
    "lsf_is_24k_pos31": dict(rate=24000, blocks="short", mode_ext="random", special=(5, [31])),
    "lsf_is_24k_top": dict(rate=24000, blocks="short", mode_ext="random", top=True),
    "lsf_is_16k_mixed": dict(rate=16000, blocks="mixed", mode_ext="random", mixed_long=True),
}


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    for i, (name, cfg) in enumerate(sorted(STREAMS.items())):
        rng = random.Random(1000 + i)
        frames = []
        for block, mixed in block_sequence(cfg["blocks"], 16):
            frames.append(make_frame(rng, cfg["rate"], cfg, block, mixed))
        with open(f"{out}/{name}.mp3", "wb") as f:
            f.write(b"".join(frames))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Generates the fixed-point constant tables of the layer III decoder.

    scripts/gen_mp3_tables.py [TABLES_JSON] [OUT_DIR]

Reads the table data (default: ../shared/tables/mp3.json beside the repo) and
writes decoders/mp3/mp3_tables.h and decoders/mp3/mp3_tables.cpp. The output
is committed; run this again only when the data or the scalings change.
Standard library only.
"""
import json
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
DEFAULT_JSON = os.path.join(os.path.dirname(REPO), "shared", "tables", "mp3.json")

# Root lookup width of the big-value Huffman tables and the widest sub-table.
HUFF_ROOT_BITS = 8
HUFF_SUB_MAX = 6


def q(value, frac_bits):
    """Rounds value to a signed 32-bit fixed-point integer."""
    v = int(round(value * (1 << frac_bits)))
    if v >= 1 << 31:
        v = (1 << 31) - 1
    if v < -(1 << 31):
        raise ValueError("fixed-point value out of range: %r" % value)
    return v


def fmt_list(values, per_line=8, width=0):
    out = []
    for i in range(0, len(values), per_line):
        out.append("    " + ", ".join(str(v).rjust(width) for v in values[i:i + per_line]) + ",")
    return "\n".join(out)


def nested(values, dims, per_line, depth):
    """Initialiser body with one brace level per inner dimension."""
    assert len(values) == math.prod(dims)
    if len(dims) == 1:
        return fmt_list(values, per_line).replace("\n    ", "\n" + "    " * depth).replace("    ", "    " * depth, 1)
    step = math.prod(dims[1:])
    pad = "    " * depth
    parts = []
    for i in range(dims[0]):
        parts.append(pad + "{\n" + nested(values[i * step:(i + 1) * step], dims[1:], per_line, depth + 1) + "\n" + pad + "},")
    return "\n".join(parts)


# --- Huffman decode tables -------------------------------------------------

def build_lookup(codes, root_bits):
    """codes: list of (bitstring, value). Returns a flat list of 16-bit entries.

    An entry is a leaf (bit 15 clear): bits 8-12 the code length within this
    level, bits 0-7 the value; or a link (bit 15 set): bits 11-14 the width of
    the sub-table, bits 0-10 its offset from the start of the whole table.
    """
    table = []

    def build(entries, bits):
        base = len(table)
        size = 1 << bits
        table.extend([None] * size)
        longer = {}
        for code, value in entries:
            if len(code) <= bits:
                pad = bits - len(code)
                start = int(code, 2) << pad if code else 0
                for k in range(1 << pad):
                    assert table[base + start + k] is None
                    table[base + start + k] = (len(code) << 8) | value
            else:
                longer.setdefault(code[:bits], []).append((code[bits:], value))
        for prefix, rest in sorted(longer.items()):
            sub_bits = min(HUFF_SUB_MAX, max(len(c) for c, _ in rest))
            offset = build(rest, sub_bits)
            assert offset < (1 << 11) and sub_bits < 16
            table[base + int(prefix, 2)] = 0x8000 | (sub_bits << 11) | offset
        for i in range(base, base + size):
            assert table[i] is not None, "incomplete code"
        return base

    build(codes, root_bits)
    return table


def huffman_tables(data):
    tabs = data["huffman_big_values"]["tables"]
    by_num = {t["table"]: t for t in tabs}
    base_tables = [n for n in sorted(by_num) if by_num[n].get("entries")]
    blobs = {}
    for n in base_tables:
        entries = by_num[n]["entries"]
        max_len = max(len(c) for c, _, _ in entries)
        root = min(HUFF_ROOT_BITS, max_len)
        codes = [(c, (x << 4) | y) for c, x, y in entries]
        blobs[n] = (root, build_lookup(codes, root))
    flat = []
    offsets = {}
    for n in base_tables:
        offsets[n] = len(flat)
        flat.extend(blobs[n][1])
    # Per table select: offset, root bits, linbits (offset -1: no such table).
    select = []
    for n in range(32):
        t = by_num[n]
        if not t.get("used"):
            select.append((-1, 0, 0))
        elif n == 0:
            select.append((0, 0, 0))
        else:
            src = t["codes_from_table"]
            select.append((offsets[src], blobs[src][0], t["linbits"]))
    return flat, select


def count1_tables(data):
    out = []
    for name in ("A", "B"):
        entries = data["huffman_count1"][name]
        max_len = max(len(e[0]) for e in entries)
        assert max_len <= 6
        tab = [None] * 64
        for code, v, w, x, y in entries:
            pad = 6 - len(code)
            start = int(code, 2) << pad
            value = (v << 3) | (w << 2) | (x << 1) | y
            for k in range(1 << pad):
                tab[start + k] = (len(code) << 4) | value
        assert all(e is not None for e in tab)
        out.append(tab)
    return out


# --- 4/3 power -----------------------------------------------------------

def fit_poly(f, lo, hi, degree):
    """Least-squares polynomial fit on Chebyshev points (coefficients c0..cn)."""
    n = 64
    xs = [lo + (hi - lo) * (1 - math.cos(math.pi * (i + 0.5) / n)) / 2 for i in range(n)]
    m = degree + 1
    a = [[0.0] * m for _ in range(m)]
    b = [0.0] * m
    for x in xs:
        fx = f(x)
        p = [x ** k for k in range(m)]
        for i in range(m):
            b[i] += p[i] * fx
            for j in range(m):
                a[i][j] += p[i] * p[j]
    for i in range(m):  # Gaussian elimination with partial pivoting
        piv = max(range(i, m), key=lambda r: abs(a[r][i]))
        a[i], a[piv] = a[piv], a[i]
        b[i], b[piv] = b[piv], b[i]
        for r in range(i + 1, m):
            k = a[r][i] / a[i][i]
            for c in range(i, m):
                a[r][c] -= k * a[i][c]
            b[r] -= k * b[i]
    c = [0.0] * m
    for i in reversed(range(m)):
        c[i] = (b[i] - sum(a[i][j] * c[j] for j in range(i + 1, m))) / a[i][i]
    return c


def main():
    json_path = sys.argv[1] if len(sys.argv) > 1 else DEFAULT_JSON
    out_dir = sys.argv[2] if len(sys.argv) > 2 else os.path.join(REPO, "decoders", "mp3")
    with open(json_path) as f:
        data = json.load(f)

    h = []  # header lines
    c = []  # source lines

    def table(ctype, name, dims, values, per_line=8):
        dim_text = "".join("[%d]" % d for d in dims)
        h.append("extern const %s %s%s;" % (ctype, name, dim_text))
        c.append("const %s %s%s = {" % (ctype, name, dim_text))
        c.append(nested(values, dims, per_line, 1))
        c.append("};")
        c.append("")

    # Bit rates (kbit/s) and sample rates.
    br = data["bitrate_kbps"]
    rates = [br["mpeg1"]["layer3"], br["mpeg2_and_mpeg2_5"]["layer3"]]
    table("uint16_t", "kMp3BitrateKbps", [2, 16], [v or 0 for r in rates for v in r])
    sr = data["sampling_rate_hz"]
    table("uint32_t", "kMp3SampleRates", [3, 3], [sr[k][i] for k in ("mpeg1", "mpeg2", "mpeg2_5") for i in range(3)])

    # Scale-factor bands, by version * 3 + rate index.
    sfb = data["scalefactor_bands"]
    order = sfb["sampling_rate_order"]
    assert order == [44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000]
    long_edges = []
    short_edges = []
    for rate in order:
        le = sfb["long"][str(rate)]["edges"]
        se = sfb["short"][str(rate)]["edges"]
        assert len(le) == 23 and le[-1] == 576 and len(se) == 14 and se[-1] == 192
        long_edges += le
        short_edges += se
    assert sfb["long"]["24000"]["edges"][18] == 332  # the standard's table, not the variant
    table("uint16_t", "kMp3LongBandEdges", [9, 23], long_edges, 23)
    table("uint16_t", "kMp3ShortBandEdges", [9, 14], short_edges, 14)

    table("uint8_t", "kMp3Pretab", [22], data["pretab"]["values"], 22)
    sl = data["mpeg1_slen"]
    table("uint8_t", "kMp3Slen", [2, 16], sl["slen1"] + sl["slen2"], 16)
    nr = data["mpeg2_lsf_scalefactor_partitions"]["nr_of_sfb_block"]
    table("uint8_t", "kMp3LsfPartitions", [6, 3, 4], [v for row in nr for kind in row for v in kind], 12)

    # Alias reduction butterflies, Q31.
    cs = []
    ca = []
    for ci in data["alias_reduction"]["c"]:
        cs.append(q(1 / math.sqrt(1 + ci * ci), 31))
        ca.append(q(ci / math.sqrt(1 + ci * ci), 31))
    table("int32_t", "kMp3AliasCs", [8], cs)
    table("int32_t", "kMp3AliasCa", [8], ca)

    # Synthesis window: the exact integers D[i] * 65536.
    d = data["synthesis_window"]["D_times_65536"]
    assert len(d) == 512
    table("int32_t", "kMp3SynthWindow", [512], d, 16)

    # Huffman.
    flat, select = huffman_tables(data)
    assert len(flat) < (1 << 16)
    table("uint16_t", "kMp3HuffLookup", [len(flat)], flat, 16)
    h.append("struct S_Mp3HuffSelect { int16_t offset; uint8_t rootBits; uint8_t linbits; };")
    h.append("extern const S_Mp3HuffSelect kMp3HuffSelect[32];")
    c.append("const S_Mp3HuffSelect kMp3HuffSelect[32] = {")
    for off, root, lin in select:
        c.append("    {%d, %d, %d}," % (off, root, lin))
    c.append("};")
    c.append("")
    a_tab, b_tab = count1_tables(data)
    table("uint8_t", "kMp3Count1Lookup", [2, 64], a_tab + b_tab, 16)

    # Dequantisation. Output lines are Q25 (1.0 = 2^25) of the value
    # |q|^(4/3) * 2^(-(a+2)/4) for exponent a: the multiplier for a mod 4
    # carries the fixed 2^(-1/2).
    mult = [2 ** (-r / 4 - 0.5) for r in range(4)]
    small = []
    for r in range(4):
        for n in range(16):
            small.append(q(n ** (4 / 3) * mult[r], 26))  # Q26, max 26.2
    table("int32_t", "kMp3Pow43Small", [4, 16], small)
    table("int32_t", "kMp3Pow43Mid", [64], [q(n ** (4 / 3), 23) if n >= 16 else 0 for n in range(64)])
    table("int32_t", "kMp3QuarterPow", [4], [q(m, 31) for m in mult])
    # |q| >= 64: y = |q| normalised to [0.5, 1) in Q31, |q| = y * 2^n;
    # |q|^(4/3) = poly(y) * 2^(4n/3): the fraction of the exponent and the
    # quarter-power multiplier are one Q30 factor.
    frac_mult = []
    for f in range(3):
        for r in range(4):
            frac_mult.append(q(2 ** (f / 3) * mult[r], 30))
    table("int32_t", "kMp3Pow43FracMult", [3, 4], frac_mult)
    split = 1 / math.sqrt(2)
    polys = []
    worst = 0.0
    for lo, hi in ((0.5, split), (split, 1.0)):
        coef = fit_poly(lambda x: x ** (4 / 3), lo, hi, 4)
        fixed = [q(k, 30) for k in coef]
        for i in range(2001):
            x = lo + (hi - lo) * i / 2000
            approx = sum(fixed[k] / 2 ** 30 * x ** k for k in range(5))
            worst = max(worst, abs(approx / x ** (4 / 3) - 1))
        polys += fixed
    assert worst < 1e-6, worst
    table("int32_t", "kMp3Pow43Poly", [2, 5], polys, 5)

    # IMDCT: DCT-IV kernels (Q31) and the windows of the four block types (Q31).
    dct6 = [q(math.cos(math.pi / 6 * (m + 0.5) * (k + 0.5)), 31) for m in range(6) for k in range(6)]
    table("int32_t", "kMp3Dct4_6", [6, 6], dct6, 6)
    win = []
    for bt in range(4):
        w = [0.0] * 36
        for i in range(36):
            if bt == 0:
                w[i] = math.sin(math.pi / 36 * (i + 0.5))
            elif bt == 1:
                w[i] = (math.sin(math.pi / 36 * (i + 0.5)) if i < 18 else 1.0 if i < 24
                        else math.sin(math.pi / 12 * (i - 18 + 0.5)) if i < 30 else 0.0)
            elif bt == 3:
                w[i] = (0.0 if i < 6 else math.sin(math.pi / 12 * (i - 6 + 0.5)) if i < 12
                        else 1.0 if i < 18 else math.sin(math.pi / 36 * (i + 0.5)))
            else:
                w[i] = math.sin(math.pi / 12 * (i + 0.5)) if i < 12 else 0.0
        win += [q(v, 31) for v in w]
    table("int32_t", "kMp3ImdctWindow", [4, 36], win, 6)

    # DCT-IV of N points through a complex FFT of N/2 points: the pre-twiddle
    # angles pi (4n+1) / (4N) and the post-twiddle angles pi k / N, as
    # (cos, sin) pairs in Q31. N = 18 serves the IMDCT, 16, 8 and 4 the
    # synthesis DCT.
    for n in (18, 16, 8, 4):
        pre = []
        post = []
        for i in range(n // 2):
            a = math.pi * (4 * i + 1) / (4 * n)
            pre += [q(math.cos(a), 31), q(math.sin(a), 31)]
            b = math.pi * i / n
            post += [q(math.cos(b), 31), q(math.sin(b), 31)]
        table("int32_t", "kMp3Dct4Pre%d" % n, [n // 2, 2], pre, 8)
        table("int32_t", "kMp3Dct4Post%d" % n, [n // 2, 2], post, 8)
    fft9 = []
    for m in (1, 2, 4):
        fft9 += [q(math.cos(2 * math.pi * m / 9), 31), q(math.sin(2 * math.pi * m / 9), 31)]
    table("int32_t", "kMp3Fft9Twiddle", [3, 2], fft9, 6)
    table("int32_t", "kMp3Dct4_2", [2, 2],
          [q(math.cos(math.pi * (2 * i + 1) * (2 * k + 1) / 8), 31) for i in range(2) for k in range(2)], 4)
    h.append("constexpr int32_t kMp3CosQuarterPi = %d;  // cos(pi/4), Q31" % q(math.cos(math.pi / 4), 31))
    h.append("constexpr int32_t kMp3HalfSqrt3 = %d;  // sin(pi/3), Q31" % q(math.sqrt(3) / 2, 31))

    # Intensity stereo, Q30: [mid/side][position][left, right]. Mid/side
    # streams carry 1/sqrt(2) in their gain, so their factors include sqrt(2).
    is1 = []
    for ms in range(2):
        g = math.sqrt(2) if ms else 1.0
        for pos in range(7):
            if pos == 6:
                kl, kr = 1.0, 0.0
            else:
                t = math.tan(pos * math.pi / 12)
                kl, kr = t / (1 + t), 1 / (1 + t)
            is1 += [q(kl * g, 30), q(kr * g, 30)]
    table("int32_t", "kMp3IntensityMpeg1", [2, 7, 2], is1, 14)
    is2 = []
    for ms in range(2):
        g = math.sqrt(2) if ms else 1.0
        for scale in range(2):
            io = 2 ** (-0.25 * (scale + 1))
            is2 += [q(io ** j * g, 30) for j in range(17)]
    table("int32_t", "kMp3IntensityLsf", [2, 2, 17], is2, 17)
    h.append("constexpr int32_t kMp3Sqrt2Q30 = %d;" % q(math.sqrt(2), 30))

    banner = ("// Generated by scripts/gen_mp3_tables.py from the layer III table data.\n"
              "// Do not edit; run the script again instead.\n")
    header = (banner + "#pragma once\n#include <cstdint>\n\nnamespace tn_mp3 {\n\n" + "\n".join(h) +
              "\n\n}  // namespace tn_mp3\n")
    source = (banner + "#include \"decoders/mp3/mp3_tables.h\"\n\nnamespace tn_mp3 {\n\n" + "\n".join(c) +
              "}  // namespace tn_mp3\n")
    with open(os.path.join(out_dir, "mp3_tables.h"), "w") as f:
        f.write(header)
    with open(os.path.join(out_dir, "mp3_tables.cpp"), "w") as f:
        f.write(source)
    print("wrote %s (%d Huffman entries, 4/3-power fit %.2e)" % (out_dir, len(flat), worst))


if __name__ == "__main__":
    main()

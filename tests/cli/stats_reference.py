"""The figures of `ombrel stats`, computed with numpy from a rendered raw .yuv file.

usage: stats_reference.py FILE.yuv WIDTH HEIGHT LAYOUT BITS PLANE FIRST LAST [FILE.yuv ...]
LAYOUT is 420, 422, 444 or mono; samples deeper than 8 bits are 16-bit little-endian.
Prints, for each file, CSV with the columns of `ombrel stats --csv` and an empty line
(one run for many files: starting numpy is most of the time).
"""
import sys

import numpy as np


def frames(path, width, height, layout, bits):
    dtype = np.uint8 if bits == 8 else np.dtype("<u2")
    cw, ch = {"420": (width // 2, height // 2), "422": (width // 2, height), "444": (width, height),
              "mono": (0, 0)}[layout]
    sizes = [width * height, cw * ch, cw * ch]
    raw = np.fromfile(path, dtype=dtype)
    per_frame = sum(sizes)
    for start in range(0, len(raw), per_frame):
        f = raw[start:start + per_frame]
        y = f[:sizes[0]].reshape(height, width)
        planes = {"Y": y}
        if cw:
            planes["U"] = f[sizes[0]:sizes[0] + sizes[1]].reshape(ch, cw)
            planes["V"] = f[sizes[0] + sizes[1]:].reshape(ch, cw)
        yield planes


def report(path, width, height, layout, bits, plane, first, last):
    top = 2 ** bits - 1
    planes = [f[plane].astype(np.int64) for f in frames(path, width, height, layout, bits)]
    names = ["min", "p5", "p25", "p50", "p75", "p95", "max"]
    print("frame,at0_pct,between_pct,at%d_pct,mean,%s,mean_abs_diff,mean_pct,%s,mean_abs_diff_pct"
          % (top, ",".join(names), ",".join(n + "_pct" for n in names)))
    for n in range(first, last + 1):
        a = planes[n]
        at0 = 100 * np.mean(a == 0)
        atfull = 100 * np.mean(a == top)
        between = 100 * np.mean((a > 0) & (a < top))
        levels = np.percentile(a, [0, 5, 25, 50, 75, 95, 100], method="inverted_cdf")
        diff = np.mean(np.abs(a - planes[n - 1])) if n > 0 else None
        shown = lambda v: "" if v is None else "%.6f" % v
        print("%d,%.6f,%.6f,%.6f,%.6f,%s,%s,%.6f,%s,%s" % (
            n, at0, between, atfull, np.mean(a), ",".join(str(int(v)) for v in levels), shown(diff),
            100 * np.mean(a) / top, ",".join("%.6f" % (100 * v / top) for v in levels),
            shown(None if diff is None else 100 * diff / top)))
    print()


def main():
    args = sys.argv[1:]
    for i in range(0, len(args), 8):
        path, width, height, layout, bits, plane, first, last = args[i:i + 8]
        report(path, int(width), int(height), layout, int(bits), plane, int(first), int(last))


main()

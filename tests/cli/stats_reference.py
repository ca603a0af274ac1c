"""The figures of `ombrel stats`, computed with numpy from a rendered YUV4MPEG2 file.

usage: stats_reference.py FILE.y4m PLANE FIRST LAST
Prints CSV with the columns of `ombrel stats --csv`.
"""
import sys

import numpy as np


def frames(path):
    data = open(path, "rb").read()
    header, _, rest = data.partition(b"\n")
    fields = {f[:1]: f[1:] for f in header.split()[1:]}
    width, height = int(fields[b"W"]), int(fields[b"H"])
    size = width * height * 3 // 2
    while rest:
        marker, _, rest = rest.partition(b"\n")
        assert marker.startswith(b"FRAME"), marker
        raw = np.frombuffer(rest[:size], dtype=np.uint8)
        rest = rest[size:]
        y = raw[: width * height].reshape(height, width)
        u = raw[width * height : width * height * 5 // 4].reshape(height // 2, width // 2)
        v = raw[width * height * 5 // 4 :].reshape(height // 2, width // 2)
        yield {"Y": y, "U": u, "V": v}


def main():
    path, plane, first, last = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    planes = [f[plane].astype(np.int64) for f in frames(path)]
    print("frame,at0_pct,between_pct,at255_pct,mean,min,p5,p25,p50,p75,p95,max,mean_abs_diff")
    for n in range(first, last + 1):
        a = planes[n]
        at0 = 100 * np.mean(a == 0)
        at255 = 100 * np.mean(a == 255)
        between = 100 * np.mean((a > 0) & (a < 255))
        levels = np.percentile(a, [0, 5, 25, 50, 75, 95, 100], method="inverted_cdf")
        diff = "%.6f" % np.mean(np.abs(a - planes[n - 1])) if n > 0 else ""
        print("%d,%.6f,%.6f,%.6f,%.6f,%s,%s" % (n, at0, between, at255, np.mean(a),
                                               ",".join(str(int(v)) for v in levels), diff))


main()

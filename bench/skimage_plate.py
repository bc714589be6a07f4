#!/usr/bin/python3
"""The peer for the plate benchmark: scikit-image's phase_cross_correlation on
the frame pairs of a plate held as raw 16-bit samples (little-endian, row by
row, frames stacked blue, green, red). Prints one JSON line: the median time of
both pairs in ms over the repetitions, and each channel's shift as an offset
(x, y) that moves it onto green, as zorvane-align reports offsets."""

import json
import sys
import time

import numpy
from skimage.registration import phase_cross_correlation


def main():
    path, width, height, repetitions = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    plate = numpy.fromfile(path, dtype="<u2").reshape(3 * height, width)
    cut_y, cut_x = height // 10, width // 10
    blue, green, red = (plate[k * height + cut_y:(k + 1) * height - cut_y, cut_x:width - cut_x].astype(numpy.float64)
                        for k in range(3))
    times, found = [], {}
    for _ in range(repetitions):
        start = time.perf_counter()
        for name, moving in (("red", red), ("blue", blue)):
            shift = phase_cross_correlation(green, moving, return_error=False)
            found[name] = [int(round(shift[1])), int(round(shift[0]))]
        times.append((time.perf_counter() - start) * 1000)
    times.sort()
    print(json.dumps({"ms": times[len(times) // 2], **found}))


if __name__ == "__main__":
    main()

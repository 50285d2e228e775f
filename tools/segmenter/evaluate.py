#!/usr/bin/python3
"""Counts the painted bars of photos through the paint segmenter and scores the counts.

usage: evaluate.py MODEL.onnx real DIR [DETAILS.jsonl]   DIR/input/crosswalk/*.JPG, DIR/labels.csv
                                                        (name,stripes,...,crossing,...)
       evaluate.py MODEL.onnx generated WORKSPACE...    generated workspaces with truth.csv (the
                                                        bars at least partly in the photo, where
                                                        it has them, else all painted bars)
       evaluate.py MODEL.onnx show PHOTO OUT.png        the photo beside its paint probability

Prints one line per photo (name, true bars, count, why there is none) and the figures: counts
given, exact, within one, and counts given on photos without a crossing. With a details file of
a run on the same photos, also how often the count agrees exactly with its `whole_photo` count,
and how often such an agreement is right.

The count: the paint probability at 320 columns (the photo shrunk by area), smoothed and cut at
one half; scan lines in 60 directions 3 degrees apart through the middle fifth of the paint
(across the direction of the lines); each line's runs of paint at least 2 samples long, gaps of
one sample closed; in each direction the count that most lines give, taken where at least half
of them give it; the direction across the bars is the one with the largest such count (ties:
the larger share). Fewer than two bars, or no direction whose lines agree, is no count.
"""

import csv
import glob
import json
import math
import os
import sys

import cv2
import numpy as np

WIDTH = 320          # columns of the net's input
THRESHOLD = 0.5      # paint probability that is paint
SPREAD = 10.0        # scan lines through the percentiles 50 -/+ SPREAD of the paint
MIN_SHARE = 0.5      # share of a direction's lines that must agree on its count
MIN_PAINT = 0.003    # share of the image that must be paint


def net_size(w, h):
    return WIDTH, max(64, int(round(WIDTH * h / w / 16.0)) * 16)


def load_net(path):
    net = cv2.dnn.readNetFromONNX(path)
    net.setPreferableBackend(cv2.dnn.DNN_BACKEND_OPENCV)
    net.setPreferableTarget(cv2.dnn.DNN_TARGET_CPU)
    return net


def paint_probability(net, bgr):
    w, h = net_size(bgr.shape[1], bgr.shape[0])
    small = cv2.resize(bgr, (w, h), interpolation=cv2.INTER_AREA)
    net.setInput(small.astype(np.float32).transpose(2, 0, 1)[None] / 255.0)
    return net.forward()[0, 0]


def runs_on_line(mask, p0, d, n):
    """Runs of paint along a line, at least 2 samples long, gaps of one sample closed."""
    h, w = mask.shape
    t = np.arange(-n, n + 1)
    xi = np.floor(p0[0] + t * d[0]).astype(int)
    yi = np.floor(p0[1] + t * d[1]).astype(int)
    ok = (xi >= 0) & (xi < w) & (yi >= 0) & (yi < h)
    s = np.zeros(len(t), bool)
    s[ok] = mask[yi[ok], xi[ok]]
    closed = s.copy()
    closed[1:-1] |= s[:-2] & s[2:]
    edges = np.diff(np.concatenate([[0], closed.astype(np.int8), [0]]))
    starts, ends = np.nonzero(edges == 1)[0], np.nonzero(edges == -1)[0]
    return int(((ends - starts) >= 2).sum())


def line_counts(mask, xs, ys, phi):
    h, w = mask.shape
    g = (math.cos(phi), math.sin(phi))
    b = (-g[1], g[0])
    along = xs * b[0] + ys * b[1]
    lo, hi = np.percentile(along, 50 - SPREAD), np.percentile(along, 50 + SPREAD)
    cx, cy = xs.mean(), ys.mean()
    c_along = cx * b[0] + cy * b[1]
    n = int(math.hypot(w, h))
    return [runs_on_line(mask, (cx + (s - c_along) * b[0], cy + (s - c_along) * b[1]), g, n)
            for s in np.arange(lo, hi + 1e-9, 1.0)]


def count_bars(prob):
    h, w = prob.shape
    mask = cv2.GaussianBlur(prob.astype(np.float32), (0, 0), 1.0) > THRESHOLD
    if mask.sum() < MIN_PAINT * h * w:
        return None, "too little paint"
    ys, xs = np.nonzero(mask)
    best = None
    for k in range(60):
        counts = line_counts(mask, xs, ys, math.radians(3 * k))
        if len(counts) < 5:
            continue
        values, freq = np.unique(counts, return_counts=True)
        i = int(np.argmax(freq))
        share = freq[i] / len(counts)
        if share < MIN_SHARE or values[i] < 2:
            continue
        key = (int(values[i]), share)
        if best is None or key > best:
            best = key
    if best is None:
        return None, "no direction whose scan lines agree"
    return best[0], ""


def figures(rows):
    """rows: (name, true bars or None, shows a crossing, count or None)"""
    counted = [r for r in rows if r[1] is not None]
    given = [r for r in counted if r[3] is not None]
    exact = sum(r[3] == r[1] for r in given)
    within = sum(abs(r[3] - r[1]) <= 1 for r in given)
    none = [r for r in rows if not r[2]]
    return (f"photos with a count to find {len(counted)}: count given {len(given)}, exact {exact}, "
            f"within one {within}; photos without a crossing {len(none)}: count given "
            f"{sum(r[3] is not None for r in none)}")


def agreement(rows, details):
    whole = {}
    with open(details) as f:
        for line in f:
            j = json.loads(line)
            whole[j["name"]] = (j.get("whole_photo") or {}).get("count")
    agree = [r for r in rows if r[3] is not None and whole.get(r[0]) == r[3]]
    right = sum(r[1] == r[3] for r in agree)
    return f"agreeing exactly with the whole-photo count: {len(agree)}, right {right}"


def main():
    cv2.setNumThreads(4)
    net = load_net(sys.argv[1])
    mode = sys.argv[2]
    rows = []
    if mode == "show":
        img = cv2.imread(sys.argv[3])
        prob = paint_probability(net, img)
        small = cv2.resize(img, (prob.shape[1], prob.shape[0]), interpolation=cv2.INTER_AREA)
        grey = cv2.cvtColor((prob * 255).astype(np.uint8), cv2.COLOR_GRAY2BGR)
        cv2.imwrite(sys.argv[4], np.hstack([small, grey]))
        print(count_bars(prob))
        return
    if mode == "real":
        folder = sys.argv[3]
        with open(os.path.join(folder, "labels.csv")) as f:
            for r in csv.DictReader(f):
                img = cv2.imread(os.path.join(folder, "input", "crosswalk", r["name"] + ".JPG"))
                count, why = count_bars(paint_probability(net, img))
                truth = int(r["stripes"]) if r["stripes"] else None
                rows.append((r["name"], truth, r["crossing"] != "no", count))
                print(r["name"], truth, count, why, flush=True)
    else:
        for folder in sys.argv[3:]:
            with open(os.path.join(folder, "truth.csv")) as f:
                for r in csv.DictReader(f):
                    path = glob.glob(os.path.join(folder, "input", "crosswalk", r["name"] + ".*"))[0]
                    count, why = count_bars(paint_probability(net, cv2.imread(path)))
                    # The bars at least partly in the photo, as the real photos' labels count them,
                    # where the truth file has them.
                    truth = int(r.get("stripes_partly_in_photo") or r["stripes"])
                    rows.append((r["name"], truth, truth > 0, count))
                    print(folder, r["name"], truth, count, why, flush=True)
    print(figures(rows))
    if mode == "real" and len(sys.argv) > 4:
        print(agreement(rows, sys.argv[4]))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""How the count in the whole photo fares on labelled photos.

Usage: whole_photo_real.py [DIR] [--run]

DIR holds input/ (photos, templates, config.json) and labels.csv (name,stripes,...,crossing,...;
stripes = painted bars of the main crossing, those cut by the edge included; crossing = no for a
photo without one), or, as crosswalk_generate writes it, truth.csv (name,stripes,...[,kind,
stripes_in_photo]), whose stripes are then the truth and whose kinds are counted apart. With --run, crosswalk (from CROSSWALK_BIN_DIR or build/bin beside this
script's tree) is run on a copy of DIR/input in a temporary folder; without it DIR/output/
details.jsonl is read. Prints the photos with a count, exact and within one, counts given on the
photos without a crossing, and how often the count agrees with the second opinion's, with the
printed count minus one and with the count along strips (whole_photo_strips: its count or one
of the smaller counts in its also_given), and how many of
those agreements are right; and how often the second opinion in the band window
(whole_photo_opinion, 0.85 of its variants agreeing) agrees with the second opinion, and how
many of those agreements are right.
"""
import csv
import json
import os
import shutil
import subprocess
import sys
import tempfile


def details_of(path):
    out = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            d = json.loads(line)
            out[d["name"]] = d
    return out


def run_tool(src):
    here = os.path.dirname(os.path.abspath(__file__))
    bin_dir = os.environ.get("CROSSWALK_BIN_DIR", os.path.join(here, "..", "..", "build", "bin"))
    work = tempfile.mkdtemp(prefix="whole_photo_real.")
    shutil.copytree(os.path.join(src, "input"), os.path.join(work, "input"))
    os.makedirs(os.path.join(work, "output"))
    os.makedirs(os.path.join(work, "run"))
    subprocess.run([os.path.join(bin_dir, "crosswalk")], cwd=os.path.join(work, "run"),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    return work


def share(a, b):
    return f"{a}/{b}" + (f" ({100.0 * a / b:.0f} %)" if b else "")


def main(argv):
    args = [a for a in argv[1:] if not a.startswith("--")]
    here = os.path.dirname(os.path.abspath(__file__))
    src = args[0] if args else os.path.join(here, "..", "..", "..", "shared", "real-dev")
    work = run_tool(src) if "--run" in argv else src
    details = details_of(os.path.join(work, "output", "details.jsonl"))
    labels_csv = os.path.join(src, "labels.csv")
    if not os.path.exists(labels_csv):
        labels_csv = os.path.join(src, "truth.csv")
    labels = list(csv.DictReader(open(labels_csv, encoding="utf-8")))
    kinds = {}
    counted = given = exact = near = 0
    no_crossing = no_crossing_given = 0
    agree = {"second opinion": [0, 0], "printed - 1": [0, 0], "count along strips": [0, 0]}
    # The second opinion in the whole photo's band window, where enough of its variants agree,
    # confirms the second opinion in the template window, as in the report.
    in_band = [0, 0]
    rows = []
    for row in labels:
        d = details.get(row["name"])
        if d is None:
            continue
        w = d.get("whole_photo") or {}
        c = w.get("count")
        truth = int(row["stripes"]) if row.get("stripes") else None
        absent = row.get("crossing") == "no"
        if absent:
            no_crossing += 1
            no_crossing_given += c is not None
        if truth is not None:
            counted += 1
            kind = kinds.setdefault(row.get("kind") or "-", [0, 0, 0])
            kind[0] += 1
            if c is not None:
                given += 1
                exact += c == truth
                near += abs(c - truth) <= 1
                kind[1] += 1
                kind[2] += c == truth
        so = (d.get("second_opinion") or {}).get("count")
        printed = d.get("stripes")
        strips = (d.get("whole_photo_strips") or {}).get("count")
        # The smaller counts that many strips give as well confirm the search's count too.
        also = (d.get("whole_photo_strips") or {}).get("also_given") or []
        for key, other in (("second opinion", so),
                           ("printed - 1", None if printed is None else printed - 1),
                           ("count along strips", strips)):
            same = c == other or (key == "count along strips" and other is not None and c in also)
            if c is not None and other is not None and same and (truth is not None or absent):
                agree[key][0] += 1
                agree[key][1] += truth is not None and c == truth
        band = d.get("whole_photo_opinion") or {}
        if (band.get("count") is not None and band.get("count") == so
                and (band.get("agreement") or 0.0) >= 0.85 and (truth is not None or absent)):
            in_band[0] += 1
            in_band[1] += truth is not None and so == truth
        rows.append((row["name"], truth, "no" if absent else "", c, so, printed, strips,
                     w.get("reason")))
    if "--rows" in argv:
        for r in rows:
            print(*r, sep="\t")
    print(f"labelled photos: {counted}; photos with a count: {share(given, counted)}")
    print(f"exact: {share(exact, given)}; within one: {share(near, given)}")
    print(f"counts on the {no_crossing} photos without a crossing: {no_crossing_given}")
    for key, (n, right) in agree.items():
        print(f"agrees with the {key}: {n} photos, right on {share(right, n)}")
    print(f"the second opinion in the band window agrees with the second opinion (0.85 of its "
          f"variants): {in_band[0]} photos, right on {share(in_band[1], in_band[0])}")
    if len(kinds) > 1:
        print("by kind (photos, counts given, exact): " +
              ", ".join(f"{k} {v[0]}/{v[1]}/{v[2]}" for k, v in sorted(kinds.items())))
    if work != src:
        shutil.rmtree(work)


if __name__ == "__main__":
    main(sys.argv)

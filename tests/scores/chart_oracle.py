#!/usr/bin/python3
"""Independent figures for the score charts: count, mean, sample standard
deviation and the histogram of columns of a score file over given bin
edges, with pandas and numpy.

    chart_oracle.py FILE.csv COLUMN LOW WIDTH BINS [COLUMN LOW WIDTH BINS ...]

The file is read as the program writes it (CP949); blank cells are no score.
Prints, per column, "count mean sd" on one line and the counts on the next.
"""
import sys

import numpy as np
import pandas as pd


def main():
    frame = pd.read_csv(sys.argv[1], encoding="cp949", dtype=str, keep_default_na=False)
    args = sys.argv[2:]
    for i in range(0, len(args), 4):
        column, low, width, bins = args[i], float(args[i + 1]), float(args[i + 2]), int(args[i + 3])
        cells = frame[column].str.strip()
        values = pd.to_numeric(cells[cells != ""]).to_numpy(dtype=float)
        edges = low + width * np.arange(bins + 1)
        counts, _ = np.histogram(values, bins=edges)
        print(len(values), repr(float(values.mean())), repr(float(values.std(ddof=1))))
        print(" ".join(str(int(c)) for c in counts))


if __name__ == "__main__":
    main()

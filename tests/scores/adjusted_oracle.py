#!/usr/bin/python3
"""Independent reference for the adjusted-score computation (standard library only).

    adjusted_oracle.py RAW.csv OUT.csv DECIMALS

RAW.csv: one header row (first cell "순번"), then one row per applicant.
Columns are told apart by their names: "국어", "한국사", "영어" are required
subjects, a name ending in "_선택" is an elective, a name containing "가산점"
is a bonus column, "성별" the sex. Empty cells are scores not taken.

OUT.csv (UTF-8) lists what the program must show, as the text of the cell:
    stat,<run>,<subject>,<mean>,<max>,<min>,<sd>          run: plain / bonus
    t,<run>,<raw row>,<subject>,<T>
    row,<raw row>,<failed list>,<total>,<average>,<average failed>,<rank>

Rules: mean and sample standard deviation cut to 13 decimals; T = (x - mean)
/ sd * 10 + 50 cut to DECIMALS (50 when sd is 0, 0 when x <= 0); a required
score below 40, or an elective with T and raw score both below 40, is a
subject failure; failed applicants get no bonus; the average is over the
required scores (plus bonus) and the elective T-scores with bonus; averages
below 60 fail; ranks are competition ranks over the others, averages equal
to 13 decimals tying.
"""
import bisect
import codecs
import csv
import math
import re
import sys
from decimal import Decimal, ROUND_HALF_UP


def text15(v):
    """A number as the program writes it: 15 significant digits, no trailing zeros."""
    if v == 0:
        return "0"
    s = "%.15g" % v
    if "e" in s:
        mantissa, exponent = s.split("e")
        s = mantissa + "E" + str(int(exponent))
    return s


LEADING_NUMBER = re.compile(r"[ \t]*([+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)")


def number(s):
    """The leading decimal number of a cell; a text without one reads as 0."""
    m = LEADING_NUMBER.match(s)
    return float(m.group(1)) if m else 0.0


def round_or_cut(v, decimals, half_up):
    p = float(text15(10.0 ** decimals))
    y = v * p
    if half_up:
        y += 0.5
    y = float(text15(y))
    return math.floor(y) / (p if p != 0 else 1.0)


def read_rows(path):
    data = open(path, "rb").read()
    text = data[3:].decode("utf-8") if data.startswith(codecs.BOM_UTF8) else None
    if text is None:
        try:
            text = data.decode("utf-8")
        except UnicodeDecodeError:
            text = data.decode("cp949")
    return list(csv.reader(text.splitlines()))


def main():
    raw_path, out_path, decimals = sys.argv[1], sys.argv[2], int(sys.argv[3])
    rows = read_rows(raw_path)
    header = [h.strip() for h in rows[0]]
    required = [c for c, h in enumerate(header) if h in ("국어", "한국사", "영어")]
    electives = [c for c, h in enumerate(header) if h.endswith("_선택")]
    bonus_cols = [c for c, h in enumerate(header) if "가산점" in h]
    data = {r: row + [""] * (len(header) - len(row)) for r, row in enumerate(rows) if r > 0}
    out = []

    def standardize(col, bonus_of, run):
        scores = [(r, number(cells[col]) + bonus_of(r)) for r, cells in data.items() if cells[col].strip()]
        if not scores:
            return {}
        total = 0.0
        for _, x in scores:
            total += x
        mean = round_or_cut(total / len(scores), 13, False)
        squares = 0.0
        for _, x in scores:
            squares += (x - mean) * (x - mean)
        sd = math.sqrt(squares / (len(scores) - 1)) if len(scores) > 1 else 0.0
        sd = round_or_cut(sd, 13, False)
        xs = [x for _, x in scores]
        out.append(["stat", run, header[col], text15(mean), text15(max(xs)), text15(min(xs)), text15(sd)])
        t_of = {}
        for r, x in scores:
            t = (x - mean) / sd * 10 + 50 if sd != 0 else 50.0
            t = round_or_cut(t, decimals, False)
            if x <= 0:
                t = 0.0
            t_of[r] = (t, x)
            out.append(["t", run, str(r), header[col], text15(t)])
        return t_of

    # Failures without bonus.
    failed = {r: set() for r in data}
    for r, cells in data.items():
        for c in required:
            if cells[c].strip() and number(cells[c]) < 40:
                failed[r].add(c)
    plain = {}
    for c in electives:
        plain[c] = standardize(c, lambda r: 0.0, "plain")
        for r, (t, x) in plain[c].items():
            if t < 40 and x < 40:
                failed[r].add(c)
    failed_text = {r: ",".join(header[c] for c in sorted(cs)) for r, cs in failed.items()}

    def bonus_sum(r):
        if failed[r]:
            return 0.0
        s = 0.0
        for c in bonus_cols:
            s += number(data[r][c])
        return s

    with_bonus = {c: standardize(c, bonus_sum, "bonus") for c in electives}

    # Totals, averages, ranks.
    results = {}
    for r, cells in data.items():
        if not any(r in with_bonus[c] for c in electives):
            continue  # no elective: neither averaged nor ranked
        subject_failure = len(failed_text[r].encode("cp949")) > 1
        raw_bonus = 0.0
        for c in bonus_cols:
            raw_bonus += number(cells[c])
        total, count = 0.0, 0
        for c in required:
            if not cells[c].strip():
                continue
            counted = cells[c] if subject_failure else text15(number(cells[c]) + raw_bonus)
            total += number(counted)
            count += 1
        for c in electives:
            if r in with_bonus[c]:
                total += float(text15(with_bonus[c][r][0]))
                count += 1
        average = total / count if count else 0.0
        average_failure = average < 60
        key = Decimal("%.14e" % average).quantize(Decimal("1e-13"), rounding=ROUND_HALF_UP)
        results[r] = (total, average, average_failure, subject_failure or average_failure, key)
    keys = sorted(v[4] for v in results.values() if not v[3])
    for r, (total, average, average_failure, failing, key) in sorted(results.items()):
        rank = ""
        if not failing:
            rank = str(len(keys) - bisect.bisect_right(keys, key) + 1)
        out.append(["row", str(r), failed_text[r], text15(total), text15(average),
                    "평균" if average_failure else "", rank])

    with open(out_path, "w", encoding="utf-8", newline="") as f:
        csv.writer(f, lineterminator="\n").writerows(out)


if __name__ == "__main__":
    main()

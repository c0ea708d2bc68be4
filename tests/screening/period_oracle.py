#!/usr/bin/python3
"""An independent reckoning of the period texts, for the period tests.

    /usr/bin/python3 tests/screening/period_oracle.py PAIRS.txt

PAIRS.txt holds one "YYYY-MM-DD YYYY-MM-DD" pair a line (start, end, both
existing dates); the script prints one text a line: years "년" months "월"
days "일(총일수:" total "일)", or an empty line when the start is after the
end. Day arithmetic is the standard library's (datetime.date); the month
table has February at 28 days always.
"""

import datetime
import sys

TABLE = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31]


def table_length(month):
    return TABLE[month - 1]


def exists(year, month, day):
    try:
        datetime.date(year, month, day)
        return True
    except ValueError:
        return False


def reckon(start, end):
    if start > end:
        return ""
    total = (end - start).days + 1
    years = total // 365
    months = days = 0
    if total % 365 != 0:
        anchor = start if years == 0 else start + datetime.timedelta(days=365 * years + 1)
        if anchor <= end:
            d1, d2 = anchor.day, end.day
            if d1 != d2 and d1 == table_length(anchor.month) and d2 == table_length(end.month):
                anniversary = end
                days = 0
                month_end = True
            else:
                month_end = False
                if d1 <= d2:
                    y, m, d = end.year, end.month, d1
                else:
                    y, m = (end.year - 1, 12) if end.month == 1 else (end.year, end.month - 1)
                    d = d1
                    if d1 == 31:
                        d = table_length(m)
                    elif m == 2 and d1 >= 30:
                        d = 28
                if not exists(y, m, d) and m == 2 and d > 28:
                    d = 28
                anniversary = datetime.date(y, m, d) if exists(y, m, d) else end
                days = max(1, (end - anniversary).days + 1)
            months = (anniversary.month - anchor.month) % 12
            if not month_end and days >= table_length(anniversary.month):
                months += 1
                days = 0
                if months == 12:
                    months = 0
                    years += 1
    return "%d년%d월%d일(총일수:%d일)" % (years, months, days, total)


def main():
    out = []
    with open(sys.argv[1], encoding="utf-8") as pairs:
        for line in pairs:
            a, b = line.split()
            start = datetime.date.fromisoformat(a)
            end = datetime.date.fromisoformat(b)
            out.append(reckon(start, end))
    sys.stdout.buffer.write(("\n".join(out) + "\n").encode("utf-8"))


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""The applicant roster of the demo exam year (2025) for the document screening,
made the same way every run.

    /usr/bin/python3 resources/demo/make_roster.py            # writes resources/demo/2025/
    /usr/bin/python3 resources/demo/make_roster.py --out DIR  # elsewhere

roster.xlsx, roster.csv  the same 300 applicants and numbers as the demo score
                         files (make_demo.py draws them; this script draws them
                         again the same way), with the columns a recruiting
                         office supplies: 응시번호, 성명, 생년월일, 성별, 응시성별,
                         휴대전화, 계급, 전자우편 and the field column 분야.
sunbalInfo.csv           the recruitment-field sheet of the four demo fields
                         for the sample evaluation template: birth-date range,
                         the requirements that apply ("Y"/"N"), accepted
                         certificates and degrees. Its columns are headed by
                         the field names; the program finds them for the codes
                         01-공채(남), 02-공채(여), 03-구급 and 04-화학.
careers.csv              careers of three 구급 applicants for kestrova-batch
                         careers: 응시번호, 성명, 근무처, 근무형태, 주근무시간,
                         시작일, 종료일, 면허발급일 (full and part time, a
                         licence issued during a career, one after it, a row
                         without it, a start typed without dashes).
review/<code>/<code>_TData.csv
                         the consolidated evaluation tables of 03-구급 and
                         04-화학 as the sample evaluation template makes them
                         (one column per sheet row shown for the field, two
                         header rows, the field's applicant count in row 1
                         column 0, a further line for an applicant's second
                         licence or career), for the review summary.
"""

import argparse
import importlib.util
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))


def load(name, path):
    spec = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


demo = load("make_demo", os.path.join(HERE, "make_demo.py"))
templates = load("make_templates", os.path.join(HERE, "..", "make_templates.py"))

HEADER = ["응시번호", "성명", "생년월일", "성별", "응시성별", "휴대전화", "계급", "전자우편", "분야"]
APPLIED_SEX = {"공채(남)": "남", "공채(여)": "여"}
MAIL_HOSTS = ["mail.example.kr", "post.example.kr", "web.example.kr"]


def roster_rows(count):
    applicants = demo.make_applicants(random.Random(demo.SEED), count)
    extra = random.Random(demo.SEED + 16)  # phone numbers and mail names, apart from the demo's draws
    rows = []
    for i, a in enumerate(applicants):
        phone = "010-%04d-%04d" % (extra.randrange(2000, 9999), extra.randrange(0, 9999))
        mail = "applicant%03d@%s" % (i + 1, extra.choice(MAIL_HOSTS))
        rows.append([a["number"], a["name"], a["birth"], a["sex"], APPLIED_SEX.get(a["field"], "양성"), phone,
                     "소방사", mail, a["field"]])
    return rows


# Per field: birth-date range, the numbered requirements that apply, the
# certificates and the degrees it accepts.
FIELDS = [
    ("공채(남)", "1985-01-01~2007-12-31", {"복무기간", "응시연령", "신체조건", "최종 평가 결과"}, [], []),
    ("공채(여)", "1985-01-01~2007-12-31", {"복무기간", "응시연령", "신체조건", "최종 평가 결과"}, [], []),
    ("구급", "1985-01-01~2007-12-31",
     {"복무기간", "응시연령", "신체조건", "응시요건자격(면허)", "경력사항", "최종 평가 결과"},
     ["응급구조사 1급", "응급구조사 2급", "간호사"], ["응급구조학과", "응급구조과", "간호학과", "간호과"]),
    ("화학", "1985-01-01~2007-12-31",
     {"복무기간", "응시연령", "신체조건", "응시요건자격(면허)", "학력사항", "최종 평가 결과"},
     ["위험물산업기사", "위험물기능사", "화학분석기사", "화공기사"],
     ["화학과", "화학공학과", "응용화학과", "화학공업과"]),
]


def field_sheet_rows():
    rows = [["", "응시분야"] + [f[0] for f in FIELDS], ["", "응시기준연령"] + [f[1] for f in FIELDS]]
    for number, (label, _, _) in enumerate(templates.ITEMS, start=1):
        rows.append([str(number), label] + ["Y" if label in f[2] else "N" for f in FIELDS])
    rows.append(["자격증", "자격증사항"] + [""] * len(FIELDS))
    for i in range(25):
        rows.append(["", "자격증%d" % (i + 1)] + [f[3][i] if i < len(f[3]) else "" for f in FIELDS])
    rows.append(["학력사항", "학위"] + [""] * len(FIELDS))
    for i in range(10):
        rows.append(["", "학위%d" % (i + 1)] + [f[4][i] if i < len(f[4]) else "" for f in FIELDS])
    return rows


CAREER_HEADER = ["응시번호", "성명", "근무처", "근무형태", "주근무시간", "시작일", "종료일", "면허발급일"]
# Per career: which of the field's first applicants, then the rest of the row.
CAREERS = [
    (0, ["가람병원 응급실", "상근", "", "2020-01-01", "2021-12-31", "2021-03-01"]),
    (0, ["나래의원", "비상근", "20", "2022-01-01", "2022-12-31", "2021-03-01"]),
    (1, ["다온요양원", "비상근", "30", "2021-01-01", "2021-12-31", ""]),
    (1, ["한빛구급센터", "상근", "", "2019-03-01", "2020-02-29", "2020-06-01"]),
    (2, ["미르병원", "상근", "", "20230101", "2023-12-31", ""]),
]


def career_rows(roster):
    ambulance = [r for r in roster if r[8] == "구급"]
    return [[ambulance[i][0], ambulance[i][1]] + rest for i, rest in CAREERS]


# The consolidated tables: how many of a field's applicants have been
# reviewed, and the certificates and degrees they hold.
REVIEWED = {"구급": 24, "화학": 12}
ISSUERS = {"응급구조사 1급": "보건복지부", "응급구조사 2급": "보건복지부", "간호사": "보건복지부",
           "위험물산업기사": "한국산업인력공단", "위험물기능사": "한국산업인력공단",
           "화학분석기사": "한국산업인력공단", "화공기사": "한국산업인력공단"}
WORKPLACES = ["가람병원 응급실", "나래의원", "한빛구급센터", "미르병원", "다온요양원"]
SCHOOLS = ["한빛대학교", "누리대학교", "다온과학기술대학교", "하람전문대학"]


def sheet_rows(field):
    """The evaluation sheet's rows shown for a field: (item, sub-item, entries)."""
    applies = next(f[2] for f in FIELDS if f[0] == field)
    rows = [(label, label, 1) for label, _ in templates.FACTS]
    for label, entries, subs in templates.ITEMS:
        if label in applies:
            rows += [(label, sub, entries) for sub, _ in subs]
    return rows


def review_values(field, a, i, rnd):
    """One applicant's entries per (item, sub-item): a list, one value an entry."""
    certificates = next(f[3] for f in FIELDS if f[0] == field)
    degrees = next(f[4] for f in FIELDS if f[0] == field)
    v = {}
    for label, value in zip(["응시분야", "응시번호", "성명", "생년월일", "성별", "응시성별", "휴대전화", "계급"],
                            [a[0][5:7] + "-" + field, a[0], a[1], a[2], a[3], a[4], a[5], a[6]]):
        v[(label, label)] = [value]
    v[("나이(만)", "나이(만)")] = [str(demo.YEAR - int(a[2][:4]))]
    v[("응시연령", "적합")] = ["O"]
    v[("신체조건", "적합")] = ["O"]
    licences = rnd.choice([0, 1, 1, 1, 2]) if i % 9 else 0
    for k in range(licences):
        kind = certificates[rnd.randrange(len(certificates))]
        for sub, value in [("종류", kind), ("발급기관", ISSUERS[kind]),
                           ("발급일자", "20%02d-%02d-01" % (rnd.randrange(15, 24), rnd.randrange(1, 13))),
                           ("자격인정(O)", "O")]:
            v.setdefault(("응시요건자격(면허)", sub), []).append(value)
    v[("응시요건자격(면허)", "적합")] = ["O" if licences else "X 면허 미제출"]
    suitable = licences > 0
    if "경력사항" in next(f[2] for f in FIELDS if f[0] == field):
        careers = rnd.choice([1, 1, 2]) if licences else 0
        days = 0
        for k in range(careers):
            start = 2016 + rnd.randrange(0, 5)
            length = rnd.randrange(200, 1100)
            days += length
            for sub, value in [("근무처", WORKPLACES[(i + k) % len(WORKPLACES)]), ("근무형태", "상근"),
                               ("근무기간(시작)", "%d-03-01" % start), ("근무일수", "%d일" % length),
                               ("경력구분", "민간"), ("실제근무기간", "%d일" % length)]:
                v.setdefault(("경력사항", sub), []).append(value)
        if careers:
            v[("경력사항", "실제근무기간 합계")] = ["%d일" % days]
        v[("경력사항", "적합")] = ["" if i % 7 == 5 else ("O" if days >= 730 else "X 2년 미만")]
        suitable = suitable and v[("경력사항", "적합")][0].startswith("O")
    if "학력사항" in next(f[2] for f in FIELDS if f[0] == field):
        degree = degrees[i % len(degrees)] if i % 5 else "기계공학과"
        for sub, value in [("학교명", SCHOOLS[i % len(SCHOOLS)]), ("학과", degree), ("학위", "학사")]:
            v[("학력사항", sub)] = [value]
        v[("학력사항", "적합")] = ["O" if degree in degrees else "X"]
        suitable = suitable and degree in degrees
    undecided = i % 11 == 10
    v[("최종 평가 결과", "판정(합격/불합격)")] = [""] if undecided else ["합격" if suitable else "불합격"]
    if not suitable and not undecided:
        v[("최종 평가 결과", "사유")] = ["요건 미충족"]
    return v


def review_table(field, roster):
    """A field's consolidated table: header rows, then each reviewed applicant's lines."""
    applicants = [r for r in roster if r[8] == field]
    rows = sheet_rows(field)
    table = [["순번"] + [r[0] for r in rows], [str(len(applicants))] + [r[1] for r in rows]]
    age = next(k for k, r in enumerate(rows) if "나이" in r[0]) + 1
    rnd = random.Random(demo.SEED + 21 + len(field))
    for i, a in enumerate(applicants[:REVIEWED[field]]):
        v = review_values(field, a, i, rnd)
        lines = max(len(values) for (item, sub), values in v.items())
        for t in range(lines):
            line = [str(i + 1)]
            for k, (item, sub, entries) in enumerate(rows, start=1):
                values = v.get((item, sub), [])
                if t == 0:
                    line.append(values[0] if values else "")
                elif entries > 1:
                    line.append(values[t] if t < len(values) else "")
                else:
                    # Further lines repeat the applicant's facts up to the age.
                    line.append(table[-t][k] if k <= age else "")
            table.append(line)
    return table


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--out", default=os.path.join(HERE, str(demo.YEAR)))
    parser.add_argument("--applicants", type=int, default=300)
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    rows = roster_rows(args.applicants)
    demo.write_xlsx(os.path.join(args.out, "roster.xlsx"), "응시자명단", None, [HEADER], [], rows,
                    {0: 15, 2: 12, 5: 15, 7: 28, 8: 11})
    demo.write_csv(os.path.join(args.out, "roster.csv"), [HEADER] + rows)
    demo.write_csv(os.path.join(args.out, "sunbalInfo.csv"), field_sheet_rows())
    demo.write_csv(os.path.join(args.out, "careers.csv"), [CAREER_HEADER] + career_rows(rows))
    for field in REVIEWED:
        code = next(r[0][5:7] for r in rows if r[8] == field) + "-" + field
        folder = os.path.join(args.out, "review", code)
        os.makedirs(folder, exist_ok=True)
        demo.write_csv(os.path.join(folder, code + "_TData.csv"), review_table(field, rows))


if __name__ == "__main__":
    main()

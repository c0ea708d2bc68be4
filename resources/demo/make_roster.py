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


if __name__ == "__main__":
    main()

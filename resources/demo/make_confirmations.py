#!/usr/bin/python3
"""A consolidated field table of the demo exam year (2025) for the confirmation
documents, made the same way every run.

    /usr/bin/python3 resources/demo/make_confirmations.py            # writes resources/demo/2025/
    /usr/bin/python3 resources/demo/make_confirmations.py --out DIR  # elsewhere

03-구급_TData.csv  the table of field 03-구급 as the consolidation keeps it
                   (row 0 the items, repeated over the columns of an item of
                   several parts; row 1 the parts; one line per career record
                   from row 2): 응시번호, 성명, 생년월일, 나이(만), the block
                   "경력사항" (사업자등록번호, 업체명, 대표자, 소재지, 근무부서,
                   직위, 담당업무, 근무경력(시작), 근무경력(종료), 근무형태,
                   징계여부, 총근무시간) and the block "학력사항" (대학명, 학과,
                   졸업일자). Six applicants of the demo roster with eight
                   careers at three companies (one applicant with three at one
                   company, a company spelt with "(주)") and degrees of two
                   universities. CP949, CR LF, as the program writes.
"""

import argparse
import os

HERE = os.path.dirname(os.path.abspath(__file__))

CAREER = ["사업자등록번호", "업체명", "대표자", "소재지", "근무부서", "직위", "담당업무", "근무경력(시작)",
          "근무경력(종료)", "근무형태", "징계여부", "총근무시간"]
EDUCATION = ["대학명", "학과", "졸업일자"]

APPLICANTS = [  # number, name, birth date, age (from the demo roster)
    ("251110300001", "우희호", "1998-09-05", "27"),
    ("251110300002", "홍혜상", "1992-06-10", "33"),
    ("251110300003", "류정온", "1997-10-16", "28"),
    ("251110300004", "장훈예", "1992-10-08", "33"),
    ("251110300005", "주철준", "1992-03-06", "33"),
    ("251110300006", "허연상", "1997-12-15", "28"),
]

HANBIT = ["214-81-00001", "한빛구급센터(주)", "김한빛", "대전광역시 서구 둔산로 100", "구급팀", "주임", "응급환자 이송"]
GARAM = ["305-82-00002", "가람병원", "이가람", "세종특별자치시 한누리대로 20", "응급실", "간호사", "응급처치"]
NARAE = ["410-90-00003", "나래의원", "박나래", "충청남도 공주시 웅진로 5", "진료지원팀", "사원", "접수 및 처치 보조"]

# (applicant index, company, start, end, employment, discipline, hours)
CAREERS = [
    (0, GARAM, "2020-01-01", "2021-12-31", "상근", "없음", "4160"),
    (0, NARAE, "2022-01-01", "2022-12-31", "비상근", "없음", "1040"),
    (1, HANBIT, "2016-03-01", "2017-02-28", "상근", "없음", "2080"),
    (1, HANBIT, "2017-03-01", "2018-12-31", "상근", "", "3640"),
    (1, HANBIT, "2019-03-01", "2020-02-29", "비상근", "", "1560"),
    (2, GARAM, "2023-01-01", "2023-12-31", "상근", "없음", "2080"),
    (3, HANBIT, "2018-05-01", "2021-04-30", "상근", "없음", "6240"),
    (4, NARAE, "2019-07-01", "2020-06-30", "상근", "견책(2020-03)", "2080"),
]

DEGREES = {0: ("미르대학교", "응급구조학과", "2021-02-20"), 2: ("가람대학교", "응급구조학과", "2020-02-14"),
           3: ("미르대학교", "간호학과", "2016-02-19"), 5: ("가람대학교", "간호학과", "2021-02-19")}


def rows():
    head = ["순번", "응시번호", "성명", "생년월일", "나이(만)"] + ["경력사항"] * len(CAREER) + ["학력사항"] * len(EDUCATION)
    parts = [str(len(APPLICANTS)), "응시번호", "성명", "생년월일", "나이(만)"] + CAREER + EDUCATION
    out = [head, parts]
    for i, (number, name, birth, age) in enumerate(APPLICANTS):
        careers = [c for c in CAREERS if c[0] == i] or [None]
        for k, c in enumerate(careers):
            line = [str(i + 1), number, name, birth, age]
            if c is None:
                line += [""] * len(CAREER)
            else:
                _, company, start, end, kind, discipline, hours = c
                line += company + [start, end, kind, discipline, hours]
            degree = DEGREES.get(i) if k == 0 else None
            line += list(degree) if degree else [""] * len(EDUCATION)
            out.append(line)
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--out", default=os.path.join(HERE, "2025"))
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    with open(os.path.join(args.out, "03-구급_TData.csv"), "wb") as f:
        for line in rows():
            f.write((",".join(line) + "\r\n").encode("cp949"))


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""The sample templates an installation starts with, made the same way every run.

    /usr/bin/python3 resources/make_templates.py            # writes resources/ini/documentInfo/
    /usr/bin/python3 resources/make_templates.py --out DIR  # elsewhere

documentForm01.xls  the evaluation sheet: a header row ("번호", "항목", "세부항목",
                    value columns headed "데이터…", "인쇄여부"), the applicant's
                    facts, "나이(만)", then the numbered requirement blocks
                    (item label merged over its rows); column 3 holds each
                    row's input kind ("datetime", "combobox_OX",
                    "combobox_합격^불합격" …) and "인쇄여부" how many entries a
                    row takes.
UnivHakgwa.xls      universities and their departments for the department
                    search: "번호", then pairs of a "대학" column and its
                    department column.
docReport.xls       the document review summary: the title in A1, header
                    rows 1 to 6 (the field's counts, then the six
                    requirements, each over one, two or three count columns
                    merged in row 4: 적합, 부적합, 미판정); field lines follow.

The first start copies resources/ini/ into the program's ini/ folder.
Needs xlwt (Debian: python3-xlwt).
"""

import argparse
import os

import xlwt

VALUE_COLUMNS = 10  # "데이터1" … "데이터10": columns 3 to 12
HEADER = ["번호", "항목", "세부항목"] + ["데이터%d" % i for i in range(1, VALUE_COLUMNS + 1)] + ["인쇄여부"]

# The applicant's facts, in the order the program relies on (rows 1 to 8),
# then the age: (label, input kind).
FACTS = [("응시분야", ""), ("응시번호", ""), ("성명", ""), ("생년월일", "datetime"), ("성별", ""),
         ("응시성별", ""), ("휴대전화", ""), ("계급", ""), ("나이(만)", "")]

# The numbered requirements: (item label, entries, [(sub-item, input kind)]).
ITEMS = [
    ("복무기간", 1, [("시작일", "datetime"), ("종료일", "datetime"), ("복무기간", "")]),
    ("응시연령", 1, [("연장연수(년)", ""), ("적합", "combobox_OX")]),
    ("신체조건", 1, [("적합", "combobox_OX")]),
    ("응시요건자격(면허)", 3, [("종류", ""), ("발급기관", ""), ("발급일자", "datetime"),
                           ("자격인정(O)", "combobox_OX"), ("적합", "combobox_OX")]),
    ("경력사항", 5, [("근무처", ""), ("근무형태", "combobox_상근^비상근"), ("주근무시간", ""),
                 ("근무기간(시작)", "datetime"), ("근무기간(종료)", "datetime"), ("근무일수", ""),
                 ("경력구분", "combobox_공공^민간"), ("공공기관 확인", ""), ("실제근무기간", ""),
                 ("실제근무기간 합계", ""), ("적합", "combobox_OX")]),
    ("학력사항", 2, [("학교명", ""), ("학과", ""), ("졸업일자", "datetime"), ("학위", ""),
                 ("적합", "combobox_OX")]),
    ("최종 평가 결과", 1, [("판정(합격/불합격)", "combobox_합격^불합격"), ("사유", "")]),
]


def style(fill=None, bold=False, align="center", size=200):
    s = "font: name 굴림, height %d%s; " % (size, ", bold on" if bold else "")
    s += "align: horiz %s, vert center, wrap on; " % align
    s += "borders: left thin, right thin, top thin, bottom thin"
    if fill:
        s += "; pattern: pattern solid, fore_colour %s" % fill
    return xlwt.easyxf(s)


def write_form(path):
    book = xlwt.Workbook(encoding="utf-8")
    ws = book.add_sheet("서류전형평가표")
    head = style("gray25", bold=True)
    label = style("light_turquoise", bold=True)
    sub = style("ice_blue")
    cell = style()
    kind = style(align="left", size=180)
    for c, text in enumerate(HEADER):
        ws.write(0, c, text, head)
    row = 1
    last = len(HEADER) - 1

    def value_cells(r, spec, entries):
        ws.write(r, 3, spec, kind)
        for c in range(4, last):
            ws.write(r, c, "", cell)
        ws.write(r, last, entries, cell)

    for text, spec in FACTS:
        ws.write(row, 0, "", cell)
        ws.write_merge(row, row, 1, 2, text, label)
        value_cells(row, spec, 1)
        row += 1
    for number, (text, entries, subs) in enumerate(ITEMS, start=1):
        first = row
        for sub_text, spec in subs:
            ws.write(row, 2, sub_text, sub)
            value_cells(row, spec, entries)
            row += 1
        if row - first > 1:
            ws.write_merge(first, row - 1, 0, 0, number, cell)
            ws.write_merge(first, row - 1, 1, 1, text, label)
        else:
            ws.write(first, 0, number, cell)
            ws.write(first, 1, text, label)
    widths = [5, 18, 16] + [14] * VALUE_COLUMNS + [8]
    for c, w in enumerate(widths):
        ws.col(c).width = 256 * w
    for r in range(row):
        ws.row(r).height_mismatch = True
        ws.row(r).height = 20 * 20
    ws.set_panes_frozen(True)
    ws.set_horz_split_pos(1)
    ws.set_vert_split_pos(3)
    book.save(path)


UNIVERSITIES = [("한빛대학교", ["소방학과", "소방방재학과", "화학공학과", "행정학과", "간호학과"]),
                ("가람대학교", ["응급구조학과", "간호학과", "건축학과", "전기공학과"]),
                ("누리대학교", ["화학과", "응용화학과", "기계공학과", "안전공학과", "소방안전관리학과"]),
                ("솔내대학교", ["소방행정학과", "경찰행정학과", "환경공학과", "토목공학과"]),
                ("다온과학기술대학교", ["화학공학과", "신소재공학과", "전자공학과", "컴퓨터공학과"]),
                ("미르대학교", ["응급구조학과", "보건행정학과", "체육학과"])]
COLLEGES = [("새솔전문대학", ["소방안전관리과", "응급구조과", "간호과"]),
            ("하람전문대학", ["화학공업과", "전기과", "자동차과", "소방설비과"]),
            ("나래전문대학", ["응급구조과", "안전관리과", "건축설비과"])]


def pairs(table):
    return [(u, d) for u, ds in table for d in ds]


def write_univ(path):
    book = xlwt.Workbook(encoding="utf-8")
    ws = book.add_sheet("대학학과")
    head = style("gray25", bold=True)
    cell = style(align="left")
    for c, text in enumerate(["번호", "대학", "학과", "전문대학", "학과(전문대학)"]):
        ws.write(0, c, text, head)
    left, right = pairs(UNIVERSITIES), pairs(COLLEGES)
    for i in range(max(len(left), len(right))):
        ws.write(i + 1, 0, i + 1, style())
        for c, source in ((1, left), (3, right)):
            u, d = source[i] if i < len(source) else ("", "")
            ws.write(i + 1, c, u, cell)
            ws.write(i + 1, c + 1, d, cell)
    for c, w in enumerate([6, 20, 20, 18, 20]):
        ws.col(c).width = 256 * w
    book.save(path)


# The review summary's requirements with their count columns, in the order
# the program fills them: "O", "X", neither.
REPORT_REQUIREMENTS = [("응시연령", 3), ("운전면허", 2), ("신체검사", 3), ("가산특전자격", 1),
                       ("취업지원가산", 2), ("경력사항", 3)]
REPORT_COUNTS = [("적합", "O"), ("부적합", "X"), ("미판정", "-")]
REPORT_FIELD_COLUMNS = ["채용분야", "응시인원", "검토인원", "합격", "불합격"]


def write_report(path):
    book = xlwt.Workbook(encoding="utf-8")
    ws = book.add_sheet("제출서류조회결과")
    title = xlwt.easyxf("font: name 굴림, height 320, bold on; align: horiz center, vert center")
    unit = xlwt.easyxf("font: name 굴림, height 180; align: horiz right, vert center")
    head = style("gray25", bold=True)
    group = style("light_turquoise", bold=True)
    count = style("ice_blue")
    mark = style("ice_blue", size=180)
    last = len(REPORT_FIELD_COLUMNS) + sum(n for _, n in REPORT_REQUIREMENTS) - 1
    ws.write_merge(0, 0, 0, last, "0000년도 소방공무원 신규채용 제출서류 조회 결과", title)
    ws.write_merge(1, 1, last - 3, last, "(단위: 명)", unit)
    for c, text in enumerate(REPORT_FIELD_COLUMNS):
        ws.write_merge(2, 5, c, c, text, head)
    first = len(REPORT_FIELD_COLUMNS)
    ws.write_merge(2, 2, first, last, "요건별 검토 결과", head)
    c = first
    for text, n in REPORT_REQUIREMENTS:
        if n > 1:
            ws.write_merge(3, 3, c, c + n - 1, text, group)
        else:
            ws.write(3, c, text, group)
        for k in range(n):
            ws.write(4, c + k, REPORT_COUNTS[k][0], count)
            ws.write(5, c + k, REPORT_COUNTS[k][1], mark)
        c += n
    ws.col(0).width = 256 * 16
    for c in range(1, last + 1):
        ws.col(c).width = 256 * 8
    ws.row(0).height_mismatch = True
    ws.row(0).height = 20 * 30
    book.save(path)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--out", default=os.path.join(here, "ini", "documentInfo"))
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    write_form(os.path.join(args.out, "documentForm01.xls"))
    write_univ(os.path.join(args.out, "UnivHakgwa.xls"))
    write_report(os.path.join(args.out, "docReport.xls"))


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""The sample print forms and print settings, made the same way every run.

    /usr/bin/python3 resources/make_report_forms.py            # writes below resources/ini/
    /usr/bin/python3 resources/make_report_forms.py --out DIR  # below DIR instead

documentInfo/Report01.xls      evaluation form ("서류전형 평가표"): title, the
                               period line (A2) and the field/number/name line
                               (A3) the program fills in, the numbered
                               requirement blocks with 적합/부적합 boxes, the
                               final result, and a signing box of the
                               evaluators.
documentInfo/Report01_Opt.xls  its print options, cell by cell.
documentInfo/Report02.xls      career confirmation ("근무경력 확인서"): company,
                               representative, location, name, date of birth,
                               four career lines (rows 7-10), remarks and
                               disciplinary record, the confirmation text and
                               the date line (B21).
documentInfo/Report02_Opt.xls  its print options.
print-samples/PrintOpt.csv     print settings: margins, row height, font size,
                               three approvers.
print-samples/SignGrid1.csv    the approval box: "결재", "담당", "팀장", "과장".

Options are written where they change: an option cell stays in force for the
cells after it (row by row, left to right) until the next option cell, so a
coloured label is followed by "TabRGB=255,255,255" where white boxes resume.
"Line_NONE" prints a cell without box, "Line_^BoxLine=3" with its bottom edge
only. The settings files are CSV in the Korean code page, as the program
writes them; they are samples: copy them into the program's ini/ folder (or
give the folder to kestrova-batch print --settings) to use them.

Needs xlwt (Debian: python3-xlwt).
"""

import argparse
import os

import xlwt

GREY = "TabRGB=235,235,235"
HEAD = "TabRGB=217,226,243"
WHITE = "TabRGB=255,255,255"
NO_BOX = "Line_NONE"
UNDERLINE = "Line_^BoxLine=3"


def style(bold=False, align="center", size=10, font="굴림", wrap=True):
    s = "font: name %s, height %d%s; " % (font, size * 20, ", bold on" if bold else "")
    s += "align: horiz %s, vert center%s; " % (align, ", wrap on" if wrap else "")
    s += "borders: left thin, right thin, top thin, bottom thin"
    return xlwt.easyxf(s)


class Form:
    """A sheet and its option sheet, written cell by cell."""

    def __init__(self, title, widths):
        self.book = xlwt.Workbook(encoding="utf-8")
        self.ws = self.book.add_sheet(title)
        self.opt_book = xlwt.Workbook(encoding="utf-8")
        self.opt = self.opt_book.add_sheet(title)
        self.cols = len(widths)
        for c, w in enumerate(widths):
            self.ws.col(c).width = 256 * w
            self.opt.col(c).width = 256 * w
        self.heights = {}

    def row(self, r, points):
        self.heights[r] = points

    def cell(self, r, c, text, st, last_row=None, last_col=None):
        last_row = r if last_row is None else last_row
        last_col = c if last_col is None else last_col
        if last_row == r and last_col == c:
            self.ws.write(r, c, text, st)
        else:
            self.ws.write_merge(r, last_row, c, last_col, text, st)

    def spacer(self, r, points):
        self.row(r, points)
        self.ws.write_merge(r, r, 0, self.cols - 1, "", xlwt.easyxf(""))

    def option(self, r, c, text):
        self.opt.write(r, c, text)

    def save(self, path, opt_path):
        for r, points in self.heights.items():
            self.ws.row(r).height_mismatch = True
            self.ws.row(r).height = points * 20
        self.book.save(path)
        self.opt_book.save(opt_path)


# The numbered requirements of the evaluation form: (item, [what is checked]).
ITEMS = [
    ("복무기간", ["군 복무기간 (시작일 ~ 종료일)", "복무기간 산정 및 응시연령 연장"]),
    ("응시연령", ["응시연령 상한 충족 여부"]),
    ("신체조건", ["신장·체중 등 신체조건 충족 여부"]),
    ("응시요건 자격(면허)", ["자격(면허) 종류 및 발급기관", "발급일자 및 자격 인정 여부"]),
    ("경력사항", ["근무처 및 근무형태", "근무기간 및 실제 근무일수", "공공기관 경력 확인 여부"]),
    ("학력사항", ["학교명 및 학과", "졸업일자 및 학위 확인"]),
]


def write_evaluation_form(path, opt_path):
    f = Form("서류전형평가표", [5, 13, 30, 7, 7, 7, 7])
    last = f.cols - 1
    plain = style()
    bold = style(bold=True)
    left = style(align="left")

    f.row(0, 40)
    f.cell(0, 0, "서류전형 평가표", style(bold=True, size=20, font="바탕"), 0, last)
    f.option(0, 0, NO_BOX)
    f.row(1, 20)
    f.cell(1, 0, "□기 간 : ", left, 1, last)
    f.option(1, 0, NO_BOX)
    f.row(2, 20)
    f.cell(2, 0, "□분 야 :   □응시번호 :   □성 명 : ", left, 2, last)
    f.option(2, 0, UNDERLINE)
    f.spacer(3, 8)

    f.row(4, 20)
    f.row(5, 20)
    f.cell(4, 0, "번호", bold, 5, 0)
    f.cell(4, 1, "평가항목", bold, 5, 1)
    f.cell(4, 2, "세부 평가내용", bold, 5, 2)
    f.cell(4, 3, "평가 결과", bold, 4, 4)
    f.cell(4, 5, "비고", bold, 5, 6)
    f.cell(5, 3, "적합", bold)
    f.cell(5, 4, "부적합", bold)
    f.option(4, 0, HEAD)  # in force over both header rows

    r = 6
    for number, (item, checks) in enumerate(ITEMS, start=1):
        first = r
        for text in checks:
            f.row(r, 22)
            f.cell(r, 2, text, left)
            f.cell(r, 3, "□", plain)
            f.cell(r, 4, "□", plain)
            f.cell(r, 5, "", plain, r, 6)
            # Every row of the item's block names its colours: the block is
            # drawn row by row.
            f.option(r, 0, WHITE)
            f.option(r, 1, GREY)
            f.option(r, 2, WHITE)
            r += 1
        f.cell(first, 0, number, plain, r - 1, 0)
        f.cell(first, 1, item, bold, r - 1, 1)

    f.row(r, 26)
    f.cell(r, 0, "최종 평가 결과", bold, r, 2)
    f.cell(r, 3, "□ 합격   □ 불합격", plain, r, 4)
    f.cell(r, 5, "", plain, r, 6)
    f.option(r, 0, GREY)
    f.option(r, 3, WHITE)
    r += 1
    f.row(r, 40)
    f.cell(r, 0, "판정 사유", bold, r, 2)
    f.cell(r, 3, "", left, r, last)
    f.option(r, 0, GREY)
    f.option(r, 3, WHITE)
    r += 1
    f.spacer(r, 10)
    r += 1

    f.row(r, 22)
    f.cell(r, 0, "위와 같이 서류전형 평가 결과를 확인합니다.", plain, r, last)
    f.option(r, 0, NO_BOX)
    r += 1
    f.row(r, 22)
    f.cell(r, 0, "년        월        일", plain, r, last)
    f.option(r, 0, NO_BOX)
    r += 1
    f.spacer(r, 8)
    r += 1

    # The evaluators' signing box at the bottom right.
    f.row(r, 20)
    f.row(r + 1, 40)
    f.cell(r, 0, "", plain, r + 1, 2)
    f.cell(r, 3, "확인", bold, r + 1, 3)
    for c, title in ((4, "평가위원"), (5, "평가위원"), (6, "위원장")):
        f.cell(r, c, title, bold)
        f.cell(r + 1, c, "", plain)
    for rr in (r, r + 1):
        f.option(rr, 0, NO_BOX)
        f.option(rr, 3, GREY)
        f.option(rr, 4, WHITE)
    f.save(path, opt_path)


def write_career_form(path, opt_path):
    f = Form("근무경력확인서", [5, 5, 9, 8, 9, 10, 8, 8, 6, 6, 9])
    last = f.cols - 1
    plain = style()
    bold = style(bold=True)
    left = style(align="left")
    right = style(align="right")

    f.row(0, 44)
    f.cell(0, 0, "근무경력 확인서", style(bold=True, size=22, font="바탕"), 0, last)
    f.option(0, 0, UNDERLINE)
    f.spacer(1, 12)

    def label_row(r, label, value_to, second=None):
        f.row(r, 26)
        f.cell(r, 0, label, bold, r, 2)
        f.cell(r, 3, "", left, r, value_to)
        f.option(r, 0, GREY)
        f.option(r, 3, WHITE)
        if second:
            f.cell(r, 7, second, bold)
            f.cell(r, 8, "", left, r, last)
            f.option(r, 7, GREY)
            f.option(r, 8, WHITE)

    label_row(2, "업 체 명", 6, "대표자")
    label_row(3, "소 재 지", last)
    label_row(4, "성    명", 6, "생년월일")

    f.row(5, 24)
    for c0, c1, text in ((0, 1, "연번"), (2, 3, "근무부서"), (4, 4, "직위"), (5, 6, "담당업무"),
                         (7, 9, "근무기간"), (10, 10, "근무형태")):
        f.cell(5, c0, text, bold, 5, c1)
    f.option(5, 0, HEAD)
    for n, r in enumerate(range(6, 10), start=1):
        f.row(r, 32)
        f.cell(r, 0, n, plain, r, 1)
        f.cell(r, 2, "", plain, r, 3)
        f.cell(r, 4, "", plain)
        f.cell(r, 5, "", plain, r, 6)
        f.cell(r, 7, "", plain, r, 9)
        f.cell(r, 10, "", plain)
    f.option(6, 0, WHITE)  # in force for the four career lines

    label_row(10, "비    고", last)
    label_row(11, "징계여부", last)
    f.spacer(12, 16)

    f.row(13, 24)
    f.cell(13, 0, "위 사람은 상기 업체에서 위와 같이 근무하였음을 확인합니다.", style(size=11), 13, last)
    f.option(13, 0, NO_BOX)
    f.row(14, 20)
    f.cell(14, 0, "※ 근무기간은 휴직 등 실제로 근무하지 않은 기간을 빼고 적습니다.", style(align="left", size=8),
           14, last)
    f.option(14, 0, NO_BOX)
    f.spacer(15, 16)
    f.row(16, 24)
    f.cell(16, 0, "확 인 자 :                                  (인)", right, 16, last)
    f.option(16, 0, NO_BOX)
    f.row(17, 24)
    f.cell(17, 0, "담당자 연락처 :                                    ", right, 17, last)
    f.option(17, 0, NO_BOX)
    f.spacer(18, 16)
    f.spacer(19, 16)

    f.row(20, 24)
    f.cell(20, 0, "", plain)
    f.cell(20, 1, "년   월   일", style(size=11), 20, 9)
    f.cell(20, 10, "", plain)
    for c in (0, 1, 10):
        f.option(20, c, NO_BOX)
    f.spacer(21, 24)
    # The option can also stand in the cell's own text.
    f.row(22, 30)
    f.cell(22, 0, "○○소방본부장 귀하" + NO_BOX, style(bold=True, size=14, align="left"), 22, last)
    f.save(path, opt_path)


def write_csv(path, rows):
    """The program's CSV format: comma-separated, CR LF, the Korean code page."""
    with open(path, "wb") as out:
        for row in rows:
            out.write((",".join(row) + "\r\n").encode("cp949"))


def write_print_settings(folder):
    write_csv(os.path.join(folder, "PrintOpt.csv"), [
        ["항목", "설정", "", "", ""],
        ["인쇄제목", "", "바탕체", "16", "1"],
        ["상단여백", "15", "", "", ""],
        ["하단여백", "15", "", "", ""],
        ["좌측여백", "15", "", "", ""],
        ["우측여백", "15", "", "", ""],
        ["줄간격", "7", "", "", ""],
        ["글자크기", "10", "", "", ""],
        ["결재박스", "3", "", "", ""],
    ])
    write_csv(os.path.join(folder, "SignGrid1.csv"), [
        ["결재", "담당", "팀장", "과장"],
        ["", "", "", ""],
        ["", "", "", ""],
    ])


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--out", default=os.path.join(here, "ini"))
    args = parser.parse_args()
    forms = os.path.join(args.out, "documentInfo")
    samples = os.path.join(args.out, "print-samples")
    os.makedirs(forms, exist_ok=True)
    os.makedirs(samples, exist_ok=True)
    write_evaluation_form(os.path.join(forms, "Report01.xls"), os.path.join(forms, "Report01_Opt.xls"))
    write_career_form(os.path.join(forms, "Report02.xls"), os.path.join(forms, "Report02_Opt.xls"))
    write_print_settings(samples)


if __name__ == "__main__":
    main()

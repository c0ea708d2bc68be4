#!/usr/bin/python3
"""Score files of one demo exam year (2025, 공채), made the same way every run.

    /usr/bin/python3 resources/demo/make_demo.py            # writes resources/demo/2025/
    /usr/bin/python3 resources/demo/make_demo.py --out DIR  # elsewhere

Five elements, each as .xlsx and as .csv (CP949, CR LF, every line with the
same number of fields, the quoting our program writes):

    written    필기점수: 응시번호(12자), 성명, 성별, 생년월일, 응시지역, 응시분야,
               required 국어/한국사/영어 and two electives of five, 총점, 평균,
               과목과락, 합격여부; a title row and a merged two-row header
    fitness    체력점수 of those who passed the written test: six events of
               10 points, 총점 of 60, 합격여부; a title row above the header,
               whose number header is spelled with a blank ("응시 번호")
    interview  면접점수 of those who passed the fitness test: three raters of
               50 points, 취득점수 of 150, 결과; a merged two-row header
    bonus      가산점 of the applicants holding certificates: 산정결과 in points
    physical   신체검사및서류전형 of the interviewed: 적격/부적격, 합격여부,
               불합격사유

Some applicants fail every stage (a subject below 40, an average below 60, a
weak fitness event, a low interview mark, an unfit examination).

Beside them:

    raw        원점수 for the adjusted-score page (조정점수 산출), .xlsx and .csv:
               순번, 응시번호, 성명, 성별, 응시지역, 응시분야, the required
               국어/한국사/영어, the five electives headed "<과목>_선택" (each
               applicant has two), 가산점 in points per subject, 과목과락
    sunbalCnt.csv  the quota table (응시분야, 모집인원): half of each group's
               interviewed applicants, rounded up; keys region "_" field as the
               written test's groups are named

For the benchmarks, --written-only --applicants N --write-only writes just the
written test (single header row; openpyxl's write-only mode, which has no
merged cells) as written.xlsx and written.csv.
"""

import argparse
import datetime
import os
import random
import zipfile

import openpyxl
from openpyxl.styles import Alignment, Font, PatternFill

SEED = 2025
YEAR = 2025
FIXED_TIME = datetime.datetime(2025, 3, 2, 9, 0, 0)

REGIONS = [("중부권", "11"), ("북부권", "12"), ("남부권", "13"), ("해안권", "14")]
# Field, code, sex rule (None: either), share of applicants.
FIELDS = [("공채(남)", "01", "남", 50), ("공채(여)", "02", "여", 20), ("구급", "03", None, 20), ("화학", "04", None, 10)]
REQUIRED = ["국어", "한국사", "영어"]
ELECTIVE_A = ["소방학개론", "행정법총론"]
ELECTIVE_B = ["소방관계법규", "사회", "과학"]
ELECTIVES = ELECTIVE_A + ELECTIVE_B
EVENTS = ["악력", "배근력", "앉아윗몸앞으로굽히기", "제자리멀리뛰기", "윗몸일으키기", "왕복오래달리기"]
CERTIFICATES = [("응급구조사 1급", 5), ("간호사", 5), ("위험물산업기사", 3), ("소방설비기사", 5),
                ("위험물기능사", 1), ("대형면허", 2), ("정보처리기사", 3)]

SURNAMES = "김이박최정강조윤장임한오서신권황안송류전홍고문양손배백허유남심노하곽성차주우구민진"
GIVEN = "민서준도현지우하은윤수영재성진예원태호승연경혜석동훈정희상철나래유빈시온채아"


def make_name(rnd):
    return rnd.choice(SURNAMES) + rnd.choice(GIVEN) + rnd.choice(GIVEN)


def subject_score(rnd, ability):
    # 20 questions of 5 points.
    raw = rnd.gauss(ability, 13)
    return max(0, min(100, int(round(raw / 5.0)) * 5))


def make_applicants(rnd, count):
    applicants = []
    serials = {}
    weights = [f[3] for f in FIELDS]
    for _ in range(count):
        region, region_code = rnd.choice(REGIONS)
        field, field_code, sex_rule, _ = rnd.choices(FIELDS, weights)[0]
        sex = sex_rule or rnd.choice(["남", "남", "여"])
        key = (region_code, field_code)
        serials[key] = serials.get(key, 0) + 1
        # YY, exam type 1, region, field (characters 6-7: the number block), serial.
        number = "%02d1%s%s%05d" % (YEAR % 100, region_code, field_code, serials[key])
        birth = datetime.date(1992, 1, 1) + datetime.timedelta(days=rnd.randrange(0, 365 * 10))
        ability = rnd.gauss(66, 9)
        scores = {s: subject_score(rnd, ability) for s in REQUIRED}
        scores[rnd.choice(ELECTIVE_A)] = subject_score(rnd, ability + 3)
        scores[rnd.choice(ELECTIVE_B)] = subject_score(rnd, ability)
        applicants.append({"number": number, "name": make_name(rnd), "sex": sex,
                           "birth": birth.isoformat(), "region": region, "field": field,
                           "scores": scores, "ability": ability})
    applicants.sort(key=lambda a: a["number"])
    return applicants


def written_rows(applicants):
    """Per applicant: the written-test row and whether it passed."""
    for a in applicants:
        taken = a["scores"]
        total = sum(taken.values())
        a["total"] = total
        a["average"] = round(total / 5.0, 2)
        failed = [s for s in REQUIRED + ELECTIVES if s in taken and taken[s] < 40]
        a["failed_subjects"] = ",".join(failed)
        a["written_ok"] = not failed and a["average"] >= 60
    # Within each group the better 70% of those without a failure pass.
    groups = {}
    for a in applicants:
        if a["written_ok"]:
            groups.setdefault((a["region"], a["field"]), []).append(a)
    for members in groups.values():
        members.sort(key=lambda a: -a["total"])
        keep = max(1, int(len(members) * 0.7 + 0.5))
        for i, a in enumerate(members):
            a["written_ok"] = i < keep
    rows = []
    for a in applicants:
        cells = [a["number"], a["name"], a["sex"], a["birth"], a["region"], a["field"]]
        cells += [a["scores"].get(s, "") for s in REQUIRED + ELECTIVES]
        cells += [a["total"], a["average"], a["failed_subjects"], "합격" if a["written_ok"] else "불합격"]
        rows.append(cells)
    return rows


WRITTEN_TOP = ["응시번호", "성명", "성별", "생년월일", "응시지역", "응시분야", "필수과목", "", "", "선택과목", "", "", "", "",
               "합계", "", "과목과락", "합격여부"]
WRITTEN_SUB = ["", "", "", "", "", "", *REQUIRED, *ELECTIVES, "총점", "평균", "", ""]
WRITTEN_SPANS = [(6, 3), (9, 5), (14, 2)]  # grouped columns (first, width) of the top header row


def fitness_rows(rnd, applicants):
    rows = []
    for a in applicants:
        if not a["written_ok"]:
            continue
        base = 6.5 if a["sex"] == "남" else 6.0
        points = [max(1, min(10, int(round(rnd.gauss(base, 1.8))))) for _ in EVENTS]
        total = sum(points)
        a["fitness_ok"] = min(points) > 1 and total >= 30
        rows.append([a["number"], a["name"], a["sex"], *points, total, "합격" if a["fitness_ok"] else "불합격"])
    return rows


FITNESS_HEADER = ["응시 번호", "성명", "성별", *EVENTS, "총점", "합격여부"]


def interview_rows(rnd, applicants):
    rows = []
    for a in applicants:
        if not a.get("fitness_ok"):
            continue
        marks = [max(10, min(50, int(round(rnd.gauss(40, 5))))) for _ in range(3)]
        total = sum(marks)
        a["interview_ok"] = min(marks) >= 20 and total >= 90
        rows.append([a["number"], a["name"], *marks, total, "합격" if a["interview_ok"] else "불합격"])
    return rows


INTERVIEW_TOP = ["응시번호", "성명", "면접위원 평정", "", "", "취득점수", "결과"]
INTERVIEW_SUB = ["", "", "위원1 득점", "위원2 득점", "위원3 득점", "", ""]
INTERVIEW_SPANS = [(2, 3)]


def bonus_rows(rnd, applicants):
    rows = []
    for a in applicants:
        if not a["written_ok"] or rnd.random() > 0.35:
            continue
        held = rnd.sample(CERTIFICATES, rnd.choice([1, 1, 2]))
        rate = min(5, sum(c[1] for c in held))
        names = ", ".join(c[0] for c in held)  # a comma inside a cell: quoted in the CSV file
        rows.append([a["number"], a["name"], names, rate, round(a["total"] * rate / 100.0 / 5.0, 2)])
    return rows


BONUS_HEADER = ["응시번호", "성명", "자격증", "가산비율(%)", "산정결과"]

REASONS = ["신체검사 부적격(시력)", "신체검사 부적격(혈압)", "서류 미제출", "응시자격 미달"]


def physical_rows(rnd, applicants):
    rows = []
    for a in applicants:
        if not a.get("fitness_ok"):
            continue
        reason = rnd.choice(REASONS) if rnd.random() < 0.06 else ""
        body = "부적격" if reason.startswith("신체검사") else "적격"
        papers = "부적격" if reason and not reason.startswith("신체검사") else "적격"
        rows.append([a["number"], a["name"], body, papers, "불합격" if reason else "합격", reason])
    return rows


PHYSICAL_HEADER = ["응시번호", "성명", "신체검사", "서류전형", "합격여부", "불합격사유"]

RAW_HEADER = ["순번", "응시번호", "성명", "성별", "응시지역", "응시분야", *REQUIRED,
              *[s + "_선택" for s in ELECTIVES], "가산점", "과목과락"]


def raw_rows(rnd, applicants):
    """The written test's marks before any adjustment, with bonus points."""
    rows = []
    for i, a in enumerate(applicants, start=1):
        held = rnd.sample(CERTIFICATES, rnd.choice([1, 1, 2])) if rnd.random() < 0.35 else []
        bonus = min(5, sum(c[1] for c in held))
        cells = [i, a["number"], a["name"], a["sex"], a["region"], a["field"]]
        cells += [a["scores"].get(s, "") for s in REQUIRED + ELECTIVES]
        cells += [bonus if bonus else "", ""]
        rows.append(cells)
    return rows


def quota_rows(applicants):
    """Places per written-test group: half of those interviewed, rounded up."""
    order, interviewed = [], {}
    for a in applicants:
        key = a["region"] + "_" + a["field"]
        if key not in interviewed:
            order.append(key)
            interviewed[key] = 0
        if a.get("fitness_ok"):
            interviewed[key] += 1
    return [["응시분야", "모집인원"]] + [[key, (interviewed[key] + 1) // 2] for key in order]


# --- writers ---------------------------------------------------------------

def csv_field(value):
    text = value if isinstance(value, str) else ("" if value is None else format_number(value))
    text = text.replace('"', '""')
    if '"' in text or "," in text:
        text = '"' + text + '"'
    return text


def format_number(value):
    if isinstance(value, float):
        return ("%.15g" % value)
    return str(value)


def write_csv(path, rows):
    width = max(len(r) for r in rows)
    lines = []
    for r in rows:
        cells = list(r) + [""] * (width - len(r))
        lines.append(",".join(csv_field(c) for c in cells) + "\r\n")
    with open(path, "wb") as f:
        f.write("".join(lines).encode("cp949"))


HEADER_FILL = PatternFill("solid", fgColor="DDE6F0")
BOLD = Font(bold=True)
CENTER = Alignment(horizontal="center", vertical="center", wrap_text=True)


def normalize_zip(path):
    """Fixed entry times, so that the same content gives the same bytes."""
    with zipfile.ZipFile(path) as z:
        entries = [(i, z.read(i.filename)) for i in z.infolist()]
    tmp = path + ".tmp"
    with zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED) as z:
        for info, data in entries:
            fixed = zipfile.ZipInfo(info.filename, date_time=FIXED_TIME.timetuple()[:6])
            fixed.compress_type = zipfile.ZIP_DEFLATED
            fixed.external_attr = 0o644 << 16
            z.writestr(fixed, data)
    os.replace(tmp, path)


def write_xlsx(path, sheet_name, title, headers, spans, rows, widths=None):
    wb = openpyxl.Workbook()
    wb.properties.creator = "Kestrova demo"
    wb.properties.created = FIXED_TIME
    wb.properties.modified = FIXED_TIME
    ws = wb.active
    ws.title = sheet_name
    top = 1
    width = len(headers[0])
    if title:
        ws.cell(row=1, column=1, value=title).font = Font(bold=True, size=14)
        ws.merge_cells(start_row=1, start_column=1, end_row=1, end_column=width)
        top = 3  # a blank row under the title
    for i, header in enumerate(headers):
        for c, text in enumerate(header, start=1):
            cell = ws.cell(row=top + i, column=c, value=text if text else None)
            cell.font = BOLD
            cell.fill = HEADER_FILL
            cell.alignment = CENTER
    if len(headers) == 2:
        grouped = set()
        for first, span in spans:
            ws.merge_cells(start_row=top, start_column=first + 1, end_row=top, end_column=first + span)
            grouped.update(range(first, first + span))
        for c in range(width):
            if c not in grouped:
                ws.merge_cells(start_row=top, start_column=c + 1, end_row=top + 1, end_column=c + 1)
    first_data = top + len(headers)
    for r, row in enumerate(rows):
        for c, value in enumerate(row, start=1):
            if value != "":
                ws.cell(row=first_data + r, column=c, value=value)
    for c in range(width):
        ws.column_dimensions[openpyxl.utils.get_column_letter(c + 1)].width = (widths or {}).get(c, 11)
    ws.freeze_panes = ws.cell(row=first_data, column=3)
    wb.save(path)
    normalize_zip(path)


def csv_rows(title, headers, rows):
    out = []
    if title:
        out += [[title], []]
    out += [list(h) for h in headers]
    out += rows
    return out


def write_element(out, name, sheet_name, title, headers, spans, rows, widths=None):
    write_xlsx(os.path.join(out, name + ".xlsx"), sheet_name, title, headers, spans, rows, widths)
    write_csv(os.path.join(out, name + ".csv"), csv_rows(title, headers, rows))


def write_demo(out, count):
    os.makedirs(out, exist_ok=True)
    rnd = random.Random(SEED)
    applicants = make_applicants(rnd, count)
    written = written_rows(applicants)
    write_element(out, "written", "필기점수", "%d년도 소방공무원 공개경쟁채용 필기시험 성적" % YEAR,
                  [WRITTEN_TOP, WRITTEN_SUB], WRITTEN_SPANS, written, {0: 15, 3: 12, 16: 16})
    write_element(out, "fitness", "체력점수", "%d년도 소방공무원 체력시험 결과" % YEAR,
                  [FITNESS_HEADER], [], fitness_rows(rnd, applicants), {0: 15})
    write_element(out, "interview", "면접점수", None, [INTERVIEW_TOP, INTERVIEW_SUB], INTERVIEW_SPANS,
                  interview_rows(rnd, applicants), {0: 15})
    write_element(out, "bonus", "가산점", None, [BONUS_HEADER], [], bonus_rows(rnd, applicants), {0: 15, 2: 28})
    write_element(out, "physical", "신체검사및서류전형", None, [PHYSICAL_HEADER], [], physical_rows(rnd, applicants),
                  {0: 15, 5: 22})
    # A generator of its own, so that the files above stay as they were.
    write_element(out, "raw", "원점수", None, [RAW_HEADER], [], raw_rows(random.Random(SEED + 1), applicants),
                  {1: 15})
    write_csv(os.path.join(out, "sunbalCnt.csv"), quota_rows(applicants))


def write_written_only(out, count, write_only):
    """The written test alone, one header row: the benchmarks' large file."""
    os.makedirs(out, exist_ok=True)
    rnd = random.Random(SEED)
    applicants = make_applicants(rnd, count)
    rows = written_rows(applicants)
    header = ["응시번호", "성명", "성별", "생년월일", "응시지역", "응시분야", *REQUIRED, *ELECTIVES, "총점", "평균",
              "과목과락", "합격여부"]
    write_csv(os.path.join(out, "written.csv"), [header] + rows)
    wb = openpyxl.Workbook(write_only=write_only)
    wb.properties.created = FIXED_TIME
    wb.properties.modified = FIXED_TIME
    ws = wb.create_sheet("필기점수") if write_only else wb.active
    ws.append(header)
    for row in rows:
        ws.append([None if v == "" else v for v in row])
    wb.save(os.path.join(out, "written.xlsx"))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--out", default=os.path.join(here, str(YEAR)))
    parser.add_argument("--applicants", type=int, default=300)
    parser.add_argument("--written-only", action="store_true")
    parser.add_argument("--write-only", action="store_true")
    args = parser.parse_args()
    if args.written_only:
        write_written_only(args.out, args.applicants, args.write_only)
    else:
        write_demo(args.out, args.applicants)


if __name__ == "__main__":
    main()

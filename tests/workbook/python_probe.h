// Reading written files back with an independent reader: /usr/bin/python3
// with openpyxl (workbooks), odfpy (OpenDocument spreadsheets) or
// html.parser (pages). Tests give Python
// expressions and compare the repr() of each result with what they expect.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/scratch_folder.h"

namespace kestrova::workbook::probe {

inline constexpr const char* kPython = "/usr/bin/python3";
inline constexpr int kMissingModule = 77;

// Names an expression may use:
//   wb          the workbook as openpyxl loads it
//   part(name)  the text of a part of the package ("xl/drawings/drawing1.xml")
//   border(sheet, ref)  the borders of a cell as the file's own XML gives
//               them: {side: (style, rgb)} for the sides that have a line.
//               openpyxl rebuilds the cells of a merged area from the
//               top-left cell, so the file is read directly for those.
inline constexpr const char* kXlsxProbe = R"PY(
import sys, zipfile, re
import xml.etree.ElementTree as ET
try:
    import openpyxl
except ImportError:
    sys.exit(77)
sys.stdout.reconfigure(encoding='utf-8')
path, exprs = sys.argv[1], sys.argv[2]
wb = openpyxl.load_workbook(path)
z = zipfile.ZipFile(path)
NS = {'m': 'http://schemas.openxmlformats.org/spreadsheetml/2006/main',
      'r': 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'}
def part(name):
    return z.read(name).decode('utf-8')
def sheet_part(title):
    book = ET.fromstring(z.read('xl/workbook.xml'))
    rels = ET.fromstring(z.read('xl/_rels/workbook.xml.rels'))
    for s in book.find('m:sheets', NS):
        if s.get('name') == title:
            rid = s.get('{%s}id' % NS['r'])
            for rel in rels:
                if rel.get('Id') == rid:
                    target = rel.get('Target').lstrip('/')
                    return target if target.startswith('xl/') else 'xl/' + target
    raise KeyError(title)
def border(title, ref):
    sheet = ET.fromstring(z.read(sheet_part(title)))
    cell = sheet.find(".//m:c[@r='%s']" % ref, NS)
    if cell is None:
        return None
    styles = ET.fromstring(z.read('xl/styles.xml'))
    xf = styles.find('m:cellXfs', NS)[int(cell.get('s', '0'))]
    b = styles.find('m:borders', NS)[int(xf.get('borderId', '0'))]
    out = {}
    for side in ('left', 'right', 'top', 'bottom'):
        e = b.find('m:' + side, NS)
        if e is not None and e.get('style'):
            c = e.find('m:color', NS)
            out[side] = (e.get('style'), c.get('rgb') if c is not None else None)
    return out
ns = dict(wb=wb, part=part, border=border, re=re)
for line in open(exprs, encoding='utf-8').read().split('\n'):
    if not line.strip():
        continue
    try:
        print(repr(eval(line, ns)))
    except Exception as e:
        print('ERROR %s: %s' % (type(e).__name__, str(e).replace('\n', ' ')))
)PY";

// The page's first table as rows of cells: (text, {attribute: value}) with
// the text's white space collapsed and <br> as "\n".
inline constexpr const char* kHtmlProbe = R"PY(
import sys, re
from html.parser import HTMLParser
sys.stdout.reconfigure(encoding='utf-8')
path, exprs = sys.argv[1], sys.argv[2]
class Table(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows, self.cell, self.meta, self.title, self.in_title = [], None, [], '', False
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == 'tr':
            self.rows.append([])
        elif tag == 'td':
            self.cell = ['', {k: v for k, v in a.items() if k in ('colspan', 'rowspan', 'class')}]
        elif tag == 'br' and self.cell is not None:
            self.cell[0] += '\n'
        elif tag == 'meta':
            self.meta.append(a)
        elif tag == 'title':
            self.in_title = True
    def handle_endtag(self, tag):
        if tag == 'td' and self.cell is not None:
            self.rows[-1].append((self.cell[0], self.cell[1]))
            self.cell = None
        elif tag == 'title':
            self.in_title = False
    def handle_data(self, data):
        if self.cell is not None:
            self.cell[0] += data
        elif self.in_title:
            self.title += data
t = Table()
t.feed(open(path, encoding='utf-8').read())
rows, meta, title = t.rows, t.meta, t.title
def texts(r):
    return [c[0] for c in rows[r]]
ns = dict(rows=rows, meta=meta, title=title, texts=texts, re=re)
for line in open(exprs, encoding='utf-8').read().split('\n'):
    if not line.strip():
        continue
    try:
        print(repr(eval(line, ns)))
    except Exception as e:
        print('ERROR %s: %s' % (type(e).__name__, str(e).replace('\n', ' ')))
)PY";

// Names an expression may use, on an OpenDocument spreadsheet as odfpy
// (python3-odf) loads it:
//   sheets()            [(name, hidden)] in order;  active()  the active sheet's name
//   val(sheet, ref)     the value: float, ('%', float), ('date', iso), ('time', iso), bool, the
//                       text of a string cell, None for an empty or covered cell
//   shown(sheet, ref)   the cell's paragraphs joined by "\n"
//   style(sheet, ref)   {property: value} of the cell's style over "Default"
//   merges(sheet)       [(ref, columns, rows)] of the spanning cells
//   covered(sheet, ref) whether the cell is a covered cell
//   width(sheet, col), height(sheet, row)  in cm, rounded to 2 places
//   colhidden(sheet, col), rowhidden(sheet, row)
inline constexpr const char* kOdsProbe = R"PY(
import sys, re
try:
    from odf.opendocument import load
    from odf import teletype
except ImportError:
    sys.exit(77)
sys.stdout.reconfigure(encoding='utf-8')
path, exprs = sys.argv[1], sys.argv[2]
doc = load(path)
def A(e, name):
    for (ns, n), v in e.attributes.items():
        if n == name:
            return v
    return None
def kids(e, name):
    return [k for k in e.childNodes if getattr(k, 'qname', (None, None))[1] == name]
def named_styles():
    out = {}
    for root in (doc.styles, doc.automaticstyles):
        for s in root.childNodes:
            if getattr(s, 'qname', (None, None))[1] == 'style':
                out[A(s, 'name')] = s
    return out
STYLES = named_styles()
def props(name):
    out = {}
    s = STYLES.get(name)
    if s is None:
        return out
    for k in s.childNodes:
        for (ns, n), v in k.attributes.items():
            out[n] = v
    return out
def table(name):
    for t in doc.spreadsheet.childNodes:
        if getattr(t, 'qname', (None, None))[1] == 'table' and A(t, 'name') == name:
            return t
    raise KeyError(name)
def sheets():
    out = []
    for t in doc.spreadsheet.childNodes:
        if getattr(t, 'qname', (None, None))[1] == 'table':
            out.append((A(t, 'name'), props(A(t, 'style-name')).get('display') == 'false'))
    return out
def rows_of(e):
    for k in e.childNodes:
        n = getattr(k, 'qname', (None, None))[1]
        if n == 'table-row':
            yield k
        elif n in ('table-header-rows', 'table-row-group', 'table-rows'):
            yield from rows_of(k)
def grid(name):
    cells, rowels, r = {}, {}, 0
    for row in rows_of(table(name)):
        rep = min(int(A(row, 'number-rows-repeated') or 1), 10000)
        for i in range(rep):
            rowels[r + i] = row
            c = 0
            for cell in row.childNodes:
                n = getattr(cell, 'qname', (None, None))[1]
                if n not in ('table-cell', 'covered-table-cell'):
                    continue
                crep = min(int(A(cell, 'number-columns-repeated') or 1), 1100)
                for j in range(crep):
                    cells[(r + i, c + j)] = cell
                c += crep
        r += rep
    return cells, rowels
def cols(name):
    out = []
    for k in table(name).childNodes:
        if getattr(k, 'qname', (None, None))[1] == 'table-column':
            out += [k] * min(int(A(k, 'number-columns-repeated') or 1), 1100)
    return out
def rc(ref):
    m = re.match(r'([A-Z]+)([0-9]+)$', ref)
    c = 0
    for ch in m.group(1):
        c = c * 26 + ord(ch) - 64
    return int(m.group(2)) - 1, c - 1
def ref_of(r, c):
    s = ''
    c += 1
    while c:
        c, m = divmod(c - 1, 26)
        s = chr(65 + m) + s
    return s + str(r + 1)
def cell(name, ref):
    return grid(name)[0].get(rc(ref))
def shown(name, ref):
    e = cell(name, ref)
    return '\n'.join(teletype.extractText(p) for p in kids(e, 'p')) if e is not None else None
def covered(name, ref):
    e = cell(name, ref)
    return e is not None and e.qname[1] == 'covered-table-cell'
def val(name, ref):
    e = cell(name, ref)
    if e is None or e.qname[1] == 'covered-table-cell':
        return None
    t = A(e, 'value-type')
    if t == 'float':
        return float(A(e, 'value'))
    if t == 'percentage':
        return ('%', float(A(e, 'value')))
    if t == 'date':
        return ('date', A(e, 'date-value'))
    if t == 'time':
        return ('time', A(e, 'time-value'))
    if t == 'boolean':
        return A(e, 'boolean-value') == 'true'
    if t == 'string':
        return shown(name, ref)
    return None
def style(name, ref):
    out = props('Default')
    e = cell(name, ref)
    if e is not None and A(e, 'style-name'):
        out.update(props(A(e, 'style-name')))
    return out
def merges(name):
    out = []
    for (r, c), e in sorted(grid(name)[0].items()):
        cs, rs = int(A(e, 'number-columns-spanned') or 1), int(A(e, 'number-rows-spanned') or 1)
        if cs > 1 or rs > 1:
            out.append((ref_of(r, c), cs, rs))
    return out
def cm(v):
    m = re.match(r'([0-9.]+)(cm|mm|in|pt)$', v)
    f = {'cm': 1, 'mm': 0.1, 'in': 2.54, 'pt': 2.54 / 72}[m.group(2)]
    return round(float(m.group(1)) * f, 2)
def width(name, col):
    return cm(props(A(cols(name)[col], 'style-name'))['column-width'])
def colhidden(name, col):
    return A(cols(name)[col], 'visibility') == 'collapse'
def height(name, row):
    return cm(props(A(grid(name)[1][row], 'style-name'))['row-height'])
def rowhidden(name, row):
    return A(grid(name)[1][row], 'visibility') == 'collapse'
def active():
    for e in doc.settings.getElementsByType(__import__('odf.config', fromlist=['ConfigItem']).ConfigItem):
        if A(e, 'name') == 'ActiveTable':
            return teletype.extractText(e)
ns = dict(sheets=sheets, val=val, shown=shown, style=style, merges=merges, covered=covered, width=width,
          colhidden=colhidden, height=height, rowhidden=rowhidden, active=active, re=re)
for line in open(exprs, encoding='utf-8').read().split('\n'):
    if not line.strip():
        continue
    try:
        print(repr(eval(line, ns)))
    except Exception as e:
        print('ERROR %s: %s' % (type(e).__name__, str(e).replace('\n', ' ')))
)PY";

struct Result {
  int exitCode = -1;
  std::string out;
};

// Runs /usr/bin/python3 -c script args... and collects its standard output.
inline Result RunPython(const std::string& script, const std::vector<std::string>& args) {
  if (::access(kPython, X_OK) != 0) return {};
  std::vector<std::string> argv = {kPython, "-c", script};
  argv.insert(argv.end(), args.begin(), args.end());
  const test::ProgramRun run = test::RunProgram(std::move(argv));
  return {run.exitCode, run.out};
}

inline bool HaveOpenpyxl() {
  static const bool have = RunPython("import openpyxl", {}).exitCode == 0;
  return have;
}

// openpyxl keeps a workbook's pictures only when it can open them (Pillow).
inline bool HavePillow() {
  static const bool have = RunPython("import PIL", {}).exitCode == 0;
  return have;
}

inline bool HaveOdfpy() {
  static const bool have = RunPython("import odf.opendocument", {}).exitCode == 0;
  return have;
}

inline bool HaveXlrd() {
  static const bool have = RunPython("import xlrd", {}).exitCode == 0;
  return have;
}

// Missing oracles may be skipped only when asked for (on a machine without
// the Python packages): ./run installs them, so elsewhere a missing oracle
// is a failure, never a silent pass.
inline bool MissingOraclesAllowed() {
  const char* v = std::getenv("KESTROVA_ALLOW_MISSING_ORACLES");
  return v != nullptr && *v != '\0' && std::string(v) != "0";
}

inline bool HavePython() {
  static const bool have = RunPython("pass", {}).exitCode == 0;
  return have;
}

using ScratchFolder = test::ScratchFolder;

}  // namespace kestrova::workbook::probe

// In a test body: fails (or, with KESTROVA_ALLOW_MISSING_ORACLES set, skips)
// when the independent reader a check needs is not there.
#define KESTROVA_REQUIRE_ORACLE(present, what)                                         \
  do {                                                                                 \
    if (!(present)) {                                                                  \
      if (::kestrova::workbook::probe::MissingOraclesAllowed()) GTEST_SKIP() << (what); \
      FAIL() << (what) << " (set KESTROVA_ALLOW_MISSING_ORACLES=1 to skip)";           \
    }                                                                                  \
  } while (false)

namespace kestrova::workbook::probe {

// The repr() of each expression evaluated against the file, one per
// expression ("ERROR ..." for one that raised).
inline std::vector<std::string> Evaluate(const char* script, const std::filesystem::path& file,
                                         const std::vector<std::string>& expressions) {
  const auto exprFile = std::filesystem::path(file.string() + ".probe.txt");
  {
    std::ofstream out(exprFile, std::ios::binary);
    for (const auto& e : expressions) out << e << '\n';
  }
  const Result r = RunPython(script, {file.string(), exprFile.string()});
  std::filesystem::remove(exprFile);
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < r.out.size()) {
    const auto end = r.out.find('\n', start);
    lines.push_back(r.out.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (r.exitCode != 0) lines.assign(expressions.size(), "python failed: exit " + std::to_string(r.exitCode));
  lines.resize(expressions.size(), "(no output)");
  return lines;
}

// An expression and the repr() it must give.
struct Check {
  std::string expression;
  std::string expected;
};

}  // namespace kestrova::workbook::probe

// Evaluates every check against the file and reports each mismatch with its
// expression.
#define EXPECT_PROBE(script, file, checks)                                                        \
  do {                                                                                            \
    std::vector<std::string> exprs_;                                                              \
    for (const auto& c_ : (checks)) exprs_.push_back(c_.expression);                              \
    const auto got_ = ::kestrova::workbook::probe::Evaluate((script), (file), exprs_);            \
    for (std::size_t i_ = 0; i_ < exprs_.size(); ++i_)                                            \
      EXPECT_EQ(got_[i_], (checks)[i_].expected) << "expression: " << exprs_[i_];                 \
  } while (0)

// Reading written files back with an independent reader: /usr/bin/python3
// with openpyxl (workbooks) or html.parser (pages). Tests give Python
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

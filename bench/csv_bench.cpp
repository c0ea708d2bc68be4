// Load, save and memory figures for a large CP949 applicant sheet (100,000
// applicants x 30 columns), next to pandas reading the same file.
//
// Each load runs in a fresh copy of this program (--load FILE) so that its
// memory growth is not hidden by what an earlier load left in the allocator.
// The file is made anew in a private temporary folder on every run and the
// folder is removed at the end.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "grid/csv.h"
#include "grid/sheet_grid.h"
#include "text/encoding.h"

#include "bench_support.h"

namespace {

namespace fs = std::filesystem;
using kestrova::grid::SheetGrid;

// Data rows below the header, so the file has kDataRows + 1 lines. ChildLoad expects that row
// count, but the pandas snippet spells out 100000 on its own, so a change here must be made there
// as well.
constexpr int kDataRows = 100000;
constexpr int kCols = 30;
constexpr int kRuns = 3;
constexpr std::uint64_t kSeed = 0x4B455354524F5641ULL;

// Our own generator: the standard distributions differ between library
// versions, and the file must be the same everywhere.
struct SplitMix64 {
  std::uint64_t state;
  std::uint64_t Next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Takes the remainder of one draw, so the result lies in 0..n-1; for example Below(17) gives 0
  // to 16. n must be positive, since n of 0 would divide by zero.
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
  int Between(int lo, int hi) { return lo + Below(hi - lo + 1); }
  bool Chance(int percent) { return Below(100) < percent; }
  template <typename T, std::size_t N>
  const T& Pick(const std::array<T, N>& items) {
    return items[static_cast<std::size_t>(Below(static_cast<int>(N)))];
  }
};

// Row 0 of the file. Data columns are filled in this same order, and ChildLoad checks column 1 of
// it as a test of the decoding.
constexpr std::array<std::string_view, kCols> kHeader = {
    "응시번호", "성명", "성별", "생년월일", "응시지역", "응시분야", "연락처",
    "필기_소방학개론", "필기_소방관계법규", "필기_행정법총론", "필기_한국사", "필기_영어",
    "필기총점", "가산점", "필기석차", "악력", "배근력", "좌전굴", "제자리멀리뛰기",
    "윗몸일으키기", "왕복오래달리기", "체력총점", "인성검사", "면접점수", "최종점수",
    "합격여부", "주소", "자격증", "비고", "접수일"};

constexpr std::array<std::string_view, 40> kSurnames = {
    "김", "이", "박", "최", "정", "강", "조", "윤", "장", "임", "한", "오", "서", "신",
    "권", "황", "안", "송", "류", "전", "홍", "고", "문", "양", "손", "배", "백", "허",
    "유", "남", "심", "노", "하", "곽", "성", "차", "주", "우", "구", "민"};
constexpr std::array<std::string_view, 40> kGiven = {
    "민", "서", "준", "현", "지", "우", "예", "도", "하", "윤", "수", "연", "재", "영",
    "은", "진", "성", "호", "태", "승", "경", "동", "상", "혁", "훈", "석", "정", "희",
    "미", "나", "선", "주", "원", "빈", "찬", "규", "철", "용", "기", "범"};
// kRegions and kProvinces are read with one shared index. A single draw in RowTexts picks the
// short region for 응시지역, the province that opens the address and, plus 11, two digits of 응시번호.
// Both arrays must therefore keep the same order and length.
constexpr std::array<std::string_view, 17> kRegions = {
    "서울", "부산", "대구", "인천", "광주", "대전", "울산", "세종", "경기",
    "강원", "충북", "충남", "전북", "전남", "경북", "경남", "제주"};
constexpr std::array<std::string_view, 17> kProvinces = {
    "서울특별시", "부산광역시", "대구광역시", "인천광역시", "광주광역시", "대전광역시",
    "울산광역시", "세종특별자치시", "경기도", "강원도", "충청북도", "충청남도",
    "전라북도", "전라남도", "경상북도", "경상남도", "제주특별자치도"};
constexpr std::array<std::string_view, 7> kFields = {
    "공개경쟁", "구급", "구조", "화학", "정보통신", "운전", "항공"};
constexpr std::array<std::string_view, 12> kDistricts = {
    "중구", "동구", "서구", "남구", "북구", "수성구", "해운대구", "연수구",
    "덕양구", "분당구", "상당구", "완산구"};
constexpr std::array<std::string_view, 12> kStreets = {
    "중앙로", "문화로", "시청로", "소방서길", "한빛로", "새마을로", "대학로",
    "평화로", "은행나무길", "역전로", "공단로", "해안로"};
constexpr std::array<std::string_view, 12> kTowns = {
    "중앙동", "신흥동", "대화동", "효자동", "문화동", "송도동", "정자동", "상록동",
    "월평동", "봉명동", "삼천동", "연동"};
// These are joined with ", " in 자격증, so a list of two or more licences holds commas inside one
// field.
constexpr std::array<std::string_view, 10> kLicences = {
    "응급구조사 1급", "응급구조사 2급", "간호사", "대형면허", "특수면허",
    "인명구조사 2급", "화재감식평가기사", "소방설비기사(전기)", "위험물산업기사", "잠수기능사"};
// Several remarks hold double quotes, commas or both, so the 비고 column puts quoting through both
// the writer and the reader.
constexpr std::array<std::string_view, 8> kRemarks = {
    "서류 \"보완\" 요청", "가산점 확인 필요, 원본 대조", "\"취업지원대상자\" 증명서 제출",
    "주소 변경, 연락처 확인", "체력시험 \"재측정\" 대상, 3월 20일", "신원조회 완료",
    "면접 일정 조정 요청", "원서 접수처: \"온라인\""};

void AppendInt(std::string& out, long long v) {
  char buf[24];
  const int n = std::snprintf(buf, sizeof buf, "%lld", v);
  out.append(buf, static_cast<std::size_t>(n));
}

// A score kept in hundredths, written as 87.35 (integer arithmetic only, so
// the text never depends on floating-point formatting).
std::string Hundredths(int v) {
  char buf[24];
  // The cents are padded to two digits: 8735 gives "87.35" and 3005 gives "30.05". Only
  // non-negative values are passed here.
  std::snprintf(buf, sizeof buf, "%d.%02d", v / 100, v % 100);
  return buf;
}

std::string Tenths(int v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%d.%d", v / 10, v % 10);
  return buf;
}

std::string Date(int y, int m, int d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
  return buf;
}

// The three draws come in a fixed order. Adding a draw anywhere in RowTexts shifts every value
// drawn after it in that row.
std::string Name(SplitMix64& g) {
  std::string s(g.Pick(kSurnames));
  s += g.Pick(kGiven);
  s += g.Pick(kGiven);
  return s;
}

// The UTF-8 texts of one row (0 is the header). Every row has its own
// generator, so any row can be made again on its own to check a load.
std::vector<std::string> RowTexts(int row) {
  // CheckRow compares a loaded grid against this same function, so any change to the columns or
  // draws changes the file and its check together.
  std::vector<std::string> f;
  f.reserve(kCols);
  if (row == 0) {
    for (auto h : kHeader) f.emplace_back(h);
    return f;
  }
  // The row number is mixed into the seed, so each row starts from its own state and no draws
  // carry over between rows. CheckRow can therefore rebuild row 777 without making rows 1 to 776.
  SplitMix64 g{kSeed ^ (static_cast<std::uint64_t>(row) * 0xD1B54A32D192ED03ULL)};
  const int region = g.Below(static_cast<int>(kRegions.size()));
  char buf[64];

  // For region 0 and row 5 this prints "2311000005". region + 11 runs from 11 to 27, and six
  // digits hold every row up to 100000.
  std::snprintf(buf, sizeof buf, "23%02d%06d", region + 11, row);
  f.emplace_back(buf);                                        // 응시번호
  f.push_back(Name(g));                                       // 성명
  f.emplace_back(g.Chance(80) ? "남" : "여");                 // 성별
  f.push_back(Date(g.Between(1983, 2004), g.Between(1, 12), g.Between(1, 28)));
  f.emplace_back(kRegions[static_cast<std::size_t>(region)]);  // 응시지역
  f.emplace_back(g.Pick(kFields));                             // 응시분야
  std::snprintf(buf, sizeof buf, "010-%04d-%04d", g.Below(10000), g.Below(10000));
  f.emplace_back(buf);                                         // 연락처
  // Each subject is 3000..10000 hundredths, so the sum written as 필기총점 lies between 150.00 and
  // 500.00.
  int total = 0;
  for (int k = 0; k < 5; ++k) {                                // 필기 다섯 과목
    const int score = g.Between(3000, 10000);
    total += score;
    f.push_back(Hundredths(score));
  }
  f.push_back(Hundredths(total));                              // 필기총점
  const int bonus = g.Below(20);
  // Of the 20 values, 0-1 leave the field empty (10%), 2-15 give "0" (70%), 16-18 give "3" (15%)
  // and 19 gives "5" (5%).
  f.emplace_back(bonus < 2 ? "" : bonus < 16 ? "0" : bonus < 19 ? "3" : "5");  // 가산점
  f.emplace_back(std::to_string(g.Between(1, kDataRows)));     // 필기석차
  f.push_back(Tenths(g.Between(300, 650)));                    // 악력
  f.emplace_back(std::to_string(g.Between(90, 230)));          // 배근력
  f.push_back(Tenths(g.Between(0, 350)));               // 좌전굴
  f.emplace_back(std::to_string(g.Between(180, 290)));         // 제자리멀리뛰기
  f.emplace_back(std::to_string(g.Between(25, 70)));           // 윗몸일으키기
  f.emplace_back(std::to_string(g.Between(20, 100)));          // 왕복오래달리기
  f.emplace_back(std::to_string(g.Between(12, 60)));           // 체력총점
  f.emplace_back(g.Chance(96) ? "적격" : "부적격");            // 인성검사
  // Empty in 3 of 100 rows, otherwise 20.0 to 50.0. Only one branch of the conditional draws, so
  // rows use different numbers of draws. That only affects the rest of this row, because each row
  // has its own seed.
  f.push_back(g.Chance(3) ? std::string() : Tenths(g.Between(200, 500)));  // 면접점수
  f.push_back(Hundredths(g.Between(4000, 9800)));              // 최종점수
  f.emplace_back(g.Chance(15) ? "합격" : "불합격");            // 합격여부

  // A typical result reads "서울특별시 중구 중앙로 12, 305호 (중앙동)". The ", " before the room number puts a
  // comma in every data row.
  std::string address(kProvinces[static_cast<std::size_t>(region)]);  // 주소: always has a comma
  address += ' ';
  address += g.Pick(kDistricts);
  address += ' ';
  address += g.Pick(kStreets);
  address += ' ';
  AppendInt(address, g.Between(1, 399));
  address += ", ";
  AppendInt(address, g.Between(101, 1520));
  address += "호 (";
  address += g.Pick(kTowns);
  address += ')';
  f.push_back(std::move(address));

  std::string licences;                                        // 자격증: a list, often empty
  const int count = g.Below(5);
  for (int k = 0; k < count; ++k) {
    if (k) licences += ", ";
    licences += g.Pick(kLicences);
  }
  f.push_back(std::move(licences));
  f.emplace_back(g.Chance(60) ? g.Pick(kRemarks) : std::string_view());  // 비고
  f.push_back(Date(2023, 3, g.Between(2, 24)));                // 접수일
  return f;
}

// The file as our own writer puts it: CP949, fields quoted by the writer's
// rule, CR LF after every line.
std::string MakeFileBytes() {
  // Each line is built in UTF-8 and converted as a whole before it is appended. The reserve only
  // spares early reallocations; bytes still grows past it if the file is larger.
  std::string bytes, line;
  bytes.reserve(26u << 20);
  for (int r = 0; r <= kDataRows; ++r) {
    line.clear();
    const auto fields = RowTexts(r);
    for (int c = 0; c < kCols; ++c) {
      if (c) line.push_back(',');
      kestrova::grid::AppendCsvField(line, fields[static_cast<std::size_t>(c)]);
    }
    line += "\r\n";
    // A false return means the line holds text with no CP949 form. The exception ends in main's
    // handler, which prints it and exits with status 1.
    if (!kestrova::text::AppendUtf8AsCp949(bytes, line))
      throw std::runtime_error("row " + std::to_string(r) + " has no CP949 form");
  }
  return bytes;
}

bool CheckRow(const SheetGrid& grid, int row) {
  const auto expected = RowTexts(row);
  for (int c = 0; c < kCols; ++c) {
    if (grid.CellView(c, row) != expected[static_cast<std::size_t>(c)]) {
      std::fprintf(stderr, "csv_bench: cell (%d,%d) is \"%s\", expected \"%s\"\n", c, row,
                   grid.Cells(c, row).c_str(), expected[static_cast<std::size_t>(c)].c_str());
      return false;
    }
  }
  return true;
}

// The child: one load in a fresh process. Prints "LOAD <seconds> <peak growth bytes>".
int ChildLoad(const char* path) {
  // VmRSS is read after the empty grid exists and before the load. VmHWM is the process's peak
  // resident size, so peak - before is the growth caused by the load only because nothing earlier
  // in this fresh process raised that peak.
  SheetGrid grid;
  const long long before = StatusBytes("VmRSS");
  const auto t0 = std::chrono::steady_clock::now();
  grid.LoadFromCSV(path);
  const double seconds = Seconds(t0);
  const long long peak = StatusBytes("VmHWM");
  // A negative reading is taken as the field being absent. Nothing is printed to stdout, so Run
  // sees a failed load.
  if (before < 0 || peak < 0) {
    std::fprintf(stderr, "csv_bench: /proc/self/status has no VmRSS/VmHWM\n");
    return 1;
  }
  if (grid.RowCount() != kDataRows + 1 || grid.ColCount() != kCols) {
    std::fprintf(stderr, "csv_bench: loaded %d rows x %d columns, expected %d x %d\n", grid.RowCount(),
                 grid.ColCount(), kDataRows + 1, kCols);
    return 1;
  }
  // A wrong decoding would already show in the header, so it is checked before any data row.
  if (grid.Cells(1, 0) != "성명") {
    std::fprintf(stderr, "csv_bench: header cell (1,0) decodes as \"%s\"\n", grid.Cells(1, 0).c_str());
    return 1;
  }
  // Checks the header, the first two data rows, rows 777 and 50000, and the last two. Each row is
  // rebuilt on its own from its seed.
  for (int row : {0, 1, 2, 777, 50000, kDataRows - 1, kDataRows})
    if (!CheckRow(grid, row)) return 1;
  // Run parses this line with "LOAD %lf %lld", so the two must change together.
  std::printf("LOAD %.6f %lld\n", seconds, peak - before);
  return 0;
}


// Exit 3 means pandas is absent, and Run only skips the comparison; exit 4, a wrong shape, fails
// the benchmark. dtype=str with keep_default_na=False keeps every field as its text, with empty
// cells as empty strings. The header becomes the column names, so the shape is 100000 by 30.
constexpr const char* kPandasSnippet = R"(
import sys, time
try:
    import pandas
except ImportError:
    sys.exit(3)
best = None
for _ in range(3):
    t = time.perf_counter()
    df = pandas.read_csv(sys.argv[1], encoding="cp949", dtype=str, keep_default_na=False)
    t = time.perf_counter() - t
    if df.shape != (100000, 30):
        print("pandas read %r" % (df.shape,), file=sys.stderr)
        sys.exit(4)
    del df
    best = t if best is None else min(best, t)
print("%.6f" % best)
)";

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes the file once and takes the best of kRuns child loads. It then loads once in this process
// to time kRuns saves and checks the saved bytes. Pandas is timed when available, then the BENCH
// lines are printed; a failure returns 1 before any of them.
int Run() {
  TempFolder folder;
  const fs::path csv = folder.path / "applicants.csv";
  const std::string bytes = MakeFileBytes();
  {
    std::ofstream out(csv, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
      std::fprintf(stderr, "csv_bench: cannot write %s\n", csv.c_str());
      return 1;
    }
  }
  const double fileBytes = static_cast<double>(bytes.size());

  // Loading, each time in a fresh process; the first run also warms the page cache.
  double bestLoad = std::numeric_limits<double>::max();
  // Time and growth are minimised separately, so the two best figures may come from different
  // runs.
  long long bestGrowth = std::numeric_limits<long long>::max();
  for (int i = 0; i < kRuns; ++i) {
    std::string out;
    // /proc/self/exe starts this same program again with --load, so its main goes to ChildLoad.
    // The LOAD line it prints is what out is parsed for.
    const int rc = RunCaptured({"/proc/self/exe", "--load", csv.string()}, out);
    double seconds = 0;
    long long growth = 0;
    // A non-zero status, or output without a LOAD line, stops the benchmark instead of reporting
    // partial figures.
    if (rc != 0 || std::sscanf(out.c_str(), "LOAD %lf %lld", &seconds, &growth) != 2) {
      std::fprintf(stderr, "csv_bench: the loading process failed (status %d)\n", rc);
      return 1;
    }
    bestLoad = std::min(bestLoad, seconds);
    bestGrowth = std::min(bestGrowth, growth);
  }

  // Saving what was loaded.
  double bestSave = std::numeric_limits<double>::max();
  const fs::path saved = folder.path / "saved.csv";
  {
    SheetGrid grid;
    grid.LoadFromCSV(csv);
    for (int i = 0; i < kRuns; ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      grid.SaveToCSV(saved);
      bestSave = std::min(bestSave, Seconds(t0));
    }
  }
  // The writer's rule made the file, so the saved copy must match byte for byte.
  if (ReadAll(saved) != bytes) {
    std::fprintf(stderr, "csv_bench: the saved file differs from the loaded one\n");
    return 1;
  }

  // Stays -1 when the comparison is skipped; only a positive value prints the pandas lines.
  double pandasSeconds = -1;
  const std::string python = "/usr/bin/python3";
  if (::access(python.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "csv_bench: %s not found, pandas comparison skipped\n", python.c_str());
  } else {
    std::string out;
    const int rc = RunCaptured({python, "-c", kPandasSnippet, csv.string()}, out);
    if (rc == 3) {
      std::fprintf(stderr, "csv_bench: pandas not installed for %s, pandas comparison skipped\n",
                   python.c_str());
    } else if (rc != 0 || std::sscanf(out.c_str(), "%lf", &pandasSeconds) != 1 || pandasSeconds <= 0) {
      std::fprintf(stderr, "csv_bench: pandas failed to read the file (status %d)\n", rc);
      return 1;
    }
  }

  std::printf("BENCH csv_file_mb %.2f MB\n", fileBytes / 1e6);
  std::printf("BENCH csv_load_100k_s %.4f s\n", bestLoad);
  std::printf("BENCH csv_save_100k_s %.4f s\n", bestSave);
  // Peak growth divided by file size: a 20 MB file and 60 MB of growth print 3.000 x.
  std::printf("BENCH csv_load_100k_rss_ratio %.3f x\n", static_cast<double>(bestGrowth) / fileBytes);
  if (pandasSeconds > 0) {
    std::printf("BENCH pandas_load_100k_s %.4f s\n", pandasSeconds);
    std::printf("BENCH csv_load_100k_vs_pandas_ratio %.3f x\n", bestLoad / pandasSeconds);
  }
  return 0;
}

}  // namespace

// --load FILE runs one child load and --make FILE only writes the benchmark's file. Anything else,
// including either flag without its file, runs the whole benchmark.
int main(int argc, char** argv) {
  try {
    if (argc == 3 && std::strcmp(argv[1], "--load") == 0) return ChildLoad(argv[2]);
    // The benchmark's file on its own, for profiling the loading.
    if (argc == 3 && std::strcmp(argv[1], "--make") == 0) {
      const std::string bytes = MakeFileBytes();
      std::ofstream out(argv[2], std::ios::binary);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      return out.flush() ? 0 : 1;
    }
    return Run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "csv_bench: %s\n", e.what());
    return 1;
  }
}

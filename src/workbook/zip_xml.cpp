#include "workbook/zip_xml.h"

#include <exception>
#include <memory>

#include "text/strings.h"
#include "workbook/number_format.h"

namespace kestrova::workbook::zipxml {

namespace {

constexpr std::size_t kChunk = 256 * 1024;

// One part, inflated piece by piece, with the size and ratio checks that stop
// a decompression bomb before it costs much.
class PartStream {
 public:
  PartStream(Archive& archive, const std::string& part) : archive_(archive), part_(part) {
    const zip_int64_t index = archive.Locate(part);
    if (index < 0) Fail("필요한 부분 " + Quoted(part) + "이(가) 파일에 없습니다");
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive.Handle(), static_cast<zip_uint64_t>(index), 0, &st) != 0)
      Fail("압축 목록이 손상되었습니다 (" + part + ")");
    if ((st.valid & ZIP_STAT_COMP_SIZE) != 0) compressed_ = st.comp_size;
    archive.CountCompressed(compressed_);
    if ((st.valid & ZIP_STAT_SIZE) != 0 && st.size > archive.Limits().maxPartBytes) TooLarge();
    file_ = zip_fopen_index(archive.Handle(), static_cast<zip_uint64_t>(index), 0);
    if (file_ == nullptr) {
      const int code = zip_error_code_zip(zip_get_error(archive.Handle()));
      if (code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_ENCRNOTSUPP)
        Fail("암호가 걸린 부분이 있습니다 (" + part + ")");
      if (code == ZIP_ER_COMPNOTSUPP) Fail("지원하지 않는 압축 방식입니다 (" + part + ")");
      Fail("압축된 부분을 열 수 없습니다 (" + part + ")");
    }
  }
  ~PartStream() {
    if (file_ != nullptr) zip_fclose(file_);
  }
  PartStream(const PartStream&) = delete;
  PartStream& operator=(const PartStream&) = delete;

  // Up to cap inflated bytes into buf; 0 at the end of the part.
  std::size_t Read(char* buf, std::size_t cap) {
    const zip_int64_t n = zip_fread(file_, buf, cap);
    if (n < 0) Fail("압축된 데이터가 손상되었거나 잘렸습니다 (" + part_ + ")");
    const auto got = static_cast<std::uint64_t>(n);
    read_ += got;
    const XlsxLimits& lim = archive_.Limits();
    if (read_ > lim.maxPartBytes) TooLarge();
    if (read_ > lim.ratioCheckFrom && Archive::RatioAbove(read_, compressed_, lim.maxRatio))
      Fail("압축률이 비정상적으로 높은 부분이 있습니다 (" + part_ + ", " + Archive::RatioText(lim.maxRatio) +
           " 초과; 손상되었거나 악의적으로 만든 파일일 수 있습니다)");
    archive_.Count(got);
    return static_cast<std::size_t>(n);
  }

 private:
  [[noreturn]] void TooLarge() const {
    Fail("압축을 풀면 지나치게 커지는 부분이 있습니다 (" + part_ + ", 최대 " +
         std::to_string(archive_.Limits().maxPartBytes) + "바이트; 손상되었거나 악의적으로 만든 파일일 수 있습니다)");
  }

  Archive& archive_;
  std::string part_;
  zip_file_t* file_ = nullptr;
  std::uint64_t compressed_ = 0;
  std::uint64_t read_ = 0;
};

struct ParseState {
  XML_Parser parser = nullptr;
  XmlHandler* handler = nullptr;
  int depth = 0;
  int maxDepth = 0;
  bool stopped = false;
  std::string failure;
  std::exception_ptr error;

  void Stop(std::string why) {
    if (!stopped) failure = std::move(why);
    stopped = true;
    XML_StopParser(parser, XML_FALSE);
  }
  void Stop(std::exception_ptr e) {
    if (!stopped) error = e;
    stopped = true;
    XML_StopParser(parser, XML_FALSE);
  }
};

// Exceptions must not cross expat's C frames: handlers catch them here and
// the parse loop throws them again.
void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** atts) {
  auto* st = static_cast<ParseState*>(data);
  if (st->stopped) return;
  if (++st->depth > st->maxDepth) {
    st->Stop(std::string("XML이 지나치게 깊게 중첩되어 있습니다"));
    return;
  }
  try {
    st->handler->Start(LocalName(name), atts);
  } catch (...) {
    st->Stop(std::current_exception());
  }
}

void XMLCALL OnEnd(void* data, const XML_Char* name) {
  auto* st = static_cast<ParseState*>(data);
  if (st->stopped) return;
  --st->depth;
  try {
    st->handler->End(LocalName(name));
  } catch (...) {
    st->Stop(std::current_exception());
  }
}

void XMLCALL OnText(void* data, const XML_Char* s, int len) {
  auto* st = static_cast<ParseState*>(data);
  if (st->stopped || !st->handler->wantText) return;
  try {
    st->handler->Text(std::string_view(s, static_cast<std::size_t>(len)));
  } catch (...) {
    st->Stop(std::current_exception());
  }
}

// Workbook parts never declare a DTD; refusing one removes entity expansion
// (the "billion laughs") and external entities altogether.
void XMLCALL OnDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  static_cast<ParseState*>(data)->Stop(std::string("허용되지 않는 문서 형식 선언(DTD)이 있습니다"));
}

void XMLCALL OnEntityDecl(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                          const XML_Char*, const XML_Char*) {
  static_cast<ParseState*>(data)->Stop(std::string("허용되지 않는 엔터티 선언이 있습니다"));
}

struct ParserFree {
  void operator()(XML_ParserStruct* p) const { XML_ParserFree(p); }
};

}  // namespace

void ParsePart(Archive& archive, const std::string& part, XmlHandler& handler) {
  PartStream in(archive, part);
  std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreate(nullptr));
  if (!parser) Fail("메모리가 부족합니다");
  XML_Parser p = parser.get();
  ParseState st;
  st.parser = p;
  st.handler = &handler;
  st.maxDepth = archive.Limits().maxDepth;
  XML_SetUserData(p, &st);
  XML_SetElementHandler(p, OnStart, OnEnd);
  XML_SetCharacterDataHandler(p, OnText);
  XML_SetStartDoctypeDeclHandler(p, OnDoctype);
  XML_SetEntityDeclHandler(p, OnEntityDecl);
  XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
#ifdef XML_DTD  // refused above anyway; the library's own guard as a second line
  XML_SetBillionLaughsAttackProtectionMaximumAmplification(p, 20.0f);
#endif

  // The parser reads an unfinished tag again from its start with every new
  // piece of input, so a tag (or comment) spanning many pieces would cost
  // their square: what it holds unread is bounded instead. Between pieces
  // its position is just past the last thing it read whole. With pieces no
  // larger than that bound, a token of more than twice the bound is caught
  // wherever it lies.
  const std::uint64_t maxHeld = archive.Limits().maxTokenBytes;
  const std::size_t chunk = static_cast<std::size_t>(std::clamp<std::uint64_t>(maxHeld, 4096, kChunk));
  std::uint64_t fed = 0;
  for (;;) {
    auto* buf = static_cast<char*>(XML_GetBuffer(p, static_cast<int>(chunk)));
    if (buf == nullptr) Fail("메모리가 부족합니다");
    const std::size_t n = in.Read(buf, chunk);
    fed += n;
    if (XML_ParseBuffer(p, static_cast<int>(n), n == 0 ? XML_TRUE : XML_FALSE) != XML_STATUS_OK) {
      if (st.error) std::rethrow_exception(st.error);
      if (!st.failure.empty()) Fail(Quoted(part) + ": " + st.failure);
      Fail(Quoted(part) + "의 XML이 올바르지 않습니다 (" + std::to_string(XML_GetCurrentLineNumber(p)) + "행 " +
           std::to_string(XML_GetCurrentColumnNumber(p) + 1) + "열)");
    }
    if (const XML_Index at = XML_GetCurrentByteIndex(p); at >= 0 && fed - static_cast<std::uint64_t>(at) > maxHeld)
      Fail(Quoted(part) + "에 지나치게 긴 태그나 주석이 있습니다 (최대 " + std::to_string(maxHeld) + "바이트)");
    if (n == 0) break;
  }
}

void Fail(const std::string& reason) { throw WorkbookError("엑셀 파일을 읽을 수 없습니다: " + reason); }

std::string Quoted(std::string_view s) { return "'" + std::string(s) + "'"; }

// An XML boolean as writers spell it: blanks around it are allowed (the
// schema collapses them) and some writers capitalise it ("True"). Lost flags
// are not harmless: a 1904-system workbook read as a 1900 one shows every
// date four years and a day early.
std::string_view BooleanText(const char* v) { return text::Trim(v == nullptr ? std::string_view() : std::string_view(v)); }

using text::EqualsNoCase;

bool Truthy(const char* v) {
  const std::string_view s = BooleanText(v);
  return s == "1" || EqualsNoCase(s, "true");
}
// "2023-03-15", "2023-03-15T10:30:00(.000)(Z)", "10:30:00" -> serial number.
bool ParseIsoDate(std::string_view s, bool date1904, double& serial) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0;
  double sec = 0;
  auto num = [&](std::size_t at, std::size_t len, int& out) {
    if (at + len > s.size()) return false;
    out = 0;
    for (std::size_t k = at; k < at + len; ++k) {
      if (s[k] < '0' || s[k] > '9') return false;
      out = out * 10 + (s[k] - '0');
    }
    return true;
  };
  std::size_t i = 0;
  bool hasDate = false;
  if (s.size() >= 10 && s[4] == '-' && s[7] == '-') {
    if (!num(0, 4, y) || !num(5, 2, mo) || !num(8, 2, d) || mo < 1 || mo > 12 || d < 1 || d > 31) return false;
    hasDate = true;
    i = 10;
    if (i < s.size() && (s[i] == 'T' || s[i] == ' ')) ++i;
  }
  if (i < s.size() && s[i] != 'Z' && s[i] != '+' && s[i] != '-') {
    if (!num(i, 2, h) || i + 2 >= s.size() || s[i + 2] != ':' || !num(i + 3, 2, mi)) return false;
    i += 5;
    if (i < s.size() && s[i] == ':') {
      std::size_t j = i + 1;
      while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == '.')) ++j;
      if (!ParseNumber(s.substr(i + 1, j - i - 1), sec)) return false;
      i = j;
    }
  }
  if (!hasDate && i == 0) return false;
  const double fraction = (h * 3600.0 + mi * 60.0 + sec) / 86400.0;
  serial = hasDate ? DateSerial(y, mo, d, fraction, date1904) : fraction;
  return true;
}

namespace {

// Of merged ranges that overlap (a damaged file), the one starting higher up
// is kept. Per column the lowest row covered so far is kept in a segment
// tree with range-max update and query, so a file with many ranges costs
// n log n.
class ColumnCover {
 public:
  ColumnCover() : max_(4 * kMaxCols, -1), tag_(4 * kMaxCols, -1) {}
  int Query(int l, int r) const { return Query(1, 0, kMaxCols - 1, l, r); }
  void Raise(int l, int r, int v) { Raise(1, 0, kMaxCols - 1, l, r, v); }

 private:
  int Query(int node, int lo, int hi, int l, int r) const {
    if (r < lo || hi < l) return -1;
    if (l <= lo && hi <= r) return max_[static_cast<std::size_t>(node)];
    const int mid = (lo + hi) / 2;
    return std::max(
        {tag_[static_cast<std::size_t>(node)], Query(2 * node, lo, mid, l, r), Query(2 * node + 1, mid + 1, hi, l, r)});
  }
  void Raise(int node, int lo, int hi, int l, int r, int v) {
    if (r < lo || hi < l) return;
    auto& mx = max_[static_cast<std::size_t>(node)];
    mx = std::max(mx, v);
    if (l <= lo && hi <= r) {
      auto& tg = tag_[static_cast<std::size_t>(node)];
      tg = std::max(tg, v);
      return;
    }
    const int mid = (lo + hi) / 2;
    Raise(2 * node, lo, mid, l, r, v);
    Raise(2 * node + 1, mid + 1, hi, l, r, v);
  }
  std::vector<int> max_, tag_;
};

}  // namespace

std::vector<Range> WithoutOverlaps(std::vector<Range> merges) {
  if (merges.size() < 2) return merges;
  std::vector<std::size_t> order(merges.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return merges[a].firstRow < merges[b].firstRow; });
  ColumnCover cover;
  std::vector<bool> keep(merges.size(), false);
  for (std::size_t i : order) {
    const Range& m = merges[i];
    if (cover.Query(m.firstCol, m.lastCol) >= m.firstRow) continue;
    cover.Raise(m.firstCol, m.lastCol, m.lastRow);
    keep[i] = true;
  }
  std::vector<Range> out;
  for (std::size_t i = 0; i < merges.size(); ++i)
    if (keep[i]) out.push_back(merges[i]);
  return out;
}

}  // namespace kestrova::workbook::zipxml

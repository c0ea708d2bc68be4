// The plumbing the zipped XML spreadsheet readers share (.xlsx, .ods): the
// archive with its size and ratio checks, parts streamed into expat with
// DTDs refused and depth and token size bounded, and the small parsers of
// values both formats write the same way.
#pragma once

#include <expat.h>
#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "workbook/workbook.h"
#include "workbook/xlsx_reader.h"

namespace kestrova::workbook::zipxml {

namespace fs = std::filesystem;

inline constexpr int kMaxRows = 1048576;
inline constexpr int kMaxCols = 16384;

// Throws WorkbookError with the reason after the common Korean lead.
[[noreturn]] void Fail(const std::string& reason);
std::string Quoted(std::string_view s);

class Archive {
 public:
  Archive(const fs::path& file, const XlsxLimits& limits, const XlsxThreads& threads = {})
      : limits_(limits), threads_(threads) {
    int error = 0;
    zip_ = zip_open(file.c_str(), ZIP_RDONLY, &error);
    if (zip_ != nullptr) return;
    switch (error) {
      case ZIP_ER_NOZIP:
        Fail("엑셀 통합 문서(.xlsx)나 ODS 스프레드시트(.ods) 형식이 아니거나 파일 끝부분이 잘렸습니다");
      case ZIP_ER_INCONS:
        Fail("파일이 손상되었습니다 (압축 목록이 맞지 않습니다)");
      case ZIP_ER_NOENT:
      case ZIP_ER_OPEN:
      case ZIP_ER_READ:
        Fail("파일을 열 수 없습니다 (" + file.string() + ")");
      case ZIP_ER_MEMORY:
        Fail("메모리가 부족합니다");
      default:
        Fail("압축 파일을 열 수 없습니다 (오류 코드 " + std::to_string(error) + ")");
    }
  }
  ~Archive() {
    if (zip_ != nullptr) zip_discard(zip_);
  }
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  // Part names are compared without regard to case, as packages define them.
  zip_int64_t Locate(const std::string& part) {
    const zip_int64_t i = zip_name_locate(zip_, part.c_str(), 0);
    if (i >= 0) return i;
    // The library compares without case one entry after another; an index
    // made once keeps many parts in many entries from costing their product.
    if (!folded_) {
      folded_.emplace();
      const zip_int64_t n = zip_get_num_entries(zip_, 0);
      for (zip_int64_t k = 0; k < n; ++k)
        if (const char* name = zip_get_name(zip_, static_cast<zip_uint64_t>(k), 0))
          folded_->emplace(Folded(name), k);
    }
    const auto it = folded_->find(Folded(part));
    return it != folded_->end() ? it->second : -1;
  }
  bool Has(const std::string& part) { return Locate(part) >= 0; }

  zip_t* Handle() const { return zip_; }
  const XlsxLimits& Limits() const { return limits_; }
  const XlsxThreads& Threads() const { return threads_; }

  // Counts what a part inflates to against the limits of the whole archive.
  void Count(std::uint64_t inflated) {
    totalRead_ += inflated;
    if (totalRead_ > limits_.maxTotalBytes)
      Fail("압축을 푼 내용이 모두 합쳐 지나치게 큽니다 (최대 " + std::to_string(limits_.maxTotalBytes) +
           "바이트; 손상되었거나 악의적으로 만든 파일일 수 있습니다)");
    if (totalRead_ > limits_.ratioCheckFrom && RatioAbove(totalRead_, totalCompressed_, limits_.maxRatio))
      Fail("압축률이 비정상적으로 높습니다 (모든 부분을 합쳐 " + RatioText(limits_.maxRatio) +
           " 초과; 손상되었거나 악의적으로 만든 파일일 수 있습니다)");
  }
  void CountCompressed(std::uint64_t bytes) { totalCompressed_ += bytes; }

  static bool RatioAbove(std::uint64_t inflated, std::uint64_t compressed, double ratio) {
    return static_cast<double>(inflated) > ratio * static_cast<double>(std::max<std::uint64_t>(compressed, 1));
  }
  static std::string RatioText(double ratio) { return std::to_string(std::lround(ratio)) + ":1"; }

 private:
  static std::string Folded(std::string_view name) {
    std::string out(name);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }

  zip_t* zip_ = nullptr;
  const XlsxLimits& limits_;
  XlsxThreads threads_;
  std::uint64_t totalRead_ = 0;
  std::uint64_t totalCompressed_ = 0;
  std::optional<std::unordered_map<std::string, zip_int64_t>> folded_;
};

inline std::string_view LocalName(const char* name) {
  const char* colon = std::strrchr(name, ':');
  return colon != nullptr ? std::string_view(colon + 1) : std::string_view(name);
}

// The value of an attribute by its local name, or null.
inline const char* Attr(const XML_Char** atts, std::string_view local) {
  for (; atts[0] != nullptr; atts += 2)
    if (LocalName(atts[0]) == local) return atts[1];
  return nullptr;
}
class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  virtual void Start(std::string_view name, const XML_Char** atts) = 0;
  virtual void End(std::string_view name) = 0;
  virtual void Text(std::string_view) {}
  bool wantText = false;  // set while the handler collects character data
};

// Streams one part of the archive through the handler; throws WorkbookError
// for a missing part, broken XML, a DTD, or a bound crossed. The handler is
// always called on the calling thread (see XlsxThreads for the other one).
void ParsePart(Archive& archive, const std::string& part, XmlHandler& handler);

template <typename T>
bool ParseNumber(std::string_view s, T& out) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
    s.remove_suffix(1);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  const auto res = std::from_chars(s.data(), s.data() + s.size(), out);
  return res.ec == std::errc() && res.ptr == s.data() + s.size();
}

// An XML boolean, blanks and letter case allowed ("1", "true", " True ").
std::string_view BooleanText(const char* v);
bool Truthy(const char* v);

// "2023-03-15", "2023-03-15T10:30:00(.000)(Z)", "10:30:00" -> serial number.
bool ParseIsoDate(std::string_view s, bool date1904, double& serial);

// Of merged ranges that overlap (a damaged file), the one starting higher up
// is kept.
std::vector<Range> WithoutOverlaps(std::vector<Range> merges);

}  // namespace kestrova::workbook::zipxml

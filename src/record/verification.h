// Checking a processing record: the hash chain, and every recorded output
// file against its checksum. Used by `kestrova-batch verify` and the
// window's "처리기록" sheet.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "grid/sheet_grid.h"
#include "record/processing_record.h"

namespace kestrova::record {

inline constexpr std::string_view kSameMark = "일치";
inline constexpr std::string_view kChangedMark = "변경됨";
inline constexpr std::string_view kMissingMark = "없음";
inline constexpr std::string_view kSupersededMark = "대체됨";
inline constexpr std::string_view kNoFilesMark = "파일 없음";  // an entry that wrote no file

enum class OutputState { Same, Changed, Missing, Superseded };

struct OutputCheck {
  FileFact fact{};
  OutputState state = OutputState::Same;
  int supersededBy = 0;  // the newer entry that wrote the same file
};

struct EntryCheck {
  const StoredEntry* entry = nullptr;
  std::vector<OutputCheck> outputs;  // its output files (results kept in the window have none)
  // "변경됨" when any output changed, else "없음" when any is gone, else
  // "일치" when any was compared, else "대체됨" when later runs rewrote
  // them all, else "파일 없음".
  std::string_view Mark() const;
};

struct Verification {
  std::filesystem::path file;
  RecordContents contents;
  std::vector<EntryCheck> entries;  // in file order
  int same = 0, changed = 0, missing = 0, superseded = 0;  // outputs

  // Nothing changed, the chain holds, no line is damaged, it is a record.
  bool Passed() const;
};

// Reads FOLDER/처리기록.csv and checks it. An output is compared only with
// the newest entry that wrote it: the window rewrites some files on every
// run, and only a change after the last run is a change. Throws
// text::FileError when there is no record or it cannot be read.
Verification VerifyRecord(const std::filesystem::path& folder);

// What `verify` prints: the record, one line per entry with its mark and one
// per output file, the damaged lines, the chain and the verdict.
std::string VerificationReport(const Verification& v, std::string_view shownFile);

// The closing line alone ("검증 결과: …").
std::string VerificationVerdict(const Verification& v);

// The record as a sheet, newest first: 번호, 시각, 명령, 검증 (filled when a
// verification is given), 건수, 모드, 출력, 입력, 설정, 해시. Damaged lines
// appear where they are, with their problem under 명령.
grid::SheetGrid RecordSheet(const RecordContents& contents, const Verification* verification = nullptr);

// Column of the marks in RecordSheet.
inline constexpr int kRecordSheetMarkColumn = 3;

}  // namespace kestrova::record

/*
 * Tests the legacy spreadsheet reader in two ways: fixture files made by an independent writer are
 * read through ReadXls and ReadWorkbook, and BIFF streams are built by hand with the xlstest
 * builders and fed to ReadXlsStream. The helpers Text, Look and MessageOf turn a cell, its style
 * or a failed read into one string, so each table-driven case compares plain strings. Error cases
 * look for a fragment of the Korean message, not the whole text. Limit cases first read each
 * stream with default XlsLimits and then lower one limit, so that limit alone explains the
 * failure.
 */
#include "workbook/xls_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "python_probe.h"
#include "workbook/number_format.h"
#include "workbook/workbook_io.h"
#include "xls_test_support.h"

namespace kestrova::workbook {
namespace {

namespace fs = std::filesystem;
using namespace xlstest;
using probe::ScratchFolder;

// The fixture folder comes from the KESTROVA_FIXTURES macro, so these tests depend on the build
// defining it.
fs::path Fixture(const std::string& name) { return fs::path(KESTROVA_FIXTURES) / name; }

// ParseCellName gives zero-based indices: "A7" becomes row 6, column 0, which is why the Boolean
// check below uses Find(6, 0). The sentinel strings let an expectation state that a cell is
// absent. A sheet index past the end throws from at() instead.
std::string Text(const Workbook& book, int sheet, const std::string& ref) {
  int r = 0, c = 0;
  if (!ParseCellName(ref, r, c)) return "(bad reference)";
  const Cell* cell = book.sheets.at(static_cast<std::size_t>(sheet)).Find(r, c);
  return cell == nullptr ? "(none)" : CellText(book, *cell, true);
}

// Gives the same compact description the expectations spell out, e.g. "bold font=Arial/10
// h=center", built from the style the cell points to.
std::string Look(const Workbook& book, int sheet, const std::string& ref) {
  int r = 0, c = 0;
  if (!ParseCellName(ref, r, c)) return "(bad reference)";
  const Cell* cell = book.sheets.at(static_cast<std::size_t>(sheet)).Find(r, c);
  return cell == nullptr ? "(none)" : Describe(book.StyleOf(*cell));
}

// Only WorkbookError is caught, so any other exception still fails the test. A read that returns
// normally gives "(no error)", which cases use as their expected message.
std::string MessageOf(const std::function<void()>& read) {
  try {
    read();
  } catch (const WorkbookError& e) {
    return e.what();
  }
  return "(no error)";
}

// --- files written by an independent writer ---------------------------------------------

TEST(ReadXls, StyledWorkbookCellsAndLooks) {
  // The fixture is read once, and every case checks both the displayed text and the look of one
  // cell.
  const Workbook book = ReadXls(Fixture("xls_styled.xls"));
  struct Case {
    std::string ref, text, look;
  };
  // A1, C2 and D1 all lie in the merged header ranges A1:C2 and D1:E2 checked in the next test, so
  // they share this look.
  const std::string title = "bold font=Arial/14 fill=FFFF00 h=center v=center border=thin,thin,thin,double/0000FF";
  const std::vector<Case> cases = {
      {"A1", "소방공무원 채용시험", title},
      {"C2", "", title},  // covered by the merged header, with its look
      {"D1", "필기", title},
      {"A3", "번호", "bold font=Arial/10 color=FFFFFF fill=123456 h=center"},  // a colour of the file's palette
      {"A4", "1", "font=Arial/10"},
      {"B4", "김철수", "font=Arial/10"},
      {"C4", "87.50", "font=Arial/10 h=right fmt=#,##0.00"},
      {"C5", "-3.00", "font=Arial/10 h=right fmt=#,##0.00"},
      {"D4", "2023-05-16", "font=Arial/10 fmt=yyyy-mm-dd"},
      {"D5", "2024-02-29", "font=Arial/10 fmt=yyyy-mm-dd"},
      {"A6", "123456789", "font=Arial/10"},
      {"B6", "Ünïcode ✓", "font=Arial/10"},
      {"E6", "줄\n바꿈", "font=Arial/10 v=top wrap"},
      {"A7", "TRUE", "font=Arial/10"},
      {"B7", "", "font=Arial/10"},  // a formula saved without its result
      {"A8", "기울임", "italic font=Arial/10"},
      {"B8", "밑줄", "underline font=Arial/10"},
      {"C8", "빨강", "font=Arial/10 color=FF0000"},
      {"D8", "취소선", "strike font=Arial/10"},
      {"E8", "굴림 14", "font=굴림/14"},
      {"A9", "왼쪽", "font=Arial/10 h=left"},
      {"B9", "가운데", "font=Arial/10 h=center v=center"},
      {"C9", "오른쪽", "font=Arial/10 h=right v=top"},
      {"B10", "", "font=Arial/10 fill=00FF00"},  // a blank cell keeps its look
      {"A11", "숨은 행", "font=Arial/10"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Text(book, 0, c.ref), c.text) << c.ref;
    EXPECT_EQ(Look(book, 0, c.ref), c.look) << c.ref;
  }
  // A7 shows "TRUE" but must be stored as a Boolean, not as text.
  EXPECT_EQ(book.sheets[0].Find(6, 0)->type, CellType::Boolean);
  // C4 keeps its unrounded 87.5 even though its format shows "87.50".
  EXPECT_EQ(book.sheets[0].Find(3, 2)->number, 87.5);
  // The third sheet's A1 checks that a percentage format is applied when the text is built.
  EXPECT_EQ(Text(book, 2, "A1"), "87.50%");
}

TEST(ReadXls, StyledWorkbookSheetsAndSizes) {
  const Workbook book = ReadXls(Fixture("xls_styled.xls"));
  ASSERT_EQ(book.sheets.size(), 3u);
  EXPECT_EQ(book.sheets[0].name, "점수표");
  EXPECT_EQ(book.sheets[1].name, "숨김");
  EXPECT_EQ(book.sheets[2].name, "Summary");
  EXPECT_FALSE(book.sheets[0].hidden);
  EXPECT_TRUE(book.sheets[1].hidden);
  // activeSheet is zero-based, so 2 is "Summary".
  EXPECT_EQ(book.activeSheet, 2);
  EXPECT_FALSE(book.date1904);

  const Sheet& s = book.sheets[0];
  std::vector<Range> merges = s.merges;
  // Merges are sorted before comparing because the order the reader stores them in is not part of
  // what is checked. Range lists firstRow, firstCol, lastRow, lastCol, so {0, 0, 1, 2} is A1:C2.
  std::sort(merges.begin(), merges.end(), [](const Range& a, const Range& b) { return a.firstCol < b.firstCol; });
  EXPECT_EQ(merges, (std::vector<Range>{{0, 0, 1, 2}, {0, 3, 1, 4}}));
  EXPECT_EQ(s.colWidths.at(0), 6);
  EXPECT_EQ(s.colWidths.at(1), 20);
  EXPECT_TRUE(s.hiddenCols.at(5));
  EXPECT_EQ(s.rowHeights.at(0), 30);
  // Row 11 (index 10) is hidden, and it is recorded with height 0 while its cell A11 still reads
  // normally.
  EXPECT_EQ(s.rowHeights.at(10), 0);         // hidden
  EXPECT_EQ(s.rowHeights.count(3), 0u);      // default height: not recorded
  EXPECT_EQ(s.defaultRowHeight, 12.75);
  EXPECT_NEAR(s.defaultColWidth, 8.43, 1e-9);
  // Index 0 of the style list comes from the file's normal style, not from a built-in default.
  EXPECT_EQ(book.Styles()[0].font.name, "Arial");  // the file's normal style is the default
  EXPECT_EQ(book.Styles()[0].font.size, 10);
}

TEST(ReadXls, SharedStringsRunningOverContinueRecords) {
  const Workbook book = ReadXls(Fixture("xls_long_strings.xls"));
  const Sheet& s = book.sheets[0];
  // 9000 one-byte characters, and 10500 Hangul characters below, are too long for one record, so
  // the table must be joined across CONTINUE records. Row 2001 then checks that strings after the
  // long ones still map to the right indices.
  EXPECT_EQ(s.Find(0, 0)->text, std::string(9000, 'A'));
  std::string hangul;
  for (int i = 0; i < 1500; ++i) hangul += "가나다라마바사";
  EXPECT_EQ(s.Find(1, 0)->text, hangul);
  EXPECT_EQ(s.Find(2001, 0)->text, "문자열 1999");
  // One-byte "BBB" followed by two-byte characters makes the character width change inside a
  // single long string.
  std::string mixed = "BBB";
  for (int i = 0; i < 5000; ++i) mixed += "한";
  EXPECT_EQ(s.Find(2002, 0)->text, mixed);
}

TEST(ReadXls, DateSystem1904) {
  const Workbook book = ReadXls(Fixture("xls_date1904.xls"));
  EXPECT_TRUE(book.date1904);
  EXPECT_EQ(Text(book, 0, "A1"), "2023-05-16");
  // The stored serial is the one for the 1904 system (last argument true), yet the displayed date
  // is the same calendar day.
  EXPECT_EQ(book.sheets[0].Find(0, 0)->number, DateSerial(2023, 5, 16, 0, true));
}

TEST(ReadXls, Biff5WorkbookWithKoreanCodePage) {
  const Workbook book = ReadXls(Fixture("xls_biff5.xls"));
  ASSERT_EQ(book.sheets.size(), 1u);
  EXPECT_EQ(book.sheets[0].name, "시트1");
  EXPECT_EQ(Text(book, 0, "A1"), "성명");
  EXPECT_EQ(Look(book, 0, "A1"), "bold font=굴림/10");
  EXPECT_EQ(Text(book, 0, "A2"), "홍길동");
  EXPECT_EQ(Text(book, 0, "B2"), "91.25");
  EXPECT_EQ(Text(book, 0, "A3"), "김영희");
  EXPECT_EQ(Text(book, 0, "B3"), "88");
}

// The ".dat" name hides the format, so ReadWorkbook must choose the reader from the bytes.
// ReadXlsBytes on the same bytes must agree with it.
TEST(ReadXls, ReadWorkbookTakesItByContentWhateverTheName) {
  ScratchFolder dir;
  fs::copy_file(Fixture("xls_biff5.xls"), dir / "성적.dat");
  const Workbook book = ReadWorkbook(dir / "성적.dat");
  EXPECT_EQ(Text(book, 0, "A2"), "홍길동");
  const Workbook same = ReadXlsBytes(ReadFile(Fixture("xls_biff5.xls")));
  EXPECT_EQ(Text(same, 0, "A2"), "홍길동");
}

TEST(ReadXls, DamagedFilesGiveAKoreanMessage) {
  struct Case {
    std::string file, message;
  };
  const std::vector<Case> cases = {
      {"xls_bad_truncated.xls", "파일 구조가 손상되었거나 잘렸습니다"},
      {"xls_bad_not_ole.xls", "파일 구조가 손상되었거나 잘렸습니다"},
      {"xls_bad_fat_loop.xls", "끝까지 읽을 수 없습니다"},
      {"xls_bad_fat_sector.xls", "파일 구조가 손상되었거나 잘렸습니다"},
      {"xls_bad_stream_size.xls", "통합 문서 스트림이 없습니다"},  // the container drops the entry
      {"xls_bad_record_overrun.xls", "길이가 스트림 끝을 넘습니다"},
      {"xls_bad_sst_count.xls", "201개라고 적혀 있으나 200개뿐입니다"},
      {"xls_bad_string_length.xls", "공유 문자열 표(SST)"},
      {"xls_bad_merge_outside.xls", "병합 범위(2~3행, 1~301열)"},
      {"xls_bad_xf_index.xls", "없는 셀 서식(XF 32767번)"},
      {"xls_bad_font_index.xls", "없는 글꼴(999번)"},
      {"xls_bad_sheet_offset.xls", "위치가 파일 밖을 가리킵니다"},
      // The container library would keep (and never free) what it names.
      {"xls_bad_root_siblings.xls", "파일 구조가 손상되었거나 잘렸습니다"},
  };
  for (const auto& c : cases) {
    const std::string message = MessageOf([&] { ReadWorkbook(Fixture(c.file)); });
    // Every message must carry the shared prefix as well as its own detail.
    EXPECT_NE(message.find("엑셀 파일을 읽을 수 없습니다: "), std::string::npos) << c.file << ": " << message;
    EXPECT_NE(message.find(c.message), std::string::npos) << c.file << ": " << message;
  }
}

TEST(ReadXls, CompoundFilesThatAreNotWorkbooks) {
  ScratchFolder dir;
  // One empty sheet, stored under each name below inside a compound file, so only the stream's
  // name differs between cases.
  const std::string stream = BuildStream({}, {{}});
  struct Case {
    const char* streamName;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"WordDocument", "통합 문서 스트림이 없습니다"},
      {"EncryptedPackage", "암호가 걸린 파일"},
      {"Book", "(no error)"},  // the 95 format's name for it
      {"WORKBOOK", "(no error)"},
  };
  for (const auto& c : cases) {
    const fs::path file = dir / (std::string(c.streamName) + ".xls");
    ASSERT_TRUE(WriteCompoundFile(file, stream, c.streamName));
    const std::string message = MessageOf([&] { ReadXls(file); });
    if (c.message == "(no error)")
      EXPECT_EQ(message, c.message) << c.streamName;
    else
      EXPECT_NE(message.find(c.message), std::string::npos) << c.streamName << ": " << message;
  }
}

TEST(ReadXls, LimitsStopOversizedInput) {
  struct Case {
    std::function<void(XlsLimits&)> lower;
    std::string stream;
    std::string message;
  };
  // A single number in column 200, with style index 15. It passes the default limits but trips a
  // byte limit of 100, a cell-slot limit of 100 (a row at least 201 columns wide) and a style
  // limit of 10, because style 15 has to exist.
  const std::string wide = BuildStream({}, {{Rec(0x0203, At(0, 200, 15) + F64(1))}});
  // One merge record with a count of 2, then ranges as first row, last row, first column, last
  // column: rows 0-1 and rows 2-3, both over columns 0-1. There are no cells, yet the ranges still
  // count against the cell-slot limit below.
  const std::string merged =
      BuildStream({}, {{Rec(0x00E5, Le16(2) + Le16(0) + Le16(1) + Le16(0) + Le16(1) + Le16(2) + Le16(3) + Le16(0) +
                                           Le16(1))}});
  // Three one-character shared strings and no cells, which the cell-slot limit of 2 still catches
  // through the string count.
  const std::string sst =
      BuildStream({Rec(0x00FC, Le32(3) + Le32(3) + Text16(u"a") + Text16(u"b") + Text16(u"c"))}, {{}});
  // Two cells refer to string 0, "가나다" (9 bytes in UTF-8), so the cell text passes a limit of 10.
  const std::string labels = BuildStream({Rec(0x00FC, Le32(1) + Le32(1) + Text16(u"가나다"))},
                                          {{Rec(0x00FD, At(0, 0, 15) + Le32(0)), Rec(0x00FD, At(1, 0, 15) + Le32(0))}});
  // Every column hidden, one setting each: 256 entries and no cell.
  std::vector<std::string> columnInfos;
  // Each setting hides one column with width 2048 (8 × 256). A cell-slot limit of 255 rejects the
  // 256 entries even though no cell exists.
  for (unsigned c = 0; c < 256; ++c) columnInfos.push_back(Rec(0x007D, Le16(c) + Le16(c) + Le16(2048) + Le16(15) + Le16(1) + Le16(0)));
  const std::string columns = BuildStream({}, {columnInfos});
  const std::vector<Case> cases = {
      {[](XlsLimits& l) { l.maxStreamBytes = 100; }, wide, "지나치게 큽니다"},
      {[](XlsLimits& l) { l.maxSheets = 1; }, BuildStream({}, {{}, {}}), "시트가 지나치게 많습니다"},
      {[](XlsLimits& l) { l.maxCellSlots = 100; }, wide, "셀이 지나치게 많습니다"},
      {[](XlsLimits& l) { l.maxMerges = 1; }, merged, "병합 범위가 지나치게 많습니다"},
      {[](XlsLimits& l) { l.maxSharedStrings = 2; }, sst, "공유 문자열이 지나치게 많습니다"},
      {[](XlsLimits& l) { l.maxStyles = 10; }, wide, "셀 서식(XF)이 지나치게 많습니다"},
      {[](XlsLimits& l) { l.maxTotalTextBytes = 10; }, labels, "셀 글자가 모두 합쳐 지나치게 많습니다"},
      // The shared strings and merged ranges of these streams belong to no cell.
      {[](XlsLimits& l) { l.maxCellSlots = 2; }, sst, "공유 문자열이 지나치게 많습니다"},
      // The font name "Arial" and "a", "b", "c": 8 bytes.
      {[](XlsLimits& l) { l.maxTotalTextBytes = 7; }, sst, "글자가 모두 합쳐 지나치게 많습니다"},
      {[](XlsLimits& l) { l.maxCellSlots = 1; }, merged, "셀이 지나치게 많습니다"},
      {[](XlsLimits& l) { l.maxCellSlots = 255; }, columns, "셀이 지나치게 많습니다"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Each stream must first read cleanly with the defaults, so the failure that follows is caused
    // only by the lowered limit.
    EXPECT_EQ(MessageOf([&] { ReadXlsStream(cases[i].stream); }), "(no error)") << "case " << i;
    XlsLimits limits;
    cases[i].lower(limits);
    const std::string message = MessageOf([&] { ReadXlsStream(cases[i].stream, limits); });
    EXPECT_NE(message.find(cases[i].message), std::string::npos) << "case " << i << ": " << message;
  }
  // The stream's size as the container declares it is checked before reading.
  XlsLimits small;
  // The fixture's workbook stream is declared as 4096 bytes, one more than this limit. The message
  // quotes that size, which shows the declared size is checked before the stream is read.
  small.maxStreamBytes = 4095;
  EXPECT_EQ(MessageOf([] { ReadXls(Fixture("xls_styled.xls")); }), "(no error)");
  const std::string message = MessageOf([&] { ReadXls(Fixture("xls_styled.xls"), small); });
  EXPECT_NE(message.find("통합 문서 스트림이 지나치게 큽니다 (4096바이트"), std::string::npos) << message;
}

// --- records made by hand: what the independent writer does not produce ----------------

// The double whose top 30 bits an RK keeps.
std::uint32_t RkOfDouble(double v) {
  // Copying the bytes is how the double's bit pattern is obtained. The two low bits are then
  // cleared because the reader uses them as flags. For 1.5 the upper word is 0x3FF80000, which is
  // exact, so the reader rebuilds 1.5 with no loss.
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return static_cast<std::uint32_t>(bits >> 32) & 0xFFFFFFFCu;
}

TEST(ReadXlsStream, CellRecords) {
  struct Case {
    std::string name;
    std::vector<std::string> records;
    std::vector<std::pair<std::string, std::string>> expected;  // cell, displayed text
  };
  const std::string formulaTail = Le16(0) + Le32(0) + Le16(0);  // flags, cache, no tokens
  // A formula at row 0 of the given column with style 15. Its 8-byte result field goes between the
  // cell header and formulaTail.
  auto formula = [&](unsigned col, const std::string& result) {
    return Rec(0x0006, At(0, col, 15) + result + formulaTail);
  };
  const std::vector<Case> cases = {
      {"RK integer", {Rec(0x027E, At(0, 0, 15) + Le32(1234u << 2 | 2))}, {{"A1", "1234"}}},
      {"RK negative integer", {Rec(0x027E, At(0, 0, 15) + Le32(static_cast<std::uint32_t>(-7) << 2 | 2))},
       {{"A1", "-7"}}},
      {"RK integer / 100", {Rec(0x027E, At(0, 0, 15) + Le32(1234u << 2 | 3))}, {{"A1", "12.34"}}},
      {"RK double", {Rec(0x027E, At(0, 0, 15) + Le32(RkOfDouble(1.5)))}, {{"A1", "1.5"}}},
      {"RK double / 100", {Rec(0x027E, At(0, 0, 15) + Le32(RkOfDouble(1.5) | 1))}, {{"A1", "0.015"}}},
      {"MULRK",
       {Rec(0x00BD, Le16(2) + Le16(1) + Le16(15) + Le32(1u << 2 | 2) + Le16(15) + Le32(2u << 2 | 2) + Le16(15) +
                        Le32(3u << 2 | 2) + Le16(3))},
       {{"B3", "1"}, {"C3", "2"}, {"D3", "3"}}},
      {"NUMBER", {Rec(0x0203, At(4, 3, 15) + F64(-0.000123))}, {{"D5", "-0.000123"}}},
      {"BOOLERR", {Rec(0x0205, At(0, 0, 15) + std::string("\x01\x00", 2)), Rec(0x0205, At(0, 1, 15) + std::string("\x07\x01", 2))},
       {{"A1", "TRUE"}, {"B1", "#DIV/0!"}}},
      {"LABEL in two-byte characters", {Rec(0x0204, At(0, 0, 15) + Text16(u"소방"))}, {{"A1", "소방"}}},
      {"formula results",
       {formula(0, F64(42)), formula(1, std::string("\x01\0\x01\0\0\0\xFF\xFF", 8)),
        formula(2, std::string("\x02\0\x2A\0\0\0\xFF\xFF", 8)), formula(3, std::string("\x03\0\0\0\0\0\xFF\xFF", 8)),
        formula(4, std::string("\0\0\0\0\0\0\xFF\xFF", 8)), Rec(0x04BC, std::string(8, '\0')),
        Rec(0x0207, Text16(u"결과"))},
       {{"A1", "42"}, {"B1", "TRUE"}, {"C1", "#N/A"}, {"D1", ""}, {"E1", "결과"}}},
      {"a text result whose STRING record is missing",
       {formula(0, std::string("\0\0\0\0\0\0\xFF\xFF", 8)), Rec(0x027E, At(0, 1, 15) + Le32(5u << 2 | 2))},
       {{"A1", ""}, {"B1", "5"}}},
      {"an embedded chart's records are skipped",
       {BofRecord(0x0600, 0x0020), Rec(0x0203, At(0, 0, 15) + F64(99)), Rec(0x000A, ""),
        Rec(0x0203, At(1, 0, 15) + F64(7))},
       {{"A1", "(none)"}, {"A2", "7"}}},
      {"a later record for the same cell wins",
       {Rec(0x0203, At(0, 0, 15) + F64(1)), Rec(0x0203, At(0, 0, 15) + F64(2))},
       {{"A1", "2"}}},
  };
  for (const auto& c : cases) {
    const Workbook book = ReadXlsStream(BuildStream({}, {c.records}));
    for (const auto& [ref, text] : c.expected) EXPECT_EQ(Text(book, 0, ref), text) << c.name << " " << ref;
  }
}

TEST(ReadXlsStream, SharedStringTableAcrossContinueRecords) {
  const std::string highFlag("\x01", 1), lowFlag("\x00", 1);
  struct Case {
    std::string name;
    std::vector<std::string> sst;  // SST data after its counts, then each CONTINUE's data
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"one-byte characters, then two-byte ones after the flags byte",
       {Le16(6) + lowFlag + "abc", highFlag + Utf16(u"가나다")}, "abc가나다"},
      {"two-byte characters, then one-byte ones", {Le16(4) + highFlag + Utf16(u"한글"), lowFlag + "ok"}, "한글ok"},
      {"a string starting a CONTINUE record has no flags byte there", {"", Le16(2) + highFlag + Utf16(u"시험")},
       "시험"},
      {"formatting runs and phonetic data run on without flags",
       {Le16(2) + "\x0C" + Le16(2) + Le32(5) + "ab" + std::string(6, '\x7F'), std::string(2, '\x7F') +
        std::string(5, '\x55')},
       "ab"},
      {"a surrogate pair split between records",
       {Le16(2) + highFlag + Le16(0xD83D), highFlag + Le16(0xDE00)}, "\xF0\x9F\x98\x80"},
      {"an unpaired surrogate becomes U+FFFD", {Le16(2) + highFlag + Le16(0xDC00) + Le16('x')}, "\xEF\xBF\xBDx"},
      {"empty CONTINUE records in between hold nothing", {Le16(6) + lowFlag + "abc", "", "", highFlag + Utf16(u"가나다"), ""},
       "abc가나다"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> globals;
    // Both counts in the table are 1, and the single cell at A1 refers to string 0. Each later
    // piece goes into its own CONTINUE record.
    globals.push_back(Rec(0x00FC, Le32(1) + Le32(1) + c.sst[0]));
    for (std::size_t k = 1; k < c.sst.size(); ++k) globals.push_back(Rec(0x003C, c.sst[k]));
    const Workbook book = ReadXlsStream(BuildStream(globals, {{Rec(0x00FD, At(0, 0, 15) + Le32(0))}}));
    EXPECT_EQ(Text(book, 0, "A1"), c.expected) << c.name;
  }
}

TEST(ReadXlsStream, ActiveSheetAndDateSystem) {
  // The global window record's value at byte 10 names the active sheet. A record of type 0x0022
  // holding 1 switches to the 1904 system.
  const std::string window1 = Rec(0x003D, std::string(10, '\0') + Le16(1) + std::string(6, '\0'));
  const std::string paged = Rec(0x023E, Le16(0x06B6) + std::string(16, '\0'));
  const Workbook byWindow = ReadXlsStream(BuildStream({window1, Rec(0x0022, Le16(1))}, {{}, {}}));
  EXPECT_EQ(byWindow.activeSheet, 1);
  EXPECT_TRUE(byWindow.date1904);
  // With no global window record, the record placed in the third sheet is what marks it as active.
  const Workbook bySheet = ReadXlsStream(BuildStream({}, {{}, {}, {paged}}));
  EXPECT_EQ(bySheet.activeSheet, 2);
  const std::string far = Rec(0x003D, std::string(10, '\0') + Le16(9) + std::string(6, '\0'));
  EXPECT_EQ(ReadXlsStream(BuildStream({far}, {{}, {}})).activeSheet, 1);  // clamped to the last sheet
}

TEST(ReadXlsStream, Biff5TextsInTheirCodePage) {
  struct Case {
    unsigned codePage;
    std::string bytes, expected;
  };
  const std::vector<Case> cases = {
      {949, "\xC7\xD1\xB1\xDB", "한글"},
      {1252, "\x80 caf\xE9", "€ café"},
      {1251, "\xCF\xF0\xE8\xE2\xE5\xF2", "Привет"},
  };
  for (const auto& c : cases) {
    // A BIFF5 label is a 16-bit length followed by 8-bit bytes, with no flags byte, decoded
    // through the code page record.
    const std::string label = Rec(0x0204, At(0, 0, 15) + Le16(static_cast<unsigned>(c.bytes.size())) + c.bytes);
    // BIFF5 names and formats are 8-bit texts: the builder's BIFF8 font and
    // cell formats do not fit, so this workbook has none of its own.
    std::string stream = BofRecord(0x0500, 0x0005) + Rec(0x0042, Le16(c.codePage));
    // The sheet entry's data starts right after its 4-byte header, and its first 4 bytes hold the
    // sheet's offset, written as 0 for now.
    const std::size_t at = stream.size() + 4;
    stream += Rec(0x0085, Le32(0) + std::string("\0\0", 2) + "\x02S1") + Rec(0x000A, "");
    // Once the globals end record is appended, the stream's size is exactly where the sheet's
    // start record will go, so the offset is patched to that.
    stream.replace(at, 4, Le32(static_cast<std::uint32_t>(stream.size())));
    stream += BofRecord(0x0500, 0x0010) + label + Rec(0x000A, "");
    const Workbook book = ReadXlsStream(stream);
    EXPECT_EQ(book.sheets[0].name, "S1");
    EXPECT_EQ(Text(book, 0, "A1"), c.expected) << c.codePage;
  }
}

TEST(ReadXlsStream, MalformedStreams) {
  std::string noSheetEof = BuildStream({}, {{}});
  // An end record with no data is just its 4-byte header, so cutting 4 bytes removes only the
  // sheet's end.
  noSheetEof.resize(noSheetEof.size() - 4);  // the sheet's EOF
  std::string sameOffset = BuildStream({}, {{}, {}});
  {
    // Both sheet entries name the first sheet.
    const auto first = sameOffset.find(std::string("\x85\x00", 2));
    // The two sheet entries are found by their type bytes, and the second one's 4-byte offset is
    // overwritten with the first one's.
    const auto second = sameOffset.find(std::string("\x85\x00", 2), first + 1);
    sameOffset.replace(second + 4, 4, sameOffset.substr(first + 4, 4));
  }
  std::string intoGlobals = BuildStream({}, {{}});
  // Offset 0 points at the globals' own start record, and the expected message calls that outside
  // the file.
  intoGlobals.replace(intoGlobals.find(std::string("\x85\x00", 2)) + 4, 4, Le32(0));
  struct Case {
    std::string name, stream, message;
  };
  const std::vector<Case> cases = {
      {"empty", "", "시작 레코드(BOF)가 없습니다"},
      {"an older format", Rec(0x0409, Le16(0) + Le16(0x0100)), "엑셀 4.0 이전"},
      {"unknown version", BuildStream({}, {{}}, 0x0400), "BIFF 버전 0x0400"},
      {"a single sheet, not a workbook", BofRecord(0x0600, 0x0010) + Rec(0x000A, ""), "시트 하나만"},
      {"encrypted", BuildStream({Rec(0x002F, std::string(54, '\0'))}, {{}}), "암호가 걸린 파일"},
      {"no end of the globals", BofRecord(0x0600, 0x0005) + Rec(0x0042, Le16(1200)), "통합 문서 부분의 끝(EOF)"},
      {"no sheets", BuildStream({}, {}), "시트가 하나도 없습니다"},
      {"no end of a sheet", noSheetEof, "끝(EOF)이 없습니다"},
      {"two sheets in one place", sameOffset, "의 위치가 같습니다"},
      {"a sheet inside the globals", intoGlobals, "위치가 파일 밖"},
      {"a cell beyond the last column", BuildStream({}, {{Rec(0x0203, At(0, 256, 15) + F64(1))}}),
       "시트 범위(65,536행 × 256열)를 벗어납니다"},
      {"MULRK beyond the last column",
       BuildStream({}, {{Rec(0x00BD, Le16(0) + Le16(255) + Le16(15) + Le32(2) + Le16(15) + Le32(2) + Le16(256))}}),
       "시트 범위"},
      {"a shared string that is not there",
       BuildStream({Rec(0x00FC, Le32(1) + Le32(1) + Text16(u"a"))}, {{Rec(0x00FD, At(0, 0, 15) + Le32(1))}}),
       "없는 공유 문자열(1번)"},
      {"a shared string table that claims more than it holds",
       BuildStream({Rec(0x00FC, Le32(9) + Le32(9) + Text16(u"a"))}, {{}}), "9개라고 적혀 있으나 1개뿐입니다"},
      {"a string cut inside a two-byte character",
       BuildStream({Rec(0x00FC, Le32(1) + Le32(1) + Le16(2) + "\x01" + "a"), Rec(0x003C, "\x01" + Le16('b'))},
                    {{}}),
       "레코드 경계에서 잘렸습니다"},
      {"a record longer than the stream", BuildStream({}, {{Le16(0x0203) + Le16(100) + "xx"}}),
       "스트림 끝을 넘습니다"},
      {"a record header cut off", BuildStream({}, {{}}).substr(0, 3), "마지막 레코드가 잘렸습니다"},
      {"a merged range upside down",
       BuildStream({}, {{Rec(0x00E5, Le16(1) + Le16(5) + Le16(2) + Le16(0) + Le16(1))}}), "병합 범위(6~3행"},
      {"a truncated cell record", BuildStream({}, {{Rec(0x0203, At(0, 0, 15) + "abc")}}), "NUMBER"},
      {"a cell format that does not exist", BuildStream({}, {{Rec(0x0201, At(0, 0, 16))}}), "XF 16번"},
      {"a font that does not exist", BuildStream({XfRecord(7, 0)}, {{}}), "없는 글꼴(7번)"},
      {"a label longer than its record", BuildStream({}, {{Rec(0x0204, At(0, 0, 15) + Le16(50) + std::string("\0ab", 3))}}),
       "레코드 끝을 넘습니다"},
  };
  for (const auto& c : cases) {
    const std::string message = MessageOf([&] { ReadXlsStream(c.stream); });
    EXPECT_NE(message.find(c.message), std::string::npos) << c.name << ": " << message;
  }
}

TEST(ReadXlsStream, ColumnSettingsOverlapAsInTheFile) {
  // Widths are in 1/256 units. Per the expectations, 6 × 256 reads as 5.29 and 20 × 256 as 19.29.
  auto info = [](unsigned first, unsigned last, unsigned width256, bool hidden) {
    return Rec(0x007D, Le16(first) + Le16(last) + Le16(width256) + Le16(15) + Le16(hidden ? 1 : 0) + Le16(0));
  };
  const Workbook book = ReadXlsStream(BuildStream({}, {{info(0, 9, 6 * 256, true), info(2, 5, 20 * 256, false)}}));
  const Sheet& s = book.sheets[0];
  for (int c = 0; c <= 9; ++c) {
    EXPECT_DOUBLE_EQ(s.colWidths.at(c), c >= 2 && c <= 5 ? 19.29 : 5.29) << c;  // the later setting wins
    EXPECT_TRUE(s.hiddenCols.at(c)) << c;                                   // hidden marks add up
  }
  // Only the ten columns named by the settings are recorded.
  EXPECT_EQ(s.colWidths.size(), 10u);
}

TEST(ReadXlsStream, OverlappingMergesKeepTheUpperOne) {
  auto range = [](unsigned r1, unsigned r2, unsigned c1, unsigned c2) { return Le16(r1) + Le16(r2) + Le16(c1) + Le16(c2); };
  const Workbook book = ReadXlsStream(BuildStream(
      {}, {{Rec(0x00E5, Le16(4) + range(2, 4, 0, 1) + range(0, 2, 1, 3) + range(5, 5, 0, 0) + range(3, 6, 3, 4))}}));
  std::vector<Range> merges = book.sheets[0].merges;
  std::sort(merges.begin(), merges.end(), [](const Range& a, const Range& b) { return a.firstRow < b.firstRow; });
  // B1:D3 starts higher than A3:B5, which overlaps it; a single cell is no merge.
  EXPECT_EQ(merges, (std::vector<Range>{{0, 1, 2, 3}, {3, 3, 6, 4}}));
}

}  // namespace
}  // namespace kestrova::workbook

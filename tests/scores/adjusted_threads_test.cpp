// The adjusted scores of many applicants are computed with the rows of each
// sheet shared out between two threads. The sheets must still hang together
// row by row: every result row belongs to its raw row, ranks follow the
// averages, the sheets by sex hold every applicant once in rank order, the
// failure looks sit on the marked cells, and a second run leaves what a
// first run on a fresh book leaves.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "scores/adjusted_scores.h"
#include "support/scratch_folder.h"
#include "support/scripted_prompter.h"
#include "text/number.h"

namespace {

namespace fs = std::filesystem;
namespace sc = kestrova::scores;
using kestrova::grid::SheetGrid;
using kestrova::test::ScriptedPrompter;

constexpr int kApplicants = 6000;
constexpr int kFirstOut = 6;  // result row of raw row 1

std::string RawFile() {
  std::mt19937 random(2027);
  auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto score = [&] { return below(10) == 0 ? std::to_string(below(40)) : std::to_string(40 + below(61)) + (below(2) ? ".5" : ""); };
  std::string csv = "순번,응시번호,성별,국어,한국사,영어,행정법_선택,소방학_선택,사회_선택,가산점\n";
  for (int i = 1; i <= kApplicants; ++i) {
    csv += std::to_string(i) + "," + std::to_string(500000 + i) + "," + (below(3) ? "남" : "여");
    for (int q = 0; q < 3; ++q) csv += "," + score();
    const int skip = below(3);
    for (int e = 0; e < 3; ++e) csv += "," + (e == skip ? std::string() : score());
    csv += "," + std::to_string(below(4)) + "\n";
  }
  return csv;
}

std::unique_ptr<sc::ScoreBook> Loaded(const fs::path& file) {
  auto book = std::make_unique<sc::ScoreBook>();
  ScriptedPrompter quiet;
  EXPECT_TRUE(sc::LoadRawScores(*book, file, sc::kTypeByName, quiet)) << quiet.Transcript();
  return book;
}

void Compute(sc::ScoreBook& book) {
  ScriptedPrompter quiet;
  ASSERT_TRUE(sc::ComputeAdjustedScores(book, quiet, 2).computed) << quiet.Transcript();
}

int Col(const SheetGrid& g, std::string_view caption) {
  for (int c = 0; c < g.ColCount(); ++c)
    if (g.CellView(c, 5) == caption) return c;
  ADD_FAILURE() << "no column " << caption;
  return 0;
}

bool FailureLook(const SheetGrid& g, int col, int row) {
  const auto* a = g.Attributes(col, row);
  return a && a->fontColor == sc::kFailFontColor;
}

// Every sheet, a line per row.
std::vector<std::string> Everything(const sc::ScoreBook& book) {
  std::vector<std::string> all;
  for (const SheetGrid* g : {&book.rawScores, &book.work[0], &book.work[1], &book.adjusted[0], &book.adjusted[1],
                             &book.adjusted[2], &book.adjusted[3]}) {
    for (int r = 0; r < g->RowCount(); ++r) {
      std::string& line = all.emplace_back();
      for (int c = 0; c < g->ColCount(); ++c) {
        line += g->CellView(c, r);
        line += FailureLook(*g, c, r) ? "!|" : "|";
      }
    }
    all.emplace_back("--");
  }
  return all;
}

class AdjustedThreads : public ::testing::Test {
 protected:
  void SetUp() override { std::ofstream(file_, std::ios::binary) << RawFile(); }
  kestrova::test::ScratchFolder scratch_;
  fs::path file_ = scratch_.Path() / "raw.csv";
};

TEST_F(AdjustedThreads, ManyApplicantsGiveSheetsThatHangTogether) {
  auto book = Loaded(file_);
  Compute(*book);
  const SheetGrid& raw = book->rawScores;
  const SheetGrid& g2 = book->adjusted[1];
  ASSERT_EQ(g2.RowCount(), kFirstOut + kApplicants);

  // Row by row: the applicant, the failure looks of the subject cells.
  const int number = Col(g2, "응시번호"), average = Col(g2, "평균"), rank = Col(g2, "석차");
  std::vector<int> subjects;  // raw columns 3 to 8
  for (const char* caption : {"국어", "한국사", "영어", "행정법_선택(원점수)", "소방학_선택(원점수)", "사회_선택(원점수)"})
    subjects.push_back(Col(g2, caption));
  for (int i = 1; i <= kApplicants; ++i) {
    const int m = kFirstOut + i - 1;
    ASSERT_EQ(g2.CellView(number, m), raw.CellView(1, i)) << "row " << m;
    for (std::size_t k = 0; k < subjects.size(); ++k)
      ASSERT_EQ(FailureLook(g2, subjects[k], m), FailureLook(raw, 3 + static_cast<int>(k), i)) << "subject " << k << ", row " << m;
  }

  // Ranks: competition ranks from the highest average.
  std::vector<std::pair<double, int>> ranked;  // (average, row)
  for (int m = kFirstOut; m < g2.RowCount(); ++m)
    if (!g2.CellView(rank, m).empty()) ranked.emplace_back(kestrova::text::LeadingNumber(g2.CellView(average, m)), m);
  ASSERT_GT(ranked.size(), static_cast<std::size_t>(kApplicants / 4));
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (std::size_t k = 0; k < ranked.size(); ++k) {
    const std::size_t expected = k > 0 && ranked[k].first == ranked[k - 1].first
                                     ? static_cast<std::size_t>(std::stoi(std::string(g2.CellView(rank, ranked[k - 1].second))))
                                     : k + 1;
    ASSERT_EQ(g2.CellView(rank, ranked[k].second), std::to_string(expected)) << "row " << ranked[k].second;
  }

  // The sheets by sex: every applicant once, ranked first in rank order.
  std::map<std::string, int> seen;
  for (const SheetGrid* g : {&book->adjusted[2], &book->adjusted[3]}) {
    int previous = 0;
    bool unranked = false;
    for (int m = kFirstOut; m < g->RowCount(); ++m) {
      ++seen[std::string(g->CellView(number, m))];
      const std::string_view r = g->CellView(rank, m);
      if (r.empty()) {
        unranked = true;
        continue;
      }
      ASSERT_FALSE(unranked) << "a ranked row after an unranked one, row " << m;
      const int value = std::stoi(std::string(r));
      ASSERT_GE(value, previous) << "row " << m;
      previous = value;
    }
  }
  ASSERT_EQ(seen.size(), static_cast<std::size_t>(kApplicants));
  for (const auto& [applicant, times] : seen) ASSERT_EQ(times, 1) << applicant;
}

TEST_F(AdjustedThreads, ASecondRunLeavesWhatAFirstRunLeaves) {
  auto again = Loaded(file_);
  Compute(*again);
  again->subjectRoles.SetCheckBoxState(sc::kRoleRequired, 6, false);  // 영어 (column 5)
  Compute(*again);

  auto fresh = Loaded(file_);
  fresh->subjectRoles.SetCheckBoxState(sc::kRoleRequired, 6, false);
  Compute(*fresh);
  const std::vector<std::string> left = Everything(*again), right = Everything(*fresh);
  ASSERT_EQ(left.size(), right.size());
  for (std::size_t k = 0; k < left.size(); ++k) ASSERT_EQ(left[k], right[k]) << "line " << k;
}

}  // namespace

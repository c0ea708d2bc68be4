// The server's requirement table applied to the field sheet by loose names.
#include "screening/server_settings.h"

#include <gtest/gtest.h>

#include "support/scratch_folder.h"
#include "support/scripted_prompter.h"
#include "support/sheet_rows.h"
#include "text/atomic_file.h"

namespace kestrova::screening {
namespace {

using grid::SheetGrid;
using test::PromptCall;

// Field sheet: codes in row 0 from column 2, requirements in column 1, a
// box in every field cell of the requirement rows (not in row 1, the age range).
SheetGrid FieldSheet() {
  // Field codes sit in row 0 from column 2 and requirement names in column 1, so field "01-공채" is
  // column 2 and "03-일반" is column 3.
  SheetGrid fields = test::MakeSheet({{"", "응시분야", "01-공채", "03-일반"},
                                      {"", "응시기준연령", "", ""},
                                      {"1", "응시요건자격(면허)", "", ""},
                                      {"2", "경력 사항", "", ""},
                                      {"3", "신체조건", "", ""}});
  // Boxes go on rows 2–4 only; row 1 gets none. The third argument is true just for row 4, so that
  // row starts ticked and the tests can see the server clear a tick.
  for (int r = 2; r < 5; ++r)
    for (int c = 2; c < 4; ++c) fields.AddCheckBox(c, r, r == 4);
  return fields;
}

// The field name loses only its leading code up to the first dash: "03-구급-1" keeps "-1". The
// requirement name loses its parenthesised part and every space, inside and at the ends.
TEST(ServerSettingsTest, NamesAreNormalised) {
  EXPECT_EQ(ServerFieldName("03-일반"), "일반");
  EXPECT_EQ(ServerFieldName("일반"), "일반");
  EXPECT_EQ(ServerFieldName("03-구급-1"), "구급-1");
  EXPECT_EQ(ServerRequirementName("응시요건자격 (면허)"), "응시요건자격");
  EXPECT_EQ(ServerRequirementName("응시요건자격(면허)"), "응시요건자격");
  EXPECT_EQ(ServerRequirementName(" 경력 사항 "), "경력사항");
}

TEST(ServerSettingsTest, AColumnOfTheServerTicksItsFieldByLooseNames) {
  SheetGrid fields = FieldSheet();
  // Row 0 holds server field names and column 0 requirement names. "없는분야" matches no field column
  // and "모르는요건" matches no requirement row, so both are skipped.
  const SheetGrid server = test::MakeSheet({{"요건", "일반", "없는분야"},
                                            {"응시요건자격 (면허)", "Y", "Y"},
                                            {"경력사항", "N", "Y"},
                                            {"신체조건", "", "Y"},
                                            {"응시기준연령", "Y", "Y"},
                                            {"모르는요건", "Y", "Y"}});
  // The result is 4: the four requirement rows (licence, career, body, age) matched in the 일반
  // column. The unknown field and the unknown requirement add nothing.
  EXPECT_EQ(ApplyServerSettings(fields, server), 4);
  // Column 03-일반 only.
  EXPECT_EQ(fields.GetCheckBoxState(3, 2), true);
  // "N" leaves the box unticked.
  EXPECT_EQ(fields.GetCheckBoxState(3, 3), false);
  // An empty server cell unticks as well; only "Y" ticks.
  EXPECT_EQ(fields.GetCheckBoxState(3, 4), false);  // was ticked; the server leaves it empty
  // Every matched cell takes the mark colour, whatever its value, including row 1, which has no
  // box.
  for (int r = 1; r < 5; ++r) EXPECT_EQ(fields.Colors(3, r), kServerMarkColor) << r;
  // A row without a box takes the mark, not a box.
  EXPECT_FALSE(fields.HasCheckBox(3, 1));
  // The other field is untouched.
  EXPECT_EQ(fields.GetCheckBoxState(2, 2), false);
  // Column 2 keeps the tick it started with, since no server column maps to it.
  EXPECT_EQ(fields.GetCheckBoxState(2, 4), true);
  EXPECT_NE(fields.Colors(2, 2), kServerMarkColor);
}

// Runs once with each answer to the save question: the settings are applied either way, and only
// the outcome differs.
TEST(ServerSettingsTest, TheCommandAppliesTheFileAndAsksToSave) {
  test::ScratchFolder folder;
  // A CSV with a header row and one requirement row, with CRLF line endings.
  text::WriteFileAtomically(folder / "server.csv", "요건,일반\r\n응시요건자격 (면허),Y\r\n");
  for (const bool yes : {true, false}) {
    Screening s;
    s.fields = FieldSheet();
    test::ScriptedPrompter prompter;
    prompter.WillOpen(folder / "server.csv");
    yes ? prompter.WillAnswerYes() : prompter.WillAnswerNo();
    // Yes gives SaveRequested, no gives Applied.
    EXPECT_EQ(LoadServerSettings(s, prompter),
              yes ? ServerSettingsOutcome::SaveRequested : ServerSettingsOutcome::Applied);
    EXPECT_EQ(s.fields.GetCheckBoxState(3, 2), true);
    const auto asked = prompter.CallsOf(PromptCall::Kind::AskYesNo);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, "옵션 설정이 완료 되었습니다.\n저장 하시겠습니까?");
    EXPECT_EQ(asked[0].caption, "확인");
    EXPECT_EQ(asked[0].icon, PromptCall::Icon::Information);
    EXPECT_EQ(prompter.CallsOf(PromptCall::Kind::OpenFile)[0].text, "CSV파일(csv)|*.csv");
  }
}

TEST(ServerSettingsTest, AFileThatCannotBeReadChangesNothing) {
  test::ScratchFolder folder;
  // A single line of 20000 commas, which LoadServerSettings refuses with Cancelled.
  text::WriteFileAtomically(folder / "wide.csv", std::string(20000, ',') + "\r\n");
  Screening s;
  s.fields = FieldSheet();
  test::ScriptedPrompter prompter;
  prompter.WillOpen(folder / "wide.csv");
  EXPECT_EQ(LoadServerSettings(s, prompter), ServerSettingsOutcome::Cancelled);
  // One message is shown. Neither the starting tick at (2,4) nor the untouched box at (3,2)
  // changes.
  EXPECT_EQ(prompter.Messages().size(), 1u);
  EXPECT_EQ(s.fields.GetCheckBoxState(2, 4), true);
  EXPECT_EQ(s.fields.GetCheckBoxState(3, 2), false);
}

}  // namespace
}  // namespace kestrova::screening

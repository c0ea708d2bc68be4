// The sheets of the document screening, owned for the main window's life.
#pragma once

#include <string>
#include <vector>

#include "grid/sheet_grid.h"

namespace kestrova::screening {

// Which sheet the roster page's pop-up menu (copy, paste, search) works on.
enum class MenuTarget { Roster, Fields };
// Which sheet the evaluation page's pop-up menu works on: the evaluation
// sheet (also when printGrid was selected) or the applicant list.
enum class SheetMenuTarget { Sheet, Applicants };

// Where the evaluation page finds the applicant's facts: columns of the
// applicant list (the roster copy from column 3 on); 0 means absent.
struct RosterColumnMap {
  int fieldCode = 0;       // "채용분야_코드"
  int birthDate = 0;       // "생년월일"
  int residentNumber = 0;  // "주민번호"
  int sex = 0;             // "성별…"
  int appliedSex = 0;      // "응시성별…"
  int mobile = 0;          // "휴대전화…"
  int grade = 0;           // "계급…"
  bool operator==(const RosterColumnMap&) const = default;
};

struct Screening {
  Screening();

  grid::SheetGrid applicants;  // StuGrid1: the applicant list of the evaluation page

  // studentGrid: row 0 the headers, one applicant a row; column 0 the field
  // code once processed.
  grid::SheetGrid roster;
  // The roster's tag: 1 once processing has built the field codes.
  int rosterTag = 0;
  grid::SheetGrid rosterOptions;  // StuGridOpt: header, width, field flag per roster column
  grid::SheetGrid numberLayout;   // StuKeyNumnberGrid: where field and sex digits sit in a number

  // AdvGrid11: one column per field code, one row per requirement.
  grid::SheetGrid fields;
  // The row of the "학위" title in `fields` (degree names follow it); -1 before
  // the sheet is built.
  int degreeTitleRow = -1;
  grid::SheetGrid docForm;  // docFormGrid: the evaluation-sheet template as imported
  grid::SheetGrid scratch;  // imsiGrid1: the stored field sheet while processing

  grid::SheetGrid evaluation;  // docGrid1: the evaluation sheet of one applicant
  grid::SheetGrid print;       // printGrid: the page being printed (hidden)
  grid::SheetGrid records;     // docGrid2: the records of the search page

  // The items of MojipComboBox (and its copy MojipComboBox1): the field codes
  // in sorted order.
  std::vector<std::string> fieldList;

  MenuTarget menuTarget = MenuTarget::Fields;  // the field sheet until a grid is selected
  SheetMenuTarget sheetMenuTarget = SheetMenuTarget::Sheet;

  // --- the evaluation page's field ------------------------------------------
  // The selected field: its index in fieldList (MojipComboBox), -1 for none;
  // its column in `fields` is field + 2.
  int field = -1;
  RosterColumnMap columnMap;  // refilled at every field change of a processed roster
};

}  // namespace kestrova::screening

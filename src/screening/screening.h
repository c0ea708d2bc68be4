// The sheets of the document screening, owned for the main window's life.
#pragma once

#include <string>
#include <vector>

#include "grid/sheet_grid.h"

namespace kestrova::screening {

// Which sheet the roster page's pop-up menu (copy, paste, search) works on.
enum class MenuTarget { Roster, Fields };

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
  grid::SheetGrid records;     // docGrid2: the records of the search page

  // The items of MojipComboBox (and its copy MojipComboBox1): the field codes
  // in sorted order.
  std::vector<std::string> fieldList;

  MenuTarget menuTarget = MenuTarget::Roster;
};

}  // namespace kestrova::screening

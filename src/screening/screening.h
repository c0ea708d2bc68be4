// The sheets of the document screening, owned for the main window's life.
#pragma once

#include "grid/sheet_grid.h"

namespace kestrova::screening {

struct Screening {
  grid::SheetGrid applicants;  // StuGrid1: the applicant list of the evaluation page
};

}  // namespace kestrova::screening

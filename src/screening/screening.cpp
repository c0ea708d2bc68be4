/*
 * Sets up the screening sheets: every grid starts at two rows and two columns, the number layout
 * is reset, and the roster options grid gets four columns.
 */
#include "screening/screening.h"

#include "screening/roster.h"

namespace kestrova::screening {

Screening::Screening() {
  ResetNumberLayout(numberLayout);
  for (grid::SheetGrid* g : {&roster, &fields, &docForm, &scratch, &evaluation, &print, &records, &applicants}) {
    g->SetRowCount(2);
    g->SetColCount(2);
  }
  rosterOptions.SetColCount(4);
}

}  // namespace kestrova::screening

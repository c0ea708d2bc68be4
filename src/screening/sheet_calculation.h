// The automatic calculation of the shown evaluation sheet: age, birth-date
// eligibility with the extension earned by military service, service and
// career periods, the counted career days and the department check.
//
// One entry point, run after an applicant is shown with automatic data on,
// when the officer changes cells, before a record is saved and after cells
// are deleted. It reads the sheet, the field sheet (the selected field's
// column) and the exam year, and writes value cells and their colours only.
#pragma once

#include "screening/screening.h"

namespace kestrova::screening {

// Recalculates s.evaluation for the field s.field and the exam year. The
// calculations themselves are not written yet: the sheet is left as it is.
void CalculateSheet(Screening& s, int examYear);

}  // namespace kestrova::screening

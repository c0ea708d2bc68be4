#include "screening/sheet_calculation.h"

namespace kestrova::screening {

void CalculateSheet(Screening&, int) {}

}  // namespace kestrova::screening

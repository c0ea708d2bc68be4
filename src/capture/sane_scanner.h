// The scanner on SANE: the devices SANE finds, and a Scanner for one of
// them. SANE reads its configuration (which back ends, which devices) from
// SANE_CONFIG_DIR or the system's sane.d folder.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "capture/scanner.h"

namespace kestrova::capture {

// Every device SANE finds, local and on the network, in SANE's order; empty
// when there is none or SANE cannot start.
std::vector<ScannerDevice> ListSaneDevices();

// The scanner of a SANE device; an empty name takes the first device found.
// Several may exist at once; SANE starts with the first and stops after the
// last.
std::unique_ptr<Scanner> MakeSaneScanner(const std::string& device);

}  // namespace kestrova::capture

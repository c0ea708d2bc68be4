// What the container library (through GLib's log) says goes to the program's
// diagnostics log, not to the terminal.
#pragma once

namespace kestrova::workbook {

// Installs the GLib log handler once per process; cheap to call again.
void RouteLibraryDiagnostics();

}  // namespace kestrova::workbook

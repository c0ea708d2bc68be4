#include "workbook/library_diagnostics.h"

#include <glib.h>

#include <mutex>

#include "text/diagnostics.h"

namespace kestrova::workbook {

namespace {

void ToDiagnosticsLog(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
  // Debug and info lines are for the library's own developers.
  if ((level & (G_LOG_LEVEL_DEBUG | G_LOG_LEVEL_INFO)) != 0) return;
  text::LogDiagnostic(domain ? domain : "glib", message ? message : "");
}

}  // namespace

void RouteLibraryDiagnostics() {
  static std::once_flag once;
  std::call_once(once, [] { g_log_set_default_handler(ToDiagnosticsLog, nullptr); });
}

}  // namespace kestrova::workbook

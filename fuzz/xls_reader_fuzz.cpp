// libFuzzer target for the .xls reader (see fuzz_targets.h).
#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_targets.h"

namespace {

void Quiet(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The container library reports damaged files on stderr; at thousands of
  // inputs a second that drowns the fuzzer's own output.
  g_log_set_default_handler(Quiet, nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kestrova::fuzz::XlsReader(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}

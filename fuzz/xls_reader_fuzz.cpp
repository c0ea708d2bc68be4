// libFuzzer target for the .xls reader. An input that starts like a compound
// file goes through the container (libgsf) and the records; anything else is
// taken as the bytes of a workbook stream, so that most mutations reach the
// record reader instead of dying in the container. Every outcome but a
// WorkbookError is a defect: a crash, another exception, a hang, or memory
// beyond the limits set below.
#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "workbook/xls_reader.h"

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
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    if (bytes.starts_with(std::string_view("\xD0\xCF\x11\xE0", 4)))
      kestrova::workbook::ReadXlsBytes(bytes);
    else
      kestrova::workbook::ReadXlsStream(bytes);
  } catch (const kestrova::workbook::WorkbookError&) {
    // the expected way to refuse a file
  }
  return 0;
}

// libFuzzer target for the .ods reader (see fuzz_targets.h).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kestrova::fuzz::OdsReader(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}

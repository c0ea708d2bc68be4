// libFuzzer target for the zip extraction (see fuzz_targets.h).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kestrova::fuzz::ZipExtraction(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}

// SHA-256 checksums of files and of sheets, for the processing record.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "grid/sheet_grid.h"

namespace kestrova::record {

// The size and SHA-256 (64 lower-case hex digits) of a run of bytes.
struct Digest {
  std::uintmax_t size = 0;
  std::string sha256;

  bool operator==(const Digest&) const = default;
};

// SHA-256 fed in pieces (OpenSSL).
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void Update(std::string_view bytes);
  // Starts over, as if nothing had been fed.
  void Reset();
  // The digest of everything fed since the start; the object is then spent.
  Digest Finish();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
  std::uintmax_t size_ = 0;
};

Digest DigestOf(std::string_view bytes);

// The file read in pieces, so that large files cost no memory. Throws
// text::FileError (Korean) when it cannot be read.
Digest DigestOfFile(const std::filesystem::path& file);

// The bytes the sheet's SaveToCSV would write: a result kept in the window
// is recorded as the file it would be.
Digest DigestOfSheet(const grid::SheetGrid& sheet);

}  // namespace kestrova::record

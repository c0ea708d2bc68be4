/*
 * Computes a SHA-256 digest and byte count through an OpenSSL context held behind Sha256, which is
 * fed in pieces with Update and read once with Finish. DigestOf, DigestOfFile and DigestOfSheet
 * each make a fresh Sha256 and feed it a string, the file in 1 MiB reads, or the CSV text a sheet
 * writes.
 */
#include "record/digest.h"

#include <openssl/evp.h>

#include <cstdio>
#include <fstream>
#include <new>
#include <vector>

#include "text/atomic_file.h"

namespace kestrova::record {

// Keeps the OpenSSL type out of the header; the unique_ptr owns this holder and the destructor
// frees the context inside it.
struct Sha256::Context {
  EVP_MD_CTX* ctx = nullptr;
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {
  context_->ctx = EVP_MD_CTX_new();
  if (!context_->ctx) throw std::bad_alloc();
  Reset();
}

Sha256::~Sha256() { EVP_MD_CTX_free(context_->ctx); }

void Sha256::Reset() {
  if (EVP_DigestInit_ex(context_->ctx, EVP_sha256(), nullptr) != 1) throw std::bad_alloc();
  size_ = 0;
}

void Sha256::Update(std::string_view bytes) {
  if (bytes.empty()) return;
  EVP_DigestUpdate(context_->ctx, bytes.data(), bytes.size());
  size_ += bytes.size();
}

Digest Sha256::Finish() {
  unsigned char raw[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(context_->ctx, raw, &length);
  static constexpr char kHex[] = "0123456789abcdef";
  Digest d;
  d.size = size_;
  d.sha256.reserve(2 * length);
  // Each raw byte becomes two lower-case hex digits, high nibble first, so 0xAB gives "ab" and the
  // 32 bytes of SHA-256 give 64 characters.
  for (unsigned int i = 0; i < length; ++i) {
    d.sha256.push_back(kHex[raw[i] >> 4]);
    d.sha256.push_back(kHex[raw[i] & 0x0F]);
  }
  return d;
}

Digest DigestOf(std::string_view bytes) {
  Sha256 h;
  h.Update(bytes);
  return h.Finish();
}

Digest DigestOfFile(const std::filesystem::path& file) {
  std::error_code ec;
  std::ifstream in(file, std::ios::binary);
  if (!in || std::filesystem::is_directory(file, ec)) throw text::FileError("파일을 읽을 수 없습니다: " + file.string());
  Sha256 h;
  std::vector<char> buffer(std::size_t{1} << 20);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    h.Update(std::string_view(buffer.data(), static_cast<std::size_t>(in.gcount())));
  }
  // The read loop ends on end of file as well as on error; only bad() marks a failed read.
  if (in.bad()) throw text::FileError("파일을 읽는 중 오류가 났습니다: " + file.string());
  return h.Finish();
}

Digest DigestOfSheet(const grid::SheetGrid& sheet) {
  Sha256 h;
  // The second callback restarts the hash, so only the bytes written after the last reset are
  // counted.
  sheet.WriteCSV([&h](std::string_view bytes) { h.Update(bytes); }, [&h] { h.Reset(); });
  return h.Finish();
}

}  // namespace kestrova::record

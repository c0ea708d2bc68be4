// Zip archives made in memory for the tests of the extraction: ordinary
// entries, and the hostile kinds (names leaving the folder, links,
// encrypted entries) that no tidy archiver would write.
#pragma once

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kestrova::test {

struct ZipItem {
  std::string name;
  std::string data{};
  bool stored = false;          // no compression
  bool symlink = false;         // a Unix link whose target is `data`
  bool encrypted = false;       // AES-256 with the password "pw"
  bool rawName = false;         // the name's bytes without the UTF-8 flag (CP949)
  std::time_t modified = 0;     // 0: 2020-01-02 03:04:06
};

// Writes the archive; false when the library refused a part of it.
inline bool WriteZip(const std::filesystem::path& file, const std::vector<ZipItem>& items) {
  int error = 0;
  zip_t* zip = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (zip == nullptr) return false;
  bool ok = true;
  for (const ZipItem& item : items) {
    zip_source_t* source = zip_source_buffer(zip, item.data.data(), item.data.size(), 0);
    const zip_int64_t index =
        zip_file_add(zip, item.name.c_str(), source, ZIP_FL_OVERWRITE | (item.rawName ? ZIP_FL_ENC_CP437 : ZIP_FL_ENC_UTF_8));
    if (index < 0) {
      zip_source_free(source);
      ok = false;
      continue;
    }
    const auto i = static_cast<zip_uint64_t>(index);
    if (item.stored) zip_set_file_compression(zip, i, ZIP_CM_STORE, 0);
    zip_file_set_mtime(zip, i, item.modified != 0 ? item.modified : 1577901846, 0);
    if (item.symlink)
      zip_file_set_external_attributes(zip, i, 0, ZIP_OPSYS_UNIX, static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
    if (item.encrypted) ok = zip_file_set_encryption(zip, i, ZIP_EM_AES_256, "pw") == 0 && ok;
  }
  if (zip_close(zip) != 0) {
    zip_discard(zip);
    return false;
  }
  return ok;
}

inline std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Every file, folder and link below a folder, relative to it, sorted.
inline std::vector<std::string> TreeOf(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    names.push_back(std::filesystem::relative(it->path(), folder).string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kestrova::test

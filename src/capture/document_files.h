// An applicant's scanned documents in the field's document folder: the JPEG
// files named after the applicant number, "1001.jpg" or "1001(001).jpg" (any
// letter case). A name must be the whole number: "10012(001).jpg" belongs to
// 10012, not to 1001, so that no one is shown another applicant's papers.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::capture {

// The applicant number a document file name belongs to: the part before
// ".jpg", or before "(digits).jpg"; nothing for any other name.
std::optional<std::string_view> DocumentOwner(std::string_view fileName);

// Whether the name is one of the applicant's documents (the number compared
// without regard to ASCII letter case).
bool IsApplicantDocument(std::string_view fileName, std::string_view number);

// Full paths of the applicant's documents in the folder: the plain name
// first, then by page number. None when the number cannot be a file name
// (separators, "..", control characters) or the folder cannot be read.
std::vector<std::filesystem::path> ApplicantDocuments(const std::filesystem::path& folder, std::string_view number);

}  // namespace kestrova::capture

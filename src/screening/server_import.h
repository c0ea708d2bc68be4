// "서버데이터 불러오기": a zip of applicant records from the recruiting
// office's server is unpacked below the year folder and every record in it
// is filed under its applicant's field.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/prompter.h"
#include "app/workspace.h"
#include "record/processing_record.h"
#include "screening/screening.h"
#include "tools/zip_extract.h"

namespace kestrova::screening {

inline constexpr std::string_view kServerZipFilter = "Zip파일(zip)|*.zip";
inline constexpr std::string_view kServerFolderName = "ServerFile";
inline constexpr std::string_view kServerImportSuffix = "개의 서버데이터 복사가 완료 되었습니다.";
inline constexpr std::string_view kServerImportCommand = "서버데이터 불러오기";

// Unpacks the archive into the folder (the archive window in attached mode).
using ServerExtract =
    std::function<tools::ExtractOutcome(const std::filesystem::path& archive, const std::filesystem::path& folder)>;

struct ServerImportResult {
  bool ran = false;  // an archive was chosen and unpacked
  int copied = 0;
  std::vector<std::filesystem::path> records;  // the records written
  std::vector<std::string> skipped;            // files that could not be filed, with why (Korean)
};

// The command: asks for the zip, unpacks it into YearDataDir/ServerFile/
// and copies every file below that folder whose lower-cased name contains
// ".csv" to FieldDir(field code) under its lower-cased name, when the part
// before the first ".csv" is the number of a roster applicant (letter case
// ignored); others are skipped without a word. File names and field codes
// that cannot name a file are skipped and told. An archive that cannot be
// read, or whose extraction stopped, is told and files nothing. Ends with
// the count message and one entry in the processing record.
ServerImportResult ImportServerData(const Screening& s, const app::Workspace& workspace, app::Prompter& prompter,
                                    const ServerExtract& extract, const record::Recorder& recorder = {});

}  // namespace kestrova::screening

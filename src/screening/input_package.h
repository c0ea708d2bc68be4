// "입력용 배포파일": an input package written into a folder, from which an
// input computer runs the program on this year's roster and field sheet.
//
// Layout below the package folder P (Y the exam year):
//   bin/kestrova, bin/kestrova-batch   the programs, so that P is the packaged
//                                      program's base folder
//   share/kestrova/resources/          its bundled defaults and font aliases
//   debian-packages.txt                the Debian packages it needs
//   ini/                               this installation's settings folder;
//                                      files the package has already stay
//   Y data/<template>                  the evaluation-sheet template
//   Y data/docData/student.csv, sunbalInfo.csv   roster and field sheet, when they exist
// The package's own settings file gets UserMode 1 and an empty Userpw, so the
// packaged program opens as an input installation without a password; this
// installation's settings file is never written.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/prompter.h"
#include "record/processing_record.h"

namespace kestrova::screening {

inline constexpr std::string_view kPackageListName = "debian-packages.txt";
inline constexpr std::string_view kPackageCommand = "입력용 배포파일";
inline constexpr std::string_view kPackageDoneSentence = " 개의 파일 복사가 완료 되었습니다.";

struct InputPackageSource {
  std::filesystem::path appDir;         // this installation's base folder (ini/ below it)
  std::filesystem::path programFolder;  // where the running programs are
  std::vector<std::string> programNames{"kestrova", "kestrova-batch"};
  std::filesystem::path resourceDir;    // the bundled resources (fonts/, ini/, the package list)
  int year = 0;
  std::filesystem::path docFormFile;
  std::filesystem::path rosterFile;
  std::filesystem::path fieldSheetFile;
  record::Recorder recorder{};
};

struct InputPackageResult {
  bool written = false;              // false: refused before anything was written
  int copied = 0;                    // files copied into the package
  std::vector<std::string> failed;   // what could not be copied or written
  std::vector<std::filesystem::path> outputs;  // settings, template, roster, field sheet of the package
};

// Writes the package into `folder` (created when missing). Shows nothing.
// Refuses (written false, the reason in failed) a folder that is this
// installation's own base folder.
InputPackageResult WriteInputPackage(const InputPackageSource& source, const std::filesystem::path& folder);

// The report: the number of files copied + " 개의 파일 복사가 완료 되었습니다.",
// then the files that could not be copied.
std::string InputPackageMessage(const InputPackageResult& result);

// The command: asks for the folder (cancel ends it), writes the package,
// reports (caption "확인", warning icon) and records the run.
InputPackageResult MakeInputPackage(const InputPackageSource& source, app::Prompter& prompter);

}  // namespace kestrova::screening

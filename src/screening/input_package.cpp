/*
 * Assembles an input package in a chosen folder. It copies the programs, the bundled resources,
 * this installation's settings folder, and the year's template, roster and field sheet, then
 * writes the package's own settings. WriteInputPackage does the copying and gathers counts,
 * failures and the main outputs into one InputPackageResult, showing nothing. MakeInputPackage
 * asks for the folder, calls it, turns the result into a message with InputPackageMessage and,
 * when recording is on, records the inputs, settings, counts and outputs.
 */
#include "screening/input_package.h"

#include <exception>
#include <system_error>
#include <utility>

#include "app/ini_file.h"
#include "app/settings_keys.h"
#include "app/workspace.h"
#include "text/atomic_file.h"
#include "tools/folder_helpers.h"

namespace kestrova::screening {
namespace fs = std::filesystem;

namespace {

// Copies one file into a folder (created when missing); counts it or names it.
void CopyInto(const fs::path& file, const fs::path& folder, InputPackageResult& result) {
  // A folder that cannot be created is not reported here. The copy that follows then fails, and
  // the file goes into failed under its full path.
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (tools::CopyFileInto(file.string(), folder.string())) {
    ++result.copied;
  } else {
    result.failed.push_back(file.string());
  }
}

// A folder copied without replacing what the package has; its failures named
// by their place in the package.
void CopyTree(const fs::path& source, const fs::path& target, std::string_view shownAs, InputPackageResult& result) {
  std::error_code ec;
  fs::create_directories(target, ec);
  // Only files missing from the target are copied, so files the package already has stay as they
  // are. Each failed name is prefixed with shownAs, e.g. "ini/" followed by the name.
  const tools::CopyReport report = tools::CopyMissingFiles(source.string(), target.string());
  result.copied += report.copied;
  for (const std::string& name : report.failed) result.failed.push_back(std::string(shownAs) + name);
}

bool SameFolder(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  // With an error code, a pair that cannot be compared (such as a path that does not exist) counts
  // as different folders instead of throwing.
  return fs::equivalent(a, b, ec);
}

}  // namespace

InputPackageResult WriteInputPackage(const InputPackageSource& source, const fs::path& folder) {
  InputPackageResult result;
  // A year of 0 or below is refused with written false and the reason as the only failed entry,
  // which MakeInputPackage then shows.
  if (source.year <= 0) {
    result.failed.push_back("년도를 먼저 선택하세요.");
    return result;
  }
  std::error_code ec;
  // The folder is created before the comparison so that fs::equivalent compares two existing
  // folders.
  fs::create_directories(folder, ec);
  // Writing the package into the installation itself would change its own
  // settings.
  if (SameFolder(folder, source.appDir)) {
    result.failed.push_back("프로그램 폴더에는 배포파일을 만들 수 없습니다: " + folder.string());
    return result;
  }
  result.written = true;
  app::Workspace package(folder);
  package.SetYear(source.year, 0);  // always docData/, whatever this installation's type

  for (const std::string& name : source.programNames) CopyInto(source.programFolder / name, folder / "bin", result);
  // The package list goes to the package's top folder, and the fonts and ini resources go below
  // share/kestrova/resources.
  CopyInto(source.resourceDir / kPackageListName, folder, result);
  for (const char* part : {"fonts", "ini"})
    CopyTree(source.resourceDir / part, folder / "share/kestrova/resources" / part,
             std::string("share/kestrova/resources/") + part + "/", result);

  CopyTree(source.appDir / "ini", folder / "ini", "ini/", result);
  const fs::path settingsFile = package.SettingsFilePath();
  // When the package's settings file is this installation's own file reached by another path, it
  // is listed as failed and is not written.
  if (SameFolder(settingsFile, source.appDir / "ini" / settingsFile.filename())) {
    result.failed.push_back(settingsFile.string());
  } else {
    try {
      // Written after the ini/ copy, so these two values replace whatever the copied settings file
      // held.
      app::IniFile settings(settingsFile);
      app::Write(settings, app::settings::kUserMode, 1);
      app::Write(settings, app::settings::kUserpw, std::string());
      result.outputs.push_back(settingsFile);
    } catch (const std::exception& e) {
      result.failed.push_back(settingsFile.string() + " (" + e.what() + ")");
    }
  }

  CopyInto(source.docFormFile, package.YearDataDir(), result);
  // Listed as an output only when the file is present in the package after the copy.
  if (text::IsRegularFile(package.YearDataDir() / source.docFormFile.filename()))
    result.outputs.push_back(package.YearDataDir() / source.docFormFile.filename());
  // file refers to a member of source, while target is computed here and so is held by value.
  const struct {
    const fs::path& file;
    const fs::path target;
  } data[] = {{source.rosterFile, package.RosterFile()},
              {source.fieldSheetFile, package.DocDataDir() / source.fieldSheetFile.filename()}};
  for (const auto& d : data) {
    // A roster or field sheet that is unset or missing is skipped and is not counted as a failure.
    if (d.file.empty() || !text::IsRegularFile(d.file)) continue;
    CopyInto(d.file, d.target.parent_path(), result);
    if (text::IsRegularFile(d.target)) result.outputs.push_back(d.target);
  }
  return result;
}

std::string InputPackageMessage(const InputPackageResult& result) {
  std::string message = std::to_string(result.copied) + std::string(kPackageDoneSentence);
  if (!result.failed.empty()) {
    message += "\n\n복사하지 못한 파일:";
    for (const std::string& name : result.failed) message += "\n" + name;
  }
  return message;
}

InputPackageResult MakeInputPackage(const InputPackageSource& source, app::Prompter& prompter) {
  const auto folder = prompter.ChooseFolder("입력용 배포파일 폴더", {});
  // Cancelling, or choosing an empty path, ends the command with an empty result: written false
  // and nothing in failed.
  if (!folder || folder->empty()) return {};
  const InputPackageResult result = WriteInputPackage(source, *folder);
  if (!result.written) {
    // Every refusal from WriteInputPackage puts its reason in failed, so front() has an entry
    // here.
    prompter.Message(result.failed.front(), "확인", app::Prompter::Icon::Warning);
    return result;
  }
  prompter.Message(InputPackageMessage(result), "확인", app::Prompter::Icon::Warning);
  if (source.recorder.Enabled()) {
    record::Entry entry{std::string(kPackageCommand)};
    const std::pair<const char*, const fs::path*> inputs[] = {
        {"평가표 양식", &source.docFormFile}, {"응시생명렬", &source.rosterFile}, {"채용분야", &source.fieldSheetFile}};
    // Only inputs that are set and exist on disk are recorded.
    for (const auto& [role, file] : inputs)
      if (!file->empty() && text::IsRegularFile(*file)) entry.inputs.push_back({role, *file});
    entry.settings = {{"폴더", folder->string()}, {"년도", std::to_string(source.year)}};
    entry.counts = {{"복사", result.copied}, {"실패", static_cast<long long>(result.failed.size())}};
    for (const fs::path& output : result.outputs) entry.outputs.push_back({"배포파일", output});
    source.recorder.Append(entry, prompter);
  }
  return result;
}

}  // namespace kestrova::screening

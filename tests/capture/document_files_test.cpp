// Which files are an applicant's documents: the whole number before ".jpg"
// or "(digits).jpg", any letter case; never another applicant's whose number
// merely begins with it.
#include "capture/document_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/scratch_folder.h"

namespace kestrova::capture {
namespace {
namespace fs = std::filesystem;

TEST(DocumentFiles, ANameBelongsToTheWholeNumberBeforeItsPageAndExtension) {
  struct Case {
    const char* name;
    const char* owner;  // "" for none
  };
  for (const Case& c : {Case{"1001.jpg", "1001"}, Case{"1001(001).JPG", "1001"}, Case{"1001(12).Jpg", "1001"},
                        Case{"1001(001).jpg", "1001"}, Case{"10012(001).jpg", "10012"},
                        Case{"1001-1.jpg", "1001-1"}, Case{"1001(a).jpg", "1001(a)"}, Case{"1001().jpg", "1001()"},
                        Case{"1001.pdf", ""}, Case{"1001.jpeg", ""}, Case{"1001(001).JPG.bak", ""},
                        Case{".jpg", ""}, Case{"(001).jpg", ""}, Case{"1001", ""}}) {
    const auto owner = DocumentOwner(c.name);
    EXPECT_EQ(owner.value_or(""), c.owner) << c.name;
  }
  EXPECT_TRUE(IsApplicantDocument("AB12(003).JPG", "ab12"));
  EXPECT_FALSE(IsApplicantDocument("1001(001).jpg", "100"));
  EXPECT_FALSE(IsApplicantDocument("1001(001).jpg", ""));
}

TEST(DocumentFiles, AnApplicantSeesOnlyTheirOwnFilesInPageOrder) {
  test::ScratchFolder folder;
  for (const char* name : {"1001(002).JPG", "1001(010).jpg", "1001(001).JPG", "1001.jpg", "100(001).JPG",
                           "1001.pdf", "10010(001).JPG", "notes.txt"})
    std::ofstream(folder / name) << "x";
  fs::create_directory(folder / "1001(003).jpg");  // a folder is no document

  const auto names = [&](std::string_view number) {
    std::vector<std::string> found;
    for (const fs::path& p : ApplicantDocuments(folder.Path(), number)) {
      EXPECT_EQ(p.parent_path(), folder.Path());
      found.push_back(p.filename().string());
    }
    return found;
  };
  EXPECT_EQ(names("1001"), (std::vector<std::string>{"1001.jpg", "1001(001).JPG", "1001(002).JPG", "1001(010).jpg"}));
  EXPECT_EQ(names("100"), std::vector<std::string>{"100(001).JPG"});
  EXPECT_EQ(names("10"), std::vector<std::string>{});
  // A number that is no file name finds nothing, even where a file would match.
  for (const char* bad : {"", "..", "../1001", "1001/..", "a\x01"}) EXPECT_TRUE(names(bad).empty()) << bad;
  EXPECT_TRUE(ApplicantDocuments(folder / "missing", "1001").empty());
}

}  // namespace
}  // namespace kestrova::capture

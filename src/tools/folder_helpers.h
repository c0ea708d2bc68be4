// Three file-system helpers shared by several commands: the entries of one
// folder that match a pattern, every file below a folder, and a copy of a
// folder tree.
//
// They show nothing and throw nothing: a folder that is missing or cannot be
// read adds nothing. Paths are byte strings (UTF-8) separated by '/'; they
// may be of any length, since the walks open each entry relative to its
// folder instead of building absolute paths for the system calls.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrova::tools {

// Appends the bare names of the entries matching folderText + pattern, in the
// order the file system returns them. The two texts are joined as they
// stand, so the folder should end with '/' (or the pattern begin with it):
// "/data/img" + "123*.jpg" searches /data for names beginning with
// "img123". Wildcards follow the file-name pattern rules ('*', '?', '[...]',
// letter case significant) and apply to the last path component only. Folders
// match too, "." and ".." included ("*.*" lists both). A joined text without
// '/' searches the current folder.
void ListFolderEntries(std::string_view folderText, std::string_view pattern, std::vector<std::string>& list);

// Appends folder + "/" + relative path of every file below the folder (one
// trailing '/' of the folder text is dropped first), in the walk's order:
// each folder's entries as the file system returns them, a sub-folder's
// files where the walk meets the sub-folder.
//
// The walk changes the file system on purpose: every file and folder below
// the folder that its owner may not write gets the owner's write permission,
// so that the files can be replaced afterwards.
//
// Symbolic links to files are listed like files; links to folders are
// neither listed nor entered (a link back up would never end). Pipes, sockets
// and devices are not files to a caller and are left out.
void ListFilesRecursive(std::string_view folder, std::vector<std::string>& list);

// Copies every file below source into target, keeping the sub-folders, and
// returns whether every copy attempted succeeded.
//
// The target folder is created when missing (one level; a missing parent
// makes the copies fail). Folders named excludedName (exactly) are skipped
// with everything below them; an empty name skips nothing. With keepExisting
// a file that already exists in the target is not replaced: that copy fails,
// and once a copy has failed no further file is copied and no further
// folder entered, so the result is false. Without it existing files are
// replaced, read-only ones included. counter rises by one for every file met
// in the folders walked, copied or not.
//
// Each copy is written to a temporary file beside its target and renamed over
// it, so a failed copy never leaves a half-written file; the copy keeps the
// source's permissions and modification time. A source that cannot be
// listed copies nothing and leaves the result true.
bool CopyFolderTree(std::string_view source, std::string_view target, bool keepExisting, int& counter,
                    std::string_view excludedName);

struct CopyReport {
  int copied = 0;                   // files written into the target
  int kept = 0;                     // files the target had already, left as they were
  std::vector<std::string> failed;  // files that could not be copied, relative to the source
};

// The same copy, told file by file, for a target that may hold an earlier
// copy: a file the target already has stays as it is and the walk goes on
// past it; a copy that fails is named and the others still go. Copies are
// atomic as above.
CopyReport CopyMissingFiles(std::string_view source, std::string_view target);

// Copies one file into an existing folder under its own name, replacing a
// file of that name, atomically as above. False when it could not.
bool CopyFileInto(std::string_view sourceFile, std::string_view targetFolder);

}  // namespace kestrova::tools

// What each fuzz target does with one input. The libFuzzer programs of this
// folder call these, and so does the corpus replay of the tests, so that the
// inputs the fuzzers kept (and every case they found) are read again by
// every test run, without fuzzing.
//
// Each returns normally when the reader takes the input or refuses it the
// expected way (its own error with a message). Anything else is a finding:
// a crash, a sanitizer report, another exception, a hang, memory beyond the
// lowered limits set here.
#pragma once

#include <string_view>

namespace kestrova::fuzz {

// A legacy .xls: a compound file, or (anything else) the bytes of a workbook
// stream alone. What is read is imported into a grid with numbers as shown.
void XlsReader(std::string_view input);

// A .xlsx: a ZIP archive as it is (input starting "PK"), or parts written
// out as "name\n" after a line of its own "@@part " and put into an archive
// here, so that most mutations reach the XML instead of the archive's
// checksums. What is read is imported into a grid with numbers as shown.
void XlsxReader(std::string_view input);

// An OpenDocument spreadsheet, in either form the .xlsx target takes (an
// archive, or "@@part" texts put into one here). What is read is imported
// into a grid with numbers as shown.
void OdsReader(std::string_view input);

// A CSV file loaded into a grid.
void CsvReader(std::string_view input);

// A settings file: read, one key written, that key read back.
void IniReader(std::string_view input);

// A zip archive extracted into a fresh folder, existing files replaced: an
// archive as it is (input starting "PK"), or entries written as for the
// .xlsx target (text before the first "@@part " line is an entry
// "1001.csv") put into a stored archive here. A finding is also a file or
// link outside the folder, a temporary file left in it, or more files than
// were counted.
void ZipExtraction(std::string_view input);

}  // namespace kestrova::fuzz

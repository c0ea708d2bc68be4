// kestrova-batch: the score work without windows, for scripts and scheduled
// runs. One subcommand per job; each lives in the domain with the window's
// code path, so the files it writes are those the window writes.
//
//   kestrova-batch adjusted RAWFILE OUTDIR [--decimals N]
//   kestrova-batch final --written F ... --quota sunbalCnt.csv --out OUT.csv

#include <exception>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "scores/adjusted_batch.h"
#include "scores/batch_final.h"

namespace {

using Runner = int (*)(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

struct Subcommand {
  std::string_view name;
  std::string_view usage;    // after the program's name
  std::string_view summary;  // one line of Korean
  Runner run;
};

// New subcommands (final scores, pass lists) are one line here.
constexpr Subcommand kSubcommands[] = {
    {"adjusted", kestrova::scores::kAdjustedBatchUsage, "원점수 파일에서 조정점수를 산출해 CSV 다섯 개로 저장",
     kestrova::scores::RunAdjustedBatch},
    {"final", kestrova::scores::kFinalBatchUsage, "점수 파일을 합쳐 최종점수·석차·합격여부를 CSV/XLSX로 저장",
     kestrova::scores::RunBatchFinal},
};

int Usage(std::ostream& out, int code) {
  out << "사용법: kestrova-batch <명령> [인수...]\n명령:\n";
  for (const Subcommand& s : kSubcommands) out << "  " << s.usage << "\n      " << s.summary << '\n';
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage(std::cerr, kestrova::scores::kBatchUsage);
  const std::string_view name = argv[1];
  if (name == "-h" || name == "--help" || name == "help") return Usage(std::cout, kestrova::scores::kBatchOk);
  for (const Subcommand& s : kSubcommands) {
    if (s.name == name) {
      const std::vector<std::string> args(argv + 2, argv + argc);
      try {
        return s.run(args, std::cout, std::cerr);
      } catch (const std::exception& e) {
        std::cerr << "처리 중 오류가 발생했습니다.\n" << e.what() << '\n';
        return kestrova::scores::kBatchFailed;
      }
    }
  }
  std::cerr << "알 수 없는 명령입니다: " << name << '\n';
  return Usage(std::cerr, kestrova::scores::kBatchUsage);
}

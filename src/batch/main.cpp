// kestrova-batch: the score work, form printing, the period and career
// calculations and the zip extraction without windows, for scripts and scheduled runs. One subcommand per job; each lives in the domain with the window's
// code path, so the files it writes are those the window writes.
//
//   kestrova-batch adjusted RAWFILE OUTDIR [--decimals N]
//   kestrova-batch final --written F ... --quota sunbalCnt.csv --out OUT.csv
//   kestrova-batch print FORM.xls OUT.pdf [--options OPT.xls] [--fit] …
//   kestrova-batch verify FOLDER | kestrova-batch replay FOLDER ENTRY
//   kestrova-batch career-pdf TABLE.csv OUTDIR [--year YYYY] [--forms DIR]
//   kestrova-batch period START END [--days]
//   kestrova-batch careers FILE.csv [--out OUT.csv]
//   kestrova-batch extract ARCHIVE DEST [--overwrite]
//   kestrova-batch consolidate YEARFOLDER FIELD
//   kestrova-batch review-report YEARFOLDER OUT.xlsx [--region TEXT] [--template FILE]
//   kestrova-batch convert INPUT OUTPUT [--sheet N|NAME] [--values|--displayed]
//   kestrova-batch <명령> --help | kestrova-batch --version

#include <algorithm>
#include <exception>
#include <filesystem>
#include <iostream>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "app/prompter.h"
#include "app/workspace.h"
#include "reports/confirmation_batch.h"
#include "reports/print_batch.h"
#include "record/processing_record.h"
#include "scores/adjusted_batch.h"
#include "scores/batch_final.h"
#include "scores/convert_batch.h"
#include "scores/record_batch.h"
#include "screening/calculation_batch.h"
#include "tools/extract_batch.h"
#include "screening/consolidation_batch.h"
#include "screening/review_batch.h"
#include "text/diagnostics.h"

namespace {

using Runner = int (*)(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// One row of the command table. main finds a row by name, Usage lists the usage and summary of
// every row, and Help prints the usage, summary and details of one row. run gets the arguments
// after the subcommand's name, and its return value becomes the process's exit code.
struct Subcommand {
  std::string_view name;
  std::string_view usage;    // after the program's name
  std::string_view summary;  // one line of Korean
  std::string_view details;  // the options, for --help
  Runner run;
};

// Only Help prints this text and nothing parses it, so an option renamed in the runner must be
// renamed here by hand. Descriptions start at the same column on every line, continuation lines
// included.
constexpr std::string_view kAdjustedDetails =
    "  RAWFILE          원점수 파일 (.csv, .xlsx, .xls): \"순번\" 머리글 행, 필수과목(국어·한국사·영어),\n"
    "                   선택과목(머리글에 \"_선택\"), 가산점 열\n"
    "  OUTDIR           결과 폴더: 원점수.csv, 과락자 산출.csv, 조정점수 산출.csv,\n"
    "                   조정점수(남).csv, 조정점수(여).csv (이미 있는 파일은 바꾸지 않음)\n"
    "  --decimals N     조정점수 소수점 자리수 (0~10, 기본 2, 버림)\n"
    "  --no-record      처리기록(OUTDIR/처리기록.csv)에 남기지 않음\n"
    "끝 코드: 0 완료, 1 잘못된 자료(이유를 표준 오류에 적음), 2 잘못된 인수\n";

// Like every details text it ends with a newline, since Help writes it last with nothing after it.
constexpr std::string_view kPrintDetails =
    "  FORM             양식 엑셀 파일 (.xls, .xlsx): 첫 시트를 셀 모양(너비, 높이, 병합, 글꼴, 색, 정렬)대로 인쇄\n"
    "  OUT.pdf          저장할 PDF 파일 (다 만든 뒤 한 번에 저장; 이미 있으면 바꿈)\n"
    "  --options F      옵션 엑셀 파일: 양식과 같은 위치의 셀에 인쇄 옵션 (TabRGB=…^BoxLine=…, Line_…)\n"
    "  --fit            행 높이를 쪽에 맞춤 (기본: 모든 행을 줄간격 높이로)\n"
    "  --title TEXT     인쇄제목\n"
    "  --page-numbers   쪽 번호 (- 1 -)\n"
    "  --settings DIR   인쇄 설정 폴더 (PrintOpt.csv, SignGrid1.csv, SignGrid2.csv; 기본: 프로그램의 ini 폴더)\n"
    "끝 코드: 0 완료, 1 잘못된 자료 또는 PDF 저장 실패(이유를 표준 오류에 적음), 2 잘못된 인수\n";

// The defaults quoted here are not read by any code; a change to the runner's defaults has to be
// repeated here.
constexpr std::string_view kFinalDetails =
    "  --written F      필기점수 파일 (.csv, .xlsx, .xls; 반드시 지정)\n"
    "  --fitness F, --interview F, --bonus F, --physical F\n"
    "                   체력점수, 면접점수, 가산점, 신체검사및서류전형 파일\n"
    "  --quota F        모집인원 파일 (sunbalCnt.csv: 응시분야,모집인원)\n"
    "  --out F          결과 CSV 파일, --xlsx F  결과 엑셀 파일 (시트 \"최종점수\")\n"
    "  --full-marks A,B,C   필기, 체력, 면접 만점 (기본 300,60,150)\n"
    "  --weights A,B,C      필기, 체력, 면접 비율 % (기본 50,25,25)\n"
    "  --subjects N         과목수 (기본 0)\n"
    "  --decimals N[,M]     환산점수[, 최종점수] 소수자리 (0~12, 기본 12,2)\n"
    "  --round | --cut      반올림 또는 버림 (기본 버림)\n"
    "  --columns C1,...,C5  시트별 점수 컬럼 번호 (비우면 자동 선택, \"-\"는 없음)\n"
    "  --pass-columns P1,...,P5  시트별 합격여부 컬럼 번호 (비우거나 \"-\"는 없음)\n"
    "  --add-new A,B,C      체력평가, 면접평가, 신체검사및서류전형 추가 (1 또는 0, 기본 1,1,0)\n"
    "  --written-only       응시생기준 : 필기점수\n"
    "  --no-record          처리기록(OUT.csv가 있는 폴더의 처리기록.csv)에 남기지 않음\n"
    "끝 코드: 0 완료, 1 잘못된 자료(이유를 표준 오류에 적음), 2 잘못된 인수\n";

// Help prints the text as it is, so a line that continues an item starts with blanks up to the
// description column.
constexpr std::string_view kCareerPdfDetails =
    "  TABLE.csv        채용분야의 통합 자료 (<분야>_TData.csv): 0행 항목, 1행 세부항목, 2행부터 응시자;\n"
    "                   \"경력사항\" 항목의 업체명, 대표자, 소재지, 근무부서, 직위, 담당업무, 근무경력(시작/종료),\n"
    "                   근무형태, 징계여부 열을 읽음\n"
    "  OUTDIR           저장 폴더: 업체마다 근무경력확인서(업체명).pdf (응시자마다 한 부; 모두 만든 뒤 한꺼번에 저장)\n"
    "  --year YYYY      날짜 줄의 연도 (기본: 올해)\n"
    "  --forms DIR      양식 폴더: Report02.xls, Report02_Opt.xls (DIR 또는 DIR/documentInfo)와 인쇄 설정\n"
    "                   (기본: 프로그램의 ini 폴더)\n"
    "끝 코드: 0 완료, 1 잘못된 자료·경력사항 없음·저장 실패(이유를 표준 오류에 적음), 2 잘못된 인수\n";

// Here exit code 1 also covers a folder without a record, not only bad data.
constexpr std::string_view kVerifyDetails =
    "  FOLDER           처리기록.csv가 있는 폴더: 년도 폴더(예: 2025data) 또는 배치 결과 폴더\n"
    "                   해시 사슬을 확인하고, 기록된 출력 파일마다 지금의 SHA-256을 기록과 비교해\n"
    "                   \"일치\", \"변경됨\", \"없음\"을 적습니다. 같은 파일을 나중 기록이 다시 썼으면\n"
    "                   가장 나중 기록하고만 비교하고 앞의 것은 \"대체됨\"으로 적습니다.\n"
    "끝 코드: 0 이상 없음, 1 변경된 출력·끊긴 해시 사슬·손상된 줄이 있거나 처리기록이 없음, 2 잘못된 인수\n";

// The entry number is the one verify prints, so both texts describe the same numbering.
constexpr std::string_view kReplayDetails =
    "  FOLDER           처리기록.csv가 있는 폴더\n"
    "  ENTRY            기록 번호 (verify가 보여 주는 \"N번\")\n"
    "                   조정점수 산출·최종점수 산출 기록을 기록된 입력(체크섬 확인)과 설정으로\n"
    "                   다시 계산해, 출력마다 기록과 바이트 단위로 같은지 적습니다.\n"
    "끝 코드: 0 모두 같음, 1 다르거나 다시 계산할 수 없음, 2 잘못된 인수\n";

// This command reports success even when it prints nothing, so a script must look at the output,
// not only the exit code, to tell whether a period was computed.
constexpr std::string_view kPeriodDetails =
    "  START, END       시작일과 종료일 (2021-06-15; 20210615, 2021-6-15도 읽음; 두 자리 연도 00~50은 20xx, 51~99는 19xx)\n"
    "  --days           총일수만 출력 (기본: 0년1월0일(총일수:31일)처럼 년·월·일과 총일수)\n"
    "두 날짜를 모두 셉니다. 날짜가 아니거나 시작일이 종료일보다 늦으면 아무것도 출력하지 않습니다.\n"
    "끝 코드: 0 완료(출력이 없어도), 2 잘못된 인수\n";

// The rules quoted here describe the calculation done in the screening code; they document it and
// do not configure it.
constexpr std::string_view kCareersDetails =
    "  FILE.csv         경력 CSV 파일: 첫 행이 머리글, 한 행에 경력 하나; 열 시작일, 종료일, 근무형태,\n"
    "                   주근무시간(정수), 면허발급일(선택)\n"
    "  --out OUT.csv    결과 CSV 파일 (다 만든 뒤 한 번에 저장; 기본: 표준 출력에 UTF-8 CSV)\n"
    "결과에는 열 총일수와 인정일수가 붙습니다 (이미 있으면 다시 채움). 평가표의 근무일수, 실제근무기간과\n"
    "같은 계산입니다: 근무형태 \"상근\"은 주 40시간, 40시간 미만은 일수 × 시간 ÷ 40 (버림);\n"
    "면허발급일이 있으면 시작일보다 늦을 때 그날부터 세고, 날짜가 아니거나 오늘보다 늦으면 인정일수가 없습니다.\n"
    "시작일이나 종료일에 \"-\"가 없는 행은 건너뜁니다 (두 열 모두 빈칸).\n"
    "끝 코드: 0 완료, 1 읽을 수 없는 파일, 없는 열, 저장 실패(이유를 표준 오류에 적음), 2 잘못된 인수\n";

// The 2048 MB default named here is the same number as the ZipMaxTotalMb setting's default, but
// the two are written separately.
constexpr std::string_view kExtractDetails =
    "  ARCHIVE          zip 압축 파일\n"
    "  DEST             풀 폴더 (없으면 만듦; 하위 폴더는 필요한 대로 만듦)\n"
    "  --overwrite      이미 있는 파일을 덮어씀 (기본: 그대로 둠)\n"
    "  --max-total-mb N 풀린 크기 합계의 한도 MB (기본 2048); 넘거나 압축률이 200:1을 넘는 항목이 있으면\n"
    "                   아무것도 풀지 않음\n"
    "절대 경로, \"..\", 드라이브 문자가 있는 이름, 심볼릭 링크, 암호가 걸린 항목은 풀지 않고 이유를 적습니다.\n"
    "파일마다 임시 이름으로 쓴 뒤 이름을 바꾸므로 손상된 압축 파일이 반쯤 쓴 파일을 남기지 않습니다.\n"
    "끝 코드: 0 완료, 1 읽을 수 없는 압축 파일·멈춘 압축 풀기·풀지 않은 항목이 있음, 2 잘못된 인수\n";
// The --type numbers map to the same docData folders as Workspace::SetYear's typeIndex.
constexpr std::string_view kConsolidateDetails =
    "  YEARFOLDER       설치 폴더의 년도 폴더 (예: build/2025data): 응시생명렬(docData/student.csv),\n"
    "                   채용분야(docData/sunbalInfo.csv)와 평가표 양식을 창에서처럼 읽음\n"
    "  FIELD            채용분야 코드 (예: 03-구급)\n"
    "  --type N         모집구분 번호: 0 docData (기본), 1 docData1, 2 docData2\n"
    "  --no-record      처리기록(YEARFOLDER/처리기록.csv)에 남기지 않음\n"
    "채용분야 폴더의 평가기록(응시번호.csv)을 \"통합파일생성\"처럼 모아 FIELD_TData.csv로 저장합니다\n"
    "(다 만든 뒤 한 번에 저장; 이미 있으면 바꿈). 읽을 수 없는 평가기록이 있으면 저장하지 않습니다.\n"
    "끝 코드: 0 완료, 1 잘못된 자료(이유를 표준 오류에 적음), 2 잘못된 인수\n";
// The default paths here are taken relative to YEARFOLDER's parent, the application folder with
// its ini folder.
constexpr std::string_view kReviewDetails =
    "  YEARFOLDER       년도 폴더 (예: build/2025data); 이름 앞의 숫자가 제목의 년도\n"
    "                   채용분야 표: YEARFOLDER/docData/<분야>/<분야>_TData.csv (분야 이름 순서)\n"
    "  OUT.xlsx         결과 엑셀 파일 (다 만든 뒤 한 번에 저장)\n"
    "  --region TEXT    제목의 지역 (기본: YEARFOLDER/../ini/ZQwin.ini의 프로젝트에 따른 지역)\n"
    "  --template FILE  서식 (기본: YEARFOLDER/../ini/documentInfo/docReport.xls)\n"
    "표가 없는 분야는 줄이 없습니다. 한 응시자의 여러 줄은 첫 줄로 한 번만 셉니다.\n"
    "끝 코드: 0 완료, 1 없는 폴더·서식, 읽을 수 없는 표, 저장 실패(이유를 표준 오류에 적음), 2 잘못된 인수\n";
constexpr std::string_view kConvertDetails =
    "  INPUT            읽을 파일: .xls, .xlsx, .ods (형식은 내용으로 판단), .csv (CP949 또는 UTF-8)\n"
    "  OUTPUT           저장할 파일, 형식은 확장자로: .csv (작업 파일 규칙: CP949, 못 담는 글자가 있으면\n"
    "                   BOM 붙은 UTF-8), .xlsx, .xls, .ods (다 만든 뒤 한 번에 저장; 이미 있으면 바꿈)\n"
    "  --sheet N|NAME   변환할 시트: 번호(1부터) 또는 이름 (기본: 저장할 때 활성 시트)\n"
    "  --values         셀 값 그대로 (기본)\n"
    "  --displayed      숫자를 셀 서식대로 보이는 글자로\n"
    "통합 문서로 저장하면 시트의 서식(글꼴, 채우기, 테두리, 병합, 너비, 높이)도 함께 옮깁니다.\n"
    "끝 코드: 0 완료, 1 읽을 수 없는 입력 또는 저장 실패(이유를 표준 오류에 적음), 2 잘못된 인수\n";

// New subcommands are one line here.
constexpr Subcommand kSubcommands[] = {
    {"adjusted", kestrova::scores::kAdjustedBatchUsage, "원점수 파일에서 조정점수를 산출해 CSV 다섯 개로 저장",
     kAdjustedDetails, kestrova::scores::RunAdjustedBatch},
    {"final", kestrova::scores::kFinalBatchUsage, "점수 파일을 합쳐 최종점수·석차·합격여부를 CSV/XLSX로 저장",
     kFinalDetails, kestrova::scores::RunBatchFinal},
    {"print", kestrova::reports::kPrintBatchUsage, "양식 엑셀 파일을 인쇄 설정대로 PDF로 인쇄 (양식 교정용)", kPrintDetails,
     kestrova::reports::RunPrintBatch},
    {"career-pdf", kestrova::reports::kCareerPdfBatchUsage, "통합 자료에서 근무경력 확인서를 업체별 PDF로 저장",
     kCareerPdfDetails, kestrova::reports::RunCareerPdfBatch},
    {"verify", kestrova::scores::kVerifyBatchUsage, "처리기록의 해시 사슬과 기록된 출력 파일의 체크섬을 확인",
     kVerifyDetails, kestrova::scores::RunVerifyBatch},
    {"replay", kestrova::scores::kReplayBatchUsage, "기록된 점수 산출을 다시 계산해 출력이 같은지 확인",
     kReplayDetails, kestrova::scores::RunReplayBatch},
    {"period", kestrova::screening::kPeriodBatchUsage, "두 날짜 사이의 기간(년·월·일과 총일수)을 평가표처럼 계산",
     kPeriodDetails, kestrova::screening::RunPeriodBatch},
    {"careers", kestrova::screening::kCareersBatchUsage, "경력 CSV 파일에 총일수와 인정일수를 평가표처럼 계산해 붙임",
     kCareersDetails, kestrova::screening::RunCareersBatch},
    {"extract", kestrova::tools::kExtractBatchUsage, "zip 압축 파일을 폴더에 풀기 (서버데이터 가져오기용)", kExtractDetails,
     kestrova::tools::RunExtractBatch},
    {"consolidate", kestrova::screening::kConsolidateBatchUsage, "채용분야의 평가기록을 모아 통합파일(TData)을 저장",
     kConsolidateDetails, kestrova::screening::RunConsolidateBatch},
    {"review-report", kestrova::screening::kReviewBatchUsage, "채용분야 통합 표에서 서류검토결과를 만들어 엑셀로 저장",
     kReviewDetails, kestrova::screening::RunReviewReportBatch},
    {"convert", kestrova::scores::kConvertBatchUsage, "시트 하나를 다른 형식(.csv, .xlsx, .xls, .ods)으로 변환",
     kConvertDetails, kestrova::scores::RunConvertBatch},
};

// Both the long and the short form count; used for the first argument and for every argument after
// a subcommand's name.
bool IsHelp(std::string_view arg) { return arg == "--help" || arg == "-h"; }

// Lists every table row in table order, the usage and then the summary on the next line, and
// returns the code it is given. Callers thus choose stream and exit code together: standard output
// with success when help was asked for, standard error with the usage code after a mistake.
int Usage(std::ostream& out, int code) {
  out << "사용법: kestrova-batch <명령> [인수...]\n명령:\n";
  for (const Subcommand& s : kSubcommands) out << "  " << s.usage << "\n      " << s.summary << '\n';
  out << "  <명령> --help\n      명령의 사용법\n  --version\n      판 번호\n";
  return code;
}

// Always writes to standard output and succeeds, whether reached through "help NAME" or through a
// --help after the name.
int Help(const Subcommand& s) {
  std::cout << "사용법: kestrova-batch " << s.usage << "\n" << s.summary << "\n\n" << s.details;
  return kestrova::scores::kBatchOk;
}

// A linear search over the table; the first row whose name matches exactly, letter case included,
// wins, and nullptr means no such subcommand.
const Subcommand* Find(std::string_view name) {
  for (const Subcommand& s : kSubcommands)
    if (s.name == name) return &s;
  return nullptr;
}

// The unknown name goes to standard error, followed by the full list so the user sees what exists;
// the exit code is the usage code.
int Unknown(std::string_view name) {
  std::cerr << "알 수 없는 명령입니다: " << name << '\n';
  return Usage(std::cerr, kestrova::scores::kBatchUsage);
}

}  // namespace

int main(int argc, char** argv) {
  // Done before any subcommand runs, so every runner finds the version already set.
  kestrova::record::SetProgramVersion(KESTROVA_VERSION);
  {
    // Libraries' own diagnostics go to the installation's log, never among
    // our messages on standard error.
    std::error_code ec;
    // On Linux /proc/self/exe links to the running executable; when it cannot be read, no log is
    // set and the run goes on. ResolveAppDir here may also create the application folder.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec)
      kestrova::text::SetDiagnosticsLog(kestrova::app::Workspace::ResolveAppDir(exe.parent_path()) /
                                        kestrova::app::kDiagnosticsLogName);
  }
  // Without a subcommand the list goes to standard error with the usage code.
  if (argc < 2) return Usage(std::cerr, kestrova::scores::kBatchUsage);
  const std::string_view name = argv[1];
  // --version is recognized only as the first argument.
  if (name == "--version") {
    std::cout << "kestrova-batch " << KESTROVA_VERSION << '\n';
    return kestrova::scores::kBatchOk;
  }
  if (IsHelp(name) || name == "help") {
    // Plain "help" asked for the list, so it goes to standard output with success.
    if (argc == 2) return Usage(std::cout, kestrova::scores::kBatchOk);
    // Arguments after the name in "help NAME" are ignored.
    const Subcommand* s = Find(argv[2]);
    return s ? Help(*s) : Unknown(argv[2]);
  }
  const Subcommand* s = Find(name);
  if (!s) return Unknown(name);
  // The runner sees only the arguments after its own name, with argv[0] and argv[1] dropped. The
  // check below looks at every one of them, so even an option value spelled --help, as in --title
  // --help, shows the help instead of running.
  const std::vector<std::string> args(argv + 2, argv + argc);
  // --help anywhere wins over the rest of the line: asking how to use a
  // command never runs it.
  if (std::any_of(args.begin(), args.end(), IsHelp)) return Help(*s);
  // std::bad_alloc is caught before std::exception, which it derives from; in the other order the
  // out-of-memory message would never be chosen.
  try {
    return s->run(args, std::cout, std::cerr);
  } catch (const std::bad_alloc&) {
    // Outputs are written whole or not at all: nothing is left half done.
    std::cerr << kestrova::app::kOutOfMemoryMessage << '\n';
    return kestrova::scores::kBatchFailed;
  } catch (const std::exception& e) {
    // Any other standard exception ends the run with a general Korean line, then its what() text,
    // and the failed code.
    std::cerr << "처리 중 오류가 발생했습니다.\n" << e.what() << '\n';
    return kestrova::scores::kBatchFailed;
  }
}

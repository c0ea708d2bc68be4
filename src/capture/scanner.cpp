/*
 * Maps each scan status to the Korean sentence the scan page shows; Good gives an empty string,
 * which RunScan's error joining skips, so a good step adds no message.
 */
#include "capture/scanner.h"

namespace kestrova::capture {

std::string StatusText(ScanStatus status) {
  switch (status) {
    case ScanStatus::Good: return "";
    case ScanStatus::NoDocuments: return "급지대에 문서가 없습니다.";
    case ScanStatus::Cancelled: return "스캔을 취소했습니다.";
    case ScanStatus::Jammed: return "급지대에 용지가 걸렸습니다.";
    case ScanStatus::CoverOpen: return "스캐너 덮개가 열려 있습니다.";
    case ScanStatus::DeviceBusy: return "스캐너가 다른 작업에 사용 중입니다.";
    case ScanStatus::IoError: return "스캐너와 통신할 수 없습니다.";
    case ScanStatus::NoMemory: return "스캔한 이미지를 담을 메모리가 부족합니다.";
    case ScanStatus::AccessDenied: return "스캐너를 사용할 권한이 없습니다.";
    case ScanStatus::Invalid: return "스캐너가 처리할 수 없는 설정이거나 이미지입니다.";
    case ScanStatus::Unsupported: return "스캐너가 지원하지 않는 작업입니다.";
    case ScanStatus::Failed: return "스캔에 실패했습니다.";
  }
  // Reached only for a value outside the listed statuses, such as one cast from an integer; it
  // gives the general failure sentence.
  return "스캔에 실패했습니다.";
}

}  // namespace kestrova::capture

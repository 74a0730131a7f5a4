#pragma once
// The patcher's own texts (its window and message boxes).

namespace velodar {

inline constexpr const char* kPatcherTitle = "자동 업데이트";
inline constexpr const char* kTextCheckingVersion = "클라이언트의 버젼 정보를 확인중입니다.";
inline constexpr const char* kTextDownloading = "업데이트에 필요한 파일을 다운로드중입니다.";
// The size line: the announced length, or the bytes so far while the host
// has told none.
inline constexpr const char* kTextSize = "크기:";
inline constexpr const char* kTextReceivedSoFar = "받은 크기:";
inline constexpr const char* kTextPatching = "패치 진행중...";
// Once the unpacked files are being moved into place the install can no
// longer be undone; a cancel is no longer offered and the line says so.
inline constexpr const char* kTextFinishing = "패치를 마무리하는 중입니다. 잠시만 기다려 주세요.";
inline constexpr const char* kTextComplete = "Complete Patch!! Game Launching, Wait...";
inline constexpr const char* kTextClientFailed = "Client Execute Failed!";
inline constexpr const char* kTextAskCancel = "작업을 취소하시겠습니까";

inline constexpr const char* kBoxClientFailed = "잘못된 설정: 어플리케이션의 실행에 실패했습니다. (에러코드:0002)";
inline constexpr const char* kBoxNetworkError = "네트워크 오류:패치파일을 다운받을수 없습니다.";
inline constexpr const char* kBoxNoFile = "파일I/O:손상된 패치 파일(에러코드:0003)";
inline constexpr const char* kBoxEmptyFile = "파일I/O:손상된 패치 파일(에러코드:0004)";
inline constexpr const char* kBoxNotZip = "파일I/O : Update File손상! 다시 시도해보세요. (에러코드:0005)";
inline constexpr const char* kBoxOpenFailed = "파일I/O : Update File손상! 다시 시도해보세요. (에러코드:0006)";
inline constexpr const char* kBoxExtractFailed = "파일I/O: Update File손상! 다시 시도해보세요. (에러코드:0007)";
// A downloaded archive that differs from the digest the service published is
// never unpacked.
inline constexpr const char* kBoxDigestMismatch =
    "파일I/O: 패치 파일의 검증에 실패했습니다. 다시 시도해보세요. (에러코드:0008)";

} // namespace velodar

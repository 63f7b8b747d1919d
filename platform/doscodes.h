// Failure codes of the DOS file and string operations, and the messages the
// error log names them by. Every platform call reports one of these (0 =
// success).
#pragma once

namespace zem {

enum DosCode : int {
  kOk = 0,
  kIllegalFunctionCall = 5,
  kOverflow = 6,
  kOutOfMemory = 7,
  kSubscriptOutOfRange = 9,
  kBadFileNameOrNumber = 52,
  kFileNotFound = 53,
  kBadFileMode = 54,
  kFileAlreadyOpen = 55,
  kDeviceIOError = 57,
  kFileAlreadyExists = 58,
  kDiskFull = 61,
  kInputPastEnd = 62,
  kBadFileName = 64,
  kTooManyFiles = 67,
  kPermissionDenied = 70,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
};

// The message of a failure code ("Unknown error" when there is none).
const char* errormessage(int code);

}  // namespace zem

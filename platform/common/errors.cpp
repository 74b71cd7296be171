// errno to the program's result codes: the DOS file result codes and the
// DOS/BIOS error words of absolute disk transfers, each one table.
#include <cerrno>

#include "platform/common/posix.h"

namespace {

struct ErrnoCode {
    int errnoValue;
    IoResult other;    // open, create, seek, size, close, find
    IoResult reading;  // a read that failed
    IoResult writing;  // a write or the sync after it
};

constexpr ErrnoCode errnoCodes[] = {
    {ENOENT, ioFileNotFound, ioFileNotFound, ioFileNotFound},
    {ENOTDIR, ioPathNotFound, ioPathNotFound, ioPathNotFound},
    {ENAMETOOLONG, ioPathNotFound, ioPathNotFound, ioPathNotFound},
    {ELOOP, ioLinkLoop, ioLinkLoop, ioLinkLoop},
    {EMFILE, ioTooManyOpenFiles, ioTooManyOpenFiles, ioTooManyOpenFiles},
    {ENFILE, ioTooManyOpenFiles, ioTooManyOpenFiles, ioTooManyOpenFiles},
    {EACCES, ioAccessDenied, ioAccessDenied, ioAccessDenied},
    {EPERM, ioAccessDenied, ioAccessDenied, ioAccessDenied},
    {EROFS, ioAccessDenied, ioAccessDenied, ioAccessDenied},
    {EBADF, ioInvalidHandle, ioInvalidHandle, ioInvalidHandle},
    {ENOMEM, ioOutOfMemory, ioOutOfMemory, ioOutOfMemory},
    {EBUSY, ioSharingViolation, ioSharingViolation, ioSharingViolation},
    // A running program file refuses writing as a read-only file does; it
    // is no device in use.
    {ETXTBSY, ioAccessDenied, ioAccessDenied, ioAccessDenied},
    {EISDIR, ioNotAFile, ioNotAFile, ioNotAFile},
    {EEXIST, ioFileExists, ioFileExists, ioFileExists},
    {ENOSPC, ioDiskFull, ioReadFault, ioShortWrite},
    {EDQUOT, ioDiskFull, ioReadFault, ioShortWrite},
    {EFBIG, ioFileTooLarge, ioReadFault, ioFileTooLarge},
    {EIO, ioGeneralFailure, ioReadFault, ioWriteFault},
    {ENXIO, ioDriveNotReady, ioDriveNotReady, ioDriveNotReady},
    {ENODEV, ioDriveNotReady, ioDriveNotReady, ioDriveNotReady},
};

struct ErrnoWord {
    int errnoValue;
    uint16_t word;
};

constexpr ErrnoWord errnoWords[] = {
    {EROFS, driveWriteProtected}, {EACCES, driveWriteProtected}, {EPERM, driveWriteProtected}, {ENXIO, driveNotReady},
    {ENODEV, driveNotReady},      {ENOMEDIUM, driveNotReady},    {EBADF, driveNotReady},
};

}  // namespace

IoResult ioResultForErrno(int errnoValue, IoDirection direction)
{
    for (const ErrnoCode& entry : errnoCodes) {
        if (entry.errnoValue != errnoValue) continue;
        if (direction == IoDirection::reading) return entry.reading;
        if (direction == IoDirection::writing) return entry.writing;
        return entry.other;
    }
    if (direction == IoDirection::reading) return ioReadFault;
    if (direction == IoDirection::writing) return ioWriteFault;
    return ioGeneralFailure;
}

IoResult failure(IoDirection direction) { return ioResultForErrno(errno, direction); }

// EIO and everything not in the table is a general failure.
uint16_t driveWordForErrno(int errnoValue)
{
    for (const ErrnoWord& entry : errnoWords) {
        if (entry.errnoValue == errnoValue) return entry.word;
    }
    return driveGeneralFailure;
}

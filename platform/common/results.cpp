// The words of every result code, for each place that tells one to the
// user (ResultVoice, platform.h): one table, so that a code and all it is
// called are read in one place.
//
// Each place speaks in its own voice: the write-back of the source ("access
// denied (Read-Only)"), the Recovery File's refusal of the name it was
// given ("no such file or directory"), the terminal host of its own
// option. A code a voice has no row for gets the voice's general words.
#include <array>

#include "platform/platform.h"

namespace {

struct ResultText {
    ResultVoice voice;
    IoResult code;
    std::string_view words;
};

// clang-format off
constexpr ResultText resultTexts[] = {
    {ResultVoice::writeBack, ioSourceReadOnly, "the source is Read-Only"},
    {ResultVoice::writeBack, ioAccessDenied, "access denied (Read-Only)"},
    {ResultVoice::writeBack, ioInvalidHandle, "the source is not open for writing"},
    {ResultVoice::writeBack, ioWriteProtected, "disk write-protected"},
    {ResultVoice::writeBack, ioDriveNotReady, "drive not ready"},
    {ResultVoice::writeBack, ioSectorNotFound, "sector not found"},
    {ResultVoice::writeBack, ioWriteFault, "write fault"},
    {ResultVoice::writeBack, ioGeneralFailure, "general failure"},
    {ResultVoice::writeBack, ioDiskFull, "disk full"},
    {ResultVoice::writeBack, ioShortWrite, "disk full"},
    {ResultVoice::writeBack, ioFileTooLarge, "file too large"},
    {ResultVoice::writeBack, ioNotOpen, "the source is not open"},
    {ResultVoice::writeBack, ioReadBackDiffers, "the bytes read back differ"},
    {ResultVoice::writeBack, ioReadBackFailed, "it could not be read back"},
    {ResultVoice::writeBack, ioSizeChanged, "the file's size changed"},

    {ResultVoice::settingsUpdate, ioAccessDenied, "access denied"},
    {ResultVoice::settingsUpdate, ioReadOnlyFileSystem, "read-only file system"},
    {ResultVoice::settingsUpdate, ioDiskFull, "disk full"},
    {ResultVoice::settingsUpdate, ioShortWrite, "disk full"},
    {ResultVoice::settingsUpdate, ioFileTooLarge, "file too large"},
    {ResultVoice::settingsUpdate, ioFileNotFound, "file not found"},
    {ResultVoice::settingsUpdate, ioPathNotFound, "file not found"},
    {ResultVoice::settingsUpdate, ioLinkLoop, "symbolic link loop"},
    {ResultVoice::settingsUpdate, ioReadFault, "file cannot be read"},
    {ResultVoice::settingsUpdate, ioShortRead, "no settings found"},
    {ResultVoice::settingsUpdate, ioNoSettingsMarker, "no settings found"},
    {ResultVoice::settingsUpdate, ioNoHomeFolder, "no home folder"},

    {ResultVoice::recoveryOpen, ioFileNotFound, "no such file or directory"},
    {ResultVoice::recoveryOpen, ioPathNotFound, "path not found"},
    {ResultVoice::recoveryOpen, ioLinkLoop, "too many levels of symbolic links"},
    {ResultVoice::recoveryOpen, ioAccessDenied, "access denied"},
    {ResultVoice::recoveryOpen, ioNotAFile, "not a file"},
    {ResultVoice::recoveryOpen, ioSharingViolation, "device in use"},
    {ResultVoice::recoveryOpen, ioTooManyOpenFiles, "too many open files"},
    {ResultVoice::recoveryOpen, ioOutOfMemory, "out of memory"},
    {ResultVoice::recoveryOpen, ioDiskFull, "disk full"},
    {ResultVoice::recoveryOpen, ioShortWrite, "disk full"},
    {ResultVoice::recoveryOpen, ioFileTooLarge, "file too large"},
    {ResultVoice::recoveryOpen, ioFileExists, "the name was taken meanwhile"},
    {ResultVoice::recoveryOpen, ioDriveNotReady, "no such device"},

    {ResultVoice::driveOption, ioOk, "cannot be read"},  // opened, but its first sector would not read
    {ResultVoice::driveOption, ioFileNotFound, "not found"},
    {ResultVoice::driveOption, ioPathNotFound, "path not found"},
    {ResultVoice::driveOption, ioAccessDenied, "access denied"},
    {ResultVoice::driveOption, ioSharingViolation, "in use"},
    {ResultVoice::driveOption, ioNotAFile, "not a disk image or block device"},
};
// clang-format on

// Every other code, in each voice (in ResultVoice's order).
constexpr std::array<std::string_view, 4> generalWords = {"write error", "write error", "I/O error",
                                                          "cannot be opened"};
static_assert(static_cast<std::size_t>(ResultVoice::driveOption) == generalWords.size() - 1,
              "a general text for each voice");

}  // namespace

std::string_view resultWords(IoResult code, ResultVoice voice)
{
    for (const ResultText& text : resultTexts) {
        if (text.voice == voice && text.code == code) return text.words;
    }
    return generalWords[static_cast<std::size_t>(voice)];
}

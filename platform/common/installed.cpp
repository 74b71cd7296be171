// The settings place of an installed program, from its folder and the
// user's environment: the base directory rules that desktops agree on
// (XDG_CONFIG_HOME, else ~/.config), with the password entry standing in
// for a HOME that is not set.
#include "platform/common/installed.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <string_view>

namespace {

constexpr std::string_view settingsPath = "/bexlor/settings";

bool isAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool sameFolder(const std::string& one, const std::string& other)
{
    struct stat a {};
    struct stat b {};
    if (::stat(one.c_str(), &a) != 0 || ::stat(other.c_str(), &b) != 0) return false;
    return S_ISDIR(a.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string passwordHome()
{
    std::array<char, 4096> buffer{};
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return {};
    return isAbsolute(found->pw_dir) ? std::string(found->pw_dir) : std::string();
}

}  // namespace

bool posixRunsFrom(const std::string& programPath, const std::string& binFolder)
{
    if (programPath.empty() || binFolder.empty()) return false;
    return sameFolder(folderOf(programPath), binFolder);
}

std::string posixUserSettingsFile(const char* configHome, const char* home)
{
    if (isAbsolute(configHome)) return std::string(configHome) + std::string(settingsPath);
    const std::string homeFolder = isAbsolute(home) ? std::string(home) : passwordHome();
    if (homeFolder.empty()) return {};
    return homeFolder + "/.config" + std::string(settingsPath);
}

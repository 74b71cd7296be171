// Find first / find next over "DIR/PATTERN", and the current directory.
//
// Find first reads the whole directory at once, keeps the ordinary files
// whose names match, sorts them by bytes and holds the listing under a
// search id; find next walks it. A listing is therefore stable however
// the directory changes while the browser shows it.
#include <dirent.h>
#include <fnmatch.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <map>
#include <vector>

#include "platform/common/posix.h"
#include "platform/common/seam.h"

namespace {

struct Entry {
    std::string name;
    uint64_t size = 0;
};

struct Listing {
    std::vector<Entry> entries;
    std::size_t next = 0;
};

std::map<int, Listing> listings;
int lastSearchId = 0;

bool matches(const std::string& pattern, const char* name)
{
    if (name[0] == '.') return false;
    return pattern == "*.*" || fnmatch(pattern.c_str(), name, 0) == 0;
}

// The entries of an open directory that are regular files (a symbolic link
// counts by what it names; a dangling one is skipped). 0, or the code of
// the failure that spoiled the listing.
IoResult collect(DIR* directory, const std::string& pattern, std::vector<Entry>& entries)
{
    const int directoryFd = dirfd(directory);
    errno = 0;
    while (const dirent* item = seamReadDirectory(directory)) {
        if (matches(pattern, item->d_name)) {
            struct stat status {};
            if (seamStatAt(directoryFd, item->d_name, status) == 0) {
                if (S_ISREG(status.st_mode))
                    entries.push_back(Entry{item->d_name, static_cast<uint64_t>(status.st_size)});
            } else if (errno != ENOENT && errno != ELOOP) {
                return ioResultForErrno(errno, IoDirection::other);
            }
        }
        errno = 0;
    }
    return errno == 0 ? ioOk : ioResultForErrno(errno, IoDirection::other);
}

// The directory a missing one: DOS says path not found, not file not found.
IoResult openFailure() { return errno == ENOENT ? ioPathNotFound : ioResultForErrno(errno, IoDirection::other); }

void deliver(Listing& listing, DosFindData& found)
{
    const Entry& entry = listing.entries[listing.next++];
    found.name = entry.name;
    found.size = entry.size;
}

}  // namespace

IoResult dosFindFirst(std::string_view pattern, uint8_t /*attributes: ordinary files only*/, DosFindData& found)
{
    found.searchId = -1;
    if (pattern.find('\0') != std::string_view::npos) return ioPathNotFound;
    const std::string full(pattern);
    const std::size_t slash = full.rfind('/');
    const std::string namePattern = slash == std::string::npos ? full : full.substr(slash + 1);
    DIR* directory = seamOpenDirectory(directoryOf(full).c_str());
    if (directory == nullptr) return openFailure();
    Listing listing;
    const IoResult collected = collect(directory, namePattern, listing.entries);
    seamCloseDirectory(directory);
    if (collected != ioOk) return collected;
    if (listing.entries.empty()) return ioFileNotFound;
    std::sort(listing.entries.begin(), listing.entries.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    deliver(listing, found);
    found.searchId = ++lastSearchId;
    listings[found.searchId] = std::move(listing);
    return ioOk;
}

// The listing is dropped once it is used up.
IoResult dosFindNext(DosFindData& found)
{
    const auto held = listings.find(found.searchId);
    if (held == listings.end()) return ioNoMoreFiles;
    if (seamCheck("findnext") != 0) return ioResultForErrno(errno, IoDirection::other);
    Listing& listing = held->second;
    if (listing.next >= listing.entries.size()) {
        listings.erase(held);
        found.searchId = -1;
        return ioNoMoreFiles;
    }
    deliver(listing, found);
    return ioOk;
}

void dosFindClose(DosFindData& found)
{
    listings.erase(found.searchId);
    found.searchId = -1;
}

void posixCloseAllSearches() { listings.clear(); }

std::string directoryOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// A working directory that has gone away reads as ".", which still works
// as a relative directory for the names built on it.
std::string dosCurrentDirectory()
{
    char buffer[PATH_MAX];
    if (seamCurrentDirectory(buffer, sizeof buffer) == nullptr) return ".";
    return buffer;
}

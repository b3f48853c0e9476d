/*
 * Builds an in-memory index from dpkg's database that tells which packages ship a path, with the
 * sum recorded for it. Read fixes the hash seed and the folder aliases first, since each key
 * depends on both, then takes entries from the info files, sorts them by key, and adds versions
 * and diversions to the packages found. Find turns a path into a key the same way, follows a
 * diversion if there is one, and searches the sorted entries. Entries are matched by key and not
 * by the path's text.
 */
#include "platform/linux/PackageIndex.h"

#include "platform/linux/ScopedFd.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The whole file at `name` in dirfd into `text`; false when it cannot be read.
bool ReadWholeFile(int dirfd, const char* name, std::string& text) {
    const ScopedFd fd(openat(dirfd, name, O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || fstat(fd.get(), &st) != 0)
        return false;
    // The extra byte lets a file of the stated size be followed by the read that returns 0 without
    // growing the buffer. The size is only a first guess: a file that proves longer doubles the
    // room.
    text.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t n = 0;
    for (;;) {
        if (n == text.size())
            text.resize(text.size() * 2);
        const ssize_t got = read(fd.get(), text.data() + n, text.size() - n);
        if (got < 0)
            return false;
        if (got == 0)
            break;
        n += static_cast<std::size_t>(got);
    }
    // Cuts the text to what was read. After a failure this is not reached, so the text then means
    // nothing.
    text.resize(n);
    return true;
}

// Calls `line` for each line of text, without its newline.
template <class Line> void ForEachLine(std::string_view text, const Line& line) {
    // A newline at the end of the text makes no extra empty line, but one between two newlines is
    // passed on: "a\n\nb" gives "a", "" and "b". A last line without a newline counts too.
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        line(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Takes exactly 32 hex digits in either case. On failure the digest may be partly written, so the
// caller must drop it.
bool ParseDigest(std::string_view hex, Md5::Digest& digest) {
    if (hex.size() != 32)
        return false;
    for (std::size_t i = 0; i < 16; ++i) {
        const int high = HexDigit(hex[2 * i]), low = HexDigit(hex[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        digest[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return true;
}

// Each step can be undone, so two different inputs never give the same output; the shifts bring
// the high bits down to where the next multiplication can spread them.
std::uint64_t Mix(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

} // namespace

// Hashes 8 bytes at a time, then the remainder padded with zeros: 13 bytes make one word and a
// rest of 5. The length goes in at the start so that zero bytes at the end of a path still count.
// Keys depend on the seed, so they can be compared only within one index.
std::uint64_t PackageIndex::Key(std::string_view path) const {
    std::uint64_t h = m_seed ^ (path.size() * 0x9e3779b97f4a7c15ULL);
    std::size_t i = 0;
    for (; i + 8 <= path.size(); i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, path.data() + i, 8);
        h = Mix(h ^ word);
    }
    std::uint64_t rest = 0;
    std::memcpy(&rest, path.data() + i, path.size() - i);
    return Mix(h ^ rest ^ m_seed);
}

// The first alias that matches wins. Both sides end in '/', so "/lib/" does not catch "/lib64/x";
// where /lib links to /usr/lib, "/lib/x" becomes "/usr/lib/x". The result points into path or into
// scratch, so use it before either changes, and path must not itself lie in scratch.
std::string_view PackageIndex::Canonical(std::string_view path, std::string& scratch) const {
    for (const auto& [alias, target] : m_aliases)
        if (path.starts_with(alias)) {
            const std::string_view rest = path.substr(alias.size());
            scratch.resize(target.size() + rest.size());
            target.copy(scratch.data(), target.size());
            rest.copy(scratch.data() + target.size(), rest.size());
            return scratch;
        }
    return path;
}

// The id is the package's position in m_packages. The map uses the name as given, so "libc6:amd64"
// and "libc6:i386" get two records, both named "libc6".
std::uint32_t PackageIndex::PackageNamed(std::string_view name) {
    const auto [it, bNew] =
        m_packageIds.emplace(std::string(name), static_cast<std::uint32_t>(m_packages.size()));
    if (bNew) {
        const std::size_t colon = name.find(':');
        m_packages.push_back({std::string(name.substr(0, colon)), {}});
    }
    return it->second;
}

// Adds an entry for each usable line and skips the others. A file that cannot be read does not
// even register its package.
void PackageIndex::ReadPackageFile(int dirfd, const char* name, std::string_view package,
                                   bool bSums, std::string& text) {
    if (!ReadWholeFile(dirfd, name, text))
        return;
    const std::uint32_t id = PackageNamed(package);
    std::string scratch;
    ForEachLine(text, [&](std::string_view line) {
        Entry entry;
        entry.package = id;
        if (bSums) {
            // "<32 hex digits>  <path without its leading '/'>"
            if (line.size() < 35 || !ParseDigest(line.substr(0, 32), entry.sum))
                return;
            line.remove_prefix(34);
            // Put together by hand: GCC 12 warns wrongly of an overlap in "/" + line
            // (-Wrestrict) where it inlines this.
            scratch.resize(line.size() + 1);
            scratch[0] = '/';
            line.copy(scratch.data() + 1, line.size());
            line = scratch;
            entry.bSum = true;
        } else if (line.empty() || line.front() != '/') {
            return;
        }
        // A second string, because for a sum line the path already lies in scratch, and Canonical
        // would overwrite it while reading it.
        std::string canonical;
        entry.key = Key(Canonical(line, canonical));
        m_entries.push_back(entry);
    });
}

// Fills in the packages the info files have already registered and never adds one, so it must run
// after them. The field views point into text, which has to stay unchanged until the end.
void PackageIndex::ReadStatus(const std::string& adminDir, std::string& text) {
    if (!ReadWholeFile(AT_FDCWD, (adminDir + "/status").c_str(), text))
        return;
    std::string_view package, architecture, version, multiArch, installedSize;
    const auto stanzaEnds = [&] {
        if (!package.empty() && !version.empty()) {
            // In KiB: dpkg counts each file rounded up to whole KiB.
            std::uint64_t nKiB = 0;
            const auto [end, error] = std::from_chars(
                installedSize.data(), installedSize.data() + installedSize.size(), nKiB);
            // The whole field must be a number. Below 2^50 KiB the product with 1024 stays under
            // 2^60 and cannot overflow; a missing or malformed size is kept as 0.
            const bool bSize = error == std::errc() &&
                               end == installedSize.data() + installedSize.size() &&
                               nKiB < (std::uint64_t{1} << 50);
            // The info files of a package that is Multi-Arch: same carry its architecture.
            const std::string qualified = std::string(package).append(":").append(architecture);
            // Both forms are looked up because the info files may be named either way; a package
            // with neither is passed over.
            for (const std::string& key : {qualified, std::string(package)})
                if (const auto it = m_packageIds.find(key); it != m_packageIds.end()) {
                    m_packages[it->second].version = version;
                    m_packages[it->second].nInstalledBytes = bSize ? nKiB * 1024 : 0;
                }
        }
        package = architecture = version = multiArch = installedSize = {};
    };
    ForEachLine(text, [&](std::string_view line) {
        if (line.empty()) {
            stanzaEnds();
            return;
        }
        const auto field = [&](std::string_view name, std::string_view& value) {
            // The colon must follow the name at once, so "Package" does not match "Package-Type:".
            // A field with nothing after the colon keeps its empty value.
            if (line.size() > name.size() + 1 && line.starts_with(name) &&
                line[name.size()] == ':') {
                value = line.substr(name.size() + 1);
                while (!value.empty() && value.front() == ' ')
                    value.remove_prefix(1);
            }
        };
        field("Package", package);
        field("Architecture", architecture);
        field("Version", version);
        field("Installed-Size", installedSize);
    });
    // The last stanza may end without an empty line. If it had one, the fields are already cleared
    // and this does nothing.
    stanzaEnds();
}

// Runs after the info files, since the diverting package is found among their records. One scratch
// string serves both paths because each is hashed before the next is made.
void PackageIndex::ReadDiversions(const std::string& adminDir, std::string& text) {
    if (!ReadWholeFile(AT_FDCWD, (adminDir + "/diversions").c_str(), text))
        return;
    // Three lines each: the path, the path its file was moved to, the package that did it
    // (":" an administrator).
    std::vector<std::string_view> lines;
    ForEachLine(text, [&](std::string_view line) { lines.push_back(line); });
    std::string scratch;
    // A group with fewer than three lines at the end is ignored.
    for (std::size_t i = 0; i + 2 < lines.size(); i += 3) {
        Diversion diversion;
        diversion.from = Key(Canonical(lines[i], scratch));
        const std::uint64_t to = Key(Canonical(lines[i + 1], scratch));
        if (lines[i + 2] == ":") {
            diversion.by = kLocal;
        } else if (const auto it = std::find_if(
                       m_packages.begin(), m_packages.end(),
                       [&](const Package& package) { return package.name == lines[i + 2]; });
                   it != m_packages.end()) {
            diversion.by = static_cast<std::uint32_t>(it - m_packages.begin());
            diversion.bByInstalled = true;
        }
        // Filed under both paths, so that Find can start from either. A later diversion of the
        // same path replaces the earlier one.
        m_divertedTo[to] = diversion;
        m_divertedFrom[diversion.from] = diversion;
    }
}

// Call it once, on an empty index: nothing is cleared first, and a new seed would put earlier keys
// out of reach. False means only that the info folder could not be opened; a missing status or
// diversions file just leaves those details out.
bool PackageIndex::Read(const std::string& adminDir) {
    std::random_device random;
    m_seed = static_cast<std::uint64_t>(random()) << 32 | random();
    // The top of the tree's links to folders: on a merged /usr, /bin, /lib, /lib64, /sbin.
    if (DIR* root = opendir("/")) {
        while (const dirent* e = readdir(root)) {
            const std::string link = std::string("/") + e->d_name;
            struct stat st {};
            char resolved[PATH_MAX];
            if (e->d_name[0] == '.' || lstat(link.c_str(), &st) != 0 || !S_ISLNK(st.st_mode) ||
                !realpath(link.c_str(), resolved) || stat(resolved, &st) != 0 ||
                !S_ISDIR(st.st_mode) || link == resolved)
                continue;
            // realpath has followed the whole chain of links, so one replacement is enough. The
            // slashes make the alias match whole folder names.
            m_aliases.emplace_back(link + "/", std::string(resolved) + "/");
        }
        closedir(root);
    }
    const std::string infoPath = adminDir + "/info";
    DIR* info = opendir(infoPath.c_str());
    if (!info)
        return false;
    // Sums first: where a package lists a file that it also has a sum for, the sum's entry is
    // the one kept.
    std::vector<std::string> lists, sums;
    // The names are copied because readdir may reuse its entry at the next call.
    while (const dirent* e = readdir(info)) {
        const std::string_view name = e->d_name;
        if (name.ends_with(".md5sums"))
            sums.emplace_back(name);
        else if (name.ends_with(".list"))
            lists.emplace_back(name);
    }
    std::string text;
    // Cuts off the 8 characters of ".md5sums", so "libc6:amd64.md5sums" gives "libc6:amd64";
    // below, 5 is the length of ".list".
    for (const std::string& name : sums)
        ReadPackageFile(dirfd(info), name.c_str(),
                        std::string_view(name).substr(0, name.size() - 8), true, text);
    for (const std::string& name : lists)
        ReadPackageFile(dirfd(info), name.c_str(),
                        std::string_view(name).substr(0, name.size() - 5), false, text);
    closedir(info);
    // The sort must be stable: for one path and package it keeps the sum's entry ahead of the
    // list's, and unique then keeps the first. Packages that share a path each keep their own
    // entry.
    std::stable_sort(m_entries.begin(), m_entries.end(), [](const Entry& a, const Entry& b) {
        return a.key != b.key ? a.key < b.key : a.package < b.package;
    });
    m_entries.erase(std::unique(m_entries.begin(), m_entries.end(),
                                [](const Entry& a, const Entry& b) {
                                    return a.key == b.key && a.package == b.package;
                                }),
                    m_entries.end());
    m_entries.shrink_to_fit();
    ReadStatus(adminDir, text);
    ReadDiversions(adminDir, text);
    return true;
}

// Returns the owners in order of package id, or none for a path no package lists. An owner's sum
// is null where only a list named the file; otherwise it points into m_entries and lasts as long
// as they do.
std::vector<PackageIndex::Owner> PackageIndex::Find(std::string_view path) const {
    std::string scratch;
    const std::uint64_t key = Key(Canonical(path, scratch));
    std::uint64_t lookedUp = key;
    // A diverted file's new path holds what any package but the diverting one ships at the
    // old path; the old path holds the diverting package's (an administrator's: none).
    const Diversion* pTo = nullptr;
    const Diversion* pFrom = nullptr;
    // If dash diverts /bin/sh to /bin/sh.distrib, asking for /bin/sh.distrib looks up /bin/sh and
    // leaves dash out, while asking for /bin/sh gives dash alone. A path that is the target of one
    // diversion and the source of another is treated as the target.
    if (const auto it = m_divertedTo.find(key); it != m_divertedTo.end()) {
        pTo = &it->second;
        lookedUp = pTo->from;
    } else if (const auto from = m_divertedFrom.find(key); from != m_divertedFrom.end()) {
        pFrom = &from->second;
        if (pFrom->by == kLocal || !pFrom->bByInstalled)
            return {};
    }
    std::vector<Owner> owners;
    // Finds the first entry with the key; the sort has put the others with it right behind, one
    // for each package.
    const auto first =
        std::lower_bound(m_entries.begin(), m_entries.end(), lookedUp,
                         [](const Entry& entry, std::uint64_t k) { return entry.key < k; });
    for (auto it = first; it != m_entries.end() && it->key == lookedUp; ++it) {
        if ((pTo && pTo->bByInstalled && it->package == pTo->by) ||
            (pFrom && it->package != pFrom->by))
            continue;
        const Package& package = m_packages[it->package];
        owners.push_back({package.name, package.version, it->bSum ? &it->sum : nullptr,
                          package.nInstalledBytes});
    }
    return owners;
}

// dpkg's record of what each package installed, read into an index by path: every package's
// .list (its files) and .md5sums (their sums), the installed versions (status) and the
// diversions. Read whole, once, by whoever asks first; never changed afterwards.
#pragma once

#include "platform/linux/Md5.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class PackageIndex {
public:
    // A package that installed a path, and the sum it recorded (null where it recorded none:
    // a configuration file, a package without sums).
    struct Owner {
        std::string_view package; // its name, without an architecture
        std::string_view version;
        const Md5::Digest* sum = nullptr;
        // What the whole package installs (its Installed-Size), 0 where unknown: no file of
        // the package can be larger.
        std::uint64_t nInstalledBytes = 0;
    };

    // Reads the database under adminDir (dpkg's admin folder). False where there is none:
    // no package installed anything here.
    bool Read(const std::string& adminDir);

    // The packages that installed the file the kernel names `path` (the merged /usr resolved,
    // diversions followed), at most a few; none for a file no package installed, or one an
    // administrator diverted for a file of their own.
    std::vector<Owner> Find(std::string_view path) const;

private:
    struct Entry {
        std::uint64_t key = 0;
        std::uint32_t package = 0;
        bool bSum = false;
        Md5::Digest sum{};
    };
    struct Package {
        std::string name;
        std::string version;
        std::uint64_t nInstalledBytes = 0;
    };
    struct Diversion {
        std::uint64_t from = 0;    // the path whose file another package ships
        std::uint32_t by = 0;      // the package that diverted it, or kLocal
        bool bByInstalled = false; // by names a package of the index
    };
    static constexpr std::uint32_t kLocal = 0xFFFFFFFF;

    // A path as the kernel would name it: a link at the top of the tree (/lib to usr/lib)
    // resolved, so that dpkg's /lib/x86_64-linux-gnu/libc.so.6 is the /usr/lib one.
    std::string_view Canonical(std::string_view path, std::string& scratch) const;
    // Paths are kept as a hash keyed afresh each run: 64 bits make a chance collision among a
    // system's few hundred thousand paths as good as impossible, and no one outside this
    // process knows the key to aim a path at another.
    std::uint64_t Key(std::string_view path) const;
    void ReadPackageFile(int dirfd, const char* name, std::string_view package, bool bSums,
                         std::string& text);
    void ReadStatus(const std::string& adminDir, std::string& text);
    void ReadDiversions(const std::string& adminDir, std::string& text);
    std::uint32_t PackageNamed(std::string_view name);

    std::uint64_t m_seed = 0;
    std::vector<std::pair<std::string, std::string>> m_aliases; // "/lib/", "/usr/lib/"
    std::vector<Package> m_packages;
    std::unordered_map<std::string, std::uint32_t> m_packageIds; // "libc6:amd64", "bash"
    std::vector<Entry> m_entries;                                // by key, then package
    std::unordered_map<std::uint64_t, Diversion> m_divertedTo;   // the new path's key
    std::unordered_map<std::uint64_t, Diversion> m_divertedFrom; // the old path's key
};

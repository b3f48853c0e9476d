/*
 * Stores paths as spans into one growing text and finds them again through open-addressed hash
 * tables. The calls run in order: Reset on the list, then for each path Folder for the folder's
 * number and Find for a file already held, and where there is none, Add followed by Added. The
 * tables hold only positions in the list, so changing it by another route, such as Clear or
 * MoveToFront, leaves them wrong until the next Reset.
 */
#include "platform/linux/LoadedFileList.h"

#include <algorithm>
#include <functional>

std::string LoadedFileList::Path(const File& file) const {
    std::string path;
    path.reserve(PathLength(file));
    path.append(Folder(file)).append(Name(file));
    return path;
}

std::uint32_t LoadedFileList::AddFolder(std::string_view folder) {
    m_folders.push_back(
        Span{static_cast<std::uint32_t>(m_text.size()), static_cast<std::uint32_t>(folder.size())});
    m_text.append(folder);
    return static_cast<std::uint32_t>(m_folders.size() - 1);
}

// The bound is tested before the name is stored, so a refused file leaves the text and the cost as
// they were. m_cost grows only by what fits, so it never passes LOADEDFILES_MAX_BYTES and the
// subtraction cannot wrap.
bool LoadedFileList::Add(std::uint32_t nFolder, std::string_view name, const MAPPING& mapping,
                         BOOL bDeleted, bool bExecutable) {
    const std::size_t cost = LoadedFileCost(m_folders[nFolder].length + name.size(), name.size());
    const std::size_t room = bExecutable ? LOADEDFILES_MAX_BYTES : LOADEDFILES_MAX_BYTES - m_cost;
    if (cost > room) {
        m_bCut = true;
        return false;
    }
    m_files.push_back(File{nFolder, static_cast<std::uint32_t>(m_text.size()),
                           static_cast<std::uint32_t>(name.size()), bDeleted, mapping});
    m_text.append(name);
    if (!bExecutable)
        m_cost += cost;
    return true;
}

bool LoadedFileList::Add(std::string_view path, const MAPPING& mapping, BOOL bDeleted) {
    const std::string_view folder = FolderOf(path);
    return Add(AddFolder(folder), path.substr(folder.size()), mapping, bDeleted);
}

// Rotates only the first i + 1 files: with i = 2, A B C D becomes C A B D. i must be below
// Count().
void LoadedFileList::MoveToFront(std::size_t i) {
    std::rotate(m_files.begin(), m_files.begin() + static_cast<std::ptrdiff_t>(i),
                m_files.begin() + static_cast<std::ptrdiff_t>(i) + 1);
}

void LoadedFileList::Clear() {
    m_text.clear();
    m_folders.clear();
    m_files.clear();
    m_cost = 0;
    m_bCut = false;
}

// "/usr/lib/a.so" gives "/usr/lib/", and "a.so" gives an empty view. The result points into path
// and lives no longer than its text.
std::string_view FolderOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

std::size_t LoadedFileIndex::FileHash(std::uint32_t nFolder, std::string_view name,
                                      const MAPPING& mapping) {
    std::size_t h = std::hash<std::string_view>()(name);
    for (const ULONGLONG part : {ULONGLONG{nFolder}, mapping.ullDevice, mapping.ullInode})
        h = (h ^ part) * 0x9E3779B97F4A7C15ull;
    // The multiplications carry upwards only, while the tables' masks take the low bits, so the
    // high bits are folded down.
    return h ^ (h >> 29);
}

std::size_t LoadedFileIndex::FolderHash(std::string_view folder) {
    return std::hash<std::string_view>()(folder);
}

// Linear probing without a check for duplicates; it ends only because Grow has left empty slots.
// Generation 3 and index 5 make the slot 0x0000000300000006.
void LoadedFileIndex::Put(std::vector<Slot>& slots, std::size_t hash, std::size_t index) const {
    const std::size_t mask = slots.size() - 1;
    std::size_t at = hash & mask;
    while (Live(slots[at]))
        at = (at + 1) & mask;
    slots[at] = (Slot{m_generation} << 32) | (index + 1);
}

// Keeps every table at most half full, so that a search ends soon at an empty slot.
void LoadedFileIndex::Grow(std::vector<Slot>& slots, std::size_t nHeld, const LoadedFileList& list,
                           bool bFolders) {
    // Tests for room for one more entry than is held. With 32 held in 64 slots, 66 > 64, so the
    // table grows to 256, the first doubling to reach 4 * 33.
    if (2 * (nHeld + 1) <= slots.size())
        return;
    std::size_t size = 64; // a power of two, which the search's mask needs
    while (size < 4 * (nHeld + 1))
        size *= 2;
    // The old slots are dropped and refilled from the list, so entries 0 to nHeld - 1 must stand
    // there at those same positions.
    slots.assign(size, 0);
    if (bFolders)
        for (std::size_t i = 0; i < nHeld; ++i)
            Put(slots, FolderHash(list.Folder(i)), i);
    else
        for (std::size_t i = 0; i < nHeld; ++i)
            Put(slots, FileHash(list[i].nFolder, list.Name(list[i]), list[i].mapping), i);
}

void LoadedFileIndex::Reset(const LoadedFileList& list) {
    // A new generation empties every slot at once; the room is kept for the next process.
    if (++m_generation == 0) {
        // Once the counter wraps, slots left from early generations would look live again.
        // Generation 0 is skipped because a zeroed slot must read as empty, which is also why
        // Reset has to come before any other use.
        m_folders.assign(m_folders.size(), 0);
        m_files.assign(m_files.size(), 0);
        m_generation = 1;
    }
    m_nFolders = m_nFiles = 0;
    m_lastFolder = UINT32_MAX;
    for (std::size_t i = 0; i < list.FolderCount(); ++i) {
        Grow(m_folders, m_nFolders, list, true);
        Put(m_folders, FolderHash(list.Folder(i)), m_nFolders++);
    }
    for (std::size_t i = 0; i < list.Count(); ++i) {
        Grow(m_files, m_nFiles, list, false);
        Put(m_files, FileHash(list[i].nFolder, list.Name(list[i]), list[i].mapping), m_nFiles++);
    }
}

// Tries the last folder first, without hashing, then probes until an empty slot proves the folder
// new. New folders must come in through here, so that m_nFolders stays equal to the list's count.
std::uint32_t LoadedFileIndex::Folder(LoadedFileList& list, std::string_view folder) {
    if (m_lastFolder < list.FolderCount() && list.Folder(m_lastFolder) == folder)
        return m_lastFolder;
    const std::size_t hash = FolderHash(folder);
    if (!m_folders.empty()) {
        const std::size_t mask = m_folders.size() - 1;
        for (std::size_t at = hash & mask; Live(m_folders[at]); at = (at + 1) & mask) {
            const auto index = static_cast<std::uint32_t>((m_folders[at] & 0xFFFFFFFFu) - 1);
            if (list.Folder(index) == folder)
                return m_lastFolder = index;
        }
    }
    Grow(m_folders, m_nFolders, list, true);
    m_lastFolder = list.AddFolder(folder);
    Put(m_folders, hash, m_lastFolder);
    ++m_nFolders;
    return m_lastFolder;
}

// Different files can share a hash or a run of slots, so each candidate is compared in full.
// Whether the file is deleted plays no part in the match.
std::size_t LoadedFileIndex::Find(const LoadedFileList& list, std::uint32_t nFolder,
                                  std::string_view name, const MAPPING& mapping) const {
    if (m_files.empty())
        return SIZE_MAX;
    const std::size_t mask = m_files.size() - 1;
    for (std::size_t at = FileHash(nFolder, name, mapping) & mask; Live(m_files[at]);
         at = (at + 1) & mask) {
        const std::size_t index = (m_files[at] & 0xFFFFFFFFu) - 1;
        const LoadedFileList::File& file = list[index];
        if (file.nFolder == nFolder && file.mapping.ullDevice == mapping.ullDevice &&
            file.mapping.ullInode == mapping.ullInode && list.Name(file) == name)
            return index;
    }
    return SIZE_MAX;
}

// Call it once after each successful Add, before the next: it takes the last file only, and Grow
// relies on m_nFiles being the number of files before it.
void LoadedFileIndex::Added(const LoadedFileList& list) {
    Grow(m_files, m_nFiles, list, false);
    const LoadedFileList::File& file = list[list.Count() - 1];
    Put(m_files, FileHash(file.nFolder, list.Name(file), file.mapping), list.Count() - 1);
    ++m_nFiles;
}

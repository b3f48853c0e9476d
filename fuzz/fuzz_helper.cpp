// libFuzzer target: any bytes as a request to the privileged helper must be taken apart or
// refused without a fault, and a request taken apart is exactly what the window would have
// written for it. The same bytes go to every reader of an answer, and to a snapshot's reader
// cut into parts (of a size the first byte chooses): each must read them or refuse them
// without a fault or an allocation the bytes do not pay for, and what it reads is what the
// helper's writer of that answer writes, byte for byte.
#include "platform/linux/HelperProtocol.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Check(bool bHolds) {
    if (!bHolds)
        std::abort();
}

// Every file's folder is one of the list's, and its text lies within the list.
void CheckFiles(const ProcessFiles& process) {
    const LoadedFileList& files = process.files;
    for (std::size_t i = 0; i < files.Count(); ++i) {
        Check(files[i].nFolder < files.FolderCount());
        Check(files.PathLength(files[i]) ==
              files.Folder(files[i]).size() + files.Name(files[i]).size());
    }
}

std::string Process(const ProcessFiles& process) {
    std::string bytes;
    HelperWriter writer(bytes);
    WriteProcessAnswer(writer, process);
    return bytes;
}

// The answers that are read whole: what each read is written back the same.
void ReadAnswers(std::string_view bytes) {
    ProcessFiles process;
    if (ReadLoadedFilesAnswer(bytes, process) == HelperAnswer::Given) {
        CheckFiles(process);
        Check(HelperLoadedFilesAnswer(process) == bytes);
    }
    LONG nStatus = 0;
    if (ReadEndProcessAnswer(bytes, nStatus) == HelperAnswer::Given)
        Check(HelperEndProcessAnswer(nStatus) == bytes);
    CopyResult result;
    if (ReadOpenFileAnswer(bytes, result) == HelperAnswer::Given)
        Check(HelperOpenFileAnswer(result) == bytes);
    BOOL bKnown = FALSE;
    ULONGLONG ullDevice = 0, ullInode = 0;
    if (ReadMappedIdentityAnswer(bytes, bKnown, ullDevice, ullInode) == HelperAnswer::Given)
        Check(HelperMappedIdentityAnswer(bKnown, ullDevice, ullInode) == bytes);
    BOOL bThere = FALSE;
    if (ReadFileAtItsPathAnswer(bytes, bThere) == HelperAnswer::Given)
        Check(HelperFileAtItsPathAnswer(bThere) == bytes);
    // Each reader takes a refusal, and nothing else, as one.
    const bool bRefusal = bytes == HelperRefusedAnswer();
    Check((ReadEndProcessAnswer(bytes, nStatus) == HelperAnswer::Refused) == bRefusal);
    Check((ReadFileAtItsPathAnswer(bytes, bThere) == HelperAnswer::Refused) == bRefusal);

    // Processes end to end, as a reader meets them inside other answers.
    HelperReader reader(bytes);
    std::size_t at = 0;
    while (ReadProcessAnswer(reader, process)) {
        CheckFiles(process);
        const std::string again = Process(process);
        Check(bytes.substr(at, again.size()) == again);
        at += again.size();
        Check(at == bytes.size() - reader.Left());
    }
}

void ReadSnapshot(std::string_view bytes) {
    if (bytes.empty())
        return;
    const std::size_t partSize = static_cast<std::uint8_t>(bytes.front()) + 1;
    std::string_view answer = bytes.substr(1);
    HelperSnapshotReader snapshot;
    const auto more = [&] {
        const std::string_view part = answer.substr(0, partSize);
        answer.remove_prefix(part.size());
        return snapshot.Add(part, answer.empty());
    };
    BOOL bListed = FALSE;
    std::vector<DWORD> ids;
    HelperSnapshotReader::Step step;
    while ((step = snapshot.ReadIds(bListed, ids)) == HelperSnapshotReader::HELPER_WANT_PART)
        if (!more())
            return;
    if (step != HelperSnapshotReader::HELPER_READ)
        return;
    // What was read, written again as the helper writes it, is the answer.
    std::string again = HelperSnapshotHead(bListed, ids);
    std::size_t nRead = 0;
    ProcessFiles process;
    for (;;) {
        step = snapshot.ReadProcess(process);
        if (step == HelperSnapshotReader::HELPER_WANT_PART) {
            if (!more())
                return;
        } else if (step == HelperSnapshotReader::HELPER_READ) {
            CheckFiles(process);
            // Each process is the id's that the head gave it, and no more than they.
            Check(nRead < ids.size() && process.dwProcessId == ids[nRead++]);
            WriteSnapshotProcess(again, process);
        } else {
            if (step == HelperSnapshotReader::HELPER_FINISHED) {
                Check(nRead == ids.size());
                Check(again == bytes.substr(1));
            }
            return;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    HelperRequest request;
    if (ParseHelperRequest(bytes, request))
        Check(HelperRequestBytes(request) == bytes);
    ReadAnswers(bytes);
    ReadSnapshot(bytes);
    return 0;
}

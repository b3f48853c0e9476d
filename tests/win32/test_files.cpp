// Copying the files a live process has loaded, on Windows: byte for byte, into folders past
// MAX_PATH, never over one of the files being copied.
#include "framework/win32/Utf16.h"
#include "platform/FileCopy.h"
#include "platform/FileIdentity.h"
#include "platform/ProcessStatus.h"
#include "platform/win32/LongPath.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A folder nested deep enough that its files' paths pass MAX_PATH.
std::string DeepFolder(const std::string& root) {
    std::string folder = root;
    while (folder.size() < MAX_PATH) {
        folder += "\\" + std::string(40, 'd') + " 文件夹";
        EXPECT_TRUE(CreateDirectoryW(AfxLongPath(folder).c_str(), nullptr)) << folder;
    }
    return folder;
}

// The loaded files of a test program of its own, as the snapshot gives them to the copy.
class CopyLoadedFiles : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_child.WaitForMapping("\\kovalin_testlib.dll"));
        m_files[0].lpPath = m_program.program.c_str();
        m_files[1].lpPath = m_program.library.c_str();
        for (LOADEDFILE& file : m_files)
            file.dwProcessId = static_cast<DWORD>(m_child.pid());
    }
    // Copies m_files[iFile] into a folder of its own (a CCopyFolder each time, so that one
    // copy's memory of what it wrote does not decide the next).
    CopyResult Copy(DWORD iFile, const std::string& destination) {
        const std::size_t slash = destination.find_last_of('\\');
        CCopyFolder folder;
        CopyResult why;
        if (!folder.Open(destination.substr(0, slash).c_str(), &why))
            return why;
        return CopyInto(folder, iFile, destination.c_str() + slash + 1);
    }
    // As the snapshot asks: which of the process's files a file already in the folder is.
    CopyResult CopyInto(CCopyFolder& folder, DWORD iFile, const char* lpName) {
        return folder.CopyLoadedFile(m_files[iFile], lpName, [&](const FILEIDENTITY& existing) {
            for (DWORD j = 0; j < 2; ++j)
                if (IsMappedFile(m_files[j], existing))
                    return j == iFile ? CopyReason::IsSource : CopyReason::IsLoadedFile;
            return CopyReason::None;
        });
    }

    PrivateTestProgram m_program;
    ChildProcess m_child{{m_program.program}};
    LOADEDFILE m_files[2];
    TempDir m_target;
};

TEST_F(CopyLoadedFiles, ByteForByteAtAnyLength) {
    const std::string program = ReadAll(m_program.program);
    const std::string library = ReadAll(m_program.library);
    ASSERT_FALSE(library.empty());
    for (const std::string& folder : {m_target.path, DeepFolder(m_target.path)}) {
        const std::string destination = folder + "\\kovalin_testlib.dll";
        ASSERT_TRUE(Copy(1, destination).IsCopied())
            << destination.size() << " bytes: " << destination;
        ASSERT_TRUE(Copy(0, folder + "\\kovalin_testprog.exe").IsCopied());
        EXPECT_EQ(ReadAll(destination), library);
        EXPECT_EQ(ReadAll(folder + "\\kovalin_testprog.exe"), program);
    }
}

TEST_F(CopyLoadedFiles, ReplacesAnotherFileButNeverOneBeingCopied) {
    const std::string destination = m_target.path + "\\kovalin_testlib.dll";
    ASSERT_TRUE(Copy(0, destination).IsCopied()); // a file of that name, not the library
    EXPECT_TRUE(Copy(1, destination).IsCopied());
    EXPECT_EQ(ReadAll(destination), ReadAll(m_program.library));

    // One folder object writes a name once: a second file of that name is skipped.
    CCopyFolder folder;
    ASSERT_TRUE(folder.Open(m_target.path.c_str()));
    EXPECT_TRUE(CopyInto(folder, 0, "same.bin").IsCopied());
    EXPECT_EQ(CopyInto(folder, 1, "same.bin").reason, CopyReason::AlreadyCopied);
    EXPECT_EQ(ReadAll(m_target.path + "\\same.bin"), ReadAll(m_program.program));

    // The program's own folder as the destination: each file would land on one of the files,
    // whatever letter case its name is given in.
    const std::string library = ReadAll(m_program.library);
    EXPECT_EQ(Copy(0, m_program.library).reason, CopyReason::IsLoadedFile);
    EXPECT_EQ(Copy(1, m_program.library).reason, CopyReason::IsSource);
    EXPECT_EQ(Copy(1, m_program.folder.path + "\\KOVALIN_TESTLIB.DLL").reason,
              CopyReason::IsSource);
    EXPECT_EQ(ReadAll(m_program.library), library);
}

// The snapshot takes no identity on Windows: it is found from the path when asked for.
TEST_F(CopyLoadedFiles, ALoadedFilesIdentityFromItsPathOrAsTaken) {
    ULONGLONG volume = 0, index = 0, expectedVolume = 0, expectedIndex = 0;
    ASSERT_TRUE(GetFileIdentity(m_files[1].lpPath, &expectedVolume, &expectedIndex));
    ASSERT_TRUE(GetLoadedFileIdentity(&m_files[1], &volume, &index));
    EXPECT_EQ(volume, expectedVolume);
    EXPECT_EQ(index, expectedIndex);
    m_files[1].mapping.ullDevice = 7;
    m_files[1].mapping.ullInode = 9;
    ASSERT_TRUE(GetLoadedFileIdentity(&m_files[1], &volume, &index));
    EXPECT_EQ(volume, 7u);
    EXPECT_EQ(index, 9u);
    const std::string missing = m_program.folder.path + "\\missing.dll";
    m_files[0].lpPath = missing.c_str();
    EXPECT_FALSE(GetLoadedFileIdentity(&m_files[0], &volume, &index));
}

TEST_F(CopyLoadedFiles, NothingFromAFileThatIsNotThereNorIntoAFolderThatIsNot) {
    const std::string missing = m_program.folder.path + "\\missing.dll";
    m_files[1].lpPath = missing.c_str();
    EXPECT_EQ(Copy(1, m_target.path + "\\missing.dll").reason, CopyReason::NotFound);
    EXPECT_EQ(GetFileAttributesW(AfxLongPath(m_target.path + "\\missing.dll").c_str()),
              INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(Copy(0, m_target.path + "\\no folder\\x.exe").reason, CopyReason::NotFound);
    EXPECT_EQ(Copy(0, m_program.program + "\\x.exe").reason, CopyReason::NotFolder);
    CCopyFolder folder;
    ASSERT_TRUE(folder.Open(m_target.path.c_str()));
    EXPECT_EQ(CopyInto(folder, 0, "").reason, CopyReason::NoName);
    EXPECT_EQ(CopyInto(folder, 0, "..\\x.exe").reason, CopyReason::NoName);
}

// --output's file: written whole, replacing the one there.
TEST(WriteWholeFile, ReplacesTheFileWhole) {
    TempDir folder;
    const std::string path = folder.path + "\\kovalin.prom";
    ASSERT_TRUE(WriteWholeFile(path.c_str(), "old").IsCopied());
    ASSERT_TRUE(WriteWholeFile(path.c_str(), "new bytes").IsCopied());
    EXPECT_EQ(ReadAll(path), "new bytes");
    EXPECT_EQ(WriteWholeFile(folder.path.c_str(), "x").reason, CopyReason::FolderInTheWay);
}

} // namespace

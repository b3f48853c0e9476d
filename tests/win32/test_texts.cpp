// The program's texts on Windows: its own Chinese, unless Windows' user interface language is
// English, then the English catalog built into the program, for every text of both tables.
// ctest runs this under both languages.
#include "framework/Afx.h"
#include "platform/ProcessStatus.h"
#include "ui/resources/Resource.h"
#include "ui/resources/Resources.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

bool HasChinese(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0xE3 && c <= 0xE9) // the lead bytes of U+3000 to U+9FFF
            return true;
    return false;
}

TEST(Texts, TheUserInterfaceLanguageChoosesTheCatalog) {
    AfxSetResources(&g_kovalinResources);
    AfxSetLocale();
    const bool bEnglish = PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_ENGLISH;
    std::vector<StringResource> strings(g_kovalinResources.pStrings,
                                        g_kovalinResources.pStrings + g_kovalinResources.nStrings);
    strings.insert(strings.end(), g_afxStrings, g_afxStrings + g_afxStringCount);
    for (const StringResource& s : strings) {
        const CString text = AfxLoadString(s.nID);
        if (bEnglish) {
            // A text without Chinese (the program's name) reads the same in English.
            if (HasChinese(s.pszText)) {
                EXPECT_NE(text, s.pszText) << "not translated: " << s.pszText;
            }
            EXPECT_FALSE(HasChinese(text.View())) << text.View();
        } else {
            EXPECT_EQ(text, s.pszText);
        }
    }
    if (bEnglish) {
        EXPECT_EQ(AfxLoadString(IDS_ROW_COUNT), "%1!d!");
    }
}

// What reads every process here is an elevated administrator, not root: the command line's
// line about the processes it could not read says so, in either language.
TEST(Texts, UnreadProcessesAskForAnAdministrator) {
    AfxSetResources(&g_kovalinResources);
    AfxSetLocale();
    ASSERT_EQ(GetAdminAccount(), AdminAccount::Administrator);
    const bool bEnglish = PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_ENGLISH;
    CString strLine;
    strLine.FormatMessage(AfxLoadString(IDS_CLI_NOT_READ_ADMIN), 3);
    EXPECT_EQ(strLine, bEnglish ? "3 processes could not be read; run as administrator to include "
                                  "them"
                                : "3 个进程无法读取; 以管理员身份运行可包括它们");
}

} // namespace

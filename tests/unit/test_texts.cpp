// The program's texts: every string id has its text, the English catalog translates every
// text with the same inserts, a translation that would insert other values is not used, and
// the program speaks its own Chinese by default and under the C and Chinese locales, English
// under an English one.
#include "framework/Afx.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "ui/resources/Resources.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <sys/wait.h>

namespace {

// Runs every test with the C locale the program starts in, and puts back the program's tables
// and the caller's environment afterwards.
class Texts : public testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"LC_ALL", "LANGUAGE"})
            if (const char* value = std::getenv(name))
                m_saved[name] = value;
        AfxSetResources(&g_kovalinResources);
    }
    void TearDown() override {
        for (const char* name : {"LC_ALL", "LANGUAGE"}) {
            if (m_saved.count(name))
                setenv(name, m_saved[name].c_str(), 1);
            else
                unsetenv(name);
        }
        std::setlocale(LC_ALL, "C");
        AfxSetResources(&g_kovalinResources);
    }
    // The program's locale under LC_ALL=locale, as AfxSetLocale sets it; false when the
    // machine lacks that locale.
    static bool UseLocale(const char* locale) {
        setenv("LC_ALL", locale, 1);
        unsetenv("LANGUAGE");
        AfxSetLocale();
        return std::string(std::setlocale(LC_ALL, nullptr)) != "C";
    }

private:
    std::map<std::string, std::string> m_saved;
};

// The ids a header defines with this pattern's first group as name and second as value.
std::map<std::string, unsigned> IdsIn(const std::string& header, const std::regex& pattern) {
    std::map<std::string, unsigned> ids;
    const std::string text = ReadAll(header);
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it)
        ids[(*it)[1]] = static_cast<unsigned>(std::stoul((*it)[2], nullptr, 0));
    return ids;
}

// Every string of the program's table and the framework's.
std::vector<StringResource> AllStrings() {
    const ResourceTable& table = g_kovalinResources;
    std::vector<StringResource> all(table.pStrings, table.pStrings + table.nStrings);
    all.insert(all.end(), g_afxStrings, g_afxStrings + g_afxStringCount);
    return all;
}

// Chinese characters, their punctuation and full-width forms (U+3000 to U+9FFF, U+FF00 to
// U+FFEF): what an English text has none of.
bool HasChinese(std::string_view text) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const auto next = static_cast<unsigned char>(text[i + 1]);
        if ((lead >= 0xE3 && lead <= 0xE9) || (lead == 0xEF && next >= 0xBC && next <= 0xBF))
            return true;
    }
    return false;
}

TEST_F(Texts, EveryStringIdHasItsText) {
    const auto program = IdsIn(KOVALIN_SOURCE_DIR "/ui/resources/Resource.h",
                               std::regex(R"(#define\s+(IDS_\w+)\s+(\w+))"));
    const auto framework = IdsIn(KOVALIN_SOURCE_DIR "/framework/Afx.h",
                                 std::regex(R"(constexpr UINT (AFX_IDS_\w+) = (\w+);)"));
    ASSERT_GT(program.size(), 40u);
    ASSERT_GT(framework.size(), 5u);
    for (const auto& [name, id] : program) {
        EXPECT_LT(id, AFX_IDS_FIRST) << name << " lies among the framework's ids";
        EXPECT_FALSE(AfxLoadString(id).IsEmpty()) << name << " has no text";
    }
    for (const auto& [name, id] : framework) {
        if (id != AFX_IDS_FIRST) {
            EXPECT_FALSE(AfxLoadString(id).IsEmpty()) << name << " has no text";
        }
    }

    // Each id once in its table, each text once: a second text of an id is never found, and
    // a translator should meet each text once.
    std::set<UINT> ids;
    std::set<std::string> texts;
    for (const StringResource& s : AllStrings()) {
        EXPECT_TRUE(ids.insert(s.nID).second) << "id " << s.nID << " twice";
        EXPECT_TRUE(texts.insert(s.pszText).second) << "\"" << s.pszText << "\" twice";
    }

    // The templates' texts are string ids too.
    const ResourceTable& table = g_kovalinResources;
    for (std::size_t d = 0; d < table.nDialogs; ++d) {
        const DialogTemplate& t = table.pDialogs[d];
        if (t.nIDCaption) {
            EXPECT_FALSE(AfxLoadString(t.nIDCaption).IsEmpty()) << "caption of " << t.nID;
        }
        for (std::size_t i = 0; i < t.nItems; ++i) {
            if (t.pItems[i].nIDText) {
                EXPECT_FALSE(AfxLoadString(t.pItems[i].nIDText).IsEmpty())
                    << "control " << i << " of template " << t.nID;
            }
        }
    }
}

// The catalog built from po/en.po, found where the build tree keeps it for the program.
TEST_F(Texts, EnglishTranslatesEveryTextWithTheSameInserts) {
    ASSERT_TRUE(UseLocale("en_US.UTF-8"))
        << "the machine has no en_US.UTF-8 locale: tools/deps.sh makes it (as root)";
    for (const StringResource& s : AllStrings()) {
        const CString translated = AfxLoadString(s.nID);
        // AfxLoadString shows the text as written when the inserts differ, so this catches both.
        // (A text without Chinese, the program's name, reads the same in English.)
        if (HasChinese(s.pszText)) {
            EXPECT_NE(translated, s.pszText)
                << "not translated, or with other inserts: " << s.pszText;
        }
        EXPECT_FALSE(HasChinese(translated.View())) << translated.View();
    }
}

// A catalog made here, in a language of its own: what AfxLoadString takes from it.
TEST_F(Texts, TranslationWithOtherInsertsIsNotUsed) {
    TempDir catalogs;
    const std::string folder = catalogs.path + "/en/LC_MESSAGES";
    const std::string po = catalogs.path + "/test.po";
    ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
    const struct {
        UINT nID;
        const char* pszText;
        const char* pszTranslation;
        const char* pszLoaded;
    } cases[] = {
        {1, "无", "none", "none"},
        {2, "%1 和 %2", "%2 and %1", "%2 and %1"},             // reordered: the same inserts
        {3, "共%1!d!项", "%1!d! items", "%1!d! items"},        //
        {4, "共%1!d!个", "%1!s! items", "共%1!d!个"},          // another type
        {5, "%1!d!个", "items", "%1!d!个"},                    // an insert dropped
        {6, "文件%1", "file %1 %2", "文件%1"},                 // an insert added
        {7, "百分之%1!d!", "%1!d!%% of %1!d!", "百分之%1!d!"}, // one used twice
    };
    std::ofstream out(po);
    out << "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n";
    std::vector<StringResource> strings;
    for (const auto& c : cases) {
        out << "\nmsgid \"" << c.pszText << "\"\nmsgstr \"" << c.pszTranslation << "\"\n";
        strings.push_back({c.nID, c.pszText});
    }
    out.close();
    ASSERT_EQ(std::system(("msgfmt -o '" + folder + "/kovalin-test.mo' '" + po + "'").c_str()), 0);

    const std::string root = catalogs.path;
    const ResourceTable table{nullptr, 0, strings.data(), strings.size(),
                              nullptr, 0, "kovalin-test", root.c_str()};
    AfxSetResources(&table);
    ASSERT_TRUE(UseLocale("en_US.UTF-8"))
        << "the machine has no en_US.UTF-8 locale: tools/deps.sh makes it (as root)";
    for (const auto& c : cases)
        EXPECT_EQ(AfxLoadString(c.nID), c.pszLoaded) << c.pszText;
    CString text;
    text.FormatMessage(AfxLoadString(2), "a", "b");
    EXPECT_EQ(text, "b and a");
}

struct Answer {
    std::string out;
    std::string err;
};

// The program, started with only these locale variables in its environment (and PATH and a
// sanitizer's options).
Answer Kovalin(const std::string& environment, const std::string& arguments) {
    TempDir logs;
    std::string kept = "PATH=/usr/bin:/bin";
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
        if (const char* value = std::getenv(name))
            kept += std::string(" ") + name + "='" + value + "'";
    const std::string command = "env -i " + kept + " " + environment + " '" +
                                KOVALIN_PROGRAM_PATH "' " + arguments + " >'" + logs.path +
                                "/out' 2>'" + logs.path + "/err'";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status)) << command;
    return {ReadAll(logs.path + "/out"), ReadAll(logs.path + "/err")};
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

TEST_F(Texts, ChineseByDefaultAndUnderCAndChineseEnglishUnderEnglish) {
    const std::string chineseHelp = "用法: kovalin [--json | --openmetrics] [--output FILE] 命令";
    const std::string chineseError = "kovalin: 未知的选项: --bogus (运行 kovalin --help 查看用法)";
    const std::string englishHelp = FirstLine(Kovalin("LANG=en_US.UTF-8", "--help").out);
    ASSERT_EQ(englishHelp.rfind("Usage: kovalin", 0), 0u)
        << englishHelp << "\n(is there an en_US.UTF-8 locale? tools/deps.sh makes it)";
    const struct {
        const char* environment;
        bool english;
    } cases[] = {
        {"", false}, // no locale variable at all
        {"LC_ALL=C", false},
        {"LC_ALL=POSIX", false},
        {"LANG=C.UTF-8", false},
        {"LC_ALL=C LANGUAGE=en", false}, // gettext: the C locale shows the program's texts
        {"LANG=zh_CN.UTF-8", false},
        {"LANG=en_US.UTF-8", true},
        {"LC_ALL=en_US.UTF-8 LANG=zh_CN.UTF-8", true},
        {"LANG=zh_CN.UTF-8 LC_MESSAGES=en_US.UTF-8", true},
        // LANGUAGE: languages in order, instead of the locale's, but not under C and POSIX.
        {"LANG=zh_CN.UTF-8 LANGUAGE=de:en", true},
        {"LANG=C.UTF-8 LANGUAGE=de:en", true},
        {"LANG=en_US.UTF-8 LANGUAGE=de", false},
        // A locale this machine lacks (kv_KV is nobody's): its language all the same.
        {"LANG=kv_KV.UTF-8 LANGUAGE=kv:en", true},
        {"LANG=en_KV.UTF-8", true},
        {"LANG=kv_KV.UTF-8", false},
    };
    for (const auto& c : cases) {
        const Answer help = Kovalin(c.environment, "--help");
        const Answer error = Kovalin(c.environment, "--bogus");
        if (c.english) {
            EXPECT_EQ(FirstLine(help.out), englishHelp) << c.environment;
            EXPECT_EQ(error.err,
                      "kovalin: unknown option: --bogus (run kovalin --help for usage)\n")
                << c.environment;
        } else {
            EXPECT_EQ(FirstLine(help.out), chineseHelp) << c.environment;
            EXPECT_EQ(error.err, chineseError + "\n") << c.environment;
        }
    }
}

} // namespace

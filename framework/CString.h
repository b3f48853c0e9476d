// CString: the program's byte string. Texts are UTF-8; file paths are whatever bytes the file
// system holds, so nothing here validates or normalises.
#pragma once

#include <compare>
#include <string>
#include <string_view>

class CString {
public:
    CString() = default;
    CString(const char* psz) : m_str(psz ? psz : "") {}
    CString(const char* pch, int nLength) : m_str(pch, pch + nLength) {}
    CString(std::string_view sv) : m_str(sv) {}

    int GetLength() const { return static_cast<int>(m_str.size()); }
    bool IsEmpty() const { return m_str.empty(); }
    void Empty() { m_str.clear(); }

    // Like the C string it stands for; a CString never holds a NUL byte of its own.
    operator const char*() const { return m_str.c_str(); }
    const char* GetString() const { return m_str.c_str(); }
    std::string_view View() const { return m_str; }

    CString& operator+=(const CString& other) {
        m_str += other.m_str;
        return *this;
    }
    CString& operator+=(const char* psz) {
        m_str += psz ? psz : "";
        return *this;
    }
    CString& operator+=(char ch) {
        m_str += ch;
        return *this;
    }
    friend CString operator+(CString a, const CString& b) { return a += b; }
    friend CString operator+(CString a, const char* b) { return a += b; }
    friend CString operator+(const char* a, const CString& b) { return CString(a) += b; }

    friend bool operator==(const CString& a, const CString& b) { return a.m_str == b.m_str; }
    friend bool operator==(const CString& a, const char* b) { return a.m_str == (b ? b : ""); }
    friend bool operator!=(const CString& a, const char* b) { return !(a == b); }
    // Byte-wise, as unsigned values; a prefix orders before the longer text.
    friend std::strong_ordering operator<=>(const CString& a, const CString& b) {
        return a.m_str <=> b.m_str;
    }

    // The text of string resource nID (empty when there is none); FALSE when there is none.
    bool LoadString(unsigned nID);

    // Negative, zero or positive, comparing after the same case mapping as MakeLower.
    int CompareNoCase(const char* psz) const;

    // printf rules.
    void Format(const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));
    // Message-formatter inserts: %1 .. %99, each optionally with a printf type in !...!
    // ("%1!d!"); a bare %n is a string. %% is a percent sign. Arguments are read in the
    // order of their numbers, so every number up to the highest must be used.
    void FormatMessage(const char* pszFormat, ...);

    // Unicode simple case mapping of each UTF-8 character, the same in every locale. Bytes
    // that are not valid UTF-8 are kept as they are.
    CString& MakeUpper();
    CString& MakeLower();

    // Index of the last byte equal to ch, or -1. Byte-exact for an ASCII ch in UTF-8.
    int ReverseFind(char ch) const;
    // The last nCount bytes (all of them when nCount is larger, none when it is negative).
    CString Right(int nCount) const;

private:
    std::string m_str;
};

// What a FormatMessage pattern inserts, whatever its order: each use as its number and printf
// conversion ("1%d 2%s"). Two patterns with the same inserts read the same arguments.
std::string AfxMessageInserts(const char* pszPattern);

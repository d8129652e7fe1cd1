/*
 * Exercises the BSTR, VARIANT and GUID text functions against exact expected results. The
 * conversion cases sit in one table that checkConversions walks, building a fresh source for each
 * row and comparing the result in the text form describe gives it. Two tests run that same table,
 * the second under a locale with a decimal comma, so a conversion that consults the locale gives
 * itself away. The remaining tests cover counted lengths, surrogate pairs, null strings, reference
 * counts and GUID parsing. Ownership matters throughout: a variant that only borrows a string or
 * pointer is left uncleared, while copies and conversion results that own something are cleared.
 */
#include <gtest/gtest.h>

#include <locale.h>

#include <charconv>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ZcCom.h"
#include "ZcText.h"

// glibc keeps the search path of a locale loaded through LOCPATH for good.
extern "C" const char* __lsan_default_suppressions() { return "leak:__argz_add_sep\n"; }

namespace {

// A held BSTR, freed at the end of the test.
struct Text {
    // SysFreeString frees this once, so a variant that borrows the pointer must not be cleared as
    // well.
    BSTR value;
    explicit Text(BSTR v) : value(v) {}
    ~Text() { SysFreeString(value); }
};

// Takes the length from SysStringLen instead of looking for a zero, so embedded zeros take part in
// comparisons.
std::u16string unitsOf(BSTR text) { return std::u16string(text, SysStringLen(text)); }

// A double holds each 32-bit integer exactly, 4294967295 included, so one parameter type serves
// all these variant types. A true VT_BOOL is passed as -1.
VARIANT number(VARTYPE type, double value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = type;
    switch (type) {
        case VT_I2: v.iVal = static_cast<int16_t>(value); break;
        case VT_I4: v.lVal = static_cast<int32_t>(value); break;
        case VT_UI4: v.ulVal = static_cast<uint32_t>(value); break;
        case VT_R4: v.fltVal = static_cast<float>(value); break;
        case VT_R8: v.dblVal = value; break;
        case VT_BOOL: v.boolVal = static_cast<VARIANT_BOOL>(value); break;
        case VT_ERROR: v.scode = static_cast<SCODE>(value); break;
    }
    return v;
}

// The variant returned owns the new BSTR, so the caller has to pass it to VariantClear.
VARIANT text(const char* value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = ZcText::allocate(value);
    return v;
}

// "TYPE:value", the way the conversion table spells expected results.
std::string describe(const VARIANT& v) {
    // The shortest form of a double takes far fewer than 64 characters. to_chars writes no closing
    // zero, which is why the strings below are built from the range up to the returned ptr.
    char buffer[64];
    switch (v.vt) {
        case VT_EMPTY: return "EMPTY";
        case VT_I2: return "I2:" + std::to_string(v.iVal);
        case VT_I4: return "I4:" + std::to_string(v.lVal);
        case VT_UI4: return "UI4:" + std::to_string(v.ulVal);
        // Shortest exact forms, which no locale touches.
        case VT_R4: return "R4:" + std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, v.fltVal).ptr);
        case VT_R8: return "R8:" + std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, v.dblVal).ptr);
        case VT_BOOL: return "BOOL:" + std::to_string(v.boolVal);
        case VT_BSTR: return "BSTR:" + ZcText::narrowBstr(v.bstrVal);
        // A type not handled above still gives readable output in a failed comparison: a VT_ERROR
        // would show as "vt 10".
        default: return "vt " + std::to_string(v.vt);
    }
}

// In the rows where expected is a failure, result is null, and checkConversions then checks that
// the target is untouched.
struct Conversion {
    const char* name;
    // A function and not a stored VARIANT, because checkConversions clears the source after use
    // and the table is run more than once.
    VARIANT (*source)();
    VARTYPE target;
    uint16_t flags;
    HRESULT expected;
    const char* result;  // describe() of the converted value
};

// Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. The failing rows
// keep two causes apart: a value that is a number but out of range, such as 40000 for a short (at
// most 32767) or "1e400" for a double, is an overflow, while text that does not count as a number
// is a type mismatch. Text to boolean accepts numbers too, so "2" becomes -1, the value of true.
const Conversion kConversions[] = {
    {"integer to text", [] { return number(VT_I4, 42); }, VT_BSTR, 0, S_OK, "BSTR:42"},
    {"fits a short", [] { return number(VT_I4, -7); }, VT_I2, 0, S_OK, "I2:-7"},
    {"too big for a short", [] { return number(VT_I4, 40000); }, VT_I2, 0, DISP_E_OVERFLOW, nullptr},
    {"negative unsigned", [] { return number(VT_I4, -1); }, VT_UI4, 0, DISP_E_OVERFLOW, nullptr},
    {"unsigned past int", [] { return number(VT_UI4, 4294967295.0); }, VT_I4, 0, DISP_E_OVERFLOW, nullptr},
    {"unsigned to double", [] { return number(VT_UI4, 4294967295.0); }, VT_R8, 0, S_OK, "R8:4294967295"},
    {"half rounds to even down", [] { return number(VT_R8, 2.5); }, VT_I4, 0, S_OK, "I4:2"},
    {"half rounds to even up", [] { return number(VT_R8, 3.5); }, VT_I4, 0, S_OK, "I4:4"},
    {"negative half", [] { return number(VT_R8, -2.5); }, VT_I4, 0, S_OK, "I4:-2"},
    {"double past float", [] { return number(VT_R8, 1e300); }, VT_R4, 0, DISP_E_OVERFLOW, nullptr},
    {"double to text", [] { return number(VT_R8, 1.5); }, VT_BSTR, 0, S_OK, "BSTR:1.5"},
    {"tenth to text", [] { return number(VT_R8, 0.1); }, VT_BSTR, 0, S_OK, "BSTR:0.1"},
    {"float tenth to text", [] { return number(VT_R4, 0.1); }, VT_BSTR, 0, S_OK, "BSTR:0.1"},
    {"large to text", [] { return number(VT_R8, 1e20); }, VT_BSTR, 0, S_OK, "BSTR:1E+20"},
    {"spaces around digits", [] { return text(" 12 "); }, VT_I4, 0, S_OK, "I4:12"},
    {"signed text", [] { return text("+3"); }, VT_I4, 0, S_OK, "I4:3"},
    {"point decimal", [] { return text("1.5"); }, VT_R8, 0, S_OK, "R8:1.5"},
    {"comma decimal", [] { return text("1,5"); }, VT_R8, 0, DISP_E_TYPEMISMATCH, nullptr},
    {"letters", [] { return text("abc"); }, VT_I4, 0, DISP_E_TYPEMISMATCH, nullptr},
    {"empty text", [] { return text(""); }, VT_I4, 0, DISP_E_TYPEMISMATCH, nullptr},
    {"not a number", [] { return text("nan"); }, VT_R8, 0, DISP_E_TYPEMISMATCH, nullptr},
    {"text past double", [] { return text("1e400"); }, VT_R8, 0, DISP_E_OVERFLOW, nullptr},
    {"text past short", [] { return text("99999"); }, VT_I2, 0, DISP_E_OVERFLOW, nullptr},
    {"wide digit", [] { return text("\xEF\xBC\x91"); }, VT_I4, 0, DISP_E_TYPEMISMATCH, nullptr},
    {"true word", [] { return text("True"); }, VT_BOOL, 0, S_OK, "BOOL:-1"},
    {"false word", [] { return text("false"); }, VT_BOOL, 0, S_OK, "BOOL:0"},
    {"number as boolean", [] { return text("2"); }, VT_BOOL, 0, S_OK, "BOOL:-1"},
    {"other word as boolean", [] { return text("yes"); }, VT_BOOL, 0, DISP_E_TYPEMISMATCH, nullptr},
    {"boolean to text", [] { return number(VT_BOOL, -1); }, VT_BSTR, 0, S_OK, "BSTR:-1"},
    {"boolean as word", [] { return number(VT_BOOL, -1); }, VT_BSTR, VARIANT_ALPHABOOL, S_OK, "BSTR:True"},
    {"boolean to integer", [] { return number(VT_BOOL, -1); }, VT_I4, 0, S_OK, "I4:-1"},
    {"empty to integer", [] { VARIANT v; VariantInit(&v); return v; }, VT_I4, 0, S_OK, "I4:0"},
    {"empty to text", [] { VARIANT v; VariantInit(&v); return v; }, VT_BSTR, 0, S_OK, "BSTR:"},
    {"anything to empty", [] { return number(VT_I4, 5); }, VT_EMPTY, 0, S_OK, "EMPTY"},
    {"error code to integer", [] { return number(VT_ERROR, 5); }, VT_I4, 0, DISP_E_TYPEMISMATCH, nullptr},
    {"integer to error code", [] { return number(VT_I4, 5); }, VT_ERROR, 0, DISP_E_TYPEMISMATCH, nullptr},
};

// Returns nothing so that ASSERT_EQ can be used here. A failed assertion leaves only this
// function: later rows are not run, but the calling test carries on and can restore its locale.
void checkConversions() {
    for (const Conversion& c : kConversions) {
        // Puts the row's name into failure messages, which would otherwise all point at the same
        // line.
        SCOPED_TRACE(c.name);
        VARIANT source = c.source();
        VARIANT target;
        // Starting from VT_EMPTY is what lets the failure branch below notice a target that was
        // written to.
        VariantInit(&target);
        ASSERT_EQ(VariantChangeType(&target, &source, c.flags, c.target), c.expected);
        if (c.result)
            EXPECT_EQ(describe(target), c.result);
        else
            EXPECT_EQ(target.vt, VT_EMPTY) << "a failed conversion leaves its target alone";
        VariantClear(&target);
        VariantClear(&source);
    }
}

// A locale whose decimal separator is a comma: an installed one, or one built into a
// temporary folder from the system's locale sources.
class CommaLocale {
public:
    // Tries the installed locales first and builds one only when none of them loads. A step that
    // fails leaves mLocale null, which the caller takes as a reason to skip its test. Creating the
    // locale does not switch to it; that is left to uselocale.
    CommaLocale() {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
            if ((mLocale = newlocale(LC_ALL_MASK, name, locale_t(nullptr))) != locale_t(nullptr)) return;
        if (!std::filesystem::exists("/usr/share/i18n/locales/de_DE")) return;
        char pattern[] = "/tmp/halvorn-locale-XXXXXX";
        if (!mkdtemp(pattern)) return;
        // Recorded before localedef runs, so the destructor removes the folder even when the build
        // fails.
        mFolder = pattern;
        std::string command = "localedef -i de_DE -f UTF-8 " + mFolder + "/de_DE.UTF-8 >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) return;
        // newlocale looks for locale data in LOCPATH. The variable is set just for the one call
        // below, so that later locale lookups do not go to the temporary folder.
        setenv("LOCPATH", mFolder.c_str(), 1);
        mLocale = newlocale(LC_ALL_MASK, "de_DE.UTF-8", locale_t(nullptr));
        unsetenv("LOCPATH");
    }
    ~CommaLocale() {
        // The locale must no longer be in use by the thread here, so whoever passed get() to
        // uselocale has to switch back first.
        if (mLocale != locale_t(nullptr)) freelocale(mLocale);
        if (!mFolder.empty()) std::filesystem::remove_all(mFolder);
    }
    locale_t get() const { return mLocale; }

private:
    locale_t mLocale = locale_t(nullptr);
    std::string mFolder;
};

}  // namespace

TEST(ZcStringTest, EmbeddedZerosCountAndSurviveCopies) {
    const OLECHAR units[] = {u'a', 0, u'b'};
    // The length is given, not searched for: three units of two bytes each, hence 3 and 6 below,
    // although the second unit is zero.
    Text s(SysAllocStringLen(units, 3));
    ASSERT_NE(s.value, nullptr);
    EXPECT_EQ(SysStringLen(s.value), 3u);
    EXPECT_EQ(SysStringByteLen(s.value), 6u);
    EXPECT_EQ(lstrlenW(s.value), 1) << "lstrlenW stops at the first zero";
    EXPECT_EQ(s.value[3], 0) << "a zero follows the text";

    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    // v borrows the string that s frees, so v is never cleared. The copy and the converted value
    // own theirs and are cleared at the end.
    v.bstrVal = s.value;
    VARIANT copy;
    VariantInit(&copy);
    ASSERT_EQ(VariantCopy(&copy, &v), S_OK);
    // A different pointer shows that the text was duplicated, not shared; sharing it would free
    // the same string twice.
    EXPECT_NE(copy.bstrVal, s.value);
    EXPECT_EQ(unitsOf(copy.bstrVal), std::u16string(units, 3));
    VARIANT converted;
    VariantInit(&converted);
    // Source and target types are equal here, and the text must still be carried over by length,
    // not up to its first zero.
    ASSERT_EQ(VariantChangeType(&converted, &copy, 0, VT_BSTR), S_OK);
    EXPECT_EQ(unitsOf(converted.bstrVal), std::u16string(units, 3));
    VariantClear(&converted);
    VariantClear(&copy);
}

TEST(ZcStringTest, TextOutsideTheBasicPlaneKeepsItsSurrogatePairs) {
    const char* utf8 = "x\xF0\x9F\x98\x80y";  // x, U+1F600, y
    Text s(ZcText::allocate(utf8));
    ASSERT_NE(s.value, nullptr);
    // The middle character becomes the pair D83D DE00, so the units are x, D83D, DE00, y.
    EXPECT_EQ(unitsOf(s.value), std::u16string(u"x\U0001F600y"));
    EXPECT_EQ(SysStringLen(s.value), 4u) << "one character, two UTF-16 units";
    // On the way back the pair has to be joined into one four-byte sequence; encoding each half by
    // itself would give two three-byte ones.
    EXPECT_EQ(ZcText::narrowBstr(s.value), utf8);
}

TEST(ZcStringTest, NullAndUnfilledStrings) {
    // A null BSTR counts as an empty string, so asking for its length gives 0 and freeing it does
    // nothing.
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(lstrlenW(nullptr), 0);
    SysFreeString(nullptr);

    // With no source text the call just reserves room for the given length, and the test expects
    // those four units to be zero.
    Text blank(SysAllocStringLen(nullptr, 4));
    ASSERT_NE(blank.value, nullptr);
    EXPECT_EQ(SysStringLen(blank.value), 4u);
    EXPECT_EQ(unitsOf(blank.value), std::u16string(4, u'\0'));

    // An odd byte length still ends in a whole zero character.
    Text odd(SysAllocStringByteLen("abc", 3));
    EXPECT_EQ(SysStringByteLen(odd.value), 3u);
    // Three bytes hold one whole two-byte unit; the division rounds down.
    EXPECT_EQ(SysStringLen(odd.value), 1u);
    // The closing zero takes up bytes 3 and 4, straight after the data and across a unit boundary,
    // so it is read byte by byte.
    EXPECT_EQ(reinterpret_cast<const char*>(odd.value)[3], 0);
    EXPECT_EQ(reinterpret_cast<const char*>(odd.value)[4], 0);
}

TEST(ZcStringTest, ChangeTypeConvertsInTheCLocale) { checkConversions(); }

TEST(ZcStringTest, ChangeTypeIgnoresADecimalCommaLocale) {
    CommaLocale comma;
    if (comma.get() == locale_t(nullptr)) GTEST_SKIP() << "no locale with a decimal comma";
    // uselocale switches the calling thread only, and returns the locale to put back afterwards.
    locale_t previous = uselocale(comma.get());
    // Without this probe the table could pass merely because the comma locale had not taken
    // effect. It uses EXPECT and not ASSERT so that a failure still reaches the line that restores
    // the locale.
    char probe[16];
    std::snprintf(probe, sizeof probe, "%g", 1.5);
    EXPECT_STREQ(probe, "1,5") << "the comma locale is in force";
    checkConversions();
    // Must come before the end of the scope, where the destructor of comma frees the locale.
    uselocale(previous);
}

TEST(ZcStringTest, ChangeTypeReadsThroughReferencesAndMayConvertInPlace) {
    int32_t five = 5;
    VARIANT byReference;
    VariantInit(&byReference);
    // The variant points at the local five and owns nothing, so it needs no clearing.
    byReference.vt = VT_BYREF | VT_I4;
    byReference.plVal = &five;
    VARIANT target;
    VariantInit(&target);
    ASSERT_EQ(VariantChangeType(&target, &byReference, 0, VT_BSTR), S_OK);
    EXPECT_EQ(describe(target), "BSTR:5");

    // The text the target held is both the source and what gets replaced.
    ASSERT_EQ(VariantChangeType(&target, &target, 0, VT_R8), S_OK);
    EXPECT_EQ(describe(target), "R8:5");
    // A reference is valid as a source but not as a target type. The target holds a plain double
    // by now, so nothing is left to free.
    EXPECT_EQ(VariantChangeType(&target, &target, 0, VT_BYREF | VT_I4), DISP_E_BADVARTYPE);
}

TEST(ZcStringTest, ClearingAndCopyingHoldReferences) {
    // Lives on the stack and never deletes itself, so refs can still be read after the last
    // Release. The count starts at 1 for the test's own hold.
    struct Counted : IUnknown {
        int refs = 1;
        // Refuses every interface and nulls the output, which is what makes the conversion to
        // VT_DISPATCH fail below.
        HRESULT QueryInterface(REFIID, void** out) override { return *out = nullptr, E_NOINTERFACE; }
        ULONG AddRef() override { return ++refs; }
        ULONG Release() override { return --refs; }
    } object;
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_UNKNOWN;
    v.punkVal = &object;
    // Accounts for the reference v now holds, since the pointer was stored by hand. The count goes
    // from 1 to 2 here, to 3 with the copy, and back to 1 after both clears.
    object.AddRef();
    VARIANT copy;
    VariantInit(&copy);
    ASSERT_EQ(VariantCopy(&copy, &v), S_OK);
    EXPECT_EQ(object.refs, 3);
    // Asking for a dispatch interface the object lacks fails without touching the count.
    VARIANT dispatch;
    VariantInit(&dispatch);
    EXPECT_EQ(VariantChangeType(&dispatch, &v, 0, VT_DISPATCH), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(object.refs, 3);
    VariantClear(&copy);
    VariantClear(&v);
    EXPECT_EQ(object.refs, 1);
    EXPECT_EQ(v.vt, VT_EMPTY);

    VARIANT strange;
    VariantInit(&strange);
    // A type VariantClear does not know has to be reported, not quietly reset.
    strange.vt = 0x77;
    EXPECT_EQ(VariantClear(&strange), DISP_E_BADVARTYPE);
}

TEST(ZcStringTest, GuidsAsText) {
    const GUID id{0x5A1C0011, 0x7E21, 0x4B0A, {0x9D, 0x11, 0x3C, 0x52, 0x00, 0x00, 0x00, 0x11}};
    // The text has 32 digits, 4 hyphens and 2 braces, 38 characters in all, plus the closing zero.
    // The return value counts that zero, so a buffer of 38 is one too small and gives 0.
    OLECHAR buffer[39];
    ASSERT_EQ(StringFromGUID2(id, buffer, 39), 39);
    EXPECT_EQ(std::u16string(buffer), u"{5A1C0011-7E21-4B0A-9D11-3C5200000011}");
    EXPECT_EQ(StringFromGUID2(id, buffer, 38), 0) << "no room for the zero";

    CLSID back{};
    // Lower-case digits are accepted when reading, although writing produces upper case.
    ASSERT_EQ(CLSIDFromString(u"{5a1c0011-7e21-4b0a-9d11-3c5200000011}", &back), S_OK);
    EXPECT_TRUE(back == id);
    // In turn: a last group one digit short, a plus sign in place of the last hyphen, and a letter
    // that is not a hexadecimal digit.
    for (const char16_t* bad : {u"{5A1C0011-7E21-4B0A-9D11-3C520000001}", u"{5A1C0011-7E21-4B0A-9D11+3C5200000011}",
                                u"{5A1C0011-7E21-4B0A-9D11-3C52000000G1}"}) {
        SCOPED_TRACE(ZcText::narrow(bad));
        EXPECT_EQ(CLSIDFromString(bad, &back), CO_E_CLASSSTRING);
    }
}

// CharsetNames.cpp: the charset table and the lookups over it.
//
// The table is written one row per code page, as it is easiest to read and check; at compile time
// it is flattened into arrays of names and of labels sorted for binary search, and checked there
// for a name or label that would resolve to two pages. Nothing is built at run time.
#include "charset/CharsetNames.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "core/StringBuffer.h"

namespace {

// Sizes every row's names array; a row with more names fails to compile. Row 936 has ten names, so
// it fills the array.
constexpr std::size_t kMaxNamesPerPage = 10;
// Row 1252 has seventeen labels, so it fills this array; a row with more labels fails to compile.
constexpr std::size_t kMaxLabelsPerPage = 17;

// An aggregate written once per page; the rows are read only at compile time by the index builders
// below.
struct CharsetRow {
    // Rows must stay in strictly ascending page order, which the static_assert on
    // pagesAreAscending enforces, because canonicalCharsetName binary-searches the copied pages.
    int codePage;
    const char* canonicalName;  // null: the page has none
    // A row that lists fewer names than the array holds has its remaining slots value-initialised
    // to null, and the builders skip those slots.
    std::array<const char*, kMaxNamesPerPage> names;  // unused slots are null
    // The labels by which the WHATWG Encoding Standard names this page's encoding, as browsers
    // resolve a web page's label; unused slots are null. A label may resolve otherwise as a name
    // (iso-8859-9 names 28599 but labels windows-1254, euc-kr names 51949 but labels 949). The
    // Standard's encodings that have no table here (iso-8859-10, -14 and -16, x-user-defined, and
    // the hz-gb-2312 and ISO-2022-KR that it reads as one replacement character) have no labels,
    // so their names resolve as names only.
    std::array<const char*, kMaxLabelsPerPage> labels{};
};

// Names are stored normalised: lower case, '-' for '_', no surrounding blanks. Labels are stored
// as the Standard writes them: lower case, '_' kept.
constexpr CharsetRow kRows[] = {
    {37, "ibm037", {"cp037", "csibm037", "ebcdic", "ebcdic-cp-ca", "ebcdic-cp-nl", "ebcdic-cp-us", "ebcdic-cp-wt", "ibm037"}},
    {437, "ibm437", {"cp437", "cspc8codepage437", "ibm437"}},
    {500, "ibm500", {"cp500", "csibm500", "ebcdic-cp-be", "ebcdic-cp-ch", "ibm500"}},
    {708, "asmo-708", {"asmo-708"}},
    {709, nullptr, {"asmo-449", "asmo-449+"}},
    {720, "dos-720", {"dos-720"}},
    {737, "ibm737", {"ibm737"}},
    {775, "ibm775", {"ibm775"}},
    {850, "ibm850", {"cp850", "ibm850"}},
    {852, "ibm852", {"cp852", "ibm852"}},
    {855, "ibm855", {"cp855", "ibm855"}},
    {857, "ibm857", {"cp857", "ibm857"}},
    {858, "ibm00858", {"ccsid00858", "cp00858", "cp858", "ibm00858"}},
    {860, "ibm860", {"cp860", "ibm860"}},
    {861, "ibm861", {"cp861", "ibm861"}},
    {862, "dos-862", {"cp862", "dos-862", "ibm862"}},
    {863, "ibm863", {"cp863", "ibm863"}},
    {864, "ibm864", {"cp864", "ibm864"}},
    {865, "ibm865", {"cp865", "ibm865"}},
    {866, "cp866", {"cp866", "ibm866"},
     {"866", "cp866", "csibm866", "ibm866"}},
    {869, "ibm869", {"cp869", "ibm869"}},
    {870, "ibm870", {"cp870", "csibm870", "ebcdic-cp-roece", "ebcdic-cp-yu", "ibm870"}},
    {874, "windows-874", {"dos-874", "iso-8859-11", "tis-620", "windows-874"},
     {"dos-874", "iso-8859-11", "iso8859-11", "iso885911", "tis-620", "windows-874"}},
    {875, "cp875", {"cp875"}},
    {932, "shift_jis", {"csshiftjis", "cswindows31j", "ms-kanji", "shift-jis", "sjis", "x-ms-cp932", "x-sjis"},
     {"csshiftjis", "ms932", "ms_kanji", "shift-jis", "shift_jis", "sjis", "windows-31j", "x-sjis"}},
    {936, "gb2312", {"chinese", "cn-gb", "csgb2312", "csgb231280", "csiso58gb231280", "gb-2312-80", "gb2312", "gb2312-80", "gbk", "iso-ir-58"},
     {"chinese", "csgb2312", "csiso58gb231280", "gb2312", "gb_2312", "gb_2312-80", "gbk", "iso-ir-58", "x-gbk"}},
    {949, "ks_c_5601-1987", {"csksc56011987", "iso-ir-149", "korean", "ks-c-5601", "ks-c-5601-1987", "ks-c-5601-1989", "ks-c5601", "ksc-5601", "ksc5601"},
     {"cseuckr", "csksc56011987", "euc-kr", "iso-ir-149", "korean", "ks_c_5601-1987", "ks_c_5601-1989", "ksc5601", "ksc_5601", "windows-949"}},
    {950, "big5", {"big5", "big5-hkscs", "cn-big5", "csbig5", "x-x-big5"},
     {"big5", "big5-hkscs", "cn-big5", "csbig5", "x-x-big5"}},
    {1026, "ibm1026", {"cp1026", "csibm1026", "ibm1026"}},
    {1047, "ibm01047", {"ibm01047"}},
    {1140, "ibm01140", {"ccsid01140", "cp01140", "ebcdic-us-37+euro", "ibm01140"}},
    {1141, "ibm01141", {"ccsid01141", "cp01141", "ebcdic-de-273+euro", "ibm01141"}},
    {1142, "ibm01142", {"ccsid01142", "cp01142", "ebcdic-dk-277+euro", "ebcdic-no-277+euro", "ibm01142"}},
    {1143, "ibm01143", {"ccsid01143", "cp01143", "ebcdic-fi-278+euro", "ebcdic-se-278+euro", "ibm01143"}},
    {1144, "ibm01144", {"ccsid01144", "cp01144", "ebcdic-it-280+euro", "ibm01144"}},
    {1145, "ibm01145", {"ccsid01145", "cp01145", "ebcdic-es-284+euro", "ibm01145"}},
    {1146, "ibm01146", {"ccsid01146", "cp01146", "ebcdic-gb-285+euro", "ibm01146"}},
    {1147, "ibm01147", {"ccsid01147", "cp01147", "ebcdic-fr-297+euro", "ibm01147"}},
    {1148, "ibm01148", {"ccsid01148", "cp01148", "ibm01148"}},
    {1149, "ibm01149", {"ccsid01149", "cp01149", "ebcdic-is-871+euro", "ibm01149"}},
    {1200, "unicode", {"iso-10646-ucs-2", "ucs-2", "unicode", "utf-16", "utf-16le"},
     {"csunicode", "iso-10646-ucs-2", "ucs-2", "unicode", "unicodefeff", "utf-16", "utf-16le"}},
    {1201, "unicodefffe", {"unicodefffe", "utf-16be"},
     {"unicodefffe", "utf-16be"}},
    {1250, "windows-1250", {"windows-1250", "x-cp1250"},
     {"cp1250", "windows-1250", "x-cp1250"}},
    {1251, "windows-1251", {"windows-1251", "x-cp1251"},
     {"cp1251", "windows-1251", "x-cp1251"}},
    {1252, "windows-1252", {"windows-1252", "x-ansi"},
     {"ansi_x3.4-1968", "ascii", "cp1252", "cp819", "csisolatin1", "ibm819", "iso-8859-1", "iso-ir-100", "iso8859-1", "iso88591", "iso_8859-1", "iso_8859-1:1987", "l1", "latin1", "us-ascii", "windows-1252", "x-cp1252"}},
    {1253, "windows-1253", {"windows-1253"},
     {"cp1253", "windows-1253", "x-cp1253"}},
    {1254, "windows-1254", {"windows-1254"},
     {"cp1254", "csisolatin5", "iso-8859-9", "iso-ir-148", "iso8859-9", "iso88599", "iso_8859-9", "iso_8859-9:1989", "l5", "latin5", "windows-1254", "x-cp1254"}},
    {1255, "windows-1255", {"windows-1255"},
     {"cp1255", "windows-1255", "x-cp1255"}},
    {1256, "windows-1256", {"cp1256", "windows-1256"},
     {"cp1256", "windows-1256", "x-cp1256"}},
    {1257, "windows-1257", {"windows-1257"},
     {"cp1257", "windows-1257", "x-cp1257"}},
    {1258, "windows-1258", {"windows-1258"},
     {"cp1258", "windows-1258", "x-cp1258"}},
    {1361, "johab", {"johab"}},
    {10000, "macintosh", {"macintosh", "macroman"},
     {"csmacintosh", "mac", "macintosh", "x-mac-roman"}},
    {10001, "x-mac-japanese", {"macjapanese", "x-mac-japanese"}},
    {10002, "x-mac-chinesetrad", {"macchinesetrad", "x-mac-chinesetrad"}},
    {10003, "x-mac-korean", {"mackorean", "x-mac-korean"}},
    {10004, "x-mac-arabic", {"macarabic", "x-mac-arabic"}},
    {10005, "x-mac-hebrew", {"machebrew", "x-mac-hebrew"}},
    {10006, "x-mac-greek", {"macgreek", "x-mac-greek"}},
    {10007, "x-mac-cyrillic", {"maccyrillic", "x-mac-cyrillic"}},
    {10008, "x-mac-chinesesimp", {"macchinesesimp", "x-mac-chinesesimp"}},
    {10010, "x-mac-romanian", {"x-mac-romanian"}},
    // The Standard's x-mac-cyrillic is the later Mac Cyrillic, with Ukrainian's Ґ and ґ at 0xA2 and
    // 0xB6: that is this page's table, not 10007's (¢ and ∂ there).
    {10017, "x-mac-ukrainian", {"x-mac-ukrainian"},
     {"x-mac-cyrillic", "x-mac-ukrainian"}},
    {10021, "x-mac-thai", {"x-mac-thai"}},
    {10029, "x-mac-ce", {"maccentraleurope", "x-mac-ce"}},
    {10079, "x-mac-icelandic", {"macicelandic", "x-mac-icelandic"}},
    {10081, "x-mac-turkish", {"macturkish", "x-mac-turkish"}},
    {10082, "x-mac-croatian", {"x-mac-croatian"}},
    {20000, "x-chinese-cns", {"x-chinese-cns"}},
    {20001, "x-cp20001", {"x-cp20001"}},
    {20002, "x-chinese-eten", {"x-chinese-eten"}},
    {20003, "x-cp20003", {"x-cp20003"}},
    {20004, "x-cp20004", {"x-cp20004"}},
    {20005, "x-cp20005", {"x-cp20005"}},
    {20105, "x-ia5", {"irv", "x-ia5"}},
    {20106, "x-ia5-german", {"din-66003", "german", "x-ia5-german"}},
    {20107, "x-ia5-swedish", {"sen-850200-b", "swedish", "x-ia5-swedish"}},
    {20108, "x-ia5-norwegian", {"norwegian", "ns-4551-1", "x-ia5-norwegian"}},
    {20127, "us-ascii", {"ansi-x3.4-1968", "ansi-x3.4-1986", "ascii", "cp367", "csascii", "ibm367", "iso-646.irv:1991", "iso-ir-6", "iso646-us", "us-ascii"}},
    {20261, "x-cp20261", {"x-cp20261"}},
    {20269, "x-cp20269", {"x-cp20269"}},
    {20273, "ibm273", {"cp273", "csibm273", "ibm273"}},
    {20277, "ibm277", {"csibm277", "ebcdic-cp-dk", "ebcdic-cp-no", "ibm277"}},
    {20278, "ibm278", {"cp278", "csibm278", "ebcdic-cp-fi", "ebcdic-cp-se", "ibm278"}},
    {20280, "ibm280", {"cp280", "csibm280", "ebcdic-cp-it", "ibm280"}},
    {20284, "ibm284", {"cp284", "csibm284", "ebcdic-cp-es", "ibm284"}},
    {20285, "ibm285", {"cp285", "csibm285", "ebcdic-cp-gb", "ibm285"}},
    {20290, "ibm290", {"cp290", "csibm290", "ebcdic-jp-kana", "ibm290"}},
    {20297, "ibm297", {"cp297", "csibm297", "ebcdic-cp-fr", "ibm297"}},
    {20420, "ibm420", {"cp420", "csibm420", "ebcdic-cp-ar1", "ibm420"}},
    {20423, "ibm423", {"cp423", "csibm423", "ebcdic-cp-gr", "ibm423"}},
    {20424, "ibm424", {"cp424", "csibm424", "ebcdic-cp-he", "ibm424"}},
    {20833, "x-ebcdic-koreanextended", {"x-ebcdic-koreanextended"}},
    {20838, "ibm-thai", {"csibmthai", "ibm-thai"}},
    {20866, "koi8-r", {"cskoi8r", "koi", "koi8", "koi8-r", "koi8r"},
     {"cskoi8r", "koi", "koi8", "koi8-r", "koi8_r"}},
    {20871, "ibm871", {"cp871", "csibm871", "ebcdic-cp-is", "ibm871"}},
    {20880, "ibm880", {"cp880", "csibm880", "ebcdic-cyrillic", "ibm880"}},
    {20905, "ibm905", {"cp905", "csibm905", "ebcdic-cp-tr", "ibm905"}},
    {20924, "ibm00924", {"ccsid00924", "cp00924", "ebcdic-latin9--euro", "ibm00924"}},
    {20932, "euc-jp", {}},  // the name "euc-jp" belongs to 51932
    {20936, "x-cp20936", {"x-cp20936"}},
    {20949, "x-cp20949", {"x-cp20949"}},
    {21025, "cp1025", {"cp1025"}},
    {21027, nullptr, {"x-cp21027"}},
    {21866, "koi8-u", {"koi8-ru", "koi8-u"},
     {"koi8-ru", "koi8-u"}},
    {28591, "iso-8859-1", {"cp819", "csisolatin1", "ibm819", "iso-8859-1", "iso-8859-1:1987", "iso-ir-100", "latin1"}},
    {28592, "iso-8859-2", {"csisolatin2", "iso-8859-2", "iso-8859-2:1987", "iso-ir-101", "latin2"},
     {"csisolatin2", "iso-8859-2", "iso-ir-101", "iso8859-2", "iso88592", "iso_8859-2", "iso_8859-2:1987", "l2", "latin2"}},
    {28593, "iso-8859-3", {"csisolatin3", "iso-8859-3", "iso-8859-3:1988", "iso-ir-109", "latin3"},
     {"csisolatin3", "iso-8859-3", "iso-ir-109", "iso8859-3", "iso88593", "iso_8859-3", "iso_8859-3:1988", "l3", "latin3"}},
    {28594, "iso-8859-4", {"csisolatin4", "iso-8859-4", "iso-8859-4:1988", "iso-ir-110", "latin4"},
     {"csisolatin4", "iso-8859-4", "iso-ir-110", "iso8859-4", "iso88594", "iso_8859-4", "iso_8859-4:1988", "l4", "latin4"}},
    {28595, "iso-8859-5", {"csisolatincyrillic", "cyrillic", "iso-8859-5", "iso-8859-5:1988", "iso-ir-144"},
     {"csisolatincyrillic", "cyrillic", "iso-8859-5", "iso-ir-144", "iso8859-5", "iso88595", "iso_8859-5", "iso_8859-5:1988"}},
    {28596, "iso-8859-6", {"arabic", "csisolatinarabic", "ecma-114", "iso-8859-6", "iso-8859-6:1987", "iso-ir-127"},
     {"arabic", "asmo-708", "csiso88596e", "csiso88596i", "csisolatinarabic", "ecma-114", "iso-8859-6", "iso-8859-6-e", "iso-8859-6-i", "iso-ir-127", "iso8859-6", "iso88596", "iso_8859-6", "iso_8859-6:1987"}},
    {28597, "iso-8859-7", {"csisolatingreek", "ecma-118", "elot-928", "greek", "greek8", "iso-8859-7", "iso-8859-7:1987", "iso-ir-126"},
     {"csisolatingreek", "ecma-118", "elot_928", "greek", "greek8", "iso-8859-7", "iso-ir-126", "iso8859-7", "iso88597", "iso_8859-7", "iso_8859-7:1987", "sun_eu_greek"}},
    // The Standard's iso-8859-8-i differs from iso-8859-8 only in the text direction it implies,
    // and decodes through the same index; so its labels read through this page, whose 0xAF, 0xFD
    // and 0xFE are the macron and the direction marks that Hebrew pages mean, not through 38598.
    {28598, "iso-8859-8", {"csisolatinhebrew", "hebrew", "iso-8859-8", "iso-8859-8 visual", "iso-8859-8:1988", "iso-ir-138", "logical", "visual"},
     {"csiso88598e", "csiso88598i", "csisolatinhebrew", "hebrew", "iso-8859-8", "iso-8859-8-e", "iso-8859-8-i", "iso-ir-138", "iso8859-8", "iso88598", "iso_8859-8", "iso_8859-8:1988", "logical", "visual"}},
    {28599, "iso-8859-9", {"csisolatin5", "iso-8859-9", "iso-8859-9:1989", "iso-ir-148", "latin5"}},
    {28603, "iso-8859-13", {"iso-8859-13"},
     {"iso-8859-13", "iso8859-13", "iso885913"}},
    {28605, "iso-8859-15", {"csisolatin9", "iso-8859-15", "latin9"},
     {"csisolatin9", "iso-8859-15", "iso8859-15", "iso885915", "iso_8859-15", "l9"}},
    {29001, "x-europa", {"x-europa"}},
    {38598, "iso-8859-8-i", {"iso-8859-8-i"}},
    {50000, nullptr, {"x-user-defined"}},
    {50220, "iso-2022-jp", {"iso-2022-jp"},
     {"csiso2022jp", "iso-2022-jp"}},
    {50221, "csiso2022jp", {"csiso2022jp", "iso-2022-jp-1"}},
    {50222, "iso-2022-jp", {"iso-2022-jp-2"}},  // the name "iso-2022-jp" belongs to 50220
    {50225, "iso-2022-kr", {"csiso2022kr", "iso-2022-kr", "iso-2022-kr-7", "iso-2022-kr-7bit"}},
    {50227, "x-cp50227", {"cp50227", "x-cp50227"}},
    {50930, nullptr, {"cp930"}},
    {50931, nullptr, {"x-ebcdic-japaneseanduscanada"}},
    {50933, nullptr, {"cp933"}},
    {50935, nullptr, {"cp935"}},
    {50937, nullptr, {"cp937"}},
    {50939, nullptr, {"cp939"}},
    {51932, "euc-jp", {"cseucpkdfmtjapanese", "euc-jp", "iso-2022-jpeuc", "x-euc", "x-euc-jp"},
     {"cseucpkdfmtjapanese", "euc-jp", "x-euc-jp"}},
    {51936, "euc-cn", {"euc-cn", "x-euc-cn"}},
    {51949, "euc-kr", {"cseuckr", "euc-kr", "iso-2022-kr-8", "iso-2022-kr-8bit"}},
    {51950, nullptr, {"euc-tw"}},
    {52936, "hz-gb-2312", {"hz-gb-2312"}},
    {54936, "gb18030", {"gb18030", "gb18030-2000"},
     {"gb18030"}},
    {57002, "x-iscii-de", {"x-iscii-de"}},
    {57003, "x-iscii-be", {"x-iscii-be"}},
    {57004, "x-iscii-ta", {"x-iscii-ta"}},
    {57005, "x-iscii-te", {"x-iscii-te"}},
    {57006, "x-iscii-as", {"x-iscii-as"}},
    {57007, "x-iscii-or", {"x-iscii-or"}},
    {57008, "x-iscii-ka", {"x-iscii-ka"}},
    {57009, "x-iscii-ma", {"x-iscii-ma"}},
    {57010, "x-iscii-gu", {"x-iscii-gu"}},
    {57011, "x-iscii-pa", {"x-iscii-pa"}},
    {65000, "utf-7", {"csunicode11utf7", "unicode-1-1-utf-7", "unicode-2-0-utf-7", "utf-7", "x-unicode-1-1-utf-7", "x-unicode-2-0-utf-7"}},
    {65001, "utf-8", {"unicode-1-1-utf-8", "unicode-2-0-utf-8", "utf-8", "x-unicode-1-1-utf-8", "x-unicode-2-0-utf-8"},
     {"unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8", "utf-8", "utf8", "x-unicode20utf8"}},
    {65005, "utf-32", {"utf-32"}},
    {65006, "utf-32be", {"utf-32be"}},
};

// The two-letter aliases of some pages ("us", "l1", "l9"...) are left out of the names: the
// three-character minimum of the normalisation would never let them resolve. Labels have no
// minimum ("l2" is one).
constexpr std::size_t kMinNameLength = 3;

using NameList = std::array<const char*, kMaxNamesPerPage> CharsetRow::*;
using LabelList = std::array<const char*, kMaxLabelsPerPage> CharsetRow::*;

// `list` is a pointer to a member, choosing either the names or the labels of each row. The count
// of non-null entries is exact, so every slot of the index that buildIndex sizes from it is filled
// before sorting.
template <class List>
constexpr std::size_t countEntries(List list) {
    std::size_t count = 0;
    for (const CharsetRow& row : kRows)
        for (const char* name : row.*list) count += name != nullptr;
    return count;
}

// These counts become the array sizes of the two sorted indexes, so adding a name or label to a
// row grows its index with no other change.
constexpr std::size_t kNameCount = countEntries<NameList>(&CharsetRow::names);
constexpr std::size_t kLabelCount = countEntries<LabelList>(&CharsetRow::labels);
constexpr std::size_t kPageCount = std::size(kRows);

// Compares bytes as a string_view does. The sort, the uniqueness check and the lower_bound in
// lookUp all use this same order, so search and sort agree.
constexpr bool nameLess(const CharsetNameEntry& a, const CharsetNameEntry& b) {
    return std::string_view(a.name) < std::string_view(b.name);
}

// Flattens each row's non-null entries into (name, page) pairs and sorts them, all during constant
// evaluation. A name that appears twice, even within one row, survives into the index as two
// adjacent entries for isUnique to catch.
template <std::size_t Count, class List>
constexpr std::array<CharsetNameEntry, Count> buildIndex(List list) {
    std::array<CharsetNameEntry, Count> index{};
    std::size_t next = 0;
    for (const CharsetRow& row : kRows)
        for (const char* name : row.*list)
            if (name != nullptr) index[next++] = {name, row.codePage};
    std::sort(index.begin(), index.end(), nameLess);
    return index;
}

// Copies the rows in their written order without sorting, which is why the page order is asserted
// below instead of being produced here.
constexpr std::array<CharsetPageEntry, kPageCount> buildPageIndex() {
    std::array<CharsetPageEntry, kPageCount> index{};
    for (std::size_t i = 0; i < kPageCount; ++i) index[i] = {kRows[i].codePage, kRows[i].canonicalName};
    return index;
}

// Evaluated at compile time, so lookups read finished arrays and need no initialisation or
// locking.
constexpr auto kNameIndex = buildIndex<kNameCount, NameList>(&CharsetRow::names);
constexpr auto kLabelIndex = buildIndex<kLabelCount, LabelList>(&CharsetRow::labels);
constexpr auto kPageIndex = buildPageIndex();

// After sorting, any duplicate sits next to its twin, so strict ordering between neighbours proves
// that no entry occurs twice. If 20932 also listed "euc-jp", the two adjacent "euc-jp" entries
// would fail here. Names and labels are checked separately: "asmo-708" is a name of 708 and a
// label of 28596.
template <std::size_t Count>
constexpr bool isUnique(const std::array<CharsetNameEntry, Count>& index) {
    for (std::size_t i = 1; i < Count; ++i)
        if (!nameLess(index[i - 1], index[i])) return false;
    return true;
}

// Strictly increasing also rejects a page written in two rows, which the binary search in
// canonicalCharsetName would otherwise find only once.
constexpr bool pagesAreAscending() {
    for (std::size_t i = 1; i < kPageCount; ++i)
        if (kPageIndex[i - 1].codePage >= kPageIndex[i].codePage) return false;
    return true;
}

// A label is compared after ASCII lower-casing only, so one stored otherwise could never match.
constexpr bool labelsAreLowerCase() {
    // Input labels are folded only for 'A' to 'Z' and stripped of blanks only at their ends, so a
    // stored label with an upper-case letter, space or tab could never be matched.
    for (const CharsetNameEntry& entry : kLabelIndex)
        for (char c : std::string_view(entry.name))
            if ((c >= 'A' && c <= 'Z') || c == ' ' || c == '\t') return false;
    return true;
}

// Each of these conditions breaks the build if a table edit violates it, instead of failing
// silently at run time.
static_assert(isUnique(kNameIndex), "a charset name would resolve to two pages");
static_assert(isUnique(kLabelIndex), "a charset label would resolve to two pages");
static_assert(labelsAreLowerCase(), "labels are stored in lower case without blanks");
static_assert(pagesAreAscending(), "the page rows must stay in ascending order for the search");

template <std::size_t Count>
constexpr std::size_t longestName(const std::array<CharsetNameEntry, Count>& index) {
    std::size_t longest = 0;
    for (const CharsetNameEntry& entry : index) longest = std::max(longest, std::string_view(entry.name).size());
    return longest;
}

// The normalisation buffer's size covers both tables. Input whose trimmed text is longer than this
// cannot equal any entry, so normaliseName refuses it before copying.
constexpr std::size_t kMaxNameLength = std::max(longestName(kNameIndex), longestName(kLabelIndex));

// How a name is made comparable with the stored ones: which bytes are blanks at its ends, how
// each byte is folded, and how short it may be.
struct Normalisation {
    // Function pointers let one normaliseName serve both names and labels; the two rule sets
    // differ in blanks, folding and minimum length.
    bool (*isBlank)(unsigned char);
    char (*fold)(unsigned char);
    std::size_t minLength;
};

bool isNameBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0xA0; }

// The same folding as StringBuffer::toLowerCase ('A'-'Z' and 0xC0-0xDF), then '_' to '-'.
char foldNameChar(unsigned char c) {
    // Only bytes 'A'-'Z' and 0xC0-0xDF are folded, so "  Shift_JIS " trims and folds to
    // "shift-jis" and resolves to 932.
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDF)) return static_cast<char>(c + 0x20);
    return c == '_' ? '-' : static_cast<char>(c);
}

// The ASCII whitespace and ASCII lower-casing with which browsers compare labels.
bool isLabelBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Keeps '_', since the stored labels keep it: "ks_c_5601-1987" matches as a label, while its name
// form is "ks-c-5601-1987".
char foldLabelChar(unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 0x20 : c); }

constexpr Normalisation kNameRules{isNameBlank, foldNameChar, kMinNameLength};
// A minimum of one lets short labels such as "l2" resolve to 28592, while the name rules refuse
// "l1".
constexpr Normalisation kLabelRules{isLabelBlank, foldLabelChar, 1};

// The normalised name in `out`, or an empty view when it cannot be a table name. A name longer
// than any in the table is refused before it is copied, so hostile input costs no allocation.
std::string_view normaliseName(const char* name, const Normalisation& rules, std::array<char, kMaxNameLength>& out) {
    // Neither blank test accepts the terminating NUL, so this loop stops at the end of an
    // all-blank text.
    const char* begin = name;
    while (rules.isBlank(static_cast<unsigned char>(*begin))) ++begin;
    const char* end = begin;
    std::size_t length = 0;
    // One pass finds the last non-blank byte, so trailing blanks are dropped while inner blanks
    // are kept ("iso-8859-8 visual" is a name). For " UTF-8\t", begin is at 'U' and the length
    // ends as 5.
    for (const char* p = begin; *p != '\0'; ++p) {
        if (!rules.isBlank(static_cast<unsigned char>(*p))) {
            end = p + 1;
            length = static_cast<std::size_t>(end - begin);
            // Returns as soon as the text so far passes the longest entry, without scanning the
            // rest or writing to `out`.
            if (length > kMaxNameLength) return {};
        }
    }
    // An empty or all-blank input leaves the length at 0 and is refused here too, so lookUp never
    // searches for an empty key.
    if (length < rules.minLength) return {};
    // `out` gets no terminating NUL; the returned view carries the length, and only the first
    // `length` bytes are ever read.
    for (std::size_t i = 0; i < length; ++i) out[i] = rules.fold(static_cast<unsigned char>(begin[i]));
    return {out.data(), length};
}

template <std::size_t Count>
int lookUp(const std::array<CharsetNameEntry, Count>& index, const char* name, const Normalisation& rules) {
    if (name == nullptr) return 0;
    // Left uninitialised, since normaliseName writes every byte that the key views.
    std::array<char, kMaxNameLength> buffer;
    std::string_view key = normaliseName(name, rules, buffer);
    if (key.empty()) return 0;
    // lower_bound gives the first entry not below the key, which may only be where the key would
    // go. For "utf-" it lands on "utf-16", so the equality test below returns 0.
    auto found = std::lower_bound(index.begin(), index.end(), key,
                                  [](const CharsetNameEntry& entry, std::string_view k) { return std::string_view(entry.name) < k; });
    if (found == index.end() || std::string_view(found->name) != key) return 0;
    return found->codePage;
}

}  // namespace

int charsetNameToCodePage(const char* name) { return lookUp(kNameIndex, name, kNameRules); }

// Uses the name rules, so a text known only as a label, such as "l2" or "utf8", reports false.
bool isKnownCharset(const char* name) { return charsetNameToCodePage(name) != 0; }

// Takes no part in the name rules: "shift-jis" and "shift_jis" both resolve as labels because both
// are stored, not because '_' is folded.
int charsetLabelToCodePage(const char* label) { return lookUp(kLabelIndex, label, kLabelRules); }

// A page with no row and a row whose canonical name is null, such as 709 or 50930, both return
// null. The round trip is not always the identity: 20932 gives "euc-jp", yet the name "euc-jp"
// resolves to 51932.
const char* canonicalCharsetName(int codePage) {
    auto found = std::lower_bound(kPageIndex.begin(), kPageIndex.end(), codePage,
                                  [](const CharsetPageEntry& entry, int page) { return entry.codePage < page; });
    if (found == kPageIndex.end() || found->codePage != codePage) return nullptr;
    return found->canonicalName;
}

bool codePageToCharsetName(int codePage, StringBuffer& out) {
    // Clearing first means every false return leaves `out` empty, including for pages without a
    // canonical name.
    out.clear();
    const char* canonical = canonicalCharsetName(codePage);
    if (canonical == nullptr) return false;
    if (out.append(canonical)) return true;
    // When append reports failure, the buffer is cleared again so that callers never see part of a
    // name.
    out.clear();
    return false;
}

// Each span views a constexpr array with static storage, so it stays valid for the whole program
// and keeps the sorted order the builders gave it.
std::span<const CharsetNameEntry> charsetNameTable() { return kNameIndex; }
std::span<const CharsetNameEntry> charsetLabelTable() { return kLabelIndex; }
std::span<const CharsetPageEntry> charsetPageTable() { return kPageIndex; }

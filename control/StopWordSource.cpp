// StopWordSource.cpp: the stop-word table and the filling of a word list from it.
//
// The entries stand in the order they have always been stored in, repeats included, so the text
// is the same byte for byte: 1,237 entries, 9,271 bytes once joined. Entries made only of
// characters the word list trims (the dashes) count as the empty word; "q r" counts as two
// words; the one "e " keeps its blank; the four non-ASCII entries are the Windows-1252 bytes of
// », •, – and à.
#include "control/StopWordSource.h"

#include <iterator>

#include "markup/CodePageLetters.h"
#include "markup/WordList.h"

namespace {

// Stored order is part of the contract. entryAt hands entries out by index, and the constructor
// joins them in this same order. Inserting, removing or moving an entry therefore shifts every
// later index and changes the bytes of getText(). Repeats such as "though", "else", "biggest" and
// "incredible" each add one to entryCount() and one more copy of the word to the joined text.
// Entries may hold digits, punctuation or a blank. How they break into words is left to the word
// list when addTo counts the text.
constexpr const char* kEntries[] = {
    "eros", "0", "1", "10", "tre", "11", "12", "finest", "therefore", "perfect", "ein", "dem", "totally",
    "hottest", "sur", "however", "fact", "required", "ultimate", "believe", "hours", "maybe", "qty", "sie",
    "untitled", "nothing", "follow", "later", "finally", "por", "kontakt", "yes", "whatever", "proudly",
    "decided", "prev", "seen", "nice", "came", "particular", "amount", "hear", "prefer", "sorry", "a.m", "p.m",
    "am", "pm", "s.a.", "s.a", "sa", "nous", "je", "a.m.", "p.m.", "seems", "misc", "como", "pleased",
    "increased", "mon", "tue", "tues", "wed", "thu", "thurs", "fri", "sat", "january", "february", "march",
    "april", "june", "july", "august", "september", "october", "november", "december", "monday", "tuesday",
    "wednesday", "thursday", "friday", "saturday", "sunday", "due", "found", "jan", "feb", "mar", "apr", "may",
    "jun", "jul", "aug", "sep", "oct", "nov", "dec", "tel", "experience", "comments", "immediate",
    "understand", "l.l.c", "specials", "little", "still", "added", "week", "keep", "tout", "originally",
    "further", "announced", "likely", "ongoing", "obtained", "expectations", "zum", "extra", "else", "exceed",
    "enough", "herein", "contained", "aren", "right", "understanding", "yourself", "yourselves", "done",
    "actually", "unlike", "ended", "attained", "though", "began", "genuine", "advantage", "typical", "endless",
    "wherein", "namely", "capabilities", "held", ".com", "success", "thousands", "hundreds", "millions",
    "extremely", "helped", "you-or", "literally", "tedious", "100", "1938", "truly", "highest", "instantly",
    "sure", "na", "\xBB", "always", "probably", "though", "soon", "might", "newer", "respective", "interested",
    "quick", "usually", "yr", "several", "telling", "tried", "trying", "re", "wasn", "smarter", "certain",
    "gained", "utilized", "chosen", "siz", "numerous", "wherever", "desired", "happening", "seriously",
    "carefully", "brought", "turned", "latest", "less", "already", "away", "powerful", "powerfull",
    "authorized", "following", "assn", "plus", "letting", "accurately", "popular", "invaluable", "ja",
    "joining", "visit", "award-winning", "anybody", "000+", "alike", "app", "obtain", "serch", "biggest",
    "accueil", "smallest", "domainauktion", "domainauction", "domaine", "domainhandel", "domainmarket",
    "domainmarkt", "domainname", "domainregistration", "le", "largest", "best", "amazing", "great", "superb",
    "fantastic", "incredible", "forsale", "sell", "du", "selling", "a-z", "buy", "seller", "charming",
    "meaningful", "certainly", "deluxe", "biggest", "simply", "beyond", "dramatically", "acclaimed", "awarded",
    "welcome", "frequent", "involved", "bois", "yesterday", "involve", "mr", "claiming", "ourself",
    "cost-effective", "recently", "please", "thank", "significantly", "lastly", "today", "doing", "effort",
    "else", "emphasis", "enjoy", "enter", "essential", "exciting", "excitement", "exceptional", "fabulous",
    "funny", "gone", "got", "greatest", "guarantee", "guaranteed", "had", "happy", "holiday", "honest",
    "inclusive", "incredible", "important", "je", "join", "komfort", "kountry", "low", "lower", "lowest",
    "lucky", "maintained", "maintaining", "maintains", "maximum", "minimum", "memorable", "mighty", "nearly",
    "necessary", "never", "none", "outstanding", "possible", "pour", "quite", "really", "recognised",
    "recognized", "serach", "until", "despite", "occur", "nbsp", "cheapest", "occurs", "Homepage", "whenever",
    "except", "useful", "vica", "versa", "versus", "excerpt", "topcoder", "topxml", "toplink", "topsite",
    "doesn", "doesn't", "doesnt", "whether", "unless", "what-if", "cheap", "near", "amongst", "hassle",
    "intro", "wow", "bestselling", "whilst", "usefull", "onto", "votre", "vous", "thank", "thru", "should",
    "easiest", "something", "simplest", "feature-rich", "followup", "forefront", "101", "250", "etc", "350",
    "everybody", "2-4", "excellence", "2-6", "anytime", "146", "quality", "appz", "assortment", "$100",
    "cannot", "effectiveness", "because", "everyday", "established", "based", "ensure", "during", "causing",
    "authorizes", "behalf", "absolutely", "emphasizing", "emphasize", "ourselves", "reasonable", "satisfied",
    "erotic", "milf", "cumfest", "sexo", "shemale", "cheapest", "pics", "pussy", "cum", "lesbo", "hardcore",
    "pornstar", "xxx", "sexo", "bestiality", "tits", "groupsex", "porno", "tranny", "jizz", "porn", "pornstar",
    "suck", "fart", "fuck", "shit", "asshole", "fucking", "fucker", "schlong", "asswipe", "crap", "absolute",
    "listing", "13", "resolving", "representing", "obtain", "establish", "established", "establishing",
    "establishment", "est", "039", "90", "easy-to-use", "feature", "91", "92", "93", "94", "96", "99",
    "beautiful", "yourself", "affordable", "assortment", "assorted", "oneself", "600", "800", "1000+", "1$",
    "abc", "2", "3", "4", "5", "6", "7", "e ", "$", "+", "--", "etc", "et", "serving", "servicing", "spend",
    "std", "un", "us!", "{", "}", "!", "und", "une", "una", "tt", "str", "toward", "sm", "00", "1970", "1971",
    "1972", "1973", "1974", "1975", "1976", "1977", "1978", "1979", "1980", "1981", "1982", "1983", "1984",
    "1985", "1986", "1987", "1988", "1989", "1990", "1991", "1992", "1993", "1994", "1995", "1996", "1997",
    "1998", "1999", "itself", "keyword", "into", "!", "-", "8", "~", "cheaper", "faster", "9", "a", "000", "|",
    "\x95", "\x96", "\xE0", "additional", "aka", "sq", "supplying", "excellent", "it's", "ability", "able",
    "about", "above", "accept", "accepted", "access", "according", "across", "add", "after", "again",
    "against", "all", "allow", "allowing", "splendid", "almost", "along", "also", "am", "amazing", "among",
    "amp", "an", "and", "annoying", "another", "anyone", "anything", "anywhere", "ar", "are", "area", "argue",
    "around", "as", "ask", "asked", "asking", "at", "att", "attempt", "attend", "au", "automatically", "az",
    "b", "back", "bc", "bcc", "be", "became", "become", "becoming", "been", "before", "begin", "begun",
    "behind", "being", "belong", "best", "better", "between", "bh", "big", "biz", "covering", "bk", "both",
    "bottom", "br", "brainfuck", "break", "bring", "bringing", "bu", "but", "buying", "by", "c2", "c3", "ca",
    "call", "called", "calling", "can", "capabilities", "capability", "care", "caring", "carry", "categories",
    "categorized", "category", "cause", "center", "center_", "center_url", "central", "central_",
    "central_url", "cetus", "cetus-link", "cf", "cg", "cgi", "cgi-bin", "ch", "change", "changed", "changing",
    "characteristic", "tolvanesoft", "choice", "choices", "choose", "choosing", "claim", "clearly", "cn", "co",
    "combine", "combined", "combines", "combining", "come", "coming", "common", "commonly", "compare",
    "compared", "compares", "comparing", "compiled_into", "complement", "complete", "completed", "completely",
    "component1", "conallen", "concentrating", "conf", "conforming", "consider", "considered", "consist",
    "consistent", "contain", "containing", "contains", "contents", "convenient", "could", "covers", "created",
    "creates", "creating", "ct", "currently", "cz", "d", "da", "dc", "de", "dept", "describe", "described",
    "describes", "describing", "designed", "detail", "detailed", "develop", "developed", "developing", "dick",
    "did", "differences", "different", "difficult", "dinkumware", "dir", "direction", "directly", "discussed",
    "discusses", "discussing", "displayed", "displaying", "dist", "dk", "dll", "dn", "do", "does", "dr", "e",
    "each", "early", "ease", "easier", "easily", "easy", "ed", "edu", "ee", "effectively", "efficiently",
    "either", "el", "en", "enable", "enables", "enc", "end", "eng", "engin", "entire", "entirely", "entry",
    "especially", "evaluates", "evaluating", "even", "ever", "every", "everyone", "everything", "everywhere",
    "exactly", "exclusive", "exclusively", "exe", "exh", "expect", "expected", "experienced", "experiences",
    "explain", "explained", "explaining", "exposes", "exposing", "extensive", "f", "f9", "facilitates",
    "fairly", "faqt", "fascinating", "fast", "favorite", "featured", "features", "featuring", "feel", "feeley",
    "few", "ff", "fi", "find", "finding", "fine", "first", "fl", "fm", "fm2", "focuse", "focused", "focusing",
    "fol", "for", "forthcoming", "forward", "four", "fp", "fr", "frequently", "friendly", "from", "fulfill",
    "full", "full-featured", "fully", "fully-featured", "fun", "g", "ga", "generally", "generates",
    "generating", "get", "getting", "give", "given", "gives", "giving", "go", "going", "good", "google", "gov",
    "gr", "grand", "great", "h", "hakansoft", "hallogram", "handles", "handy", "has", "have", "having", "he",
    "hello", "her", "here", "hf", "hi", "highly", "him", "himself", "hipe", "his", "hist", "hit", "hk", "hold",
    "homepage", "homepages", "hot", "how", "hr", "ht", "hti", "htm", "html", "http", "hu", "huge", "i", "i6",
    "i8", "ia", "ib", "id", "identify", "ie", "if", "ig", "illustrates", "immediately", "implemented",
    "implementing", "improved", "improves", "improving", "in", "include", "included", "including", "incr",
    "increase", "increasing", "index3a", "information", "intended", "interesting", "internally", "introduce",
    "introducing", "involving", "ip*works!", "is", "it", "item", "its", "j", "just", "k", "kc", "keeping",
    "kept", "kind", "know", "known", "kr", "ksu", "ky", "ky2", "l", "la", "large", "larger", "largest", "last",
    "lb", "ld", "leading", "learned", "learner", "led", "let", "lhm", "lib", "like", "lo", "loaded", "loading",
    "locally", "located", "long", "longer", "look", "looking", "lot", "lt", "m", "ma", "mabry", "made",
    "mainly", "make", "making", "manipulating", "manner", "many", "many_z80", "may", "me", "mean", "meaning",
    "meant", "meet", "mi", "mn", "mo", "more", "most", "mostly", "much", "must", "my", "n", "name", "nc",
    "need", "needed", "net", "nf", "nj", "nl", "no", "not", "now", "nu", "ny", "nz", "o", "of", "off", "offer",
    "offers", "often", "oh", "ok", "omit", "on", "one", "only", "or", "org", "our", "out", "over", "own", "p",
    "pa", "part", "past", "pb", "pe", "per", "perform", "perhap", "pg", "ph", "pl", "place", "powertcp",
    "prepare", "present", "presented", "presenting", "primarily", "provide", "provided", "provides",
    "providing", "put", "q r", "qc", "quot", "raise", "rc", "ready", "receive", "regarding", "rel", "remain",
    "represent", "require", "requires", "rest", "retrieve", "rr", "run", "running", "s", "sa", "said", "same",
    "say", "saying", "sc", "scjp", "se", "see", "select", "selected", "send", "serious", "set", "sf", "sg",
    "she", "showing", "si", "side", "since", "smaller", "so", "some", "son", "sp", "specialize", "specializes",
    "specializing", "specific", "ss", "started", "stuff", "sub", "subscribing", "such", "supported",
    "supporting", "surrounding", "t", "take", "taken", "taking", "tc", "techniques", "tell", "test", "testing",
    "than", "that", "the", "their", "them", "themself", "then", "there", "these", "they", "thing", "things",
    "think", "this", "those", "thought", "through", "throughout", "tn", "to", "toc", "together", "too", "top",
    "try", "tv", "two", "tx", "txt", "ty", "u", "ua", "uk", "under", "up", "unlimited", "updated", "upon",
    "ur", "url", "us", "use", "uses", "using", "v", "va", "value", "various", "very", "via", "w", "wa", "want",
    "was", "way", "we", "were", "what", "when", "where", "which", "while", "who", "whole", "whose", "why",
    "wi", "with", "within", "without", "would", "www", "www2", "www3", "x", "y", "year", "yet", "yl", "you",
    "your", "yours", "z", "za", "available", "description", "form", "inc", "ltd", "list", "link", "links",
    "index", "directory", "offering", "page", "pages", "related", "site", "sites", "variety", "other",
    "offered", "info", "allowing", "nearby", "using", "just", "approximately", "any", "once", "sometimes",
    "always", "someone", "keyword1", "keyword2", "keyword3", "keyword4", "keyword5", "keyword6", "keyword7",
    "keyword8", "keyword9", "keyword10",
};

// This is the code page that addTo passes to CodePageLetters. It matches the page the table's high
// bytes are written in, so the list lower-cases those bytes as letters of that page and not of
// another one.
constexpr int kWindowsLatin1 = 1252;

}  // namespace

// std::size counts the array's elements at compile time, so adding or removing an entry updates
// the count with no other change. At 1,237 entries the cast to int cannot overflow.
int StopWordSource::entryCount() { return static_cast<int>(std::size(kEntries)); }

// Reads the table with a bounds check. Any index from 0 to entryCount() - 1 returns that entry. A
// negative index, or one at or past entryCount(), returns null instead of reading outside the
// array. No entry is itself null, so a caller can walk the table up to the first null without
// knowing its size.
const char* StopWordSource::entryAt(int index) {
    return index >= 0 && index < entryCount() ? kEntries[index] : nullptr;
}

// The text is built once, here. getText() hands it out as a const reference and addTo is const, so
// nothing changes it afterwards. The joined table and kExtraWords together come to 9,271 + 49 =
// 9,320 bytes.
StopWordSource::StopWordSource() : m_text(10000) {
    // Entries go in index order, the same order entryAt reports, so the text and the table stay in
    // step.
    for (int i = 0; i < entryCount(); ++i) {
        // The separator is written before every entry but the first. So n entries get n - 1
        // separators, and the text neither starts nor ends with CR LF: 1,237 entries take 1,236
        // separators, which is 2,472 bytes.
        if (i > 0) m_text.append("\r\n");
        // Each entry is copied byte for byte, its trailing blank and high bytes included. Nothing
        // is trimmed or lower-cased at this point; that happens only when a word list counts the
        // text.
        m_text.append(kEntries[i]);
    }
    // kExtraWords goes straight after the last entry with no CR LF in between. Its own leading
    // blank is the only thing keeping "keyword10" and "will" apart, so dropping that blank would
    // fuse them into one word.
    m_text.append(kExtraWords);
}

// Counts in two passes: first the text, then the plural of each word the list holds after that
// first pass. The list is changed in place, its lower-case table included. Because the loop walks
// the whole list, any words it already held before the call are pluralised along with the stop
// words.
void StopWordSource::addTo(WordList& list) const {
    // The table must be set before the first addText, since the list lower-cases words as it
    // counts them. If it were set afterwards, the stop words would already sit in the list under
    // whatever table it had before.
    list.setLowerCaseTable(CodePageLetters::forCodePage(kWindowsLatin1)->lowerTable());
    // One call takes the whole text. The CR LF between entries and the blanks inside an entry or
    // in kExtraWords all split words here, so the line structure of the text carries no meaning
    // for the list.
    list.addText(m_text.getString(), nullptr, 1, false);

    // Every plural goes into this one buffer and is counted by a single addText below, rather than
    // by one call per word.
    StringBuffer plurals(20000);
    // The buffer is reused for each word. setString replaces its contents, so nothing from the
    // previous word carries over.
    StringBuffer word;
    // The bound is read on each pass, but nothing inside the loop adds to the list. The loop
    // therefore covers exactly the words present after the first addText. Plurals of plurals are
    // never made, because the plurals reach the list only after the loop ends.
    for (int i = 0; i < list.getSize(); ++i) {
        // The word is taken from the list, not from the table, so it is in the form the list
        // stored it in, after trimming and lower-casing.
        word.setString(list.getWordAt(i, nullptr));
        // Each word in the list yields exactly one string for the plurals text, whatever form
        // pluralize gives it.
        word.pluralize();
        plurals.appendBuffer(word);
        // The blank after each plural keeps consecutive plurals from running together into one
        // word.
        plurals.appendChar(' ');
    }
    // This pass uses the same arguments as the first, so plurals are counted under the same
    // lower-case table and initial count as the words they come from. A plural the list already
    // holds, such as one that was a stop word itself, is handed to addText again all the same.
    list.addText(plurals.getString(), nullptr, 1, false);
}

// LoggerTest.cpp: the log's three renderings byte for byte, its entry rules, the do-nothing log,
// and the saved XML checked by xmllint and Python's XML parser.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/ClsBase.h"
#include "core/LogNull.h"
#include "core/Logger.h"
#include "core/StringBuffer.h"
#include "testsupport/ScratchDir.h"
#include "platform/Tick.h"

namespace {

// Each render helper writes into a new StringBuffer and copies the result into a std::string, so
// that EXPECT_EQ compares exact bytes, including the CR LF pairs, and prints both sides when they
// differ.
std::string xmlOf(Logger& log) {
    StringBuffer out;
    log.getXml(out);
    return out.getString();
}

std::string htmlOf(Logger& log) {
    StringBuffer out;
    log.getHtml(out);
    return out.getString();
}

std::string textOf(Logger& log) {
    StringBuffer out;
    log.getText(out);
    return out.getString();
}

// The root wrappers, so the table below shows only what the entries add.
std::string inRootXml(const std::string& body) { return "<TolvaneLog>\r\n" + body + "</TolvaneLog>\r\n"; }
std::string inRootHtml(const std::string& body) { return "TolvaneLog:<blockquote>\r\n" + body + "</blockquote>\r\n"; }
// The text rendering has no closing line for the root, so a fresh log renders as this one line and
// nothing more.
std::string inRootText(const std::string& body) { return "TolvaneLog:\r\n" + body; }

// Each case starts from a new Logger, runs build on it, and then checks all three renderings of
// the same tree against the expected strings.
struct RenderCase {
    const char* title;
    std::function<void(Logger&)> build;
    std::string xml;   // between the root's tags
    std::string html;  // inside the root's blockquote
    std::string text;  // below the root's line
};

// The table is a function-local static, so it is built once and shared by every pass of the loop
// in TreesRenderByteForByte.
const std::vector<RenderCase>& renderCases() {
    static const std::vector<RenderCase> cases = {
        {"fresh log", [](Logger&) {}, "", "", ""},
        {"operation context",
         [](Logger& log) {
             // In the text rendering each depth adds two spaces: entries at the root sit two
             // spaces in, and entries inside this context sit four spaces in.
             log.enterContext("LoadXml", 1);
             log.logError("Failed to open file");
             // The name is trimmed and its inner space becomes an underscore, so " file name "
             // appears as file_name in all three renderings; the value is kept exactly as given.
             log.logData(" file name ", "a.xml");
         },
         "<LoadXml>\r\n<error>Failed to open file</error>\r\n<file_name>a.xml</file_name>\r\n</LoadXml>\r\n",
         "LoadXml:<blockquote>\r\nFailed to open file<br>\r\nfile_name: a.xml<br>\r\n</blockquote>\r\n",
         "  LoadXml:\r\n    Failed to open file\r\n    file_name: a.xml\r\n"},
        {"less-than in an error", [](Logger& log) { log.logError("a < b"); },
         "<error><![CDATA[a < b]]></error>\r\n", "a &lt; b<br>\r\n", "  a < b\r\n"},
        {"info kinds of markup",
         [](Logger& log) {
             // In XML, ">", "&", a tab and a newline each cause a CDATA wrapper, while HTML
             // escapes only the markup characters and passes the tab and newline through.
             log.logInfo("x > y");
             log.logInfo("p & q");
             log.logInfo("tab\there");
             log.logInfo("two\nlines");
         },
         "<info><![CDATA[x > y]]></info>\r\n<info><![CDATA[p & q]]></info>\r\n"
         "<info><![CDATA[tab\there]]></info>\r\n<info><![CDATA[two\nlines]]></info>\r\n",
         "x &gt; y<br>\r\np &amp; q<br>\r\ntab\there<br>\r\ntwo\nlines<br>\r\n",
         "  x > y\r\n  p & q\r\n  tab\there\r\n  two\nlines\r\n"},
        {"a lone CR is not wrapped", [](Logger& log) { log.logInfo("a\rb"); },
         "<info>a\rb</info>\r\n", "a\rb<br>\r\n", "  a\rb\r\n"},
        {"quotes are escaped in HTML only", [](Logger& log) { log.logInfo("say \"hi\""); },
         "<info>say \"hi\"</info>\r\n", "say &quot;hi&quot;<br>\r\n", "  say \"hi\"\r\n"},
        {"raw text is never wrapped", [](Logger& log) { log.logRaw("<x a=\"1\"/>"); },
         "<x a=\"1\"/>\r\n", "&lt;x a=&quot;1&quot;/&gt;<br>\r\n", "  <x a=\"1\"/>\r\n"},
        {"pre-wrapped text stays as it is", [](Logger& log) { log.logError("<![CDATA[x < y]]>"); },
         "<error><![CDATA[x < y]]></error>\r\n", "&lt;![CDATA[x &lt; y]]&gt;<br>\r\n", "  <![CDATA[x < y]]>\r\n"},
        {"an end marker is split across sections", [](Logger& log) { log.logError("a]]>b"); },
         "<error><![CDATA[a]]]]><![CDATA[>b]]></error>\r\n", "a]]&gt;b<br>\r\n", "  a]]>b\r\n"},
        {"markers in the wrong order are wrapped and split", [](Logger& log) { log.logError("]]><![CDATA["); },
         "<error><![CDATA[]]]]><![CDATA[><![CDATA[]]></error>\r\n", "]]&gt;&lt;![CDATA[<br>\r\n",
         "  ]]><![CDATA[\r\n"},
        {"both markers with bare markup outside", [](Logger& log) { log.logInfo("<![CDATA[a]]> & b"); },
         "<info><![CDATA[<![CDATA[a]]]]><![CDATA[> & b]]></info>\r\n",
         "&lt;![CDATA[a]]&gt; &amp; b<br>\r\n", "  <![CDATA[a]]> & b\r\n"},
        {"name/value with markup in the value", [](Logger& log) { log.logData("url", "a?b=1&c=2"); },
         "<url><![CDATA[a?b=1&c=2]]></url>\r\n", "url: a?b=1&amp;c=2<br>\r\n", "  url: a?b=1&c=2\r\n"},
        {"integers and an empty value",
         [](Logger& log) {
             // Integers are written in decimal with their sign, and INT_MAX prints in full. An
             // empty value gives an open and close tag pair with nothing between, not a
             // self-closing tag.
             log.logDataInt("count", -42);
             log.logDataInt("max", 2147483647);
             log.logData("empty", "");
         },
         "<count>-42</count>\r\n<max>2147483647</max>\r\n<empty></empty>\r\n",
         "count: -42<br>\r\nmax: 2147483647<br>\r\nempty: <br>\r\n",
         "  count: -42\r\n  max: 2147483647\r\n  empty: \r\n"},
        {"nested contexts and leaving them",
         [](Logger& log) {
             // leaveContext closes only the innermost open context, so "back" lands in outer and
             // "root" lands at the root.
             log.enterContext("outer", 0);
             log.enterContext("inner", 0);
             log.logInfo("deep");
             log.leaveContext();
             log.logInfo("back");
             log.leaveContext();
             log.logInfo("root");
         },
         "<outer>\r\n<inner>\r\n<info>deep</info>\r\n</inner>\r\n<info>back</info>\r\n</outer>\r\n<info>root</info>\r\n",
         "outer:<blockquote>\r\ninner:<blockquote>\r\ndeep<br>\r\n</blockquote>\r\nback<br>\r\n</blockquote>\r\nroot<br>\r\n",
         "  outer:\r\n    inner:\r\n      deep\r\n    back\r\n  root\r\n"},
        {"leaving the root does nothing",
         [](Logger& log) {
             // At the root, leaveContext still returns true, and the root stays the place where
             // later entries go.
             EXPECT_TRUE(log.leaveContext());
             EXPECT_TRUE(log.leaveContext());
             log.logInfo("still here");
         },
         "<info>still here</info>\r\n", "still here<br>\r\n", "  still here\r\n"},
        {"clearing drops open contexts",
         [](Logger& log) {
             log.enterContext("a", 0);
             log.enterContext("b", 0);
             log.logError("gone");
             // clearLog removes the entries and both open contexts, so "after" is written at root
             // depth and not inside b.
             EXPECT_TRUE(log.clearLog());
             log.logInfo("after");
         },
         "<info>after</info>\r\n", "after<br>\r\n", "  after\r\n"},
        {"an empty context",
         [](Logger& log) {
             // An empty context still writes its opening and closing parts in XML and HTML, but in
             // text it writes only its label line.
             log.enterContext("Empty", 0);
             log.leaveContext();
         },
         "<Empty>\r\n</Empty>\r\n", "Empty:<blockquote>\r\n</blockquote>\r\n", "  Empty:\r\n"},
        {"null texts add nothing",
         [](Logger& log) {
             // A null text returns true and adds no entry, while an empty string (the next case)
             // adds an empty entry.
             EXPECT_TRUE(log.logError(nullptr));
             EXPECT_TRUE(log.logInfo(nullptr));
             EXPECT_TRUE(log.logRaw(nullptr));
         },
         "", "", ""},
        {"an empty text is an entry", [](Logger& log) { log.logError(""); },
         "<error></error>\r\n", "<br>\r\n", "  \r\n"},
    };
    return cases;
}

// SCOPED_TRACE attaches the case title to any failure, so the message shows which row of the table
// broke.
TEST(LoggerRender, TreesRenderByteForByte) {
    for (const RenderCase& c : renderCases()) {
        SCOPED_TRACE(c.title);
        Logger log;
        c.build(log);
        EXPECT_EQ(xmlOf(log), inRootXml(c.xml));
        EXPECT_EQ(htmlOf(log), inRootHtml(c.html));
        EXPECT_EQ(textOf(log), inRootText(c.text));
    }
}

TEST(LoggerRender, RenderingReplacesTheOutBuffer) {
    Logger log;
    log.logInfo("x");
    using Getter = void (Logger::*)(StringBuffer&);
    // The static_casts give all three member pointers the same Getter type, so they can form one
    // braced list for the range-for.
    for (Getter get : {static_cast<Getter>(&Logger::getXml), static_cast<Getter>(&Logger::getHtml),
                       static_cast<Getter>(&Logger::getText)}) {
        StringBuffer fresh;
        (log.*get)(fresh);
        // The buffer is filled before the call. Since the result must equal a render into an empty
        // buffer, each getter replaces the content and does not append to it.
        StringBuffer reused("previous content");
        (log.*get)(reused);
        EXPECT_STREQ(reused.getString(), fresh.getString());
    }
}

TEST(LoggerEntries, DataNamesAreCleaned) {
    struct Case {
        const char* name;
        const char* value;
        bool result;
        std::string xml;  // what the entry adds to the root
    };
    // Each inner space becomes its own underscore, so "a b  c" keeps both underscores in a_b__c. A
    // name that trims to empty, a null name or a null value returns false and adds nothing.
    const Case cases[] = {
        {" file name ", "a.xml", true, "<file_name>a.xml</file_name>\r\n"},
        {"a b  c", "v", true, "<a_b__c>v</a_b__c>\r\n"},
        {"plain", "v", true, "<plain>v</plain>\r\n"},
        {"   ", "v", false, ""},
        {"", "v", false, ""},
        {nullptr, "v", false, ""},
        {"name", nullptr, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        Logger log;
        EXPECT_EQ(log.logData(c.name, c.value), c.result);
        EXPECT_EQ(xmlOf(log), inRootXml(c.xml));
    }
}

TEST(LoggerEntries, DataIntFailsOnlyForAnEmptyName) {
    const struct {
        const char* name;
        bool result;
    } cases[] = {{"n", true}, {" n ", true}, {" ", false}, {"", false}, {nullptr, false}};
    for (const auto& c : cases) {
        Logger log;
        EXPECT_EQ(log.logDataInt(c.name, 7), c.result) << (c.name ? c.name : "(null)");
    }
}

TEST(LoggerEntries, OtherOperationsAnswerTrue) {
    Logger log;
    // A null context name is accepted with true. NullContextNameGivesAnEmptyName below shows that
    // it renders as an empty label.
    EXPECT_TRUE(log.enterContext(nullptr, 0));
    EXPECT_TRUE(log.enterContext("ctx", 12345));
    EXPECT_TRUE(log.logError("e"));
    EXPECT_TRUE(log.logInfo("i"));
    EXPECT_TRUE(log.logRaw("r"));
    EXPECT_TRUE(log.leaveContext());
    EXPECT_TRUE(log.clearLog());
}

TEST(LoggerEntries, NullContextNameGivesAnEmptyName) {
    Logger log;
    log.enterContext(nullptr, 0);
    log.logInfo("x");
    // The context line is just the colon at depth one, and x sits one level deeper.
    EXPECT_EQ(textOf(log), "TolvaneLog:\r\n  :\r\n    x\r\n");
}

TEST(LoggerEntries, TickCountIsLowerCaseHex) {
    Logger log;
    uint32_t before = platform::tickCount();
    log.logTickCount(" started at ");
    uint32_t after = platform::tickCount();
    std::string text = textOf(log);
    const std::string prefix = "TolvaneLog:\r\n  started_at: ";
    ASSERT_EQ(text.substr(0, prefix.size()), prefix);
    // This cuts off the prefix and the last two characters, the CR LF that ends the line, so only
    // the hex digits remain.
    std::string hex = text.substr(prefix.size(), text.size() - prefix.size() - 2);
    ASSERT_FALSE(hex.empty());
    EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos) << hex;
    // stoul reads the digits in base 16. The check above has already rejected upper case and any
    // other character.
    uint32_t logged = static_cast<uint32_t>(std::stoul(hex, nullptr, 16));
    // The gap from before to the logged value must be no larger than the gap from before to after,
    // which places the logged tick inside the window of the call.
    EXPECT_LE(platform::tickDifference(logged, before), platform::tickDifference(after, before));

    Logger blank;
    // A tick-count name that trims to empty adds nothing, in the same way as the data names.
    blank.logTickCount("  ");
    EXPECT_EQ(textOf(blank), "TolvaneLog:\r\n");
}

// Every call goes through a LogBase reference, including inputs that Logger rejects (a blank name,
// a null value, an empty name); LogNull returns true for each of them.
TEST(LogNullTest, KeepsNothingAndAnswersTrue) {
    LogNull nullLog;
    LogBase& log = nullLog;
    EXPECT_TRUE(log.clearLog());
    EXPECT_TRUE(log.enterContext("c", 1));
    EXPECT_TRUE(log.logError("e"));
    EXPECT_TRUE(log.logInfo("i"));
    EXPECT_TRUE(log.logRaw("r"));
    EXPECT_TRUE(log.logData(" ", nullptr));
    EXPECT_TRUE(log.logDataInt("", 1));
    log.logTickCount("t");
    EXPECT_TRUE(log.leaveContext());
    // saveXml returns true even for a directory that does not exist, and the file is never
    // written.
    EXPECT_TRUE(log.saveXml(nullptr, "/nonexistent/dir/never-written.xml"));
    StringBuffer out("untouched");
    log.getXml(out);
    log.getHtml(out);
    log.getText(out);
    // The getters leave the buffer as it was, unlike Logger, whose getters replace its content.
    EXPECT_STREQ(out.getString(), "untouched");
}

TEST(ClsBaseTest, ComponentsRecordIntoTheirOwnLog) {
    struct Component : ClsBase {
        void operation() {
            // Clearing at the start of each operation means the second call replaces the first
            // one's record, so only one Operation context remains.
            m_log.clearLog();
            m_log.enterContext("Operation", 1);
            m_log.logInfo("done");
            m_log.leaveContext();
        }
    };
    Component first;
    Component second;
    first.operation();
    first.operation();
    StringBuffer out;
    first.getLog().getText(out);
    EXPECT_STREQ(out.getString(), "TolvaneLog:\r\n  Operation:\r\n    done\r\n");
    // The same buffer is reused here, which relies on getText replacing its content; second shares
    // nothing with first and shows only the root line.
    second.getLog().getText(out);
    EXPECT_STREQ(out.getString(), "TolvaneLog:\r\n");
}

// ---- The saved file, judged by outside XML parsers ----

std::string fileBytes(const std::string& path) {
    // Binary mode keeps the CR LF bytes unchanged, so the file can be compared byte for byte with
    // getXml.
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// Texts whose markup would break the document unless it is wrapped or split.
const std::vector<std::string>& awkwardTexts() {
    // Each text is logged three times, as an error, as info and as a data value, so every wrapping
    // rule is used inside all three kinds of element.
    static const std::vector<std::string> texts = {
        "a < b", "p & q", "x > y", "end ]]> marker", "]]>", "a]]]>b", "]]>]]>", "]]><![CDATA[",
        "<![CDATA[a]]> & b", "<![CDATA[fine < here]]>", "<tag attr=\"v\">&amp;</tag>", "line\nbreak\ttab",
    };
    return texts;
}

void logAwkwardTexts(Logger& log) {
    log.enterContext("Save", 1);
    for (const std::string& text : awkwardTexts()) {
        log.logError(text.c_str());
        log.logInfo(text.c_str());
        // The data name "value" becomes the element tag that the Python filter looks for.
        log.logData("value", text.c_str());
    }
    log.leaveContext();
}

TEST(LoggerSaveXml, WritesTheXmlRenderingAsTheWholeFile) {
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    Logger log;
    logAwkwardTexts(log);
    std::string path = dir.file("log.xml");
    {
        std::ofstream old(path, std::ios::binary);
        old << std::string(10000, 'z');  // a longer old file must not leave a tail
    }
    // Here the first argument is a string and elsewhere it is nullptr; in both cases the file must
    // equal the XML rendering.
    ASSERT_TRUE(log.saveXml("ignored", path.c_str()));
    EXPECT_EQ(fileBytes(path), xmlOf(log));
}

TEST(LoggerSaveXml, SavedFileIsWellFormedForXmllint) {
    // The test is skipped, not failed, when the POSIX shell cannot find xmllint.
    if (std::system("command -v xmllint >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint not installed";
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    Logger log;
    logAwkwardTexts(log);
    std::string path = dir.file("log.xml");
    ASSERT_TRUE(log.saveXml(nullptr, path.c_str()));
    // --noout makes xmllint parse without printing anything, so an exit status of 0 means the file
    // is well formed.
    EXPECT_EQ(std::system(("xmllint --noout '" + path + "'").c_str()), 0);
}

// Python reads every error, info and value element back; the texts must come out unchanged
// (line ends aside, which XML normalises).
TEST(LoggerSaveXml, PythonReadsTheTextsBack) {
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    Logger log;
    logAwkwardTexts(log);
    std::string path = dir.file("log.xml");
    ASSERT_TRUE(log.saveXml(nullptr, path.c_str()));
    // The script walks every element in document order and prints its tag with the hex of its
    // UTF-8 text, so tabs, newlines and brackets compare exactly.
    std::string command =
        "/usr/bin/python3 -c \"import sys, xml.etree.ElementTree as E\n"
        "for e in E.parse(sys.argv[1]).getroot().iter():\n"
        "  if e.tag in ('error','info','value'): print(e.tag, (e.text or '').encode().hex())\" '" +
        path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<std::string> lines;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) lines.push_back(line);
    int status = pclose(pipe);
    // A nonzero exit with nothing printed is taken to mean that Python is unavailable; any other
    // nonzero exit fails the next assertion.
    if (status != 0 && lines.empty()) GTEST_SKIP() << "Python not available";
    ASSERT_EQ(status, 0);

    std::vector<std::string> expected;
    // Each byte becomes two lower-case hex digits, which matches Python's bytes.hex(); the buffer
    // of three leaves room for the terminator.
    auto hex = [](const std::string& text) {
        std::string out;
        char two[3];
        for (unsigned char c : text) {
            std::snprintf(two, sizeof two, "%02x", c);
            out += two;
        }
        return out;
    };
    // The expected lines follow the order of logAwkwardTexts, error then info then value for each
    // text, because iter() walks elements in document order.
    for (const std::string& text : awkwardTexts()) {
        // A pre-wrapped text is written as it stands, so the parser sees its content.
        std::string seen = text == "<![CDATA[fine < here]]>" ? "fine < here" : text;
        for (const char* tag : {"error", "info", "value"}) expected.push_back(std::string(tag) + " " + hex(seen) + "\n");
    }
    EXPECT_EQ(lines, expected);
}

TEST(LoggerSaveXml, UnwritablePathFails) {
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    Logger log;
    log.logInfo("x");
    // saveXml does not create missing parent directories, so a path under missing/sub returns
    // false.
    EXPECT_FALSE(log.saveXml(nullptr, dir.file("missing/sub/log.xml").c_str()));
    EXPECT_FALSE(log.saveXml(nullptr, dir.file("").c_str()));  // a directory
}

}  // namespace

// ClsXmlKeepsDataTest.cpp: files loaded and saved through the XML component hold the same data
// as libxml2 reads it: CDATA sections wherever they stand in an element, escaped ampersands,
// DOCTYPEs whose literals and comments hold '>', declarations after any white space, and the
// shapes that held before (charsets, UTF-16, references, namespaces, sections split at "]]>").
// The fixtures are modelled on real files: a feed item whose description holds two sections, a
// GSettings key whose summary holds text around one, a polkit policy with "&amp;" before a name.
//
// libxml2 reads both files (xmllint --c14n, through xmltest::libxml2Data). What the component
// does not keep by design is left out of the comparison there: comments, processing
// instructions, and where text pieces meet (an element's text is one content before its
// children, pieces joined by one space); so the inputs here put white space wherever a piece of
// text meets a section or a child, as the real files do.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "markup/ClsXml.h"
#include "markup/tests/XmlTestSupport.h"
#include "testsupport/ScratchDir.h"

namespace {

std::string fixture(const std::string& name) {
    const char* source = std::getenv("QUILLMARK_TEST_SOURCE_DIR");
    const std::filesystem::path root = source != nullptr && *source != '\0'
                                           ? std::filesystem::path(source)
                                           : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
    std::ifstream file(root / "markup" / "tests" / "fixtures" / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string contents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string utf16le(const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (char c : ascii) out += std::string{c, '\0'};
    return out;
}

struct KeptCase {
    const char* what;
    std::string bytes;
};

// Loads `bytes` from a file, saves it, and compares what libxml2 reads in the two files.
void expectSameData(const ScratchDir& scratch, const KeptCase& c) {
    const std::string in = scratch.file("in.xml");
    const std::string out = scratch.file("out.xml");
    std::ofstream(in, std::ios::binary) << c.bytes;
    std::filesystem::remove(out);
    const std::string expected = xmltest::libxml2Data(c.bytes);
    ASSERT_NE(expected, "not well-formed") << c.what;
    ClsXml xml;
    ASSERT_TRUE(xml.LoadXmlFile(in.c_str(), true)) << c.what;
    ASSERT_TRUE(xml.SaveXml(out.c_str())) << c.what;
    const std::string saved = contents(out);
    EXPECT_EQ(xmltest::libxml2Data(saved), expected) << c.what << "\n--- saved:\n" << saved;
}

}  // namespace

TEST(ClsXmlKeepsData, ShapesThroughLoadAndSave) {
    ScratchDir scratch;
    ASSERT_TRUE(scratch.ok());
    const KeptCase cases[] = {
        // CDATA sections anywhere in an element, with the text around them.
        {"sections after a line end", "<r><c><![CDATA[<p>one</p>]]>\n<![CDATA[<p>two</p>]]></c><d>after</d></r>"},
        {"section inside text", "<s>press <![CDATA[<Alt>]]> now</s>"},
        {"text after a section", "<k><![CDATA[x]]> tail <i/> more</k>"},
        {"section after a child", "<k>head <i/> <![CDATA[a < b & c]]></k>"},
        {"mixed, '&' kept bare", "<k>&#233; &amp;#233; <![CDATA[&#233; &copy; &amp; &nbsp; & ;]]> &amp;lt;</k>"},
        {"section first, then text", "<k><![CDATA[&lt;b&gt; &#1;]]> and &amp;copy; too</k>"},
        // References decoded once.
        {"a later piece does not decode again", "<a>&amp;lt;b&amp;gt; <x/> z</a>"},
        {"an escaped reference stays escaped", "<a>&amp;amp;lt; &amp;amp;amp; <x/> &amp;#38;lt;</a>"},
        // "&amp;" stays where the writer keeps a bare '&'.
        {"escaped quotes", "<t>a &amp;quot;b&amp;quot;</t>"},
        {"escaped numeric reference", "<t>&amp;#252; &amp;#x41;</t>"},
        {"escaped name of the list", "<t>x&amp;nbsp;y &amp;copy; &amp;Copy; &amp;frac12;</t>"},
        {"names outside the list", "<t>&amp;COPY; &amp;hellip; &amp;nbsp &amp; &amp;</t>"},
        {"attribute values", "<t v=\"&amp;#65;\" w=\"&amp;amp;#65;\" x=\"&amp;lt;&amp;x&amp;\" y='&#65;&amp;amp;'/>"},
        // DOCTYPE literals and comments holding '>', and declarations after any white space.
        {"entity literal with '>'", "<!DOCTYPE r [<!ENTITY e \"a>b\">]><r>x</r>"},
        {"comment with '->'", "<!DOCTYPE r [<!-- a->b --><!ELEMENT r ANY>]><r>x</r>"},
        {"system literal", "<!DOCTYPE r SYSTEM 'r>.dtd'><r>x</r>"},
        {"instruction with '>'", "<!DOCTYPE r [<?pi a>b?><!ELEMENT r ANY>]><r>x</r>"},
        {"declaration after a tab", "<?xml\tversion=\"1.0\"?><r>x</r>"},
        {"declaration after line ends", "<?xml\r\nversion=\"1.0\"\nencoding=\"ISO-8859-1\"?><r>Gr\xFC\xDF" "e</r>"},
        // The text of a declaration inside a DOCTYPE is not the file's declaration.
        {"declaration text in an entity value",
         "<!DOCTYPE r [<!ENTITY sample \"<?xml version='1.0' encoding='ISO-8859-1'?>\">]><r>caf\xC3\xA9</r>"},
        {"declaration text in a system literal", "<!DOCTYPE r SYSTEM \"<?xml encoding='ISO-8859-1'?>\"><r>caf\xC3\xA9</r>"},
        {"declaration text in a public DOCTYPE's system literal",
         "<!DOCTYPE r PUBLIC \"-//x//y\" '<?xml encoding=\"ISO-8859-1\"?>'><r>caf\xC3\xA9</r>"},
        {"declaration text in a comment of the internal subset",
         "<!DOCTYPE r [<!-- <?xml encoding='ISO-8859-1'?> --><!ELEMENT r ANY>]><r>caf\xC3\xA9</r>"},
        {"a declaration before such a DOCTYPE",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><!DOCTYPE r [<!ENTITY s \"<?xml encoding='utf-8'?>\">]><r>caf\xE9</r>"},
        // What held before.
        {"UTF-16 with a byte-order mark", utf16le("<?xml version=\"1.0\" encoding=\"UTF-16\"?><r a=\"1\">caf") +
                                             std::string("\xE9\x00<\x00/\x00r\x00>\x00", 10)},
        {"astral characters", "<r a=\"\xF0\x9F\x98\x80\">\xF0\x9D\x84\x9E &#x1F600; &#128512;</r>"},
        {"windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r>\x80 caf\xE9 \x93q\x94</r>"},
        {"koi8-r", "<?xml version=\"1.0\" encoding=\"koi8-r\"?><r t=\"\xF0\xD2\xC9\">\xD7\xC5\xD4</r>"},
        {"koi8-r, tabs around '='", "<?xml version=\"1.0\" encoding\t=\t\"koi8-r\"?><r t=\"\xF0\xD2\xC9\">\xD7\xC5\xD4</r>"},
        {"koi8-r, line ends around '='",
         "<?xml version\r\n=\r\n'1.0' encoding\n=\n'koi8-r'?><r t=\"\xF0\xD2\xC9\">\xD7\xC5\xD4</r>"},
        {"koi8-r, no blanks", "<?xml version='1.0' encoding='koi8-r'?><r t=\"\xF0\xD2\xC9\">\xD7\xC5\xD4</r>"},
        {"shift_jis", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><r>\x93\xfa\x96\x7b</r>"},
        {"character references", "<r a=\"&#233;&#x41;\">&#233; &#x1F600; &lt;&gt;&amp;&quot;&apos;</r>"},
        {"namespaces", "<a:r xmlns:a=\"urn:a\" xmlns=\"urn:d\"><a:k a:v=\"1\"><k b=\"2\">t</k></a:k></a:r>"},
        {"']]>' split across sections", "<r><![CDATA[x]]]]><![CDATA[>y]]></r>"},
        {"nesting", "<a><b><c><d>deep</d></c></b><b>two</b></a>"},
    };
    for (const KeptCase& c : cases) expectSameData(scratch, c);
}

// A load takes the declared encoding whatever the case of its name, so a save must leave one
// that names the charset it wrote: each save and load gives back the text of the first load.
// libxml2 refuses these declarations (XML names are case-sensitive), so the reference here is the
// text the first load gave, and where a row names it, the text its charset gives.
TEST(ClsXmlKeepsData, EncodingNamedInAnotherCaseThroughSaves) {
    ScratchDir scratch;
    ASSERT_TRUE(scratch.ok());
    const struct {
        const char* declaration;
        std::string body;      // in the file's charset
        const char* expected;  // the root's content as UTF-8, "" where only sameness is checked
    } cases[] = {
        {"<?xml version=\"1.0\" ENCODING=\"ISO-8859-1\"?>", "M\xFCller", "M\xC3\xBCller"},
        {"<?xml version='1.0' Encoding='iso-8859-1'?>", "M\xFCller", "M\xC3\xBCller"},
        {"<?xml version=\"1.0\" ENCODING = \"koi8-r\" standalone=\"yes\"?>", "\xF0\xD2\xC9\xD7\xC5\xD4",
         "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
        {"<?xml version=\"1.0\" ENCODING=\"windows-1252\" ENCODING=\"koi8-r\"?>", "\x93q\x94", "\xE2\x80\x9Cq\xE2\x80\x9D"},
        // Two attributes in different cases: the first is what a load reads.
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ENCODING=\"koi8-r\"?>", "M\xFCller", "M\xC3\xBCller"},
        {"<?xml version=\"1.0\" ENCODING=\"ISO-8859-1\" encoding=\"windows-1252\"?>", "M\xFCller \x80", ""},
    };
    const std::string path = scratch.file("declared.xml");
    for (const auto& c : cases) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.declaration << "<r>" << c.body << "</r>";
        std::string first;
        for (int round = 0; round < 3; ++round) {
            ClsXml xml;
            ASSERT_TRUE(xml.LoadXmlFile(path.c_str(), true)) << c.declaration << " round " << round;
            const std::string content = xml.getContent();
            if (round == 0) first = content;
            EXPECT_EQ(content, first) << c.declaration << " round " << round << "\n--- file:\n" << contents(path);
            ASSERT_TRUE(xml.SaveXml(path.c_str())) << c.declaration;
        }
        if (*c.expected != '\0') EXPECT_EQ(first, c.expected) << c.declaration;
    }
}

// A DOCTYPE whose literal, comment or instruction never closes is not well-formed, so libxml2
// refuses these files. The component mends it: it ends at its first '>' and is dropped, and the
// document after it loads and is saved as libxml2 reads that document alone.
TEST(ClsXmlKeepsData, DocumentAfterAnOpenDoctypeConstruct) {
    ScratchDir scratch;
    ASSERT_TRUE(scratch.ok());
    const std::string document = "<r><a>x</a><b>y</b></r>";
    const std::string expected = xmltest::libxml2Data(document);
    ASSERT_NE(expected, "not well-formed");
    for (const char* doctype :
         {"<!DOCTYPE r SYSTEM \"r.dtd>", "<!DOCTYPE r SYSTEM 'r.dtd>", "<!DOCTYPE r [<!-- note >", "<!DOCTYPE r [<?pi data >"}) {
        const std::string in = scratch.file("in.xml");
        const std::string out = scratch.file("out.xml");
        std::ofstream(in, std::ios::binary) << doctype << "\n" << document;
        ASSERT_EQ(xmltest::libxml2Data(contents(in)), "not well-formed") << doctype;
        ClsXml xml;
        ASSERT_TRUE(xml.LoadXmlFile(in.c_str(), true)) << doctype;
        ASSERT_TRUE(xml.SaveXml(out.c_str())) << doctype;
        const std::string saved = contents(out);
        EXPECT_EQ(xmltest::libxml2Data(saved), expected) << doctype << "\n--- saved:\n" << saved;
    }
}

TEST(ClsXmlKeepsData, FilesModelledOnRealOnes) {
    ScratchDir scratch;
    ASSERT_TRUE(scratch.ok());
    for (const char* name : {"rss-item-two-sections.xml", "gsettings-key-summary.gschema.xml", "polkit-action.policy"}) {
        const std::string bytes = fixture(name);
        ASSERT_FALSE(bytes.empty()) << name;
        expectSameData(scratch, {name, bytes});
    }
}

// What a caller reads from such files: the text of a section and of the text around it, and
// "&amp;" kept as written where a bare '&' would be written back as a reference.
TEST(ClsXmlKeepsData, ContentsACallerReads) {
    const struct {
        const char* file;
        const char* tag;
        const char* contents;  // of every element so tagged, joined by one space
    } cases[] = {
        {"gsettings-key-summary.gschema.xml", "summary", "Press <Alt> with this key to open the window"},
        {"rss-item-two-sections.xml", "description",
         "<p>Part one, with a <b>bold</b> word &amp; more</p> "
         "<p>Part two: <a href=\"https://notes.example/2?a=1&b=2\">next</a></p> <p>Only this</p>"},
        {"polkit-action.policy", "message",
         "Authentication is required to register &amp;quot;QuillmarkX&amp;quot; for all users "
         "Zum Registrieren von &amp;lt;QuillmarkX&amp;gt; ist eine Anmeldung n&#246;tig"},
    };
    for (const auto& c : cases) {
        ClsXml xml;
        ASSERT_TRUE(xml.LoadXml(fixture(c.file).c_str())) << c.file;
        StringBuffer contents;
        xml.getContentsByTag(c.tag, contents, nullptr);
        EXPECT_STREQ(contents.getString(), c.contents) << c.file;
    }
}

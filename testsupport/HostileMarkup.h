// HostileMarkup.h: pages shaped to make markup readers do more work than their length calls for.
//
// Each shape repeats one small unit (a tag, an attribute, an unterminated construct, one byte)
// until the text reaches the size asked for. A reader that scans to the end of the text, or
// through everything it has built so far, once per unit takes time that grows with the square
// of the size; at a few megabytes that is minutes where a single pass takes milliseconds. The
// tests read every shape at one size under a ctest time-out, and the benchmark reads each at two
// sizes and prints how the time grew.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace hostile {

struct Shape {
    const char* name;  // a C identifier, so that it can name a test case
    std::string (*make)(size_t bytes);
};

// Test frameworks print a shape by its name.
inline void PrintTo(const Shape& shape, std::ostream* out) { *out << shape.name; }

namespace detail {

// prefix, then units (each given its number) while the text is shorter than `bytes`, then suffix.
template <typename Unit>
std::string repeat(size_t bytes, const char* prefix, Unit unit, const char* suffix) {
    std::string text(prefix);
    text.reserve(bytes + 64);
    for (size_t i = 0; text.size() < bytes; ++i) unit(text, i);
    text += suffix;
    return text;
}

inline std::string repeatText(size_t bytes, const char* prefix, const char* unit, const char* suffix) {
    return repeat(bytes, prefix, [unit](std::string& text, size_t) { text += unit; }, suffix);
}

inline std::string run(size_t bytes, char c) { return std::string(bytes, c); }

}  // namespace detail

// In page order of their rows; the names stay stable, since the tests are named after them.
inline const std::vector<Shape>& shapes() {
    using detail::repeat;
    using detail::repeatText;
    static const std::vector<Shape> table = {
        // One tag with a great many attributes: without values (the cleaner keeps them all), with
        // values, and with every name given twice, so that each later one replaces an earlier one.
        {"valueless_attributes",
         [](size_t bytes) {
             return repeat(bytes, "<html><body><p", [](std::string& t, size_t i) { t += " a" + std::to_string(i); },
                           ">text</p></body></html>");
         }},
        {"valued_attributes",
         [](size_t bytes) {
             return repeat(bytes, "<html><body><p",
                           [](std::string& t, size_t i) { t += " a" + std::to_string(i) + "=\"v\""; },
                           ">text</p></body></html>");
         }},
        {"repeated_attribute_names",
         [](size_t bytes) {
             // Names a0, a1, ... up to half the text, then the same names again.
             const size_t distinct = bytes / 16;
             return repeat(bytes, "<html><body><p",
                           [distinct](std::string& t, size_t i) { t += " a" + std::to_string(i % distinct); },
                           ">text</p></body></html>");
         }},
        // Bare attribute values that end at a double quote, with no single quote anywhere: in many
        // elements, and packed into one.
        {"bare_attribute_values", [](size_t bytes) { return repeatText(bytes, "<r>", "<e a=x\"/>", "</r>"); }},
        {"packed_bare_attribute_values", [](size_t bytes) { return repeatText(bytes, "<r><e ", "a=x\"", "/></r>"); }},
        // Constructs that are opened again and again and never closed.
        {"unclosed_bang", [](size_t bytes) { return repeatText(bytes, "<r>", "<!x ", ""); }},
        {"unclosed_comments", [](size_t bytes) { return repeatText(bytes, "<r>", "<!--x ", ""); }},
        {"unclosed_instructions", [](size_t bytes) { return repeatText(bytes, "<r>", "<?x ", ""); }},
        {"unclosed_declarations", [](size_t bytes) { return repeatText(bytes, "<r>", "<?xml a=", ""); }},
        {"unclosed_cdata", [](size_t bytes) { return repeatText(bytes, "<r>", "<![CDATA[x", ""); }},
        {"unclosed_doctypes", [](size_t bytes) { return repeatText(bytes, "<r>", "<!DOCTYPE x [<", ""); }},
        {"unclosed_doctype_literals", [](size_t bytes) { return repeatText(bytes, "<r>", "<!DOCTYPE x [<!ENTITY e '>", ""); }},
        // DOCTYPEs mended at their first '>' one after another: each holds a comment that never
        // closes, or each reads on through the later ones into an instruction that never closes.
        {"doctypes_with_open_comments", [](size_t bytes) { return repeatText(bytes, "", "<!DOCTYPE r '<!--\">", "<r/>"); }},
        {"doctypes_reading_on", [](size_t bytes) { return repeatText(bytes, "", "<!DOCTYPE r \"?><?<!DOCTYPE r ", "<r/>"); }},
        {"doctypes_with_open_literals", [](size_t bytes) { return repeatText(bytes, "", "<!DOCTYPE r SYSTEM \"r.dtd>", "<r/>"); }},
        // A declaration with a great many names, or name and value pairs, before its encoding,
        // and without one, so that its reader goes through them all.
        {"declaration_names_before_encoding",
         [](size_t bytes) { return repeatText(bytes, "<?xml", " a", " encoding=\"koi8-r\"?><r>x</r>"); }},
        {"declaration_names_without_encoding", [](size_t bytes) { return repeatText(bytes, "<?xml", " a", "?><r>x</r>"); }},
        {"declaration_pairs_before_encoding",
         [](size_t bytes) { return repeatText(bytes, "<?xml", " a=\"1\"", " encoding=\"koi8-r\"?><r>x</r>"); }},
        {"declaration_pairs_without_encoding",
         [](size_t bytes) { return repeatText(bytes, "<?xml", " a=\"1\"", "?><r>x</r>"); }},
        // CDATA sections among text in one element, and escaped ampersands in text and values.
        {"sections_among_text",
         [](size_t bytes) { return repeatText(bytes, "<r><e>", "<![CDATA[a&b&#1;]]> t &amp;lt; ", "</e></r>"); }},
        {"escaped_ampersands",
         [](size_t bytes) { return repeatText(bytes, "<r><e a=\"", "&amp;amp;#&amp;&amp;amp;x", "\">&amp;amp;</e></r>"); }},
        {"unclosed_references", [](size_t bytes) { return repeatText(bytes, "<r><p>", "a &amp b &#12 c &x d&", ""); }},
        {"unclosed_double_quotes", [](size_t bytes) { return repeatText(bytes, "<r>", "<a href=\"x>y ", ""); }},
        {"unclosed_single_quotes", [](size_t bytes) { return repeatText(bytes, "<r>", "<meta content='x>y ", ""); }},
        {"unclosed_scripts", [](size_t bytes) { return repeatText(bytes, "<r>", "<script>a<", ""); }},
        {"unclosed_titles", [](size_t bytes) { return repeatText(bytes, "", "<title>x", ""); }},
        // Title tags whose '>' never comes, a title whose end tag is never completed, dashes that
        // never end a comment, end tags that never close a script, and inline images never closed.
        {"unclosed_title_tags", [](size_t bytes) { return repeatText(bytes, "", "<title lang=en ", ""); }},
        {"unclosed_title_ends", [](size_t bytes) { return repeatText(bytes, "<title>", "x</title \t y", ""); }},
        {"unclosed_comment_dashes", [](size_t bytes) { return repeatText(bytes, "<!--", "--!", ""); }},
        {"unclosed_script_ends", [](size_t bytes) { return repeatText(bytes, "<script>", "</scriptx</ ", ""); }},
        {"unclosed_svg", [](size_t bytes) { return repeatText(bytes, "<html><body>", "<svg><title>x</title>", ""); }},
        // Inline images and formulas nested without end, each holding a closed one, and formulas
        // each closed around an image that is not.
        {"unclosed_nested_svg", [](size_t bytes) { return repeatText(bytes, "<html><body>", "<svg><g>", ""); }},
        {"unclosed_svg_around_closed",
         [](size_t bytes) { return repeatText(bytes, "<html><body>", "<svg><svg></svg>", ""); }},
        {"closed_math_around_unclosed_svg",
         [](size_t bytes) { return repeatText(bytes, "<html><body>", "<math><svg></math>", ""); }},
        {"unclosed_end_tags", [](size_t bytes) { return repeatText(bytes, "<r>", "</x", ""); }},
        // One byte, over and over.
        {"run_of_letters", [](size_t bytes) { return detail::run(bytes, 'a'); }},
        {"run_of_less_than", [](size_t bytes) { return detail::run(bytes, '<'); }},
        {"run_of_greater_than", [](size_t bytes) { return detail::run(bytes, '>'); }},
        {"run_of_ampersands", [](size_t bytes) { return detail::run(bytes, '&'); }},
        {"run_of_double_quotes", [](size_t bytes) { return detail::run(bytes, '"'); }},
        {"run_of_single_quotes", [](size_t bytes) { return detail::run(bytes, '\''); }},
        {"run_of_blanks", [](size_t bytes) { return detail::run(bytes, ' '); }},
        {"run_of_equals_signs", [](size_t bytes) { return "<p a" + detail::run(bytes, '='); }},
        // Nesting as deep as the text allows.
        {"deep_nesting", [](size_t bytes) { return repeatText(bytes, "<html><body>", "<div>", "x"); }},
        {"deep_nesting_closed",
         [](size_t bytes) {
             std::string text = repeatText(bytes / 2, "<html><body>", "<div><ul><li>", "x");
             return text + repeatText(bytes / 2, "", "</li></ul></div>", "</body></html>");
         }},
        // Many small elements side by side.
        {"tiny_elements", [](size_t bytes) { return repeatText(bytes, "<html><body>", "<p>x</p>", "</body></html>"); }},
        {"tiny_text_pieces", [](size_t bytes) { return repeatText(bytes, "<html><body><p>", "x <b>y</b> ", "</p>"); }},
        {"tiny_links",
         [](size_t bytes) {
             return repeat(bytes, "<html><body>",
                           [](std::string& t, size_t i) { t += "<a href=\"/p" + std::to_string(i) + "\">x</a>"; },
                           "</body></html>");
         }},
        {"tiny_meta_tags",
         [](size_t bytes) { return repeatText(bytes, "<html><head>", "<meta name=\"x\" content=\"y\">", "</head>"); }},
        {"tiny_table_cells",
         [](size_t bytes) { return repeatText(bytes, "<html><body><table>", "<td>x", "</table></body></html>"); }},
    };
    return table;
}

}  // namespace hostile

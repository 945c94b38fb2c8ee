// MimeMessage2.cpp: clearing a message, and the content-type-by-extension table.
//
// The table keeps the rows it has always had, duplicates included, so that a lookup gives what
// it always gave; it is searched from the top and the first match wins.
#include "http/MimeMessage2.h"

#include "core/TextHelpers.h"

namespace {

// Each row pairs an extension, written without its dot, with the content type returned for it;
// contentTypeForExtension compares the extension ignoring ASCII case.
struct ContentTypeRow {
    const char* extension;
    const char* contentType;
};

// The table is searched top to bottom and the first matching row wins, so adding a row below an
// existing extension changes nothing for that extension. Because matching ignores case, the "Z"
// row already answers for "z" as well; both rows give the same type.
const ContentTypeRow kContentTypes[] = {
    {"au", "audio/basic"}, {"snd", "audio/basic"}, {"ulw", "audio/basic"},
    {"aif", "audio/x-aiff"}, {"aifc", "audio/x-aiff"}, {"aiff", "audio/x-aiff"},
    {"kar", "audio/x-midi"}, {"mid", "audio/x-midi"}, {"midi", "audio/x-midi"}, {"smf", "audio/x-midi"},
    {"abs", "audio/x-mpeg"}, {"mp1", "audio/x-mpeg"}, {"mp2", "audio/x-mpeg"}, {"mp3", "audio/x-mpeg"},
    {"mpa", "audio/x-mpeg"}, {"mpega", "audio/x-mpeg"},
    {"m3u", "audio/x-mpegurl"},
    {"pls", "audio/x-scpls"},
    {"wav", "audio/x-wav"},
    {"mpe", "video/mpeg"}, {"mpeg", "video/mpeg"}, {"mpg", "video/mpeg"},
    {"mpv2", "video/mpeg2"},
    {"mov", "video/quicktime"}, {"qt", "video/quicktime"},
    {"dv", "video/x-dv"},
    {"asf", "video/x-ms-asf"}, {"asx", "video/x-ms-asf"},
    {"avi", "video/x-msvideo"},
    {"avx", "video/x-rad-screenplay"},
    {"movie", "video/x-sgi-movie"},
    {"bmp", "image/bmp"}, {"dib", "image/bmp"},
    {"gif", "image/gif"},
    {"ief", "image/ief"},
    {"jpe", "image/jpeg"}, {"jpeg", "image/jpeg"}, {"jpg", "image/jpeg"},
    {"pct", "image/pict"}, {"pic", "image/pict"}, {"pict", "image/pict"},
    {"png", "image/png"},
    {"tif", "image/tiff"}, {"tiff", "image/tiff"},
    {"wbmp", "image/vnd.wap.wbmp"},
    {"ras", "image/x-cmu-raster"},
    {"art", "image/x-jg"},
    {"mac", "image/x-macpaint"}, {"pnt", "image/x-macpaint"},
    {"psd", "image/x-photoshop"},
    {"pnm", "image/x-portable-anymap"},
    {"pbm", "image/x-portable-bitmap"},
    {"pgm", "image/x-portable-graymap"},
    {"ppm", "image/x-portable-pixmap"},
    {"qti", "image/x-quicktime"}, {"qtif", "image/x-quicktime"},
    {"rgb", "image/x-rgb"},
    {"xbm", "image/x-xbitmap"},
    {"xpm", "image/x-xpixmap"},
    {"xwd", "image/x-xwindowdump"},
    {"css", "text/css"},
    {"body", "text/html"}, {"htm", "text/html"}, {"html", "text/html"},
    {"js", "text/javascript"},
    {"dtd", "text/plain"}, {"java", "text/plain"}, {"txt", "text/plain"},
    {"rtx", "text/richtext"},
    {"tsv", "text/tab-separated-values"},
    {"jad", "text/vnd.sun.j2me.app-descriptor"},
    {"wml", "text/vnd.wap.wml"},
    {"wmls", "text/vnd.wap.wmls"},
    {"htc", "text/x-component"},
    {"etx", "text/x-setext"},
    {"xml", "text/xml"},
    {"wrl", "x-world/x-vrml"},
    {"class", "application/java"},
    {"jar", "application/java-archive"},
    {"hqx", "application/mac-binhex40"}, {"hqx", "application/mac-binhex40"},
    {"doc", "application/msword"},
    {"bin", "application/octet-stream"}, {"exe", "application/octet-stream"},
    {"oda", "application/oda"},
    {"pdf", "application/pdf"},
    {"ai", "application/postscript"}, {"eps", "application/postscript"}, {"ps", "application/postscript"},
    {"rtf", "application/rtf"},
    {"rm", "application/vnd.rn-realmedia"},
    {"wmlc", "application/vnd.wap.wmlc"},
    {"wmlscriptc", "application/vnd.wap.wmlscriptc"},
    {"aim", "application/x-aim"},
    {"bcpio", "application/x-bcpio"},
    {"cdf", "application/x-cdf"},
    {"Z", "application/x-compress"}, {"z", "application/x-compress"},
    {"cpio", "application/x-cpio"},
    {"csh", "application/x-csh"},
    {"dvi", "application/x-dvi"},
    {"gtar", "application/x-gtar"},
    {"gz", "application/x-gzip"},
    {"hdf", "application/x-hdf"},
    {"jnlp", "application/x-java-jnlp-file"},
    {"latex", "application/x-latex"},
    {"mif", "application/x-mif"},
    {"nc", "application/x-netcdf"},
    {"sh", "application/x-sh"},
    {"shar", "application/x-shar"},
    {"swf", "application/x-shockwave-flash"},
    {"sv4cpio", "application/x-sv4cpio"},
    {"sv4crc", "application/x-sv4crc"},
    {"tar", "application/x-tar"},
    {"tcl", "application/x-tcl"},
    {"tex", "application/x-tex"},
    {"texi", "application/x-texinfo"}, {"texinfo", "application/x-texinfo"},
    {"roff", "application/x-troff"}, {"t", "application/x-troff"}, {"tr", "application/x-troff"},
    {"man", "application/x-troff-man"},
    {"me", "application/x-troff-me"},
    {"ustar", "application/x-ustar"},
    {"ms", "application/x-wais-source"}, {"src", "application/x-wais-source"},
    {"cer", "application/x-x509-ca-cert"},
    {"zip", "application/zip"},
};

// Walks both strings together and stops at the first NUL of either. Example: "JPG" and "jpg" match
// because toUpperAscii makes each pair equal. "jp" and "jpg" stop at the NUL of "jp" while the
// other string still points at 'g'.
bool sameNoCase(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (toUpperAscii(*a) != toUpperAscii(*b)) return false;
    }
    // After the loop, both characters are NUL only when the strings have the same length, so a
    // prefix never counts as a match.
    return *a == *b;
}

}  // namespace

// Only the two flags need a starting value; the header, body, part list, charset and texts begin
// empty through their own constructors.
MimeMessage2::MimeMessage2() : m_isMultipart(false), m_bodyEncoded(false) {}

// Clearing here deletes the sub-parts, which m_parts owns as MimeMessage2 objects.
MimeMessage2::~MimeMessage2() {
    clear();
}

void MimeMessage2::clear() {
    m_contentType.clear();
    m_boundary.clear();
    m_disposition.clear();
    m_fileName.clear();
    m_name.clear();
    m_transferEncoding.clear();
    m_charset.clear();
    m_header.clear();
    m_body.clear();
    // The parts are owned, so they are deleted, not just dropped from the list. clear() can be
    // called any number of times, and a cleared message holds nothing to free.
    m_parts.deleteAllObjects();
    m_isMultipart = false;
    m_bodyEncoded = false;
}

// A null extension skips the search. An empty string matches no row, since every row has a
// non-empty extension. Example: "JPEG" gives "image/jpeg", while ".jpg" still carries its dot,
// matches nothing and gives "application/octet-stream".
const char* MimeMessage2::contentTypeForExtension(const char* extension) const {
    if (extension) {
        for (const ContentTypeRow& row : kContentTypes) {
            if (sameNoCase(extension, row.extension)) return row.contentType;
        }
    }
    // The fallback is the same type that the "bin" and "exe" rows give.
    return "application/octet-stream";
}

// The count is fixed when the program is compiled and includes every row, repeated extensions too.
int MimeMessage2::contentTypeTableSize() {
    return int(sizeof kContentTypes / sizeof kContentTypes[0]);
}

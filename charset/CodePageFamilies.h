// CodePageFamilies.h: what kind of encoding a code page is, for callers that choose how to read
// text before they convert it.
//
// A web page names its charset in a meta tag that is found by reading its bytes as ASCII, and a
// page of 7-bit bytes is often labelled with a charset that reads them as they are; a page may
// also name a charset the converter cannot read at all. These answer those questions; the first
// from a fixed list, the others from the converter's pages and the mapping tables themselves.
#pragma once

// The EBCDIC pages, with a table here or without: in them the ASCII bytes are other characters
// ("<" is not 0x3C), so a text read as ASCII to find its label cannot be written in one.
bool isEbcdicCodePage(int codePage);

// The ISO-2022 pages written in 7-bit bytes that the hub converts: ISO-2022-JP (50220 to 50222)
// and ISO-2022-KR (50225). Their escape sequences change what later bytes mean.
bool isSevenBitIso2022(int codePage);

// True when the converter reads text in the page: a table page, UTF-7, UTF-8, UTF-16 and UTF-32
// in either byte order, and the 7-bit ISO-2022 pages. Text in any other page converts to nothing.
bool isReadableCodePage(int codePage);

// True when every byte 0x00-0x7F reads as the character of its own value wherever it stands, so
// that 7-bit text labelled with the page is already its own UTF-8: for UTF-8, and for a table
// page whose table maps each of those bytes to itself and starts no longer code with one. False
// for pages without a table and for the stateful ones (UTF-7, ISO-2022), whose bytes depend on
// what came before.
bool readsAsciiAsItself(int codePage);

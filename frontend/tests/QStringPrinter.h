// QStringPrinter.h: GoogleTest shows QStrings as their UTF-8 text, not as rows of bytes.
#pragma once

#include <QString>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

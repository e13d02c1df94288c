// Plain-text files of the result viewer: read in the encoding their bytes show, saved as
// UTF-8, atomically.
#pragma once

#include <QByteArray>
#include <QString>

// The encodings a text file is read in.
enum class TextEncoding { Utf8, Utf8WithBom, Utf16LE, Utf16BE, ShiftJis };

struct DecodedText {
    QString text;
    TextEncoding encoding = TextEncoding::Utf8;
    bool lossy = false; // some bytes were no character of the encoding and became U+FFFD
};

// The text of a file's bytes: UTF-8 with or without a byte order mark, UTF-16 with one,
// and otherwise Shift_JIS (code page 932).
DecodedText decodeText(const QByteArray &bytes);

// Reads a text file. Returns false and the reason (in Japanese) when it could not.
bool loadTextFile(const QString &path, QString *text, QString *error = nullptr);

// Writes the text as UTF-8 to the path, replacing an existing file only once the whole
// text is written. Returns false and the reason (in Japanese) when it could not.
bool saveTextFile(const QString &path, const QString &text, QString *error = nullptr);

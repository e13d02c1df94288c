// Plain-text files of the result viewer: saved as UTF-8, atomically.
#pragma once

#include <QString>

// Writes the text as UTF-8 to the path, replacing an existing file only once the whole
// text is written. Returns false and the reason (in Japanese) when it could not.
bool saveTextFile(const QString &path, const QString &text, QString *error = nullptr);

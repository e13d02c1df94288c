// Plain-text files of the result viewer: encoding detection, loading and atomic saving.
#include "viewer/text_files.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace {

// Each decoder is built in place and decodes the whole text in one stateless call, so
// that an incomplete sequence at the end counts as an error instead of being held back.
bool decodeStrictly(QStringDecoder::Encoding encoding, QByteArrayView bytes, QString *text)
{
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    *text = decoder.decode(bytes);
    return !decoder.hasError();
}

bool decodeShiftJis(QByteArrayView bytes, QString *text)
{
    // Code page 932 is Shift_JIS with the vendor characters of Japanese Windows.
    for (const char *name : {"windows-31j", "Shift_JIS"}) {
        QStringDecoder decoder(name, QStringDecoder::Flag::Stateless);
        if (!decoder.isValid())
            continue;
        *text = decoder.decode(bytes);
        return !decoder.hasError();
    }
    *text = QString::fromLatin1(bytes);
    return false;
}

QString fileErrorText(const QFileDevice &file)
{
    switch (file.error()) {
    case QFileDevice::NoError: return QString();
    case QFileDevice::OpenError: return QStringLiteral("ファイルを開けません（%1）。").arg(file.errorString());
    case QFileDevice::PermissionsError: return QStringLiteral("アクセスが許可されていません（%1）。").arg(file.errorString());
    case QFileDevice::ReadError: return QStringLiteral("読み込みに失敗しました（%1）。").arg(file.errorString());
    case QFileDevice::WriteError: return QStringLiteral("書き込みに失敗しました（%1）。").arg(file.errorString());
    case QFileDevice::ResourceError: return QStringLiteral("ディスクの空きなどが足りません（%1）。").arg(file.errorString());
    default: return file.errorString();
    }
}

} // namespace

DecodedText decodeText(const QByteArray &bytes)
{
    DecodedText result;
    const QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF")) {
        result.encoding = TextEncoding::Utf8WithBom;
        result.lossy = !decodeStrictly(QStringDecoder::Utf8, view.sliced(3), &result.text);
    } else if (view.startsWith("\xFF\xFE")) {
        result.encoding = TextEncoding::Utf16LE;
        result.lossy = !decodeStrictly(QStringDecoder::Utf16LE, view.sliced(2), &result.text);
    } else if (view.startsWith("\xFE\xFF")) {
        result.encoding = TextEncoding::Utf16BE;
        result.lossy = !decodeStrictly(QStringDecoder::Utf16BE, view.sliced(2), &result.text);
    } else if (decodeStrictly(QStringDecoder::Utf8, view, &result.text)) {
        result.encoding = TextEncoding::Utf8;
    } else {
        result.encoding = TextEncoding::ShiftJis;
        result.lossy = !decodeShiftJis(view, &result.text);
    }
    return result;
}

bool loadTextFile(const QString &path, QString *text, QString *error)
{
    QFile file(path);
    if (QFileInfo(path).isDir()) {
        if (error)
            *error = QStringLiteral("フォルダはファイルとして開けません。");
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = fileErrorText(file);
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = fileErrorText(file);
        return false;
    }
    *text = decodeText(bytes).text;
    return true;
}

bool saveTextFile(const QString &path, const QString &text, QString *error)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        const QByteArray bytes = text.toUtf8();
        if (file.write(bytes) == bytes.size() && file.commit())
            return true;
    }
    if (error)
        *error = fileErrorText(file);
    return false;
}

// Plain-text files of the result viewer: encoding detection, loading and atomic saving.
#include "viewer/text_files.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <array>
#include <cstring>
#include <vector>

namespace {

// Each decoder is built in place and decodes the whole text in one stateless call, so
// that an incomplete sequence at the end counts as an error instead of being held back.
bool decodeStrictly(QStringDecoder::Encoding encoding, QByteArrayView bytes, QString *text)
{
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    *text = decoder.decode(bytes);
    return !decoder.hasError();
}

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing
// above U+10FFFF), allowing a sequence cut at the end only when asked. Stops at the
// first fault.
bool isValidUtf8(QByteArrayView bytes, bool allowCutAtEnd)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
    const uchar *const end = p + bytes.size();
    while (p < end) {
        while (end - p >= 8) { // runs of ASCII, eight bytes at a time
            quint64 block;
            std::memcpy(&block, p, 8);
            if (block & 0x8080808080808080ULL)
                break;
            p += 8;
        }
        if (p == end)
            break;
        const uchar lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        int trail;
        char32_t code;
        if (lead >= 0xC2 && lead <= 0xDF) {
            trail = 1;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            trail = 2;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            trail = 3;
            code = lead & 0x07;
        } else {
            return false;
        }
        if (end - p <= trail) {
            if (!allowCutAtEnd)
                return false;
            for (const uchar *t = p + 1; t < end; ++t)
                if ((*t & 0xC0) != 0x80)
                    return false;
            return true;
        }
        for (int i = 1; i <= trail; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (p[i] & 0x3F);
        }
        if (trail == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF)))
            return false;
        if (trail == 3 && (code < 0x10000 || code > 0x10FFFF))
            return false;
        p += trail + 1;
    }
    return true;
}

bool isShiftJisLeadByte(uchar byte)
{
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

QByteArray shiftJisConverterName()
{
    // Code page 932 is Shift_JIS with the vendor characters of Japanese Windows.
    for (const char *name : {"windows-31j", "Shift_JIS"})
        if (QStringDecoder(name).isValid())
            return name;
    return QByteArray();
}

// Decodes a run of whole characters; bytes that are no character become U+FFFD.
bool decodeShiftJisRun(const QByteArray &converter, QByteArrayView run, QString *text)
{
    QStringDecoder decoder(converter.constData(), QStringDecoder::Flag::Stateless);
    QString part = decoder.decode(run);
    const bool ok = !decoder.hasError();
    if (!ok) {
        // The converter marks a byte that is no character with the code page's substitute,
        // the control character 1A, and drops a lone lead byte at the end.
        part.replace(QChar(0x1A), QChar::ReplacementCharacter);
        qsizetype i = 0;
        while (i < run.size())
            i += isShiftJisLeadByte(uchar(run[i])) ? 2 : 1;
        if (i > run.size() && !part.endsWith(QChar::ReplacementCharacter))
            part.append(QChar::ReplacementCharacter);
    }
    text->append(part);
    return ok;
}

// Code page 932 as a table, read once from the converter: each single byte and each pair
// of lead and trail byte that the converter maps to one character without error. Entries
// the table does not know hold noEntry.
struct ShiftJisTable {
    static constexpr char16_t noEntry = 0xFFFF; // a noncharacter: no byte sequence maps to it
    bool usable = false;
    std::array<char16_t, 256> single;
    std::vector<char16_t> pair; // indexed by lead * 256 + trail

    explicit ShiftJisTable(const QByteArray &converter) : pair(256 * 256, noEntry)
    {
        single.fill(noEntry);
        if (converter.isEmpty())
            return;
        // Every candidate, each followed by a line feed: no trail byte is a line feed, so the
        // decoded text splits into exactly one part per candidate whatever the converter does.
        QByteArray candidates;
        QList<int> index;
        const auto add = [&](int lead, int trail) {
            candidates.append(char(lead));
            if (trail >= 0)
                candidates.append(char(trail));
            candidates.append('\n');
            index.append(trail >= 0 ? lead * 256 + trail : -1 - lead);
        };
        for (int byte = 0; byte < 0x80; ++byte)
            if (byte != '\n' && byte != 0x1A && byte != 0x1C && byte != 0x7F)
                add(byte, -1);
        for (int byte = 0xA1; byte <= 0xDF; ++byte)
            add(byte, -1);
        for (int lead = 0x81; lead <= 0xFC; ++lead)
            if (isShiftJisLeadByte(uchar(lead)))
                for (int trail = 0x40; trail <= 0xFC; ++trail)
                    if (trail != 0x7F)
                        add(lead, trail);
        QStringDecoder decoder(converter.constData(), QStringDecoder::Flag::Stateless);
        const QString decoded = decoder.decode(candidates);
        const QList<QStringView> parts = QStringView(decoded).split(u'\n');
        if (parts.size() != index.size() + 1)
            return;
        for (qsizetype i = 0; i < index.size(); ++i) {
            const QStringView part = parts[i];
            if (part.size() != 1 || part[0] == QChar(0x1A) || part[0] == QChar::ReplacementCharacter
                || part[0].isSurrogate() || part[0].unicode() == noEntry)
                continue;
            if (index[i] >= 0)
                pair[index[i]] = part[0].unicode();
            else
                single[-1 - index[i]] = part[0].unicode();
        }
        // Taken over as they are, as decodeShiftJis does.
        single['\n'] = u'\n';
        single[0x1A] = 0x1A;
        single[0x1C] = 0x1C;
        single[0x7F] = 0x7F;
        usable = true;
    }
};

// Decodes a text in which every byte is known to the table, in one pass straight into the
// result; false, leaving the text as it was, at the first byte that is not.
bool decodeShiftJisByTable(QByteArrayView bytes, QString *text)
{
    static const ShiftJisTable table(shiftJisConverterName());
    if (!table.usable)
        return false;
    QString out(bytes.size(), Qt::Uninitialized); // never more characters than bytes
    char16_t *o = reinterpret_cast<char16_t *>(out.data());
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
    const uchar *const end = p + bytes.size();
    while (p < end) {
        char16_t c;
        if (isShiftJisLeadByte(*p)) {
            if (end - p < 2)
                return false;
            c = table.pair[*p * 256 + p[1]];
            p += 2;
        } else {
            c = table.single[*p];
            ++p;
        }
        if (c == ShiftJisTable::noEntry)
            return false;
        *o++ = c;
    }
    out.truncate(o - reinterpret_cast<const char16_t *>(out.constData()));
    *text = std::move(out);
    return true;
}

// The converter follows IBM's code page 943 for three control characters (1A, 1C and 7F
// are rotated); Windows keeps them as they are. Those bytes are taken over directly and
// everything between them goes through the converter.
bool decodeShiftJis(QByteArrayView bytes, QString *text)
{
    if (decodeShiftJisByTable(bytes, text))
        return true;
    const QByteArray converter = shiftJisConverterName();
    if (converter.isEmpty()) {
        *text = QString::fromLatin1(bytes);
        return false;
    }
    text->clear(); // null, so that the first run is taken over without a copy
    bool ok = true;
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < bytes.size()) {
        const uchar byte = uchar(bytes[i]);
        if (isShiftJisLeadByte(byte)) {
            i += 2;
        } else if (byte == 0x1A || byte == 0x1C || byte == 0x7F) {
            ok = decodeShiftJisRun(converter, bytes.sliced(start, i - start), text) && ok;
            text->append(QChar(byte));
            start = ++i;
        } else {
            ++i;
        }
    }
    return decodeShiftJisRun(converter, bytes.sliced(start), text) && ok;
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
    } else if (isValidUtf8(view.first(std::min<qsizetype>(view.size(), 65536)), view.size() > 65536)
               && decodeStrictly(QStringDecoder::Utf8, view, &result.text)) {
        // The beginning tells most other texts apart at once; the whole is then decoded strictly.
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

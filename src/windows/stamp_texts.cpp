// The time stamp texts of the version reports, formatted with ICU's Japanese calendar.
#include "windows/stamp_texts.h"

#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

namespace {

QString fromIcu(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

icu::UnicodeString toIcu(const QString &text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

// Formats the wall-clock instant `utcMillis` (the local fields read as UTC) with a pattern.
QString format(const char16_t *pattern, const char16_t *numberOverride, const icu::Locale &locale, UDate utcMillis)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat formatter(toIcu(QString::fromUtf16(pattern)),
                                    numberOverride ? toIcu(QString::fromUtf16(numberOverride)) : icu::UnicodeString(),
                                    locale, status);
    if (U_FAILURE(status))
        return QString();
    formatter.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString(u"UTC")));
    icu::UnicodeString out;
    formatter.format(utcMillis, out);
    return fromIcu(out);
}

} // namespace

namespace windows {

StampTexts stampTexts(const QDateTime &when)
{
    // The fields of the date and time are formatted as they stand: the stamp shows the
    // local wall-clock time, whatever zone the machine is in.
    const QDateTime wallClock(when.date(), when.time(), Qt::UTC);
    const UDate millis = UDate(wallClock.toMSecsSinceEpoch());
    // The year within the era in plain digits: the first year of an era reads 1, not 元.
    const QString date = format(u"GGGGy年M月d日EEEE", u"y=latn", icu::Locale("ja_JP@calendar=japanese"), millis);
    const QString time = format(u"a h:mm:ss", nullptr, icu::Locale("ja_JP"), millis);
    return {date, time};
}

} // namespace windows

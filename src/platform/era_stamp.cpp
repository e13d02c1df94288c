// Dates and times as the reports stamp them, formatted with ICU's Japanese calendar.
#include "platform/era_stamp.h"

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

// A formatter for one pattern, built once: the wall-clock instant it is given is the local
// fields read as UTC, so it formats in UTC.
class Formatter {
public:
    Formatter(const char16_t *pattern, const char16_t *numberOverride, const icu::Locale &locale)
    {
        UErrorCode status = U_ZERO_ERROR;
        m_format = std::make_unique<icu::SimpleDateFormat>(
            toIcu(QString::fromUtf16(pattern)),
            numberOverride ? toIcu(QString::fromUtf16(numberOverride)) : icu::UnicodeString(), locale, status);
        if (U_FAILURE(status)) {
            m_format.reset();
            return;
        }
        m_format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString(u"UTC")));
    }

    QString format(UDate utcMillis) const
    {
        if (!m_format)
            return QString();
        icu::UnicodeString out;
        m_format->format(utcMillis, out);
        return fromIcu(out);
    }

private:
    std::unique_ptr<icu::SimpleDateFormat> m_format;
};

} // namespace

StampTexts stampTexts(const QDateTime &when)
{
    // The year within the era in plain digits: the first year of an era reads 1, not 元.
    // The designators are the Japanese ones whatever the machine's locale.
    static const Formatter dateFormat(u"GGGGy年M月d日EEEE", u"y=latn", icu::Locale("ja_JP@calendar=japanese"));
    static const Formatter timeFormat(u"a h:mm:ss", nullptr, icu::Locale("ja_JP"));
    // The fields of the date and time are formatted as they stand: the stamp shows the
    // local wall-clock time, whatever zone the machine is in.
    const QDateTime wallClock(when.date(), when.time(), Qt::UTC);
    const UDate millis = UDate(wallClock.toMSecsSinceEpoch());
    return {dateFormat.format(millis), timeFormat.format(millis)};
}

QString timeStamp(const QDateTime &when)
{
    const StampTexts texts = stampTexts(when);
    return texts.date + texts.time + QStringLiteral("JST");
}

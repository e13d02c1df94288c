// The program's pictures: compiled in as raw pixels and read when a size is first shown,
// the style's standard pictures asked for only when first drawn, and the image lists.
#include "shell/icons.h"

#include <QApplication>
#include <QFile>
#include <QIconEngine>
#include <QPainter>
#include <QPixmapCache>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOption>

#include <algorithm>
#include <memory>
#include <optional>

static void initResourcesOnce()
{
    static const bool once = [] {
        Q_INIT_RESOURCE(icons);
        return true;
    }();
    (void)once;
}

void registerResources()
{
    initResourcesOnce();
}

namespace {

constexpr int pictureSizes[] = {ROMARIS_ICON_SIZES};

// A picture from its files of raw pixels: the smallest size that covers the request, scaled
// down where it is larger; the disabled look as the style draws it.
class ProgramIconEngine final : public QIconEngine {
public:
    explicit ProgramIconEngine(QString name) : m_name(std::move(name)) {}

    QIconEngine *clone() const override { return new ProgramIconEngine(m_name); }
    QString key() const override { return QStringLiteral("romarisProgramIcon"); }
    bool isNull() override { return false; }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (const int size : pictureSizes)
            sizes.append(QSize(size, size));
        return sizes;
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        const int side = std::min({size.width(), size.height(), pictureSizes[std::size(pictureSizes) - 1]});
        return QSize(side, side);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        const QSize actual = actualSize(size, mode, state);
        if (actual.isEmpty())
            return {};
        int file = pictureSizes[std::size(pictureSizes) - 1];
        for (const int candidate : pictureSizes) {
            if (candidate >= actual.width()) {
                file = candidate;
                break;
            }
        }
        const QString cacheKey = QStringLiteral("romaris:%1:%2:%3").arg(m_name).arg(actual.width()).arg(int(mode));
        QPixmap result;
        if (QPixmapCache::find(cacheKey, &result))
            return result;
        QFile pixels(QStringLiteral(":/icons/%1-%2.argb").arg(m_name).arg(file));
        if (pixels.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = pixels.readAll();
            if (bytes.size() == qsizetype(file) * file * 4)
                result = QPixmap::fromImage(QImage(reinterpret_cast<const uchar *>(bytes.constData()), file, file,
                                                   QImage::Format_ARGB32_Premultiplied)
                                                .copy());
        }
        if (!result.isNull() && result.width() != actual.width())
            result = result.scaled(actual, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (!result.isNull() && mode != QIcon::Normal) {
            QStyleOption option;
            if (QApplication::instance())
                option.palette = QApplication::palette();
            result = QApplication::style()->generatedIconPixmap(mode, result, &option);
        }
        QPixmapCache::insert(cacheKey, result);
        return result;
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        QPixmap image = pixmap(rect.size() * ratio, mode, state);
        image.setDevicePixelRatio(ratio);
        const QSize shown = image.deviceIndependentSize().toSize();
        painter->drawPixmap(QRect(rect.topLeft() + QPoint((rect.width() - shown.width()) / 2,
                                                          (rect.height() - shown.height()) / 2),
                                  shown),
                            image);
    }

private:
    QString m_name;
};

} // namespace

namespace {

// A standard picture of a style, asked of the style only when it is first drawn or measured.
class DeferredStandardIconEngine final : public QIconEngine {
public:
    DeferredStandardIconEngine(QPointer<QStyle> style, QStyle::StandardPixmap which, const QStyleOption *option,
                               QPointer<const QWidget> widget)
        : m_style(std::move(style)), m_which(which), m_widget(std::move(widget))
    {
        if (option)
            m_option = std::make_shared<QStyleOption>(*option);
    }

    QIconEngine *clone() const override
    {
        auto *copy = new DeferredStandardIconEngine(m_style, m_which, m_option.get(), m_widget);
        copy->m_icon = m_icon;
        return copy;
    }
    QString key() const override { return QStringLiteral("romarisDeferredStandardIcon"); }
    bool isNull() override { return icon().isNull(); }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }

private:
    const QIcon &icon()
    {
        if (!m_icon) {
            m_icon = m_style ? m_style->standardIcon(m_which, m_option.get(), m_widget) : QIcon();
        }
        return *m_icon;
    }

    QPointer<QStyle> m_style;
    QStyle::StandardPixmap m_which;
    std::shared_ptr<QStyleOption> m_option;
    QPointer<const QWidget> m_widget;
    std::optional<QIcon> m_icon;
};

// The platform's style, unchanged but for its standard pictures, which come deferred.
class DeferredIconStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    QIcon standardIcon(StandardPixmap which, const QStyleOption *option, const QWidget *widget) const override
    {
        return QIcon(new DeferredStandardIconEngine(baseStyle(), which, option, widget));
    }
};

} // namespace

void useDeferredStandardIcons(QApplication &app)
{
    app.setStyle(new DeferredIconStyle);
}

QIcon programIcon(const QString &name)
{
    registerResources();
    return QIcon(new ProgramIconEngine(name));
}

ImageList::ImageList(QString name, std::vector<QString> resources)
    : m_name(std::move(name)), m_resources(std::move(resources))
{
}

QIcon ImageList::picture(int number) const
{
    if (number < 1 || number > count())
        return {};
    return programIcon(m_resources[std::size_t(number - 1)]);
}

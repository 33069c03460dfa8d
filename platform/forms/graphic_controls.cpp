#include "platform/forms/graphic_controls.h"

#include "platform/forms/class_registry.h"
#include "platform/forms/property_reader.h"
#include "platform/forms/screen.h"
#include "platform/graphics/compositing.h"
#include "platform/graphics/jpeg_image.h"
#include "platform/graphics/png_image.h"
#include "platform/system/resource_table.h"

#include <QFontMetrics>
#include <QJsonObject>
#include <QPainter>

#include <map>

namespace platform {
namespace {
const ComponentClass<TLabel> kLabelClass("TLabel");
const ComponentClass<TImage> kImageClass("TImage");

// A resource's bytes stay where they are for the life of the program, so their address names
// the picture; it is decoded once while any image shows it.
std::shared_ptr<const TPngImage> SharedPng(ResourceBytes bytes)
{
    static std::map<std::pair<const std::byte*, std::size_t>, std::weak_ptr<const TPngImage>> decoded;
    std::weak_ptr<const TPngImage>& slot = decoded[{bytes.data(), bytes.size()}];
    std::shared_ptr<const TPngImage> picture = slot.lock();
    if (!picture) {
        picture = std::make_shared<const TPngImage>(bytes);
        slot = picture;
    }
    return picture;
}
} // namespace

TLabel::TLabel(TComponent* owner) : TGraphicControl(owner), m_transparent(VisualStylesInEffect()) { }

void TLabel::SetCaption(const QString& caption)
{
    m_caption = caption;
    AdjustBounds();
    Invalidate();
}

void TLabel::SetColor(TColor color)
{
    m_color = color;
    m_parentColor = false;
    Invalidate();
}

void TLabel::FontChanged()
{
    // A new colour alone leaves the size as it is (the titles' styling changes colour, then style).
    TFont shape = m_font;
    shape.Color = m_measuredFont.Color;
    if (shape != m_measuredFont)
        AdjustBounds();
}

void TLabel::AdjustBounds()
{
    if (m_loading)
        return;
    // Auto-size: one line, the left edge fixed.
    const QFontMetrics metrics(m_font.ToQFont());
    SetBounds(Left(), Top(), metrics.horizontalAdvance(m_caption), metrics.height());
    m_measuredFont = m_font;
}

void TLabel::Loaded()
{
    TGraphicControl::Loaded();
    m_loading = false;
    AdjustBounds();
}

bool TLabel::ReadProperty(const QString& name, const QJsonValue& value, PropertyReader& reader)
{
    if (name == u"Caption") {
        m_caption = reader.String(name, value);
        return true;
    }
    return TGraphicControl::ReadProperty(name, value, reader);
}

void TLabel::PaintTo(QImage& canvas, const QRect& clip)
{
    QPainter painter(&canvas);
    painter.setClipRect(clip);
    if (!m_transparent)
        painter.fillRect(BoundsRect(), ColorToQColor(Color()));
    const QFont font = m_font.ToQFont();
    painter.setFont(font);
    painter.setPen(ColorToQColor(m_font.Color));
    painter.drawText(QPoint(Left(), Top() + QFontMetrics(font).ascent()), m_caption);
}

// ---------------------------------------------------------------------------------------------

TImage::TImage(TComponent* owner) : TGraphicControl(owner) { }
TImage::~TImage() = default;

bool TImage::ReadProperty(const QString& name, const QJsonValue& value, PropertyReader& reader)
{
    if (name == u"Picture") {
        if (!value.isObject())
            reader.InvalidValue(name);
        const QJsonObject picture = value.toObject();
        const QString graphicClass = reader.String(QStringLiteral("Picture.class"), picture.value(u"class"));
        const QString resource = reader.String(QStringLiteral("Picture.resource"), picture.value(u"resource"));
        const TResourceStream stream(*ProgramResources(), resource, QStringLiteral("PICTURE"));
        if (graphicClass == u"TJPEGImage")
            m_jpeg = std::make_unique<TJPEGImage>(stream.Bytes());
        else if (graphicClass == u"TPngImage")
            m_png = SharedPng(stream.Bytes());
        else
            reader.InvalidValue(name);
        return true;
    }
    // The pictures are always drawn at their own size from the top-left corner; the layout
    // may state that, but nothing else.
    if (name == u"Center" || name == u"Stretch" || name == u"Proportional" || name == u"AutoSize") {
        if (reader.Bool(name, value))
            reader.InvalidValue(name);
        return true;
    }
    return TGraphicControl::ReadProperty(name, value, reader);
}

void TImage::PaintTo(QImage& canvas, const QRect& clip)
{
    if (m_jpeg)
        Blit(canvas, BoundsRect().topLeft(), m_jpeg->Decoded(), clip);
    else if (m_png)
        CompositeStraightAlpha(canvas, BoundsRect().topLeft(), m_png->Pixels(), clip);
}

void TImage::PreparePaintCache()
{
    if (m_jpeg)
        m_jpeg->DecodeAhead();
}

// A background is decoded again when its page is next shown (a few milliseconds); the button
// pictures are shared and small, and stay.
void TImage::ReleasePaintCache()
{
    if (m_jpeg)
        m_jpeg->ReleaseDecoded();
}

} // namespace platform

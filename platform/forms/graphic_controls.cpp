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

#include <algorithm>
#include <map>
#include <tuple>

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

// A button picture enlarged for a layout above its designed resolution, made once for all the
// buttons that show it at that size.
std::shared_ptr<const QImage> SharedScaledPng(const TPngImage* png, QSize size)
{
    static std::map<std::tuple<const TPngImage*, int, int>, std::weak_ptr<const QImage>> scaled;
    std::weak_ptr<const QImage>& slot = scaled[{png, size.width(), size.height()}];
    std::shared_ptr<const QImage> picture = slot.lock();
    if (!picture) {
        picture = std::make_shared<const QImage>(SmoothlyScaled(png->Pixels(), size));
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
        else if (graphicClass == u"TPngImage") {
            m_png = SharedPng(stream.Bytes());
            m_twicePngBytes = ProgramResources()->Find(u"PICTURE", resource + QStringLiteral("_2X"));
        } else
            reader.InvalidValue(name);
        return true;
    }
    // The pictures are always drawn from the top-left corner at their own size (times the
    // layout's scale); the layout may state that, but nothing else.
    if (name == u"Center" || name == u"Stretch" || name == u"Proportional" || name == u"AutoSize") {
        if (reader.Bool(name, value))
            reader.InvalidValue(name);
        return true;
    }
    return TGraphicControl::ReadProperty(name, value, reader);
}

QSize TImage::DrawnPictureSize() const
{
    QSize own;
    if (m_jpeg)
        own = QSize(m_jpeg->Width(), m_jpeg->Height());
    else if (m_png)
        own = QSize(m_png->Width(), m_png->Height());
    return QSize(ScaleRounded(own.width(), m_scaleNumerator, m_scaleDenominator),
                 ScaleRounded(own.height(), m_scaleNumerator, m_scaleDenominator));
}

QRect TImage::FocusRect() const
{
    return QRect(BoundsRect().topLeft(), DrawnPictureSize()).intersected(BoundsRect());
}

void TImage::ChangeScale(int m, int d)
{
    TGraphicControl::ChangeScale(m, d);
    m_scaleNumerator *= m;
    m_scaleDenominator *= d;
    m_scaledBackground = QImage();
    m_scaledPng.reset();
    // Above 1.5 the larger picture shrinks to the drawn size with its edges sharp, where the
    // 25-pixel one would be enlarged and soft. Like m_png, it is decoded while the layout loads.
    if (m_twicePngBytes && !m_twicePng && 2 * m_scaleNumerator > 3 * m_scaleDenominator)
        m_twicePng = SharedPng(*m_twicePngBytes);
}

// At the designed resolution a picture is drawn pixel for pixel. Above it, where the layout and
// its text have grown, the picture grows with them: a picture left at its own size would leave
// the white titles beside it on the bare page.
void TImage::PaintTo(QImage& canvas, const QRect& clip)
{
    const QPoint at = BoundsRect().topLeft();
    if (!Scaled()) {
        if (m_jpeg)
            Blit(canvas, at, m_jpeg->Decoded(), clip);
        else if (m_png)
            CompositeStraightAlpha(canvas, at, m_png->Pixels(), clip);
        return;
    }
    if (m_jpeg) {
        Blit(canvas, at, ScaledBackground(), clip);
    } else if (m_png) {
        if (!m_scaledPng) {
            const bool twice = m_twicePng && 2 * m_scaleNumerator > 3 * m_scaleDenominator;
            m_scaledPng = SharedScaledPng(twice ? m_twicePng.get() : m_png.get(), DrawnPictureSize());
        }
        CompositePremultiplied(canvas, at, *m_scaledPng, clip);
    }
}

// Only the part that the control shows is enlarged (with a pixel to spare for the filter), and
// the picture at its own size is let go once the enlarged part exists.
const QImage& TImage::ScaledBackground()
{
    if (m_scaledBackground.isNull()) {
        const QImage& full = m_jpeg->Decoded();
        const int n = m_scaleNumerator, d = m_scaleDenominator;
        const QSize part(std::min(full.width(), (Width() * d + n - 1) / n + 1),
                         std::min(full.height(), (Height() * d + n - 1) / n + 1));
        m_scaledBackground = SmoothlyScaled(full.copy(QRect(QPoint(0, 0), part)),
                                            QSize(ScaleRounded(part.width(), n, d), ScaleRounded(part.height(), n, d)));
        m_jpeg->ReleaseDecoded();
    }
    return m_scaledBackground;
}

void TImage::PreparePaintCache()
{
    if (m_jpeg && m_scaledBackground.isNull())
        m_jpeg->DecodeAhead();
}

// A background is decoded again when its page is next shown (a few milliseconds); the button
// pictures are shared and small, and stay.
void TImage::ReleasePaintCache()
{
    if (m_jpeg) {
        m_jpeg->ReleaseDecoded();
        m_scaledBackground = QImage();
    }
}

} // namespace platform

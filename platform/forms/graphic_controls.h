#pragma once

// The windowless controls: titles (TLabel) and pictures (TImage).

#include "platform/forms/control.h"
#include "platform/system/resource_table.h"

#include <memory>
#include <optional>

namespace platform {

class TJPEGImage;
class TPngImage;

class TLabel : public TGraphicControl {
public:
    explicit TLabel(TComponent* owner);
    const char* ClassName() const override { return "TLabel"; }

    const QString& Caption() const { return m_caption; }
    void SetCaption(const QString& caption);
    bool Transparent() const { return m_transparent; }
    void SetColor(TColor color);
    QString AccessibleName() const override { return m_caption; }

    void PaintTo(QImage& canvas, const QRect& clip) override;
    bool ReadProperty(const QString& name, const QJsonValue& value, PropertyReader& reader) override;
    void Loaded() override;

protected:
    void FontChanged() override;

private:
    void AdjustBounds();

    QString m_caption;
    bool m_transparent;
    bool m_loading = true;
    // The font of the last measurement; none is taken while the layout loads.
    TFont m_measuredFont;
};

class TImage : public TGraphicControl {
public:
    explicit TImage(TComponent* owner);
    ~TImage() override;
    const char* ClassName() const override { return "TImage"; }

    TJPEGImage* Jpeg() const { return m_jpeg.get(); }
    const TPngImage* Png() const { return m_png.get(); }

    // The scale at which the picture is drawn: the layout's, numerator over denominator.
    int PictureScaleNumerator() const { return m_scaleNumerator; }
    int PictureScaleDenominator() const { return m_scaleDenominator; }
    // The picture's size as drawn: its own at the designed resolution, else scaled with the layout.
    QSize DrawnPictureSize() const;
    // A button's focus frame surrounds its picture as drawn.
    QRect FocusRect() const override;

    void PaintTo(QImage& canvas, const QRect& clip) override;
    void PreparePaintCache() override;
    void ReleasePaintCache() override;
    bool ReadProperty(const QString& name, const QJsonValue& value, PropertyReader& reader) override;
    void ChangeScale(int m, int d) override;

private:
    bool Scaled() const { return m_scaleNumerator != m_scaleDenominator; }
    const QImage& ScaledBackground();

    std::unique_ptr<TJPEGImage> m_jpeg;
    // Shared by every image showing the same resource: the 136 buttons hold two pictures.
    std::shared_ptr<const TPngImage> m_png;
    // The same picture drawn at twice the pixels (the resource named with "_2X"), where there is
    // one; decoded once the layout's scale passes 1.5, and drawn from there on instead of m_png.
    std::optional<ResourceBytes> m_twicePngBytes;
    std::shared_ptr<const TPngImage> m_twicePng;
    int m_scaleNumerator = 1;
    int m_scaleDenominator = 1;
    // Above the designed resolution: the visible part of the background, enlarged.
    QImage m_scaledBackground;
    // Above the designed resolution: the button picture enlarged, shared like m_png.
    std::shared_ptr<const QImage> m_scaledPng;
};

} // namespace platform

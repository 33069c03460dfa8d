#pragma once

// Forms and controls over Qt Widgets. Windowed controls (TWinControl) own a QWidget; windowless
// ones (TGraphicControl: TLabel, TImage) have none and are painted by their parent, in creation
// order, each clipped to its own rectangle, and hit-tested by it, topmost first.

#include "platform/components.h"
#include "platform/font_color.h"

#include <QImage>
#include <QJsonValue>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <map>
#include <memory>
#include <vector>

class QTabWidget;

namespace platform {

class TWinControl;
class TForm;
class TJPEGImage;
class TPngImage;
class LayoutReader;

// (a * b) / c rounded to the nearest integer, halves away from zero.
int MulDiv(int a, int b, int c);

// Whether titles are drawn transparent over what lies beneath them. Decided in this one place:
// the system's visual styles are in effect unless the application runs with the classic
// "Windows" widget style.
bool VisualStylesInEffect();

// The screen's resolution as the layout scales by; tests may set another.
int ScreenPixelsPerInch();
void SetScreenPixelsPerInch(int ppi); // 0 restores the screen's own

class TControl : public TComponent {
public:
    explicit TControl(TComponent* owner);
    ~TControl() override;
    const char* ClassName() const override { return "TControl"; }

    TWinControl* Parent() const { return m_parent; }
    virtual void SetParent(TWinControl* parent);

    int Left() const { return m_bounds.left(); }
    int Top() const { return m_bounds.top(); }
    int Width() const { return m_bounds.width(); }
    int Height() const { return m_bounds.height(); }
    QRect BoundsRect() const { return m_bounds; }
    virtual void SetBounds(int left, int top, int width, int height);

    bool Visible() const { return m_visible; }
    virtual void SetVisible(bool visible);

    const TFont& Font() const { return m_font; }
    void SetFont(const TFont& font);
    void SetFontColor(TColor color);
    void SetFontStyle(TFontStyles style);
    bool ParentFont() const { return m_parentFont; }
    TColor Color() const { return m_color; }
    bool ParentColor() const { return m_parentColor; }

    TNotifyEvent OnClick;
    virtual void Click();

    // What a screen reader announces for this control; empty for controls it should skip.
    virtual QString AccessibleName() const { return m_accessibleName; }
    void SetAccessibleName(const QString& name) { m_accessibleName = name; }

    // Reads one property of the layout; false when the class has no such property.
    virtual bool ReadProperty(const QString& name, const QJsonValue& value, LayoutReader& reader);
    // Called once the whole layout is read, in creation order (parents before children).
    virtual void Loaded();
    // Scales stored positions and sizes by m / d (resolution other than the designed one).
    virtual void ChangeScale(int m, int d);

protected:
    virtual void FontChanged() {}
    virtual void BoundsChanged() {}
    void Invalidate();

    TFont m_font;
    bool m_parentFont = true;
    TColor m_color = clBtnFace;
    bool m_parentColor = true;

private:
    friend class TWinControl;
    QString m_accessibleName;
    TWinControl* m_parent = nullptr;
    QRect m_bounds;
    bool m_visible = true;
};

class TGraphicControl : public TControl {
public:
    using TControl::TControl;
    const char* ClassName() const override { return "TGraphicControl"; }

    // Paints into the parent's canvas (parent's client coordinates); `clip` is this control's
    // rectangle cut to the parent's client area.
    virtual void PaintTo(QImage& canvas, const QRect& clip) = 0;
};

class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* owner);
    ~TWinControl() override;
    const char* ClassName() const override { return "TWinControl"; }

    QWidget* Handle() const { return m_widget; }
    // The widget that holds this control's children (a page for a tab control's pages).
    virtual QWidget* ClientWidget() const { return m_widget; }

    const std::vector<TControl*>& Controls() const { return m_controls; }
    // The topmost visible windowless control whose rectangle holds `point`, or nullptr.
    TControl* ControlAtPos(const QPoint& point) const;
    // Paints the background and the windowless children into an image of the client area.
    QImage PaintClient(const QSize& size);

    void SetBounds(int left, int top, int width, int height) override;
    void SetVisible(bool visible) override;
    bool ReadProperty(const QString& name, const QJsonValue& value, LayoutReader& reader) override;

    int TabOrder() const { return m_tabOrder; }
    virtual bool CanFocus() const { return false; }

protected:
    // Takes ownership of the widget (deleted with the control).
    void SetHandle(QWidget* widget);
    virtual void InsertChild(TControl* control);
    virtual void RemoveChild(TControl* control);
    virtual QColor ClientBackground() const;

private:
    friend class TControl;
    QWidget* m_widget = nullptr;
    std::vector<TControl*> m_controls;
    int m_tabOrder = -1;
};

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
    bool ReadProperty(const QString& name, const QJsonValue& value, LayoutReader& reader) override;
    void Loaded() override;

protected:
    void FontChanged() override;

private:
    void AdjustBounds();

    QString m_caption;
    bool m_transparent;
    bool m_loading = true;
};

class TImage : public TGraphicControl {
public:
    explicit TImage(TComponent* owner);
    ~TImage() override;
    const char* ClassName() const override { return "TImage"; }

    TJPEGImage* Jpeg() const { return m_jpeg.get(); }
    TPngImage* Png() const { return m_png.get(); }

    void PaintTo(QImage& canvas, const QRect& clip) override;
    bool ReadProperty(const QString& name, const QJsonValue& value, LayoutReader& reader) override;

private:
    std::unique_ptr<TJPEGImage> m_jpeg;
    std::unique_ptr<TPngImage> m_png;
};

class TTabSheet;

class TPageControl : public TWinControl {
public:
    explicit TPageControl(TComponent* owner);
    const char* ClassName() const override { return "TPageControl"; }

    int PageCount() const { return int(m_pages.size()); }
    TTabSheet* Pages(int index) const { return m_pages[std::size_t(index)]; }
    TTabSheet* ActivePage() const;
    void SetActivePage(TTabSheet* page);
    QTabWidget* TabWidget() const;
    bool CanFocus() const override { return Visible(); }
    void SetFocus();

    bool ReadProperty(const QString& name, const QJsonValue& value, LayoutReader& reader) override;
    void Loaded() override;

protected:
    void InsertChild(TControl* control) override;
    void RemoveChild(TControl* control) override;

private:
    std::vector<TTabSheet*> m_pages;
    QString m_activePageName;
};

class TTabSheet : public TWinControl {
public:
    explicit TTabSheet(TComponent* owner);
    const char* ClassName() const override { return "TTabSheet"; }

    const QString& Caption() const { return m_caption; }
    void SetCaption(const QString& caption);
    TPageControl* PageControl() const;

    void SetParent(TWinControl* parent) override;
    // A page fills its tab control's page area; stored bounds are not applied.
    void SetBounds(int left, int top, int width, int height) override;
    bool ReadProperty(const QString& name, const QJsonValue& value, LayoutReader& reader) override;

protected:
    QColor ClientBackground() const override;

private:
    QString m_caption;
};

enum class TBorderStyle { bsSizeable, bsToolWindow };

class TForm : public TWinControl {
public:
    explicit TForm(TComponent* owner);
    ~TForm() override;
    const char* ClassName() const override { return "TForm"; }

    const QString& Caption() const { return m_caption; }
    void SetCaption(const QString& caption);
    int ClientWidth() const { return m_clientWidth; }
    int ClientHeight() const { return m_clientHeight; }
    TBorderStyle BorderStyle() const { return m_borderStyle; }
    int PixelsPerInch() const { return m_pixelsPerInch; }

    TNotifyEvent OnCreate;
    void DoCreate();
    void Show();
    void Close();
    // The window that owns this form's window: the application window for the main form.
    void SetOwnerWindow(QWidget* owner);

    // The form's published methods, bound to events by name when the layout is read.
    void RegisterMethod(const QString& name, TNotifyEvent method);
    TNotifyEvent FindMethod(const QString& name) const;

    // Gives the keyboard focus to the first control in tab order that can take it.
    void FocusFirstControl();

    bool ReadProperty(const QString& name, const QJsonValue& value, LayoutReader& reader) override;
    void Loaded() override;

protected:
    // Reads this form's layout from the resource named after its class (RCDATA).
    void ReadLayout(const QString& resourceName);

private:
    friend class FormWidget;
    void ApplyWindowSettings();
    void ScaleForResolution();

    QString m_caption;
    int m_clientWidth = 0;
    int m_clientHeight = 0;
    int m_designLeft = 0;
    int m_designTop = 0;
    int m_pixelsPerInch = 96;
    int m_textHeight = 13;
    TBorderStyle m_borderStyle = TBorderStyle::bsSizeable;
    QPointer<QWidget> m_ownerWindow;
    std::map<QString, TNotifyEvent> m_methods;
};

} // namespace platform

#pragma once

// A top-level window (TForm) whose controls come from a layout resource named after its class.

#include "platform/forms/control.h"

#include <QKeySequence>
#include <QPointer>

#include <functional>
#include <map>

namespace platform {

// A component with no run-time behaviour of its own (it only marks that visual styles are
// requested).
class TXPManifest : public TComponent {
public:
    using TComponent::TComponent;
    const char* ClassName() const override { return "TXPManifest"; }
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
    // Shows the window in front of the others, restoring a minimised program first.
    void BringToFront();
    void Close();
    // The window that owns this form's window: the application window for the main form.
    void SetOwnerWindow(QWidget* owner);
    // Runs after the window has been closed (its close box, Alt+F4 or Close()).
    void SetCloseHandler(std::function<void()> handler) { m_closeHandler = std::move(handler); }

    // The form's published methods, bound to events by name when the layout is read.
    void RegisterMethod(const QString& name, TNotifyEvent method);
    TNotifyEvent FindMethod(const QString& name) const;

    // Runs `handler` when `keys` are pressed anywhere in this form's window.
    void AddShortcut(const QKeySequence& keys, TNotifyEvent handler);

    // Gives the keyboard focus to the first control in tab order that can take it.
    void FocusFirstControl();

    bool ReadProperty(const QString& name, const QJsonValue& value, PropertyReader& reader) override;
    void Loaded() override;

protected:
    // Reads this form's layout from the resource of that name.
    void ReadLayout(const QString& resourceName);

private:
    friend class FormWidget;
    void ApplyWindowSettings();
    void ScaleForResolution();
    void FitOnScreen();

    QString m_caption;
    int m_clientWidth = 0;
    int m_clientHeight = 0;
    int m_designLeft = 0;
    int m_designTop = 0;
    // The outer size that the window's position was last fitted to the screen for; the frame
    // that a window manager adds is known only after the window is first shown.
    QSize m_fittedOuterSize;
    int m_pixelsPerInch = 96;
    int m_textHeight = 13;
    TBorderStyle m_borderStyle = TBorderStyle::bsSizeable;
    QPointer<QWidget> m_ownerWindow;
    std::map<QString, TNotifyEvent> m_methods;
    std::function<void()> m_closeHandler;
};

} // namespace platform

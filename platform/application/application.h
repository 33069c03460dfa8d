#pragma once

#include "platform/core/dispatch.h"
#include "platform/core/exceptions.h"
#include "platform/core/scoped_override.h"

#include <QIcon>
#include <QString>

#include <exception>
#include <memory>

class QWidget;

namespace platform {

class TForm;
class TaskbarWindow;
class TerminationSignals;

// The one application object: its title, icon, the hidden window that carries the program's
// taskbar entry, the main form, the event loop and the routing of failures to the error box.
class TApplication {
public:
    explicit TApplication(const QString& executablePath);
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    const QString& Title() const { return m_title; }
    const QIcon& Icon() const { return m_icon; }
    // The hidden window that carries the taskbar entry; nullptr on Wayland, where the main form
    // carries it.
    QWidget* ApplicationWindow() const;
    TForm* MainForm() const { return m_mainForm; }

    // Loads the application icon from the program's resources (icon group "MAINICON").
    void Initialize();

    // Creates a form and sets `reference` to it once its constructor has finished, before its
    // OnCreate handler runs (so the handler may use it). Nothing can reach the form through
    // `reference` while it is being constructed: it stays nullptr until then, and stays nullptr
    // when the constructor fails. The first form becomes the main form. A failure while the
    // layout loads is fatal: it is reported and Run() then ends the program with exit code 1.
    template <class FormClass> void CreateForm(FormClass*& reference);

    // Shows the main form and runs the event loop until the main form is closed or the session
    // ends; then destroys the main form. Returns the exit code.
    int Run();

    // Ends the event loop with exit code 0, as closing the main form does; called before the
    // loop runs (from an error box during start-up), it makes Run() end at once with exit code 0.
    void Terminate();

    // Shows a failure that left a handler in the error box; EAbort is shown by nothing.
    void HandleException(std::exception_ptr failure);
    void ShowException(const Exception& e);

    // Destroys the main form and everything it owns (its media device included).
    void DestroyMainForm();

private:
    void FormCreated(TForm* form);
    void ShowFatal(const char* className, const QString& message);

    QString m_executablePath;
    QString m_title;
    QIcon m_icon;
    std::unique_ptr<TaskbarWindow> m_taskbarWindow;
    TForm* m_mainForm = nullptr;
    bool m_fatal = false;
    bool m_terminated = false;
    std::unique_ptr<TerminationSignals> m_terminationSignals;
    ScopedOverride<ErrorSink> m_errorSink;
};

void RaiseOnCreate(TForm* form);

template <class FormClass> void TApplication::CreateForm(FormClass*& reference)
{
    reference = nullptr;
    FormClass* form = nullptr;
    try {
        form = new FormClass(nullptr);
    } catch (const Exception& e) {
        ShowFatal(e.ClassName(), e.Message());
        return;
    } catch (const std::exception& e) {
        ShowFatal("Exception", QString::fromLocal8Bit(e.what()));
        return;
    }
    reference = form;
    RaiseOnCreate(form);
    FormCreated(form);
}

} // namespace platform

#pragma once

#include "platform/exceptions.h"

#include <QIcon>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <new>

class QSocketNotifier;

namespace platform {

class TForm;

// The title as the application forms it from its executable's path: the file name, cut at its
// first full stop, every character after the first lower-cased.
QString TitleFromExecutablePath(const QString& path);

// The message that the error box shows for `e`: the innermost inner exception's message when
// that is not empty, else e's own, with a full stop appended when it ends in a character above
// the full stop.
QString ErrorBoxText(const Exception& e);

// The one application object: its title, icon, the hidden application window that carries the
// program's taskbar entry, the main form, the event loop and the error box.
class TApplication {
public:
    explicit TApplication(const QString& executablePath);
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    const QString& Title() const { return m_title; }
    const QString& ExeName() const { return m_exeName; }
    const QIcon& Icon() const { return m_icon; }
    QWidget* ApplicationWindow() const { return m_applicationWindow.get(); }
    TForm* MainForm() const { return m_mainForm; }

    // Loads the application icon from the current resource module (icon group "MAINICON").
    void Initialize();

    // Creates a form, setting `reference` before its constructor runs and back to nullptr when
    // the constructor fails. The first form becomes the main form. A failure while the layout
    // loads is fatal: it is reported and Run() then ends the program with exit code 1.
    template <class FormClass>
    void CreateForm(FormClass*& reference);

    // Shows the main form and runs the event loop until the main form is closed or the session
    // ends; then destroys the main form. Returns the exit code.
    int Run();

    // Ends the event loop with exit code 0, as closing the main form does.
    void Terminate();

    // Hands the exception being handled (call from a catch block) to the error box.
    void HandleException();
    void ShowException(const Exception& e);

    // Destroys the main form and everything it owns (its media device included).
    void DestroyMainForm();

private:
    void FormCreated(TForm* form);
    void ShowFatal(const char* className, const QString& message);
    void InstallTerminationSignals();

    QString m_exeName;
    QString m_title;
    QIcon m_icon;
    std::unique_ptr<QWidget> m_applicationWindow;
    TForm* m_mainForm = nullptr;
    bool m_fatal = false;
    std::unique_ptr<QSocketNotifier> m_signalNotifier;
};

// The process's application object, created by the entry point.
extern TApplication* Application;

// Runs a handler of the program's code; an exception that leaves it goes to the error box and
// the program goes on. Every place where Qt calls into the program's handlers goes through
// here, so no exception ever crosses Qt's event loop.
template <class Handler>
void Dispatch(Handler&& handler)
{
    try {
        handler();
    } catch (...) {
        if (Application)
            Application->HandleException();
    }
}

void RaiseOnCreate(TForm* form);

template <class FormClass>
void TApplication::CreateForm(FormClass*& reference)
{
    void* memory = ::operator new(sizeof(FormClass));
    reference = static_cast<FormClass*>(memory);
    FormClass* form = nullptr;
    try {
        form = new (memory) FormClass(nullptr);
    } catch (const Exception& e) {
        reference = nullptr;
        ::operator delete(memory);
        ShowFatal(e.ClassName(), e.Message());
        return;
    } catch (const std::exception& e) {
        reference = nullptr;
        ::operator delete(memory);
        ShowFatal("Exception", QString::fromLocal8Bit(e.what()));
        return;
    }
    RaiseOnCreate(form);
    FormCreated(form);
}

} // namespace platform

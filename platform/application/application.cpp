#include "platform/application/application.h"

#include "platform/application/application_icon.h"
#include "platform/application/error_box.h"
#include "platform/application/taskbar_window.h"
#include "platform/application/termination_signals.h"
#include "platform/application/title.h"
#include "platform/forms/font_color.h"
#include "platform/forms/form.h"
#include "platform/system/resource_table.h"

#include <QApplication>

namespace platform {

TApplication::TApplication(const QString& executablePath)
    : m_executablePath(executablePath),
      m_title(TitleFromExecutablePath(executablePath)),
      m_errorSink(DispatchErrorSink(), [this](std::exception_ptr failure) { HandleException(std::move(failure)); })
{
    QApplication::setQuitOnLastWindowClosed(false);
    // Wayland has no way to keep a window off the taskbar: there a helper window would be a
    // second top-level window of its own, so the main form carries the program's entry itself.
    if (!QGuiApplication::platformName().startsWith(u"wayland")) {
        m_taskbarWindow = std::make_unique<TaskbarWindow>();
        m_taskbarWindow->setWindowTitle(m_title);
    }
    EnsureWindowFont();
    // The end of a session ends the program the same orderly way as closing its window.
    m_terminationSignals = std::make_unique<TerminationSignals>([this] { Terminate(); });
}

TApplication::~TApplication()
{
    DestroyMainForm();
    m_terminationSignals.reset();
}

QWidget* TApplication::ApplicationWindow() const
{
    return m_taskbarWindow.get();
}

void TApplication::Initialize()
{
    m_icon = LoadIconGroup(*ProgramResources(), u"MAINICON");
    if (!m_icon.isNull()) {
        QApplication::setWindowIcon(m_icon);
        if (m_taskbarWindow)
            m_taskbarWindow->setWindowIcon(m_icon);
    }
}

void RaiseOnCreate(TForm* form)
{
    Dispatch([form] { form->DoCreate(); });
}

void TApplication::FormCreated(TForm* form)
{
    if (m_mainForm)
        return;
    m_mainForm = form;
    // The main form is owned by the application window, where there is one: a tool window
    // without a taskbar entry of its own. Closing it ends the program.
    form->SetOwnerWindow(m_taskbarWindow.get());
    form->SetCloseHandler([this] { Terminate(); });
    if (m_taskbarWindow)
        m_taskbarWindow->SetMainForm(form);
}

int TApplication::Run()
{
    // The session ended before the loop could run, during an error box at start-up perhaps.
    if (m_terminated)
        return 0;
    if (m_fatal)
        return 1;
    if (!m_mainForm)
        return 0;
    if (m_taskbarWindow)
        m_taskbarWindow->show();
    m_mainForm->Show();
    // The session manager asking to quit closes the main form or ends the loop (Qt's default
    // handling); nothing vetoes it, and the end below is the same either way.
    const int code = QApplication::exec();
    DestroyMainForm();
    if (m_taskbarWindow)
        m_taskbarWindow->hide();
    return code;
}

void TApplication::Terminate()
{
    // Ends whatever loop runs now, the main one or an error box's, and keeps the program from
    // entering the main loop afterwards.
    m_terminated = true;
    QCoreApplication::exit(0);
}

void TApplication::DestroyMainForm()
{
    TForm* form = m_mainForm;
    m_mainForm = nullptr;
    if (m_taskbarWindow)
        m_taskbarWindow->SetMainForm(nullptr);
    delete form;
}

void TApplication::HandleException(std::exception_ptr failure)
{
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    try {
        std::rethrow_exception(std::move(failure));
    } catch (const EAbort&) {
    } catch (const Exception& e) {
        ShowException(e);
    } catch (const std::exception& e) {
        ShowException(Exception(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        ShowException(Exception(QStringLiteral("Unknown exception")));
    }
}

void TApplication::ShowException(const Exception& e)
{
    QString caption = m_taskbarWindow ? m_taskbarWindow->windowTitle() : QString();
    if (caption.isEmpty())
        caption = m_title;
    QWidget* owner = QApplication::activeWindow();
    if (!owner)
        owner = m_mainForm && m_mainForm->Handle()->isVisible() ? m_mainForm->Handle() : ApplicationWindow();
    ShowErrorBox(e, caption, owner);
}

void TApplication::ShowFatal(const char* className, const QString& message)
{
    m_fatal = true;
    ShowFatalErrorBox(className, message, m_executablePath);
}

} // namespace platform

#include "platform/application.h"

#include "platform/controls.h"
#include "platform/font_color.h"
#include "platform/message_box.h"
#include "platform/resources.h"

#include <QApplication>
#include <QBuffer>
#include <QImageReader>
#include <QPixmap>
#include <QCloseEvent>
#include <QFileInfo>
#include <QImage>
#include <QLocale>
#include <QScreen>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

TApplication* Application = nullptr;

namespace {

int g_signalPipe[2] = {-1, -1};

void OnTerminationSignal(int)
{
    const char byte = 1;
    // Only async-signal-safe work here: the event loop picks the byte up.
    [[maybe_unused]] ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

// The hidden application window. It carries the program's one taskbar entry, titled with the
// application's title and showing its icon; the main form is a tool window owned by it, so it
// has no entry of its own. On X11 an unmapped window has no taskbar entry, so this window is
// mapped, but 1 x 1 pixel at the screen's centre, fully transparent and transparent to input,
// and thus never seen. A Close from its taskbar entry closes the main form.
class HiddenApplicationWindow : public QWidget {
public:
    HiddenApplicationWindow()
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowTransparentForInput)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setWindowOpacity(0.0);
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(1, 1);
        if (QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->geometry().center());
    }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        event->ignore();
        if (Application && Application->MainForm())
            Dispatch([] { Application->MainForm()->Close(); });
    }

    // Minimise and restore from the taskbar entry hide and show the main form with it; activating
    // the entry activates the main form.
    void changeEvent(QEvent* event) override
    {
        QWidget::changeEvent(event);
        if (event->type() != QEvent::WindowStateChange || !Application || !Application->MainForm())
            return;
        QWidget* form = Application->MainForm()->Handle();
        if (windowState() & Qt::WindowMinimized) {
            form->hide();
        } else if (!form->isVisible()) {
            form->show();
            form->activateWindow();
        }
    }

    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::WindowActivate && Application && Application->MainForm()) {
            QWidget* form = Application->MainForm()->Handle();
            if (form->isVisible())
                form->activateWindow();
        }
        return QWidget::event(event);
    }
};

} // namespace

QString TitleFromExecutablePath(const QString& path)
{
    QString name = path;
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0)
        name = name.mid(slash + 1);
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    if (name.isEmpty())
        return name;
    const qsizetype firstLength = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    return name.left(firstLength) + QLocale::system().toLower(name.mid(firstLength));
}

QString ErrorBoxText(const Exception& e)
{
    QString message = e.Message();
    const Exception& innermost = e.BaseException();
    if (&innermost != &e && !innermost.Message().isEmpty())
        message = innermost.Message();
    if (!message.isEmpty() && message.back().unicode() > u'.')
        message += QLatin1Char('.');
    return message;
}

TApplication::TApplication(const QString& executablePath)
    : m_exeName(executablePath),
      m_title(TitleFromExecutablePath(executablePath)),
      m_applicationWindow(std::make_unique<HiddenApplicationWindow>())
{
    Application = this;
    QApplication::setQuitOnLastWindowClosed(false);
    m_applicationWindow->setWindowTitle(m_title);
    EnsureWindowFont();
    InstallTerminationSignals();
}

TApplication::~TApplication()
{
    DestroyMainForm();
    if (m_signalNotifier) {
        std::signal(SIGTERM, SIG_DFL);
        std::signal(SIGHUP, SIG_DFL);
        m_signalNotifier.reset();
        ::close(g_signalPipe[0]);
        ::close(g_signalPipe[1]);
        g_signalPipe[0] = g_signalPipe[1] = -1;
    }
    if (Application == this)
        Application = nullptr;
}

void TApplication::Initialize()
{
    if (std::optional<ResourceBytes> icon = HInstance().Find(u"ICON", u"MAINICON")) {
        // Every image of the group, so each size is drawn from its own picture; where a size
        // comes twice (32 and 24 bits per pixel), the first, with its alpha channel, is kept.
        QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(icon->data()), qsizetype(icon->size()));
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer, "ICO");
        QList<QSize> sizes;
        for (int i = 0; i < reader.imageCount(); ++i) {
            if (!reader.jumpToImage(i))
                break;
            const QImage image = reader.read();
            if (!image.isNull() && !sizes.contains(image.size())) {
                sizes.append(image.size());
                m_icon.addPixmap(QPixmap::fromImage(image));
            }
        }
    }
    if (!m_icon.isNull()) {
        QApplication::setWindowIcon(m_icon);
        m_applicationWindow->setWindowIcon(m_icon);
    }
}

void TApplication::InstallTerminationSignals()
{
    // The end of a session (SIGTERM, SIGHUP) ends the program the same orderly way as closing
    // its window: the signal only wakes the event loop, which then terminates.
    if (g_signalPipe[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signalPipe) != 0)
        return;
    m_signalNotifier = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(m_signalNotifier.get(), &QSocketNotifier::activated, [this] {
        char buffer[16];
        while (::read(g_signalPipe[0], buffer, sizeof buffer) > 0) {
        }
        Terminate();
    });
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

void RaiseOnCreate(TForm* form)
{
    Dispatch([form] { form->DoCreate(); });
}

void TApplication::FormCreated(TForm* form)
{
    if (!m_mainForm) {
        m_mainForm = form;
        // The main form is owned by the application window: a tool window without a
        // taskbar entry of its own.
        form->SetOwnerWindow(m_applicationWindow.get());
    }
}

int TApplication::Run()
{
    if (m_fatal)
        return 1;
    if (!m_mainForm)
        return 0;
    m_applicationWindow->show();
    m_mainForm->Show();
    // The session manager asking to quit closes the main form or ends the loop (Qt's default
    // handling); nothing vetoes it, and the end below is the same either way.
    const int code = QApplication::exec();
    DestroyMainForm();
    m_applicationWindow->hide();
    return code;
}

void TApplication::Terminate()
{
    QCoreApplication::exit(0);
}

void TApplication::DestroyMainForm()
{
    TForm* form = m_mainForm;
    m_mainForm = nullptr;
    delete form;
}

void TApplication::HandleException()
{
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    try {
        throw;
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
    MessageBoxRequest request;
    request.text = ErrorBoxText(e);
    request.caption = m_applicationWindow->windowTitle();
    if (request.caption.isEmpty())
        request.caption = m_title;
    request.owner = QApplication::activeWindow();
    if (!request.owner)
        request.owner = m_mainForm && m_mainForm->Handle()->isVisible() ? m_mainForm->Handle()
                                                                        : m_applicationWindow.get();
    request.modality = MessageBoxModality::Application;
    ShowMessageBox(request);
}

void TApplication::ShowFatal(const char* className, const QString& message)
{
    m_fatal = true;
    MessageBoxRequest request;
    request.caption = QStringLiteral("Application Error");
    request.text = QStringLiteral("Exception %1 in module %2.\n%3")
                       .arg(QLatin1StringView(className), QFileInfo(m_exeName).fileName(), message);
    request.owner = nullptr;
    request.modality = MessageBoxModality::Task;
    ShowMessageBox(request);
}

} // namespace platform

// Entry point: the application object, the main window, the event loop, and the orderly end.

#include "app/command_line.h"
#include "platform/application/application.h"
#include "platform/application/display_check.h"
#include "platform/core/scoped_override.h"
#include "platform/core/translations.h"
#include "platform/desktop/accessibility_bus.h"
#include "platform/desktop/program_identity.h"
#include "platform/desktop/scale_variables.h"
#include "platform/desktop/session_bus.h"
#include "platform/desktop/wayland_scale.h"
#include "platform/forms/font_color.h"
#include "platform/media/gst/gst_media_backend.h"
#include "platform/media/gst/warm_up.h"
#include "platform/system/resource_table.h"
#include "resources/embedded.h"
#include "store/recording_store.h"
#include "ui/form1.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    const auto translate = [](const char* context, const char* sourceText) {
        return platform::translate(context, sourceText).toStdString();
    };
    if (const auto answered = app::AnswerCommandLine(argc, argv, translate))
        return *answered;
    if (const auto refused = platform::RefuseWithoutDisplay(argc, argv))
        return *refused;
    // The layout is sized in pixels and scaled by the program itself, to the screen's resolution;
    // Qt's own device-pixel scaling stays off. On a Wayland output of scale 2 or more the
    // resolution comes from that scale, and Qt draws at the output's pixels. The user's scale
    // variables become a resolution too.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    platform::desktop::TranslateScaleVariables(platform::NamedX11Display(argc, argv));
    platform::desktop::PrepareForWaylandOutputScale();

    // Desktop integration: the sound server and the desktop know the program by name and icon;
    // its media controls are offered on the session bus, if there is one, from the first paint.
    // Qt itself never gets the session bus, since it would call it on the user-interface thread
    // and wait there for as long as the bus is silent; the screen-reader bridge gets the answers
    // that the session bus gave while Qt started, from a stand-in bus of the program's own.
    const QString sessionBus = platform::desktop::GuardSessionBus();
    const platform::ScopedOverride mediaControls(ui::MediaControlsBusAddress(), sessionBus);
    platform::desktop::AccessibilityBusLookup accessibilityBus(sessionBus);
    platform::desktop::AnnounceProgram();

    // fontconfig loads while the Qt application connects to the display.
    platform::FontConfigurationPreload fontConfiguration;
    QApplication qtApplication(argc, argv);
    platform::InstallTranslators();
    fontConfiguration.Wait();
    // Before the first widget, which starts the bridge.
    accessibilityBus.OfferToQt();
    // Its devices use the Qt application's event loop, and it outlives the main form, whose media
    // player closes its device on the way out.
    const QString audioSink = QStringLiteral("autoaudiosink");
    platform::media::GstMediaBackend mediaBackend(audioSink);
    const platform::ScopedOverride installedMediaBackend(platform::media::DefaultMediaBackend(), &mediaBackend);
    const platform::ScopedOverride programResources(platform::ProgramResources(), &resources::EmbeddedResources());

    int exitCode = 0;
    {
        platform::TApplication application(QCoreApplication::applicationFilePath());
        application.Initialize();
        application.CreateForm(ui::Form1);
        // Once the window is on screen, GStreamer is readied for the first press, which would
        // otherwise pay for loading its plugin registry; start-up does not wait for it.
        const platform::media::gst::MediaWarmUp mediaWarmUp(ui::Form1 ? ui::Form1->Handle() : nullptr);
        exitCode = application.Run();
        ui::Form1 = nullptr;
    }
    store::ReleaseJokesRoot();
    return exitCode;
}

// The player's start-up, step by step: the same steps as app/main.cpp, in the same order, with a
// time mark after each, sent to bench_startup (bench/common/marks.h), which prints the medians.
// Two steps are split out of the calls that hold them so that they show on their own: the font
// list (otherwise in the application object) and the first page's background (otherwise decoded
// by the first paint). TForm1::FormCreate's four steps are run one by one, as it runs them. After
// the first paint it goes on until the media path is ready, then ends.
//
// Usage: bench_timeline [--no-warm-up]   (run by bench_startup on an X display; --no-warm-up times
//                                         GStreamer's bare initialisation after the paint instead)

#include "bench/common/marks.h"
#include "catalogue/catalogue.h"
#include "platform/application/application.h"
#include "platform/core/scoped_override.h"
#include "platform/forms/font_color.h"
#include "platform/forms/graphic_controls.h"
#include "platform/forms/page_control.h"
#include "platform/graphics/jpeg_image.h"
#include "platform/graphics/png_image.h"
#include "platform/media/gst/gst_media_backend.h"
#include "platform/media/gst/warm_up.h"
#include "platform/system/resource_table.h"
#include "resources/embedded.h"
#include "store/recording_store.h"
#include "ui/form1.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <gst/gst.h>

#include <cstring>
#include <functional>

namespace {

class TimedForm1 : public ui::TForm1 {
public:
    explicit TimedForm1(platform::TComponent* owner) : ui::TForm1(owner)
    {
        bench::Mark("layout: controls, captions, button pictures");
        ui::Form1 = this;
        OnCreate = [this](platform::TObject*) {
            store::UnpackRecordings();
            bench::Mark("FormCreate 1: unpack");
            ui::StyleTitles(*this);
            bench::Mark("FormCreate 2: title styling");
            store::SetJokesRoot();
            MediaPlayer1()->SetVisible(false);
            bench::Mark("FormCreate 3, 4: JokesRoot, player hidden");
        };
    }
};

// Calls `then` once, from the event loop, after the first paint of anything inside `window`.
class FirstPaint : public QObject {
public:
    FirstPaint(QWidget* window, std::function<void()> then) : m_window(window), m_then(std::move(then))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (m_then && event->type() == QEvent::Paint && watched->isWidgetType()
            && (watched == m_window || m_window->isAncestorOf(static_cast<QWidget*>(watched)))) {
            QCoreApplication::instance()->removeEventFilter(this);
            QTimer::singleShot(0, this, std::exchange(m_then, nullptr));
        }
        return false;
    }

private:
    QWidget* m_window;
    std::function<void()> m_then;
};

// For scale, once the window is up: the layout decodes its two button pictures once per button.
void DecodeButtonsAgain()
{
    for (int i = 0; i < catalogue::kJokeCount; ++i) {
        for (const char* name : {"BUTTON_PLAY", "BUTTON_STOP"}) {
            const platform::TResourceStream stream(*platform::ProgramResources(), QString::fromLatin1(name),
                                                   QStringLiteral("PICTURE"));
            const platform::TPngImage picture(stream.Bytes());
        }
    }
    bench::Mark("for scale, after it all: the 136 button pictures of the layout decoded again");
}

} // namespace

int main(int argc, char** argv)
{
    bench::Mark("fork to main: loading and linking the libraries, static initialisers");
    const bool warmUp = !(argc > 1 && std::strcmp(argv[1], "--no-warm-up") == 0);
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication qtApplication(argc, argv);
    bench::Mark("Qt application: platform plugin, X connection");
    const QString audioSink = QStringLiteral("autoaudiosink");
    platform::media::GstMediaBackend mediaBackend(audioSink);
    const platform::ScopedOverride installedMediaBackend(platform::media::DefaultMediaBackend(), &mediaBackend);
    const platform::ScopedOverride programResources(platform::ProgramResources(), &resources::EmbeddedResources());
    bench::Mark("media back end, resource table");

    {
        platform::EnsureWindowFont();
        bench::Mark("fonts: fontconfig's configuration, the font list");
        platform::TApplication application(QCoreApplication::applicationFilePath());
        bench::Mark("application object, taskbar window");
        application.Initialize();
        bench::Mark("resources: the application icon");
        TimedForm1* form = nullptr;
        application.CreateForm(form);
        if (!form)
            return 1;
        for (platform::TControl* control : form->PageControl1()->ActivePage()->Controls()) {
            if (auto* image = dynamic_cast<platform::TImage*>(control); image && image->Jpeg())
                image->Jpeg()->Decoded();
        }
        bench::Mark("pictures: the first page's background decoded");

        QTimer::singleShot(0, [] { bench::Mark("windows shown: created and mapped"); });
        std::unique_ptr<platform::media::gst::MediaWarmUp> mediaWarmUp;
        if (warmUp) {
            mediaWarmUp = std::make_unique<platform::media::gst::MediaWarmUp>(
                form->Handle(), store::PlayPath(catalogue::Jokes().front()), audioSink);
            mediaWarmUp->SetFinishedHandler([] {
                bench::Mark("after the paint: media path ready (GStreamer, plugins, audio server)");
                DecodeButtonsAgain();
                QCoreApplication::exit(0);
            });
        }
        // Installed after the warm-up's own watch, so that this mark comes before its first step.
        const FirstPaint firstPaint(form->Handle(), [warmUp] {
            bench::Mark("first paint, flushed to the X server");
            if (!warmUp) {
                gst_init(nullptr, nullptr);
                bench::Mark("after the paint: GStreamer's initialisation alone");
                DecodeButtonsAgain();
                QCoreApplication::exit(0);
            }
        });
        application.Run();
        ui::Form1 = nullptr;
    }
    store::ReleaseJokesRoot();
    bench::SendMarks();
    return 0;
}

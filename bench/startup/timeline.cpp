// The player's start-up, step by step: the same steps as app/main.cpp, in the same order, with a
// time mark after each, sent to bench_startup (bench/common/marks.h), which prints the medians.
// Two steps are split out of the calls that hold them so that they show on their own: the font
// list (otherwise in the application object) and the first page's background (otherwise decoded
// by the first paint). TForm1::FormCreate's four steps are run one by one, as it runs them. After
// the first paint it goes on until GStreamer is readied (platform/media/gst/warm_up.h), then ends.
//
// Usage: bench_timeline   (run by bench_startup on an X display)

#include "bench/common/marks.h"
#include "platform/application/application.h"
#include "platform/core/scoped_override.h"
#include "platform/forms/font_color.h"
#include "platform/forms/graphic_controls.h"
#include "platform/forms/page_control.h"
#include "platform/graphics/jpeg_image.h"
#include "platform/media/gst/gst_media_backend.h"
#include "platform/media/gst/warm_up.h"
#include "platform/system/resource_table.h"
#include "resources/embedded.h"
#include "store/recording_store.h"
#include "ui/form1.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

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

} // namespace

int main(int argc, char** argv)
{
    bench::Mark("fork to main: loading and linking the libraries, static initialisers");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    platform::FontConfigurationPreload fontConfiguration;
    QApplication qtApplication(argc, argv);
    bench::Mark("Qt application: platform plugin, X connection (fontconfig loading alongside)");
    fontConfiguration.Wait();
    bench::Mark("fontconfig: the rest of its loading");
    const QString audioSink = QStringLiteral("autoaudiosink");
    platform::media::GstMediaBackend mediaBackend(audioSink);
    const platform::ScopedOverride installedMediaBackend(platform::media::DefaultMediaBackend(), &mediaBackend);
    const platform::ScopedOverride programResources(platform::ProgramResources(), &resources::EmbeddedResources());
    bench::Mark("media back end, resource table");

    {
        platform::EnsureWindowFont();
        bench::Mark("fonts: Qt's font list, the window font");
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
        bench::Mark("pictures: the first page's background, decoded alongside since the layout");

        QTimer::singleShot(0, [] { bench::Mark("windows shown: created and mapped"); });
        platform::media::gst::MediaWarmUp mediaWarmUp(form->Handle());
        mediaWarmUp.SetFinishedHandler([] {
            bench::Mark("after the paint: GStreamer and its plugin registry readied");
            QCoreApplication::exit(0);
        });
        // Installed after the warm-up's own watch, so that this mark comes before its step.
        const FirstPaint firstPaint(form->Handle(), [] { bench::Mark("first paint, flushed to the X server"); });
        application.Run();
        ui::Form1 = nullptr;
    }
    store::ReleaseJokesRoot();
    bench::SendMarks();
    return 0;
}

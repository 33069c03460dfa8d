#include "platform/media/gst/warm_up.h"

#include "platform/media/gst/handles.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

namespace platform::media::gst {
namespace {

// A local file prerolls in well under a second; the limit only ends a wait that nothing answers.
constexpr int kPrerollTimeoutMs = 10000;

bool IsWithin(const QObject* object, const QObject* ancestor)
{
    for (; object; object = object->parent()) {
        if (object == ancestor)
            return true;
    }
    return false;
}

} // namespace

struct MediaWarmUp::Steps : QObject {
    Steps(QObject* window, QString sample, QString sink)
        : m_window(window), m_samplePath(std::move(sample)), m_sinkDescription(std::move(sink))
    {
        // The first paint may reach any widget of the window first, so the whole application is
        // watched, only until then.
        if (m_window)
            QCoreApplication::instance()->installEventFilter(this);
    }

    ~Steps() override
    {
        if (m_window && !m_started)
            QCoreApplication::instance()->removeEventFilter(this);
        StopPreroll(false);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!m_started && event->type() == QEvent::Paint && IsWithin(watched, m_window)) {
            m_started = true;
            QCoreApplication::instance()->removeEventFilter(this);
            // The paint in progress and its flush to the screen finish first.
            QTimer::singleShot(0, this, [this] { Initialise(); });
        }
        return false;
    }

    void Initialise()
    {
        if (!gst_is_initialized())
            gst_init(nullptr, nullptr);
        QTimer::singleShot(0, this, [this] { StartPreroll(); });
    }

    // playbin as a device builds it, audio only, but into a fake sink: no sound, no output.
    void StartPreroll()
    {
        // The output is opened in the next turn of the loop, while the file prerolls.
        QTimer::singleShot(0, this, [this] { OpenAndCloseOutput(); });
        const QByteArray fileName = QFile::encodeName(m_samplePath);
        if (m_samplePath.isEmpty() || !QFile::exists(m_samplePath))
            return PrerollDone();
        const StringHandle uri(gst_filename_to_uri(fileName.constData(), nullptr));
        m_pipeline = RefSink(gst_element_factory_make("playbin", nullptr));
        GstElement* fakeSink = gst_element_factory_make("fakesink", nullptr);
        if (!uri || !m_pipeline || !fakeSink) {
            if (fakeSink)
                gst_object_unref(gst_object_ref_sink(fakeSink));
            return PrerollDone();
        }
        g_object_set(m_pipeline.get(), "uri", uri.get(), "audio-sink", fakeSink, nullptr);
        gst_util_set_object_arg(G_OBJECT(m_pipeline.get()), "flags", "audio");
        m_bus.reset(gst_element_get_bus(m_pipeline.get()));
        GPollFD pollFd{};
        gst_bus_get_pollfd(m_bus.get(), &pollFd);
        m_busNotifier = std::make_unique<QSocketNotifier>(pollFd.fd, QSocketNotifier::Read);
        QObject::connect(m_busNotifier.get(), &QSocketNotifier::activated, this, [this] { ReadBus(); });
        m_timeout.setSingleShot(true);
        QObject::connect(&m_timeout, &QTimer::timeout, this, [this] { PrerollDone(); });
        m_timeout.start(kPrerollTimeoutMs);
        if (gst_element_set_state(m_pipeline.get(), GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE)
            PrerollDone();
    }

    void ReadBus()
    {
        while (m_bus) {
            const MessageHandle message(gst_bus_pop(m_bus.get()));
            if (!message)
                return;
            const GstMessageType type = GST_MESSAGE_TYPE(message.get());
            if (type == GST_MESSAGE_ERROR || type == GST_MESSAGE_EOS
                || (type == GST_MESSAGE_ASYNC_DONE && GST_MESSAGE_SRC(message.get()) == GST_OBJECT(m_pipeline.get())))
                PrerollDone();
        }
    }

    void PrerollDone()
    {
        StopPreroll(true);
        m_prerolled = true;
        FinishIfDone();
    }

    // Elements go back to NULL before their last reference goes; this joins the streaming thread.
    // From the event loop the bus's notifier may be the one calling, so it goes a turn later.
    void StopPreroll(bool fromEventLoop)
    {
        m_timeout.stop();
        if (m_busNotifier && fromEventLoop) {
            m_busNotifier->setEnabled(false);
            m_busNotifier.release()->deleteLater();
        }
        m_busNotifier.reset();
        m_bus.reset();
        if (m_pipeline)
            gst_element_set_state(m_pipeline.get(), GST_STATE_NULL);
        m_pipeline.reset();
    }

    // READY is as far as an audio sink goes without a stream: it has found its device and
    // connected to the audio server.
    void OpenAndCloseOutput()
    {
        const QByteArray description = m_sinkDescription.toUtf8();
        ElementHandle sink(
            RefSink(GST_ELEMENT(gst_parse_bin_from_description(description.constData(), TRUE, nullptr))));
        if (sink) {
            gst_element_set_state(sink.get(), GST_STATE_READY);
            gst_element_set_state(sink.get(), GST_STATE_NULL);
        }
        m_outputOpened = true;
        FinishIfDone();
    }

    void FinishIfDone()
    {
        if (m_finished || !m_prerolled || !m_outputOpened)
            return;
        m_finished = true;
        if (m_onFinished)
            m_onFinished();
    }

    QObject* m_window;
    QString m_samplePath;
    QString m_sinkDescription;
    bool m_started = false;
    bool m_prerolled = false;
    bool m_outputOpened = false;
    bool m_finished = false;
    std::function<void()> m_onFinished;

    ElementHandle m_pipeline;
    BusHandle m_bus;
    std::unique_ptr<QSocketNotifier> m_busNotifier;
    QTimer m_timeout;
};

MediaWarmUp::MediaWarmUp(QObject* window, QString samplePath, QString audioSinkDescription)
    : m_steps(std::make_unique<Steps>(window, std::move(samplePath), std::move(audioSinkDescription)))
{
}

MediaWarmUp::~MediaWarmUp() = default;

bool MediaWarmUp::Finished() const
{
    return m_steps->m_finished;
}

void MediaWarmUp::SetFinishedHandler(std::function<void()> handler)
{
    m_steps->m_onFinished = std::move(handler);
}

} // namespace platform::media::gst

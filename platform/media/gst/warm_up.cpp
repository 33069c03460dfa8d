#include "platform/media/gst/warm_up.h"

#include "platform/media/gst/initialise.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <gst/gst.h>

#include <thread>

namespace platform::media::gst {
namespace {

// What a press makes of an MP3 file: playbin with its source, type finder, tag reader, parser,
// decoder and the converters in front of the output, and the tag injector that names the stream.
constexpr const char* kPressElements[] = {
    "playbin",        "uridecodebin", "decodebin",     "filesrc", "typefind",      "id3demux", "mpegaudioparse",
    "mpg123audiodec", "audioconvert", "audioresample", "volume",  "autoaudiosink", "taginject"};
// The type finder that recognises the recordings by their ID3v2 tag.
constexpr const char* kRecordingTypeFinder = "application/x-id3v2";

// Makes and drops one element of each kind a press makes, which loads their plugins and readies
// their classes. autoaudiosink chooses its output only when it starts, so the output that it would
// choose, the audio sink of the highest rank, is made too.
void PreloadPressElements()
{
    for (const char* name : kPressElements) {
        if (GstElement* element = gst_element_factory_make(name, nullptr))
            gst_object_unref(gst_object_ref_sink(element));
    }
    if (GstPluginFeature* typeFinder = gst_registry_lookup_feature(gst_registry_get(), kRecordingTypeFinder)) {
        if (GstPluginFeature* loaded = gst_plugin_feature_load(typeFinder))
            gst_object_unref(loaded);
        gst_object_unref(typeFinder);
    }
    GList* sinks = gst_element_factory_list_get_elements(
        GST_ELEMENT_FACTORY_TYPE_SINK | GST_ELEMENT_FACTORY_TYPE_MEDIA_AUDIO, GST_RANK_MARGINAL);
    sinks = g_list_sort(sinks, gst_plugin_feature_rank_compare_func);
    if (sinks) {
        if (GstElement* sink = gst_element_factory_create(GST_ELEMENT_FACTORY(sinks->data), nullptr))
            gst_object_unref(gst_object_ref_sink(sink));
    }
    gst_plugin_feature_list_free(sinks);
}

bool IsWithin(const QObject* object, const QObject* ancestor)
{
    for (; object; object = object->parent()) {
        if (object == ancestor)
            return true;
    }
    return false;
}

} // namespace

struct MediaWarmUp::Watch : QObject {
    explicit Watch(QObject* window) : m_window(window)
    {
        // The first paint may reach any widget of the window first, so the whole application is
        // watched, only until then.
        if (m_window)
            QCoreApplication::instance()->installEventFilter(this);
    }

    ~Watch() override
    {
        if (m_window && !m_started)
            QCoreApplication::instance()->removeEventFilter(this);
        if (m_preload.joinable())
            m_preload.join();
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
        InitialiseGStreamer();
        m_finished = true;
        // Off this thread: the window goes on answering while the plugins load, and a press in
        // the meantime only waits for what it needs of them.
        m_preload = std::thread(PreloadPressElements);
        if (m_onFinished)
            m_onFinished();
    }

    QObject* m_window;
    std::thread m_preload;
    bool m_started = false;
    bool m_finished = false;
    std::function<void()> m_onFinished;
};

MediaWarmUp::MediaWarmUp(QObject* window) : m_watch(std::make_unique<Watch>(window)) { }

MediaWarmUp::~MediaWarmUp() = default;

bool MediaWarmUp::Finished() const
{
    return m_watch->m_finished;
}

void MediaWarmUp::SetFinishedHandler(std::function<void()> handler)
{
    m_watch->m_onFinished = std::move(handler);
}

} // namespace platform::media::gst

#include "platform/media/gst/output_stream.h"

#include "platform/media/gst/pipewire_sinks.h"

namespace platform::media::gst {
namespace {

// The name of the sink that module-always-sink loads when no other sink is left; PipeWire's
// PulseAudio layer loads the same module by default and names its null sink alike.
constexpr const char* kDummyOutputName = "auto_null";

bool IsMadeBy(GstElement* element, const char* factoryName)
{
    GstElementFactory* factory = gst_element_get_factory(element);
    return factory && g_str_equal(GST_OBJECT_NAME(factory), factoryName);
}

// The sink made by `factoryName` that plays for `audioSink`, itself or inside it, with a
// reference; or none.
GstElement* FindSinkMadeBy(GstElement* audioSink, const char* factoryName)
{
    if (IsMadeBy(audioSink, factoryName))
        return static_cast<GstElement*>(gst_object_ref(audioSink));
    if (!GST_IS_BIN(audioSink))
        return nullptr;
    GstElement* found = nullptr;
    GstIterator* elements = gst_bin_iterate_recurse(GST_BIN(audioSink));
    GValue item = G_VALUE_INIT;
    while (!found && gst_iterator_next(elements, &item) == GST_ITERATOR_OK) {
        auto* element = GST_ELEMENT(g_value_get_object(&item));
        if (IsMadeBy(element, factoryName))
            found = static_cast<GstElement*>(gst_object_ref(element));
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(elements);
    return found;
}

// Whether a pulse sink's stream went to the stand-in null sink. Reading the property asks the
// server which sink holds the stream.
bool OnDummyOutput(GstElement* pulse)
{
    gchar* current = nullptr;
    g_object_get(pulse, "current-device", &current, nullptr);
    const bool dummy = current && g_str_equal(current, kDummyOutputName);
    g_free(current);
    return dummy;
}

// Whether PipeWire shows no sink at all, or is gone. WirePlumber leaves a stream with no sink
// unlinked and, unless the stream is new, says nothing; pipewiresink drops the sound of an
// unlinked stream, and of one whose PipeWire was killed, and reports no error. A PipeWire that
// does not answer in time counts as having a sink: the silence watch covers a hung one.
bool PipeWireHasNoSink()
{
    constexpr std::chrono::milliseconds kAnswerLimit{1000};
    const std::optional<int> sinks = CountPipeWireSinks(kAnswerLimit);
    return sinks && *sinks == 0;
}

// taginject's "tags" text for a title.
QByteArray TitleTag(const QByteArray& title)
{
    QByteArray tag = "title=\"";
    for (const char c : title) {
        if (c == '"' || c == '\\')
            tag += '\\';
        tag += c;
    }
    return tag + '"';
}

void SetStreamProperties(GstElement* element, const char* title)
{
    if (!g_object_class_find_property(G_OBJECT_GET_CLASS(element), "stream-properties"))
        return;
    GstStructure* properties = gst_structure_new("stream-properties", "media.title", G_TYPE_STRING, title, nullptr);
    // PipeWire's own sink names its stream after the program unless told otherwise; the pulse
    // sink names it after the title tag (see NameTheStream).
    if (IsMadeBy(element, "pipewiresink"))
        gst_structure_set(properties, "media.name", G_TYPE_STRING, title, nullptr);
    g_object_set(element, "stream-properties", properties, nullptr);
    gst_structure_free(properties);
}

void SetStreamPropertiesOnAdded(GstBin*, GstBin*, GstElement* element, gpointer title)
{
    SetStreamProperties(element, static_cast<const char*>(title));
}

} // namespace

bool FellBackToFakeSink(GstElement* audioSink)
{
    if (!GST_IS_BIN(audioSink))
        return false;
    bool fake = false;
    GstIterator* elements = gst_bin_iterate_recurse(GST_BIN(audioSink));
    GValue item = G_VALUE_INIT;
    while (!fake && gst_iterator_next(elements, &item) == GST_ITERATOR_OK) {
        auto* element = GST_ELEMENT(g_value_get_object(&item));
        GstElementFactory* factory = gst_element_get_factory(element);
        GstObject* parent = gst_object_get_parent(GST_OBJECT(element));
        if (factory && parent && GST_IS_ELEMENT(parent)) {
            GstElementFactory* parentFactory = gst_element_get_factory(GST_ELEMENT(parent));
            fake = g_str_equal(GST_OBJECT_NAME(factory), "fakesink") && parentFactory
                && g_str_equal(GST_OBJECT_NAME(parentFactory), "autoaudiosink");
        }
        if (parent)
            gst_object_unref(parent);
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(elements);
    return fake;
}

bool AcceptsNoFormat(GstElement* audioSink)
{
    GstPad* pad = gst_element_get_static_pad(audioSink, "sink");
    if (!pad)
        return false;
    GstCaps* caps = gst_pad_query_caps(pad, nullptr);
    const bool none = caps && gst_caps_is_empty(caps);
    if (caps)
        gst_caps_unref(caps);
    gst_object_unref(pad);
    return none;
}

bool PlaysToNoSink(GstElement* audioSink)
{
    if (GstElement* pulse = FindSinkMadeBy(audioSink, "pulsesink")) {
        const bool dummy = OnDummyOutput(pulse);
        gst_object_unref(pulse);
        return dummy;
    }
    if (GstElement* pipewire = FindSinkMadeBy(audioSink, "pipewiresink")) {
        gst_object_unref(pipewire);
        return PipeWireHasNoSink();
    }
    return false;
}

void NameTheStream(GstElement* playbin, const QString& title)
{
    const QByteArray utf8 = title.toUtf8();
    if (utf8.isEmpty())
        return;
    // The pulse sink names its stream after the stream's title tag, and takes media.title from its
    // stream properties when the stream is created; both are set, since either alone leaves one
    // of them as the sink's own default.
    if (GstElement* titler = gst_element_factory_make("taginject", nullptr)) {
        g_object_set(titler, "tags", TitleTag(utf8).constData(), nullptr);
        g_object_set(playbin, "audio-filter", titler, nullptr);
    }
    g_signal_connect_data(
        playbin, "deep-element-added", G_CALLBACK(SetStreamPropertiesOnAdded), g_strdup(utf8.constData()),
        [](gpointer data, GClosure*) { g_free(data); }, GConnectFlags(0));
}

void SettleBeforeFirstRender(GstElement* audioSink)
{
    GstElement* pipewire = FindSinkMadeBy(audioSink, "pipewiresink");
    if (!pipewire)
        return;
    constexpr gint64 kSettle = 40 * GST_MSECOND;
    g_object_set(pipewire, "ts-offset", kSettle, nullptr);
    gst_object_unref(pipewire);
}

void NameTheSinkStream(GstElement* sink, const QString& title)
{
    const QByteArray utf8 = title.toUtf8();
    if (!utf8.isEmpty())
        SetStreamProperties(sink, utf8.constData());
}

} // namespace platform::media::gst

#include "platform/media/gst/output_stream.h"

namespace platform::media::gst {
namespace {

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

void SetStreamProperties(GstBin*, GstBin*, GstElement* element, gpointer title)
{
    if (!g_object_class_find_property(G_OBJECT_GET_CLASS(element), "stream-properties"))
        return;
    GstStructure* properties = gst_structure_new("stream-properties", "media.title", G_TYPE_STRING,
                                                 static_cast<const char*>(title), nullptr);
    g_object_set(element, "stream-properties", properties, nullptr);
    gst_structure_free(properties);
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
        playbin, "deep-element-added", G_CALLBACK(SetStreamProperties), g_strdup(utf8.constData()),
        [](gpointer data, GClosure*) { g_free(data); }, GConnectFlags(0));
}

} // namespace platform::media::gst

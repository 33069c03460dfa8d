/*
 * Turns what GStreamer reports into the error codes and texts a device gives its caller.
 * DevicePipeline::HandleMessage passes each missing-plugin structure to MissingMp3Element and the
 * first error to CodeForError. The two results are joined there: kFileDamaged becomes kNoDecoder
 * once a missing element is known, with the text from MissingPluginText. ErrorTexts::Find then
 * answers with a recorded text if there is one and with the fixed text of the code otherwise.
 */
#include "platform/media/gst/error_mapping.h"

#include "platform/core/translations.h"

#include <array>

namespace platform::media::gst {
namespace {

struct PluginPackage {
    const char* element;
    const char* package;
};

// The elements that playing the recordings needs, by the Debian package that holds them.
constexpr std::array kPluginPackages{
    PluginPackage{"playbin", "gstreamer1.0-plugins-base"},
    PluginPackage{"uridecodebin", "gstreamer1.0-plugins-base"},
    PluginPackage{"decodebin", "gstreamer1.0-plugins-base"},
    PluginPackage{"typefind", "gstreamer1.0-plugins-base"},
    PluginPackage{"audioconvert", "gstreamer1.0-plugins-base"},
    PluginPackage{"audioresample", "gstreamer1.0-plugins-base"},
    PluginPackage{"volume", "gstreamer1.0-plugins-base"},
    PluginPackage{"autoaudiosink", "gstreamer1.0-plugins-good"},
    PluginPackage{"id3demux", "gstreamer1.0-plugins-good"},
    PluginPackage{"mpegaudioparse", "gstreamer1.0-plugins-good"},
    PluginPackage{"mpg123audiodec", "gstreamer1.0-plugins-good"},
    PluginPackage{"pulsesink", "gstreamer1.0-pulseaudio"},
};

bool AbsentFromRegistry(const char* element)
{
    // The lookup returns a reference of its own, released at once; afterwards the pointer is only
    // compared with null.
    GstElementFactory* factory = gst_element_factory_find(element);
    if (factory)
        gst_object_unref(factory);
    return factory == nullptr;
}

// decodebin asks for MP3 caps as it last saw them, which may be before the parser even when it is
// the decoder that is missing; the registry says which of the two is really absent.
const char* Mp3ElementMissing(bool parsed)
{
    // With both elements absent the parser is named, and the decoder is named only once the parser
    // is registered.
    if (AbsentFromRegistry("mpegaudioparse"))
        return "mpegaudioparse";
    if (AbsentFromRegistry("mpg123audiodec"))
        return "mpg123audiodec";
    // Both are registered, so the caps decide: parsed ones have been through a parser already,
    // which leaves the decoder.
    return parsed ? "mpg123audiodec" : "mpegaudioparse";
}

} // namespace

ErrorCode CodeForError(const GError& error, GstObject* source, GstElement* audioSink)
{
    // This test comes before the domains because a sink can post resource errors too, and a
    // NOT_FOUND from it would otherwise read as a missing recording. The ancestor test is needed
    // since the sink may be a bin, whose errors come from an element inside it.
    if (source && audioSink
        && (source == GST_OBJECT(audioSink) || gst_object_has_as_ancestor(source, GST_OBJECT(audioSink))))
        return kNoAudioOutput;

    // Codes are numbered separately within each domain, so a code means nothing until its domain
    // has matched.
    if (error.domain == GST_RESOURCE_ERROR) {
        switch (error.code) {
        case GST_RESOURCE_ERROR_NOT_FOUND: return kFileNotFound;
        case GST_RESOURCE_ERROR_OPEN_READ:
        case GST_RESOURCE_ERROR_OPEN_READ_WRITE:
        case GST_RESOURCE_ERROR_READ:
        case GST_RESOURCE_ERROR_SEEK:
        case GST_RESOURCE_ERROR_NOT_AUTHORIZED: return kFileUnreadable;
        default: return kInternal;
        }
    }
    // What the file holds is not something that can be played: a missing decoder for what it
    // claims to be counts the same, unless it is the MP3 decoder itself (see the device's
    // handling of missing-plugin messages).
    if (error.domain == GST_STREAM_ERROR) {
        switch (error.code) {
        case GST_STREAM_ERROR_CODEC_NOT_FOUND:
        case GST_STREAM_ERROR_WRONG_TYPE:
        case GST_STREAM_ERROR_NOT_IMPLEMENTED:
        case GST_STREAM_ERROR_TYPE_NOT_FOUND:
        case GST_STREAM_ERROR_DECODE:
        case GST_STREAM_ERROR_DEMUX:
        case GST_STREAM_ERROR_FORMAT:
        case GST_STREAM_ERROR_DECRYPT:
        case GST_STREAM_ERROR_DECRYPT_NOKEY:
        case GST_STREAM_ERROR_FAILED: return kFileDamaged;
        default: return kInternal;
        }
    }
    if (error.domain == GST_CORE_ERROR && error.code == GST_CORE_ERROR_MISSING_PLUGIN)
        return kFileDamaged;
    return kInternal;
}

QString MissingPluginText(const QString& element)
{
    // An element outside the table is still named, only without a package.
    for (const PluginPackage& known : kPluginPackages) {
        if (element == QLatin1StringView(known.element))
            return QStringLiteral("A GStreamer plugin is missing: %1 (package %2).")
                .arg(element, QLatin1StringView(known.package));
    }
    return QStringLiteral("A GStreamer plugin is missing: %1.").arg(element);
}

std::optional<QString> MissingMp3Element(const GstStructure& missingPlugin)
{
    const gchar* type = gst_structure_get_string(&missingPlugin, "type");
    if (!type)
        return std::nullopt;
    // The type settles what "detail" holds: a string for an element, caps for a decoder. An
    // element's name is returned as it stands, whether or not it has to do with MP3.
    if (g_str_equal(type, "element")) {
        if (const gchar* name = gst_structure_get_string(&missingPlugin, "detail"))
            return QString::fromUtf8(name);
        return std::nullopt;
    }
    if (!g_str_equal(type, "decoder"))
        return std::nullopt;
    GstCaps* caps = nullptr;
    // The caps come out with a reference that this function owns, so from here on every path must
    // reach the unref below.
    if (!gst_structure_get(&missingPlugin, "detail", GST_TYPE_CAPS, &caps, nullptr) || !caps)
        return std::nullopt;
    std::optional<QString> element;
    // Empty and ANY caps have no structure at index 0 to read.
    if (!gst_caps_is_empty(caps) && !gst_caps_is_any(caps)) {
        const GstStructure* wanted = gst_caps_get_structure(caps, 0);
        const QLatin1StringView media(gst_structure_get_name(wanted));
        // Caps without a "parsed" field leave this FALSE, so audio/mpeg without it gives
        // mpegaudioparse when both elements are registered.
        gboolean parsed = FALSE;
        gst_structure_get_boolean(wanted, "parsed", &parsed);
        if (media == QLatin1StringView("audio/mpeg"))
            element = QString::fromLatin1(Mp3ElementMissing(parsed));
        else if (media == QLatin1StringView("application/x-id3"))
            element = QStringLiteral("id3demux");
    }
    gst_caps_unref(caps);
    // Still empty for any other media type, so the error that follows stays kFileDamaged.
    return element;
}

// MissingFileText and DevicePipeline::GiveUp dereference the result unchecked, so kFileNotFound
// and kNotResponding must keep a text here.
std::optional<QString> FixedErrorText(ErrorCode error)
{
    switch (error) {
    case kNoError: return platform::translate("Media", "The call completed successfully.");
    case kInvalidDevice: return platform::translate("Media", "The media device is not open.");
    case kNoAudioOutput: return platform::translate("Media", "No audio output is available.");
    case kNoDecoder: return platform::translate("Media", "A GStreamer plugin that plays MP3 files is missing.");
    case kFileNotFound: return platform::translate("Media", "The recording file is missing.");
    case kNotResponding: return platform::translate("Media", "The audio output does not respond.");
    case kInternal: return platform::translate("Media", "The media system failed.");
    case kNotAFile: return platform::translate("Media", "The recording is not a regular file.");
    case kFileUnreadable: return platform::translate("Media", "The recording file cannot be read.");
    case kFileDamaged: return platform::translate("Media", "The recording file is damaged or is not an MP3 file.");
    default: return std::nullopt;
    }
}

QString MissingFileText(const QString& path)
{
    if (path.isEmpty())
        return *FixedErrorText(kFileNotFound);
    return platform::translate("Media", "The recording file \"%1\" is missing.").arg(path);
}

std::optional<QString> ErrorTexts::Find(ErrorCode error) const
{
    // A recorded text goes first because it can name the very file or plugin, which the fixed one
    // cannot.
    if (const auto recorded = m_recorded.find(error); recorded != m_recorded.end())
        return recorded->second;
    return FixedErrorText(error);
}

} // namespace platform::media::gst

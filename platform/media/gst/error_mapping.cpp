#include "platform/media/gst/error_mapping.h"

namespace platform::media::gst {

ErrorCode CodeForError(const GError& error, GstObject* source, GstElement* audioSink)
{
    if (source && audioSink
        && (source == GST_OBJECT(audioSink) || gst_object_has_as_ancestor(source, GST_OBJECT(audioSink))))
        return kNoAudioOutput;

    if (error.domain == GST_RESOURCE_ERROR) {
        switch (error.code) {
        case GST_RESOURCE_ERROR_NOT_FOUND:
            return kFileNotFound;
        case GST_RESOURCE_ERROR_OPEN_READ:
        case GST_RESOURCE_ERROR_OPEN_READ_WRITE:
        case GST_RESOURCE_ERROR_READ:
        case GST_RESOURCE_ERROR_SEEK:
        case GST_RESOURCE_ERROR_NOT_AUTHORIZED:
            return kFileUnreadable;
        default:
            return kInternal;
        }
    }
    if (error.domain == GST_STREAM_ERROR) {
        switch (error.code) {
        case GST_STREAM_ERROR_CODEC_NOT_FOUND:
        case GST_STREAM_ERROR_WRONG_TYPE:
        case GST_STREAM_ERROR_NOT_IMPLEMENTED:
            return kNoDecoder;
        case GST_STREAM_ERROR_TYPE_NOT_FOUND:
        case GST_STREAM_ERROR_DECODE:
        case GST_STREAM_ERROR_DEMUX:
        case GST_STREAM_ERROR_FORMAT:
        case GST_STREAM_ERROR_DECRYPT:
        case GST_STREAM_ERROR_DECRYPT_NOKEY:
        case GST_STREAM_ERROR_FAILED:
            return kFileUnreadable;
        default:
            return kInternal;
        }
    }
    if (error.domain == GST_CORE_ERROR && error.code == GST_CORE_ERROR_MISSING_PLUGIN)
        return kNoDecoder;
    return kInternal;
}

std::optional<QString> FixedErrorText(ErrorCode error)
{
    switch (error) {
    case kNoError:
        return QStringLiteral("The command completed successfully.");
    case kInvalidDevice:
        return QStringLiteral("The device identifier is not that of an open device.");
    case kNoAudioOutput:
        return QStringLiteral("The audio output could not be used.");
    case kNoDecoder:
        return QStringLiteral("No decoder is available for this kind of file.");
    case kFileNotFound:
        return QStringLiteral("The file could not be found.");
    case kInternal:
        return QStringLiteral("The media system failed internally.");
    case kFileUnreadable:
        return QStringLiteral("The file could not be read; it may be damaged or of an unknown kind.");
    default:
        return std::nullopt;
    }
}

std::optional<QString> ErrorTexts::Find(ErrorCode error) const
{
    if (const auto recorded = m_recorded.find(error); recorded != m_recorded.end())
        return recorded->second;
    return FixedErrorText(error);
}

} // namespace platform::media::gst

// The floor of the executable's presses: a bare playbin, prerolled on the same recording before
// the first press, that plays it from its start each time a line "play" comes on standard input,
// and stops on "stop". Nothing else runs in the process. Prints "ready" once prerolled.
//
// Usage: bare_playbin FILE

#include <gst/gst.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace {

bool Settle(GstElement* pipeline)
{
    return gst_element_get_state(pipeline, nullptr, nullptr, 5 * GST_SECOND) != GST_STATE_CHANGE_FAILURE;
}

} // namespace

int main(int argc, char* argv[])
{
    gst_init(&argc, &argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    gchar* uri = gst_filename_to_uri(argv[1], nullptr);
    GstElement* pipeline = gst_element_factory_make("playbin", nullptr);
    if (!uri || !pipeline) {
        std::fprintf(stderr, "no playbin or no such file\n");
        return 1;
    }
    g_object_set(pipeline, "uri", uri, nullptr);
    g_free(uri);
    gst_element_set_state(pipeline, GST_STATE_PAUSED);
    if (!Settle(pipeline)) {
        std::fprintf(stderr, "cannot preroll %s\n", argv[1]);
        return 1;
    }
    std::cout << "ready" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "play") {
            gst_element_seek_simple(pipeline, GST_FORMAT_TIME,
                                    static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), 0);
            gst_element_set_state(pipeline, GST_STATE_PLAYING);
        } else if (line == "stop") {
            gst_element_set_state(pipeline, GST_STATE_PAUSED);
            Settle(pipeline);
        }
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return 0;
}

#pragma once

// The fixed joke catalogue: six categories, 68 jokes, and every name derived from them.
// Plain data, no Qt: texts are UTF-8.

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace catalogue {

struct JokeCategory {
    int tabPosition; // 1..6, from the left
    std::string_view tabPage; // TabSheet1 ... TabSheet7 (there is no TabSheet4)
    std::string_view caption;
    std::string_view folder; // folder under the recordings root, ASCII
    std::string_view resourcePrefix; // as asked, lower case: "bjoke_"
    int count;
    std::string_view background; // the background picture control
    int unpackOrder; // 1..6, place in the start-up unpacking
};

struct JokeEntry {
    const JokeCategory* category;
    int n; // 1..count: the row on the tab and the recording's number
    std::string_view title;
    std::string_view label;
    std::string_view playButton;
    std::string_view stopButton;
    int labelDrop; // pixels below the row rule (1 for Label38 and Label42)

    std::string ResourceName() const; // "djoke_10"
    std::string FileName() const; // "joke_10.mp3"
    std::string PlayHandler() const; // "Image28Click"
};

// Row geometry on a tab page, in pixels at 96 pixels per inch.
struct Rect {
    int left, top, width, height;
};
inline constexpr int kLabelLeft = 8;
inline constexpr int kLabelHeight = 13;
inline constexpr int kPlayLeft = 340, kPlayWidth = 31, kPlayHeight = 30;
inline constexpr int kStopLeft = 370, kStopSize = 25;
inline constexpr std::string_view kStopHandler = "Image10Click";
inline constexpr std::string_view kRecordingResourceType = "OGGFILE";
inline constexpr int kJokeCount = 68;

int LabelTop(const JokeEntry& joke);
Rect PlayButtonRect(const JokeEntry& joke);
Rect StopButtonRect(const JokeEntry& joke);

// Categories in tab order.
std::span<const JokeCategory> Categories();
// Categories in unpack order ("Odinochka" first).
std::array<const JokeCategory*, 6> CategoriesInUnpackOrder();
// All 68 jokes, tab by tab in tab order, rows from the top.
std::span<const JokeEntry> Jokes();
// The jokes of one category, rows from the top.
std::span<const JokeEntry> JokesOf(const JokeCategory& category);

} // namespace catalogue

/*
 * Checks the joke catalogue against values written out by hand: which recording a button plays,
 * how categories and jokes refer to each other, tab and unpack order, row positions and irregular
 * names. Each test reads the catalogue afresh and changes nothing, so the tests can run in any
 * order. The totals test also supports the lookup by play button, since it shows that no two rows
 * share a button name.
 */
#include "catalogue/catalogue.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace catalogue;

namespace {

// Returns the first match as a reference into the catalogue, so what Jokes() yields must outlive
// the call. An unknown name throws, which fails the test instead of checking a wrong row.
const JokeEntry& JokeWithPlayButton(std::string_view button)
{
    for (const JokeEntry& joke : Jokes()) {
        if (joke.playButton == button)
            return joke;
    }
    throw std::runtime_error("no such play button");
}

} // namespace

TEST(Catalogue, playButtonsPlayTheRecordingOfTheirOwnRow)
{
    struct Row {
        const char* button;
        const char* folder;
        int n;
        const char* resource;
        const char* file;
    };
    // Numbers and file names repeat between folders: Image1 and Image117 both give n 1 and
    // joke_1.mp3, so only folder and resource name tell them apart.
    const Row rows[] = {
        {"Image28", "Dolg", 5, "djoke_5", "joke_5.mp3"},          {"Image24", "Dolg", 9, "djoke_9", "joke_9.mp3"},
        {"Image29", "Dolg", 10, "djoke_10", "joke_10.mp3"},       {"Image1", "Bandit", 1, "bjoke_1", "joke_1.mp3"},
        {"Image52", "Svoboda", 14, "sjoke_14", "joke_14.mp3"},    {"Image117", "Odinochka", 1, "ojoke_1", "joke_1.mp3"},
        {"Image129", "Odinochka", 13, "ojoke_13", "joke_13.mp3"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.button);
        const JokeEntry& joke = JokeWithPlayButton(row.button);
        EXPECT_EQ(joke.category->folder, row.folder);
        EXPECT_EQ(joke.n, row.n);
        EXPECT_EQ(joke.ResourceName(), row.resource);
        EXPECT_EQ(joke.FileName(), row.file);
        EXPECT_EQ(joke.PlayHandler(), std::string(row.button) + "Click");
    }
}

TEST(Catalogue, totalsAgreeAndEveryNameIsUsedOnce)
{
    int sum = 0;
    for (const JokeCategory& category : Categories()) {
        sum += category.count;
        EXPECT_EQ(int(JokesOf(category).size()), category.count);
        // Compares addresses, not contents: a joke must point at the very element Categories()
        // holds, and a copy would fail.
        for (const JokeEntry& joke : JokesOf(category))
            EXPECT_EQ(joke.category, &category);
    }
    EXPECT_EQ(sum, 68);
    ASSERT_EQ(Jokes().size(), 68u);

    // Sets drop duplicates, so a name used twice shows as a smaller size: 68 jokes with two
    // buttons each must give 136 images.
    std::set<std::string_view> labels, images;
    for (const JokeEntry& joke : Jokes()) {
        labels.insert(joke.label);
        images.insert(joke.playButton);
        images.insert(joke.stopButton);
    }
    EXPECT_EQ(labels.size(), 68u);
    EXPECT_EQ(images.size(), 136u);
    for (int i = 1; i <= 68; ++i)
        EXPECT_TRUE(labels.count("Label" + std::to_string(i))) << i;
    // Six backgrounds bring the images to 142. With that size, finding Image1 to Image142 proves
    // there are no gaps and no other names.
    for (const JokeCategory& category : Categories())
        images.insert(category.background);
    EXPECT_EQ(images.size(), 142u);
    for (int i = 1; i <= 142; ++i)
        EXPECT_TRUE(images.count("Image" + std::to_string(i))) << i;

    std::set<std::string> resourceNames;
    for (const JokeEntry& joke : Jokes())
        resourceNames.insert(joke.ResourceName());
    EXPECT_EQ(resourceNames.size(), 68u);
}

TEST(Catalogue, tabsAndUnpackOrderDiffer)
{
    const char* tabs[] = {"Бандиты", "Долг", "Свобода", "Военные", "Монолиты", "Одиночки"};
    // The page names skip TabSheet4, so they can't be worked out from the tab position.
    const char* pages[] = {"TabSheet1", "TabSheet2", "TabSheet3", "TabSheet5", "TabSheet6", "TabSheet7"};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(Categories()[i].caption, tabs[i]);
        EXPECT_EQ(Categories()[i].tabPage, pages[i]);
        EXPECT_EQ(Categories()[i].tabPosition, int(i) + 1);
        // The folder's first letter in lower case starts the prefix: "Dolg" gives "djoke_".
        const std::string prefix = std::string(1, char(std::tolower(Categories()[i].folder[0]))) + "joke_";
        EXPECT_EQ(Categories()[i].resourcePrefix, prefix);
    }
    const char* unpack[] = {"Odinochka", "Monolith", "Bandit", "Dolg", "Svoboda", "Voenie"};
    const auto order = CategoriesInUnpackOrder();
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(order[i]->folder, unpack[i]);
}

TEST(Catalogue, rowGeometryFollowsTheRuleExceptTwoLabels)
{
    for (const JokeEntry& joke : Jokes()) {
        SCOPED_TRACE(std::string(joke.label));
        const int rowTop = 10 + 30 * (joke.n - 1);
        // The rule gives tops of 15, 45, 75 and so on, always ending in 5, so 136 and 256 need
        // their own cases.
        const int expectedLabelTop = (joke.label == "Label38") ? 136 : (joke.label == "Label42") ? 256 : rowTop + 5;
        EXPECT_EQ(LabelTop(joke), expectedLabelTop);
        const Rect play = PlayButtonRect(joke);
        const Rect stop = StopButtonRect(joke);
        EXPECT_EQ(play.left, 340);
        EXPECT_EQ(play.top, rowTop);
        EXPECT_EQ(play.width, 31);
        EXPECT_EQ(play.height, 30);
        // Play spans 340 to 370 inclusive, so the two buttons share one pixel column.
        EXPECT_EQ(stop.left, 370);
        EXPECT_EQ(stop.top, rowTop);
        EXPECT_EQ(stop.width, 25);
        EXPECT_EQ(stop.height, 25);
    }
}

TEST(Catalogue, irregularNamesAndTitlesAreAsWritten)
{
    const JokeEntry& lastTabFirstRow = JokesOf(Categories()[5])[0];
    EXPECT_EQ(lastTabFirstRow.label, "Label46");
    EXPECT_EQ(JokesOf(Categories()[4])[0].label, "Label47");
    EXPECT_EQ(JokesOf(Categories()[1])[0].stopButton, "Image20");
    EXPECT_EQ(JokesOf(Categories()[1])[5].title, "Чудо \u2013 травка.");
    EXPECT_EQ(JokesOf(Categories()[5])[1].title, "Господи, хорошо - то как!");
    const char* svobodaStops[] = {"Image61", "Image60", "Image62", "Image59", "Image58", "Image57"};
    // Rows count from 1: row 5 reads element 4 and expects Image61.
    for (int row = 5; row <= 10; ++row)
        EXPECT_EQ(JokesOf(Categories()[2])[std::size_t(row - 1)].stopButton, svobodaStops[row - 5]);
    for (const JokeEntry& joke : Jokes()) {
        // Looks at the last byte only, which is enough because these marks are single bytes in
        // UTF-8. An empty title would break back().
        const char last = joke.title.back();
        EXPECT_TRUE(last == '.' || last == '?' || last == '!') << joke.title;
    }
}

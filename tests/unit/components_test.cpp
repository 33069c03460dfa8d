#include "platform/core/components.h"

#include <gtest/gtest.h>

#include <vector>

using platform::TComponent;

// The lookup skips most names by their length and last code unit; it must still answer as a
// whole case-insensitive comparison in creation order would.
TEST(Components, findsTheFirstComponentNamedSoIgnoringCase)
{
    TComponent owner(nullptr);
    std::vector<TComponent*> made;
    for (const char* name : {"Image1", "Image10", "ImageA", "IMAGE1", "Label1", "labelб"}) {
        made.push_back(new TComponent(&owner));
        made.back()->SetName(QString::fromUtf8(name));
    }
    const struct {
        const char16_t* query;
        int expected; // index into `made`, or -1 for none
    } cases[] = {
        {u"image1", 0}, {u"IMAGE10", 1}, {u"imagea", 2},  {u"IMAGEA", 2}, {u"LABEL1", 4},
        {u"LabelБ", 5}, {u"Image", -1},  {u"Image2", -1}, {u"", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.query).toStdString());
        EXPECT_EQ(owner.FindComponent(c.query), c.expected < 0 ? nullptr : made[std::size_t(c.expected)]);
    }

    // The first holder gone or renamed, the next one in creation order answers.
    made[0]->SetName(QStringLiteral("Image2"));
    EXPECT_EQ(owner.FindComponent(u"Image1"), made[3]);
    delete made[3];
    EXPECT_EQ(owner.FindComponent(u"Image1"), nullptr);
    EXPECT_EQ(owner.FindComponent(u"image2"), made[0]);
}

/*
 * Checks how a JSON layout is turned into components on a form. TProbeForm passes a literal layout
 * to LayoutDocument, along with a lookup that resolves handler names to the methods it registered.
 * One test reads a nested layout and checks order, parents, name lookup and a click; the other
 * feeds layouts that break one rule each and expects an exception.
 */
#include "platform/core/exceptions.h"
#include "platform/forms/form.h"
#include "platform/forms/graphic_controls.h"
#include "platform/forms/layout_document.h"
#include "platform/forms/page_control.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

class TProbeForm : public TForm {
public:
    // The handler is registered before any layout is read, because "OnClick": "Clicked" is
    // resolved through FindMethod by that name.
    TProbeForm() : TForm(nullptr)
    {
        RegisterMethod(QStringLiteral("Clicked"), [this](TObject*) { ++clicks; });
    }
    // The root "class" of a layout has to match this name; "TOtherForm" below is refused.
    const char* ClassName() const override { return "TProbeForm"; }
    void Read(const char* json)
    {
        LayoutDocument(*this, [this](const QString& name) { return FindMethod(name); }).Read(QByteArray(json));
    }
    int clicks = 0;
};

} // namespace

TEST(LayoutDocument, createsComponentsInDocumentOrderAndFindsThemIgnoringCase)
{
    TProbeForm form;
    form.Read(R"({"class": "TProbeForm", "name": "Probe", "properties": {"ClientWidth": 100, "ClientHeight": 80},
      "components": [
        {"class": "TLabel", "name": "Label2", "properties": {"Left": 1, "Top": 2, "Caption": "b"}},
        {"class": "TPageControl", "name": "Pages", "properties": {"Left": 0, "Top": 20, "Width": 90, "Height": 50},
         "children": [{"class": "TTabSheet", "name": "Sheet", "properties": {"Caption": "S"},
                       "children": [{"class": "TLabel", "name": "Label1", "properties": {"Caption": "a", "OnClick": "Clicked"}}]}]},
        {"class": "TXPManifest", "name": "Manifest"}]})");
    // Nested components count too: the form owns all five, whatever their parent. The order is
    // that of the text, a parent before its children, so Label1 inside Sheet comes before
    // Manifest.
    ASSERT_EQ(form.ComponentCount(), 5);
    const char* order[] = {"Label2", "Pages", "Sheet", "Label1", "Manifest"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(form.Components(i)->Name(), QLatin1StringView(order[i]));
    EXPECT_EQ(form.FindComponent(u"label1"), form.Components(3));
    EXPECT_EQ(form.FindComponent(u"LABEL2"), form.Components(0));
    // A mere prefix of "Label1" and "Label2" is no match.
    EXPECT_EQ(form.FindComponent(u"Label"), nullptr);

    auto* label = dynamic_cast<TLabel*>(form.Components(3));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->Parent(), form.Components(2));
    label->Click();
    EXPECT_EQ(form.clicks, 1);
}

TEST(LayoutDocument, rejectsWhatItCannotRead)
{
    // Among the broken rules: names that differ only in case ("A" and "a") are duplicates, and a
    // coordinate may not be a fraction such as 1.5.
    const char* layouts[] = {
        "[]",
        R"({"class": "TOtherForm", "name": "X"})",
        R"({"class": "TProbeForm", "name": "X", "components": [{"class": "TLabel", "name": "A"}, {"class": "TLabel", "name": "a"}]})",
        R"({"class": "TProbeForm", "name": "X", "components": [{"class": "TLabel", "name": "A", "properties": {"Top": 1.5}}]})",
        R"({"class": "TProbeForm", "name": "X", "components": [{"class": "TLabel", "name": "A", "properties": {"Font": {"Style": ["fsWide"]}}}]})",
        R"({"class": "TProbeForm", "name": "X", "components": [{"class": "TLabel", "name": "A", "properties": {"Font": {"Charset": "OEM_CHARSET"}}}]})",
        R"({"class": "TProbeForm", "name": "X", "components": [{"class": "TImage", "name": "I", "properties": {"Picture": {"class": "TJPEGImage", "resource": "NONE"}}}]})",
        R"({"class": "TProbeForm", "name": "X", "components": [{"class": "TImage", "name": "I", "properties": {"Stretch": true}}]})",
        R"({"class": "TProbeForm", "name": "X", "components": [{"class": "TLabel", "name": "L", "children": [{"class": "TLabel", "name": "M"}]}]})",
    };
    for (const char* layout : layouts) {
        // A new form for each layout, so components made before one failure cannot influence the
        // next.
        TProbeForm form;
        EXPECT_THROW(form.Read(layout), Exception) << layout;
    }
}

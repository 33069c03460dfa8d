// Each windowed control is the one owner of its widget: destroying controls in any order deletes
// each widget once, with its own control, and leaves the survivors whole.

#include "platform/forms/form.h"
#include "platform/forms/graphic_controls.h"
#include "platform/forms/page_control.h"

#include <QPointer>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>

using namespace platform;

namespace {

// Controls joined as a layout joins them: a form holding a page control with two pages, and a
// label on the first page. All five are owned by one plain component.
struct JoinedControls {
    JoinedControls()
    {
        pages->SetParent(form);
        first->SetParent(pages);
        second->SetParent(pages);
        label->SetParent(first);
        pages->Loaded();
    }

    TComponent owner{nullptr};
    TForm* form = new TForm(&owner);
    TPageControl* pages = new TPageControl(&owner);
    TTabSheet* first = new TTabSheet(&owner);
    TTabSheet* second = new TTabSheet(&owner);
    TLabel* label = new TLabel(&owner);
};

constexpr std::array<const char*, 5> kNames = {"form", "pages", "first", "second", "label"};

std::string OrderText(const std::array<int, 5>& order)
{
    std::string text;
    for (int index : order)
        text += std::string(text.empty() ? "" : ", ") + kNames[std::size_t(index)];
    return text;
}

} // namespace

TEST(ControlOwnership, controlsDestroyedInAnyOrder_deleteEachWidgetOnceWithItsOwnControl)
{
    std::array<int, 5> order = {0, 1, 2, 3, 4};
    do {
        SCOPED_TRACE(OrderText(order));
        JoinedControls joined;
        std::array<TComponent*, 5> alive = {joined.form, joined.pages, joined.first, joined.second, joined.label};
        const std::array<QPointer<QWidget>, 5> widgets = {joined.form->Handle(), joined.pages->Handle(),
                                                          joined.first->Handle(), joined.second->Handle(), nullptr};
        ASSERT_EQ(joined.pages->PageCount(), 2);
        ASSERT_EQ(joined.pages->TabWidget()->count(), 2);
        for (int index : order) {
            delete alive[std::size_t(index)];
            alive[std::size_t(index)] = nullptr;
            EXPECT_FALSE(widgets[std::size_t(index)]) << kNames[std::size_t(index)] << "'s widget outlived it";
            for (std::size_t i = 0; i < alive.size(); ++i) {
                if (alive[i] && i != 4) {
                    EXPECT_TRUE(widgets[i]) << kNames[i] << "'s widget went with another control";
                }
            }
            if (alive[1]) {
                const int pagesLeft = (alive[2] ? 1 : 0) + (alive[3] ? 1 : 0);
                EXPECT_EQ(joined.pages->PageCount(), pagesLeft);
                EXPECT_EQ(joined.pages->TabWidget()->count(), pagesLeft);
                EXPECT_EQ(joined.pages->ActivePage() != nullptr, pagesLeft > 0);
            }
            if (alive[2] && alive[4]) {
                EXPECT_EQ(joined.first->Controls().size(), 1u);
            }
        }
        EXPECT_EQ(joined.owner.ComponentCount(), 0);
    } while (std::next_permutation(order.begin(), order.end()));
}

// The owner destroys the rest, last created first, after one control went on its own.
TEST(ControlOwnership, theOwnerDestroysWhatIsLeft_afterAnyOneControlWent)
{
    for (std::size_t first = 0; first < kNames.size(); ++first) {
        SCOPED_TRACE(kNames[first]);
        auto joined = std::make_unique<JoinedControls>();
        const std::array<TComponent*, 5> controls = {joined->form, joined->pages, joined->first, joined->second,
                                                     joined->label};
        const std::array<QPointer<QWidget>, 4> widgets = {joined->form->Handle(), joined->pages->Handle(),
                                                          joined->first->Handle(), joined->second->Handle()};
        delete controls[first];
        EXPECT_EQ(joined->owner.ComponentCount(), 4);
        joined.reset();
        for (const QPointer<QWidget>& widget : widgets)
            EXPECT_FALSE(widget);
    }
}

// The window that owns a form's window is only its Qt parent: should it go first, the form keeps
// its window and deletes it itself.
TEST(ControlOwnership, aFormOutlivesTheWindowThatOwnsItsWindow)
{
    TComponent owner(nullptr);
    auto* form = new TForm(&owner);
    auto ownerWindow = std::make_unique<QWidget>();
    form->SetOwnerWindow(ownerWindow.get());
    const QPointer<QWidget> window = form->Handle();
    ASSERT_EQ(window->parentWidget(), ownerWindow.get());

    ownerWindow.reset();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->parentWidget(), nullptr);
    delete form;
    EXPECT_FALSE(window);
}

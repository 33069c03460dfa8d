/*
 * Builds the player's main window and drives it through component calls, synthetic mouse and key
 * events, rendered images and Qt's accessibility interfaces, then compares the result with the
 * joke catalogue, the designed numbers and the media calls. Resources, media back end and message
 * boxes are swapped through scoped overrides, so a press ends up as an entry in `media.calls` or
 * `boxes`. The constructor of the form does not unpack recordings or style titles; tests that need
 * this call `FormCreate` themselves. Several tests replace the form under another resolution,
 * style or resource table, and component pointers taken before that are dead afterwards.
 */
#include "catalogue/catalogue.h"
#include "platform/application/application.h"
#include "platform/application/message_box.h"
#include "platform/core/scoped_override.h"
#include "platform/forms/screen.h"
#include "platform/graphics/compositing.h"
#include "platform/graphics/jpeg_image.h"
#include "platform/graphics/png_image.h"
#include "platform/system/resource_table.h"
#include "resources/embedded.h"
#include "store/recording_store.h"
#include "support/failure_of.h"
#include "support/fake_media_backend.h"
#include "ui/form1.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleFactory>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

using namespace platform;
using catalogue::JokeEntry;
using MediaCall = testsupport::FakeMediaBackend::CallKind;
using testsupport::Failure;
using testsupport::FailureOf;

namespace {

// Takes the length from the view, so the text needs no terminating zero.
QString Q(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The main window built from the embedded layout, with a media back end that records calls and
// a temporary data folder.
class MainWindow : public ::testing::Test {
protected:
    // The data folder is set before any test can call `FormCreate`, which unpacks below
    // `XDG_DATA_HOME`. The assertion ends set-up early if the temporary folder could not be made.
    void SetUp() override
    {
        ASSERT_TRUE(m_data.isValid());
        qputenv("XDG_DATA_HOME", m_data.path().toUtf8());
        form = std::make_unique<ui::TForm1>(nullptr);
    }

    // The form has to go by hand: `m_data` is declared last and so destroyed first, which would
    // remove the folder while the form still exists. The jokes root lives outside the fixture, so
    // it is released here to keep it from reaching the next test.
    void TearDown() override
    {
        form.reset();
        store::ReleaseJokesRoot();
    }

    // Returns null both for a missing name and for a component of another type, and records a
    // failure in either case. `EXPECT` is used because `ASSERT` cannot return from a function with
    // a result; the test runs on, so callers that must not dereference null assert it themselves.
    // The pointer is valid until `form` is reset.
    template <class T> T* Find(std::string_view name) const
    {
        auto* component = dynamic_cast<T*>(form->FindComponent(Q(name)));
        EXPECT_NE(component, nullptr) << name;
        return component;
    }

    TTabSheet* PageOf(const JokeEntry& joke) const { return Find<TTabSheet>(joke.category->tabPage); }

    // Position in the form's component list, or -1 when the name is absent. Compare two positions
    // only after both names are known to exist, since -1 is smaller than any real index.
    int CreationIndex(std::string_view name) const
    {
        for (int i = 0; i < form->ComponentCount(); ++i) {
            if (form->Components(i)->Name() == Q(name))
                return i;
        }
        return -1;
    }

    // The image has the size of the page's widget and starts at its top-left corner, so a
    // control's own coordinates address its pixels directly. The focus tests grab the widget
    // instead.
    QImage RenderPage(TTabSheet* page) const { return page->PaintClient(page->Handle()->size()); }

    // Processing events delivers the pending show, layout and paint work before the caller clicks,
    // grabs or asks for the focus.
    void ShowOnPage(TTabSheet* page)
    {
        form->Show();
        form->PageControl1()->SetActivePage(page);
        QApplication::processEvents();
    }

    // The click goes to the page's widget, with the point in page coordinates, so it is the page
    // that decides which control answers.
    void ClickAt(TTabSheet* page, QPoint point)
    {
        QTest::mouseClick(page->Handle(), Qt::LeftButton, Qt::NoModifier, point);
    }

    // Members are built in the order of declaration, so the overrides are in place before `SetUp`
    // builds the form, and they are undone in the reverse order after `TearDown`.
    ScopedOverride<const ResourceTable*> resources{ProgramResources(), &resources::EmbeddedResources()};
    TApplication application{QStringLiteral("/opt/anekdoty-tulv")};
    // The file of the first open since the calls were last cleared; empty when none.
    QString OpenedFile() const
    {
        // Looks for the kind of call, so calls recorded before the open do not matter.
        for (const auto& call : media.calls) {
            if (call.kind == MediaCall::Open)
                return call.path;
        }
        return {};
    }

    // Declared before the override that points to it, so that it outlives it.
    testsupport::FakeMediaBackend media;
    const ScopedOverride<platform::media::MediaBackend*> backend{platform::media::DefaultMediaBackend(), &media};
    // Texts of the message boxes in the order they were asked for; declared before the hook that
    // fills it.
    std::vector<QString> boxes;
    // Records the text and returns at once, so an error box neither appears nor waits for an
    // answer.
    ScopedOverride<MessageBoxPresenter> hook{
        MessageBoxPresenterSeam(), [this](const MessageBoxRequest& request) { boxes.push_back(request.text); }};
    std::unique_ptr<ui::TForm1> form;

private:
    QTemporaryDir m_data;
};

// Expected colour of a partly transparent pixel over an opaque one. Adding 255 before dividing by
// 256 rounds up: 200 at alpha 128 over 100 gives 25600 + 12700 = 38300, and 38555 / 256 is 150. At
// alpha 0 and 255 the formula returns the lower and the upper channel unchanged. `picture` must
// not be premultiplied.
QRgb Mix(QRgb picture, QRgb beneath)
{
    const int a = qAlpha(picture);
    auto channel = [a](int p, int b) { return (p * a + b * (255 - a) + 255) / 256; };
    return qRgb(channel(qRed(picture), qRed(beneath)), channel(qGreen(picture), qGreen(beneath)),
                channel(qBlue(picture), qBlue(beneath)));
}

} // namespace

// Walks the catalogue rather than the form, so a joke without its label or buttons fails by name.
// The form is not shown: `Click` runs the handlers directly.
TEST_F(MainWindow, holdsEveryJokeOfTheCatalogueOnItsPageWithItsGeometryAndHandler)
{
    for (const JokeEntry& joke : catalogue::Jokes()) {
        SCOPED_TRACE(std::string(joke.label));
        auto* label = Find<TLabel>(joke.label);
        auto* play = Find<TImage>(joke.playButton);
        auto* stop = Find<TImage>(joke.stopButton);
        // Ends the test here, as the checks below dereference all three.
        ASSERT_TRUE(label && play && stop);
        EXPECT_EQ(label->Caption(), Q(joke.title));
        EXPECT_EQ(label->Parent(), PageOf(joke));
        EXPECT_EQ(label->Left(), 8);
        EXPECT_EQ(label->Top(), catalogue::LabelTop(joke));
        EXPECT_EQ(label->Height(), 13);
        const catalogue::Rect p = catalogue::PlayButtonRect(joke);
        const catalogue::Rect s = catalogue::StopButtonRect(joke);
        EXPECT_EQ(play->BoundsRect(), QRect(p.left, p.top, p.width, p.height));
        EXPECT_EQ(stop->BoundsRect(), QRect(s.left, s.top, s.width, s.height));
        EXPECT_EQ(play->Parent(), PageOf(joke));
        EXPECT_EQ(stop->Parent(), PageOf(joke));
        // The two buttons of a row overlap by one column: a play button at 340 that is 31 wide
        // ends at column 370, where the stop button starts. The later component lies on top, so
        // the stop button must come second to get that column.
        EXPECT_GT(CreationIndex(joke.stopButton), CreationIndex(joke.playButton));
        ASSERT_NE(play->Png(), nullptr);
        EXPECT_EQ(play->Png()->Width(), 25);
        // One decoded picture serves every button that shows it.
        EXPECT_EQ(play->Png(), Find<TImage>(catalogue::Jokes()[0].playButton)->Png());
        EXPECT_EQ(stop->Png(), Find<TImage>(catalogue::Jokes()[0].stopButton)->Png());
        EXPECT_NE(play->Png(), stop->Png());

        // Each play button plays its own row's recording; every stop button runs the stop handler.
        media.calls.clear();
        // The calls were cleared just before, so the first open found belongs to this press and
        // not to the row before.
        play->Click();
        EXPECT_EQ(OpenedFile(),
                  store::JokesRoot() + Q(joke.category->folder) + u'/' + QString::fromStdString(joke.FileName()));
        media.calls.clear();
        stop->Click();
        // One call and no error box, because the play press just above left a recording open. With
        // nothing open the same press ends in a box.
        ASSERT_EQ(media.calls.size(), 1u);
        EXPECT_EQ(media.calls[0].kind, MediaCall::Stop);
    }
    EXPECT_TRUE(boxes.empty());
}

// Pins the layout as designed, before `FormCreate` changes it and before anything is painted.
TEST_F(MainWindow, hasTheDesignedWindowPagesAndIrregularComponents)
{
    EXPECT_EQ(form->Name(), QStringLiteral("Form1"));
    EXPECT_EQ(form->Caption(), QStringLiteral("Анекдоты Tulv v0.2"));
    EXPECT_EQ(form->Handle()->windowTitle(), QStringLiteral("Анекдоты Tulv v0.2"));
    EXPECT_EQ(form->ClientWidth(), 425);
    EXPECT_EQ(form->ClientHeight(), 481);
    EXPECT_EQ(form->Handle()->size(), QSize(425, 481));
    EXPECT_EQ(form->Handle()->pos(), QPoint(397, 372));
    EXPECT_EQ(form->BorderStyle(), TBorderStyle::bsToolWindow);
    EXPECT_EQ(form->Font(), TFont{});

    TPageControl* pages = form->PageControl1();
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->BoundsRect(), QRect(8, 8, 409, 457));
    ASSERT_EQ(pages->PageCount(), 6);
    EXPECT_EQ(pages->ActivePage()->Name(), QStringLiteral("TabSheet1"));
    // `width` is that of the image control, whose height is 433 on each page; the other two are
    // the picture's own size. On the first page a 400 x 679 picture sits in a 401 x 433 control,
    // so its lower part is cut off and one column at the right stays uncovered.
    const struct {
        int width, pictureWidth, pictureHeight;
    } backgrounds[] = {{401, 400, 679}, {401, 405, 438}, {405, 401, 680},
                       {401, 403, 569}, {401, 400, 426}, {405, 405, 537}};
    for (int i = 0; i < 6; ++i) {
        const catalogue::JokeCategory& category = catalogue::Categories()[std::size_t(i)];
        EXPECT_EQ(pages->Pages(i)->Name(), Q(category.tabPage));
        EXPECT_EQ(pages->Pages(i)->Caption(), Q(category.caption));
        EXPECT_EQ(pages->TabWidget()->tabText(i), Q(category.caption));
        auto* background = Find<TImage>(category.background);
        ASSERT_TRUE(background && background->Jpeg());
        EXPECT_EQ(background->Parent(), pages->Pages(i));
        EXPECT_EQ(background->BoundsRect(), QRect(0, 0, backgrounds[i].width, 433));
        EXPECT_EQ(background->Jpeg()->Width(), backgrounds[i].pictureWidth);
        EXPECT_EQ(background->Jpeg()->Height(), backgrounds[i].pictureHeight);
        // Width and height were read just above, so this also shows that asking for the size does
        // not decode the picture.
        EXPECT_FALSE(background->Jpeg()->IsDecoded());
        // The front of the list is the bottom of the stack: the background has to be first, or it
        // would cover the titles and buttons.
        EXPECT_EQ(pages->Pages(i)->Controls().front(), background);
    }

    // Label42 lies above everything on its page; Dolg's first stop button follows its play button.
    EXPECT_EQ(Find<TTabSheet>("TabSheet5")->Controls().back(), Find<TLabel>("Label42"));
    EXPECT_EQ(CreationIndex("Image20"), CreationIndex("Image19") + 1);
    EXPECT_EQ(Find<TLabel>("Label46")->Parent(), Find<TTabSheet>("TabSheet7"));
    // 33023 is 128 * 256 + 255. The lowest byte is red and the next one green, so the colour is
    // red 255, green 128, blue 0, the value the classic-look test finds on the page.
    EXPECT_EQ(Find<TLabel>("Label21")->Color(), TColor(33023));
    EXPECT_EQ(Find<TLabel>("Label45")->Color(), clRed);
    EXPECT_FALSE(Find<TLabel>("Label45")->ParentFont());

    auto* credit = Find<TLabel>("Label69");
    EXPECT_EQ(credit->Caption(), QStringLiteral("Автор программы - Velisart"));
    // The credit sits on the form itself, below the page control, so it stays in sight whichever
    // page is active.
    EXPECT_EQ(credit->Parent(), form.get());
    EXPECT_EQ(credit->BoundsRect().topLeft(), QPoint(123, 467));
    // Its left edge at 440 lies beyond the client width of 425, so at the designed size the player
    // is out of view even before `FormCreate` hides it.
    EXPECT_EQ(Find<TMediaPlayer>("MediaPlayer1")->BoundsRect(), QRect(440, 377, 253, 30));
    EXPECT_NE(form->FindComponent(u"XPManifest1"), nullptr);
}

TEST_F(MainWindow, formCreateUnpacksStylesPublishesTheRootAndHidesThePlayer)
{
    // Taken before `FormCreate`, because the bold style makes the labels wider and the designed
    // widths are gone afterwards. Element i - 1 belongs to label i.
    std::vector<int> designedWidths;
    for (int i = 1; i <= 68; ++i)
        designedWidths.push_back(Find<TLabel>("Label" + std::to_string(i))->Width());
    form->FormCreate(form.get());

    // The root ends in a slash, so callers append folder and file name directly.
    EXPECT_EQ(store::JokesRoot(), qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Temp/Virariza_Tulv/"));
    EXPECT_FALSE(form->MediaPlayer1()->Visible());
    for (int i = 1; i <= 68; ++i) {
        auto* label = Find<TLabel>("Label" + std::to_string(i));
        EXPECT_EQ(label->Font().Color, clWhite);
        EXPECT_EQ(label->Font().Style, unsigned(TFontStyle::fsBold));
        // The growing width shows that the labels were measured again with the bold font; left
        // edge and height must stay, or rows would shift.
        EXPECT_GT(label->Width(), designedWidths[std::size_t(i - 1)]) << i;
        EXPECT_EQ(label->Left(), 8);
        EXPECT_EQ(label->Height(), 13);
    }
    // Label69 is the credit, one past the 68 titles, and must keep the plain window text look.
    auto* credit = Find<TLabel>("Label69");
    EXPECT_EQ(credit->Font().Color, clWindowText);
    EXPECT_EQ(credit->Font().Style, 0u);
}

TEST_F(MainWindow, titleStylingStopsAtANameThatIsNotALabel)
{
    // Label5 becomes an image's name; the real label keeps its look under another name.
    Find<TLabel>("Label5")->SetName(QStringLiteral("Renamed"));
    // The label gave up the name on the line before, so the two components do not share it at any
    // moment.
    Find<TImage>("Image3")->SetName(QStringLiteral("Label5"));
    // The labels are looked up by name in number order: 1 to 4 are styled, 5 is found but is an
    // image, and the cast throws. What was styled before stays styled, and Label6 is not reached.
    EXPECT_EQ(FailureOf([&] { ui::StyleTitles(*form); }),
              (Failure{"EInvalidCast", QStringLiteral("Invalid class typecast")}));
    EXPECT_EQ(Find<TLabel>("Label4")->Font().Style, unsigned(TFontStyle::fsBold));
    EXPECT_EQ(Find<TLabel>("Renamed")->Font().Style, 0u);
    EXPECT_EQ(Find<TLabel>("Label6")->Font().Color, clWindowText);

    // With the image back under its own name nothing is called Label5, so the lookup itself fails.
    // A missing component and one of the wrong type raise different errors.
    Find<TImage>("Label5")->SetName(QStringLiteral("Image3"));
    EXPECT_THROW(ui::StyleTitles(*form), EComponentError);
}

// Image28 is the play button of the fifth row: bounds 340, 130, 31 x 30, thus columns 340 to 370
// and rows 130 to 159. Its picture fills only 25 x 25 of that, up to 364, 154. The points below
// are picked from these numbers.
TEST_F(MainWindow, aPressAnswersForTheTopmostControlsWholeRectangle)
{
    TTabSheet* dolg = Find<TTabSheet>("TabSheet2");
    ShowOnPage(dolg);
    // Publishes the jokes root, so it must run before the expected path is put together on the
    // next line.
    form->FormCreate(form.get());
    const QString joke5 = store::JokesRoot() + QStringLiteral("Dolg/joke_5.mp3");

    // The rows run in order against one window: the stop press comes after two play presses, so it
    // finds something open and raises no box.
    struct Press {
        QPoint at;
        const char* what;
        std::optional<MediaCall> firstCall; // none: nothing happens
        const char* box;
    } presses[] = {
        {{345, 135}, "inside Image28's picture", MediaCall::Open, nullptr},
        {{369, 159}, "in Image28's margin, below and right of its picture", MediaCall::Open, nullptr},
        {{370, 135}, "in the shared column: the stop button", MediaCall::Stop, nullptr},
        {{20, 135}, "on a title", std::nullopt, nullptr},
        {{200, 300}, "on the background", std::nullopt, nullptr},
    };
    for (const Press& press : presses) {
        SCOPED_TRACE(press.what);
        media.calls.clear();
        ClickAt(dolg, press.at);
        if (!press.firstCall) {
            EXPECT_TRUE(media.calls.empty());
        } else {
            ASSERT_FALSE(media.calls.empty());
            // An open is judged by the file it names, wherever it stands among the calls; a stop
            // must be the first call recorded.
            if (press.firstCall == MediaCall::Open)
                EXPECT_EQ(OpenedFile(), joke5);
            else
                EXPECT_EQ(media.calls[0].kind, press.firstCall);
        }
    }
    EXPECT_TRUE(boxes.empty());

    // Released outside the pressed button: nothing.
    media.calls.clear();
    // The release is at row 175, below the button's last row, 159. A press counts only when it is
    // released over the same button.
    QTest::mousePress(dolg->Handle(), Qt::LeftButton, Qt::NoModifier, QPoint(345, 135));
    QTest::mouseRelease(dolg->Handle(), Qt::LeftButton, Qt::NoModifier, QPoint(345, 175));
    EXPECT_TRUE(media.calls.empty());

    // A double-click arrives as press, release, double-click, release: it is one press.
    QTest::mousePress(dolg->Handle(), Qt::LeftButton, Qt::NoModifier, QPoint(345, 135));
    QTest::mouseRelease(dolg->Handle(), Qt::LeftButton, Qt::NoModifier, QPoint(345, 135));
    // Built by hand so that the page gets exactly the four events named above, with no extra press
    // in front of the double-click. `sendEvent` delivers it before returning.
    QMouseEvent doubleClick(QEvent::MouseButtonDblClick, QPointF(345, 135),
                            dolg->Handle()->mapToGlobal(QPointF(345, 135)), Qt::LeftButton, Qt::LeftButton,
                            Qt::NoModifier);
    QApplication::sendEvent(dolg->Handle(), &doubleClick);
    QTest::mouseRelease(dolg->Handle(), Qt::LeftButton, Qt::NoModifier, QPoint(345, 135));
    // The calls were found empty before this sequence, so the sum counts the opens of the
    // double-click alone.
    int opens = 0;
    for (const auto& call : media.calls)
        opens += call.kind == MediaCall::Open;
    EXPECT_EQ(opens, 1);
}

// The points lie on the stop buttons of the first two rows. Two presses must give two boxes: the
// first error leaves the window able to handle the next press.
TEST_F(MainWindow, aStopPressWithNothingOpenShowsTheErrorBox)
{
    TTabSheet* bandit = Find<TTabSheet>("TabSheet1");
    ShowOnPage(bandit);
    ClickAt(bandit, QPoint(380, 20));
    ClickAt(bandit, QPoint(380, 50));
    EXPECT_EQ(boxes,
              (std::vector<QString>{QStringLiteral("No MCI device open."), QStringLiteral("No MCI device open.")}));
}

TEST_F(MainWindow, ctrlTabChangesPagesWithWrapAround)
{
    form->Show();
    // Key tests need an active window, since Qt gives no widget the keyboard focus without one.
    QApplication::setActiveWindow(form->Handle());
    QApplication::processEvents();
    QTabWidget* tabs = form->PageControl1()->TabWidget();
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_TRUE(tabs->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == tabs);

    // The keys keep going to this one widget while the pages change, so the test does not depend
    // on where the focus moves in between.
    QWidget* target = QApplication::focusWidget();
    // Starting from the last page, index 5, makes the first key cross the end. The next one
    // crosses back from 0 to 5, and the third is an ordinary step to 4.
    tabs->setCurrentIndex(5);
    QTest::keyClick(target, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(tabs->currentIndex(), 0);
    // Qt reports Tab with Shift held as `Key_Backtab`, so that is the key to send for going
    // backwards.
    QTest::keyClick(target, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(tabs->currentIndex(), 5);
    QTest::keyClick(target, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(tabs->currentIndex(), 4);
}

TEST_F(MainWindow, tabWalksThePagesButtonsInRowOrderAndSpaceOrReturnPressesThem)
{
    TTabSheet* dolg = Find<TTabSheet>("TabSheet2");
    ShowOnPage(dolg);
    QApplication::setActiveWindow(form->Handle());
    QTabWidget* tabs = form->PageControl1()->TabWidget();
    // A fixed starting point outside the page, so that the first Tab is the one that enters it.
    tabs->tabBar()->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();

    // From the tab bar into the page: row 1 play, row 1 stop, row 2 play, ... and back.
    std::vector<std::string_view> expected;
    // The second category is the one whose page is TabSheet2. Play and stop alternate, so row n
    // has its play button at index 2(n - 1) and its stop button right after it.
    for (const JokeEntry& joke : catalogue::JokesOf(catalogue::Categories()[1])) {
        expected.push_back(joke.playButton);
        expected.push_back(joke.stopButton);
    }
    // The tab bar's scroll arrows, where the captions do not fit, come first.
    for (int i = 0; i < 3 && QApplication::focusWidget() != dolg->Handle(); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // The buttons are no widgets of their own: the focus widget stays the page, and
    // `FocusedControl` tells which button has the keyboard. The first button is reached by
    // entering the page, hence no key for index 0.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (i > 0)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), dolg->Handle()) << i;
        EXPECT_EQ(dolg->FocusedControl(), Find<TControl>(expected[i])) << i;
    }
    // Tab on the last button must leave the page instead of starting again at the top, or the
    // keyboard would be trapped in it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), dolg->Handle());
    // Coming back with Shift+Tab enters at the last button, where Tab would enter at the first.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), dolg->Handle());
    EXPECT_EQ(dolg->FocusedControl(), Find<TControl>(expected.back()));
    // Each step checks `expected[i - 1]`, so the loop ends at 1; the index is unsigned and must
    // not be counted below zero.
    for (std::size_t i = expected.size() - 1; i > 0; --i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(dolg->FocusedControl(), Find<TControl>(expected[i - 1])) << i;
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_NE(QApplication::focusWidget(), dolg->Handle());

    // Space on the fifth row's play button plays that row's joke, Return on a stop button stops.
    dolg->Handle()->setFocus(Qt::TabFocusReason);
    // A focus given with the Tab reason starts on the first button, index 0. Eight more Tabs reach
    // index 8, the play button of row 5, which is Image28.
    for (int i = 0; i < 8; ++i)
        QTest::keyClick(dolg->Handle(), Qt::Key_Tab);
    ASSERT_EQ(dolg->FocusedControl(), Find<TControl>("Image28"));
    media.calls.clear();
    QTest::keyClick(dolg->Handle(), Qt::Key_Space);
    EXPECT_EQ(OpenedFile(), store::JokesRoot() + QStringLiteral("Dolg/joke_5.mp3"));
    // One step on, to the stop button of the same row. The recording opened by Space is still
    // open, so Return gives a stop call and no error box.
    QTest::keyClick(dolg->Handle(), Qt::Key_Tab);
    media.calls.clear();
    QTest::keyClick(dolg->Handle(), Qt::Key_Return);
    ASSERT_EQ(media.calls.size(), 1u);
    EXPECT_EQ(media.calls[0].kind, MediaCall::Stop);
    EXPECT_TRUE(boxes.empty());
}

// Entering the page puts the keyboard on the first play button, and one Tab moves it to the stop
// button beside it. Nothing has been played, so pressing it has to fail in the same way as a
// click.
TEST_F(MainWindow, aKeyboardStopPressWithNothingOpenShowsTheSameErrorBoxAsAClick)
{
    TTabSheet* bandit = Find<TTabSheet>("TabSheet1");
    ShowOnPage(bandit);
    QApplication::setActiveWindow(form->Handle());
    bandit->Handle()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(bandit->Handle(), Qt::Key_Tab);
    ASSERT_EQ(bandit->FocusedControl(), Find<TControl>(catalogue::Jokes()[0].stopButton));
    QTest::keyClick(bandit->Handle(), Qt::Key_Space);
    EXPECT_EQ(boxes, std::vector<QString>{QStringLiteral("No MCI device open.")});
}

TEST_F(MainWindow, theFocusFrameShowsOnlyWhileThePageHasTheKeyboardFocus)
{
    TTabSheet* bandit = Find<TTabSheet>("TabSheet1");
    ShowOnPage(bandit);
    QApplication::setActiveWindow(form->Handle());
    // Taken from the widget as it is shown, while the page does not have the focus; the later
    // pictures are compared with this one.
    const QImage before = bandit->Handle()->grab().toImage();
    // A mouse press leaves the look as it was: the page does not take the focus from a click.
    ClickAt(bandit, QPoint(345, 20));
    EXPECT_NE(QApplication::focusWidget(), bandit->Handle());
    EXPECT_EQ(bandit->Handle()->grab().toImage(), before);

    // Giving the page the focus must change its look, and giving it back to the tab bar must
    // restore it to the pixel, so no trace of the frame may stay behind.
    bandit->Handle()->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_NE(bandit->Handle()->grab().toImage(), before);
    form->PageControl1()->TabWidget()->tabBar()->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(bandit->Handle()->grab().toImage(), before);
}

// Unlike a stop button, Escape with nothing open makes no media call and shows no box. The second
// half starts a recording first, so the same key has something to stop.
TEST_F(MainWindow, escapeStopsWhatPlaysAndOtherwiseDoesNothing)
{
    form->Show();
    QApplication::setActiveWindow(form->Handle());
    QApplication::processEvents();
    QTest::keyClick(form->Handle(), Qt::Key_Escape);
    EXPECT_TRUE(media.calls.empty());
    EXPECT_TRUE(boxes.empty());

    Find<TImage>("Image1")->Click();
    // Checked before the key is sent; without a sounding recording the check after it would hold
    // for no reason.
    ASSERT_NE(media.Sounding(), 0);
    QTest::keyClick(form->Handle(), Qt::Key_Escape);
    EXPECT_EQ(media.Sounding(), 0);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MainWindow, allSixTabsFitTheWindowWithoutScrollArrows)
{
    form->Show();
    QApplication::processEvents();
    QTabBar* bar = form->PageControl1()->TabWidget()->tabBar();
    ASSERT_EQ(bar->count(), 6);
    // Index 5 is the last tab, so its right edge decides whether the whole row fits.
    EXPECT_LE(bar->tabRect(5).right(), form->PageControl1()->TabWidget()->width());
    for (QToolButton* arrow : bar->findChildren<QToolButton*>())
        EXPECT_FALSE(arrow->isVisible());
}

TEST_F(MainWindow, picturesArePaintedPixelForPixelAndButtonsCompositedByTheirAlpha)
{
    // The background is drawn from the page's top-left corner at its own size, so page and picture
    // share coordinates. Button pixels are offset by the button's position.
    TTabSheet* bandit = Find<TTabSheet>("TabSheet1");
    ShowOnPage(bandit);
    const QImage page = RenderPage(bandit);
    const QImage& background = Find<TImage>("Image92")->Jpeg()->Decoded();
    const QImage& stopPicture = Find<TImage>("Image10")->Png()->Pixels();

    // Only the top-left part of the picture shows, unscaled.
    EXPECT_EQ(page.pixel(200, 350), background.pixel(200, 350));
    EXPECT_EQ(page.pixel(0, 0), background.pixel(0, 0));

    // Stop button of row 1 at 370, 10: a corner is the background; edge pixels follow the formula.
    ASSERT_EQ(qAlpha(stopPicture.pixel(0, 0)), 0);
    EXPECT_EQ(page.pixel(370, 10), background.pixel(370, 10));
    int partial = 0;
    for (int y = 0; y < 25; ++y) {
        for (int x = 0; x < 25; ++x) {
            const QRgb source = stopPicture.pixel(x, y);
            const int a = qAlpha(source);
            // Fully transparent and fully opaque pixels come out the same however the blend is
            // rounded; only those in between show which formula was used.
            if (a == 0 || a == 255)
                continue;
            ++partial;
            EXPECT_EQ(page.pixel(370 + x, 10 + y), Mix(source, background.pixel(370 + x, 10 + y))) << x << "," << y;
        }
    }
    // Without a single partly transparent pixel the loop above would have checked nothing.
    EXPECT_GT(partial, 0);

    // The play button's margin is not drawn: the background shows there.
    EXPECT_EQ(page.pixel(340 + 28, 10 + 27), background.pixel(368, 37));
}

TEST_F(MainWindow, onlyThePageInSightKeepsItsBackgroundDecodedAndLooksTheSameWhenBack)
{
    TTabSheet* bandit = Find<TTabSheet>("TabSheet1");
    TTabSheet* dolg = Find<TTabSheet>("TabSheet2");
    TJPEGImage* banditPicture = Find<TImage>("Image92")->Jpeg();
    TJPEGImage* dolgPicture = Find<TImage>("Image93")->Jpeg();
    ShowOnPage(bandit);
    // Grabbing paints the page, and painting is what decodes its background.
    const QImage firstLook = bandit->Handle()->grab().toImage();
    EXPECT_TRUE(banditPicture->IsDecoded());

    ShowOnPage(dolg);
    // Paints the second page so that its picture is decoded; by then the first page is out of
    // sight and has dropped its own.
    dolg->Handle()->grab();
    EXPECT_FALSE(banditPicture->IsDecoded());
    EXPECT_TRUE(dolgPicture->IsDecoded());

    ShowOnPage(bandit);
    // Checked before the first page is grabbed again: leaving a page is enough to release its
    // picture.
    EXPECT_FALSE(dolgPicture->IsDecoded());
    // The picture had to be decoded afresh for this, and must give the same pixels as the first
    // time.
    EXPECT_EQ(bandit->Handle()->grab().toImage(), firstLook);
    EXPECT_TRUE(banditPicture->IsDecoded());
}

TEST_F(MainWindow, wherePageAreaReachesBeyondAPictureThePageBackgroundShows)
{
    TTabSheet* monolith = Find<TTabSheet>("TabSheet6");
    ShowOnPage(monolith);
    const QImage page = RenderPage(monolith);
    // The probes at column 400 and row 426 must lie inside the rendered image. The picture covers
    // columns 0 to 399 and rows 0 to 425, so these are the first ones beyond it, and row 425 is
    // the last one within it.
    ASSERT_GT(page.width(), 401);
    ASSERT_GT(page.height(), 426);
    const QImage& background = Find<TImage>("Image95")->Jpeg()->Decoded();
    const QRgb pageColour = monolith->Handle()->palette().color(QPalette::Window).rgb();
    EXPECT_EQ(page.pixel(200, 426), pageColour); // below the 426-pixel-high picture
    EXPECT_EQ(page.pixel(400, 100), pageColour); // right of the 400-pixel-wide picture
    EXPECT_EQ(page.pixel(200, 425), background.pixel(200, 425));
}

TEST_F(MainWindow, titlesAreTransparentWithVisualStylesAndOnTheirOwnColourWithout)
{
    form->FormCreate(form.get());
    TTabSheet* svoboda = Find<TTabSheet>("TabSheet3");
    ShowOnPage(svoboda);
    auto* label21 = Find<TLabel>("Label21");
    EXPECT_TRUE(label21->Transparent());
    // A pixel of the label's box right of its last glyph: the picture shows through.
    const QPoint spot(label21->BoundsRect().right(), label21->Top());
    const QImage themed = RenderPage(svoboda);
    EXPECT_EQ(themed.pixel(spot), Find<TImage>("Image94")->Jpeg()->Decoded().pixel(spot));

    // The classic look is decided when labels are created, so it takes a window built under it.
    const QString previousStyle = QApplication::style()->name();
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Windows")));
    // The old window goes before the new one is built. This ends the pointers in `svoboda` and
    // `label21`, which are looked up again below.
    form.reset();
    form = std::make_unique<ui::TForm1>(nullptr);
    // The labels keep what they settled when they were created, so the earlier style can return at
    // once and later tests do not inherit the classic one.
    QApplication::setStyle(QStyleFactory::create(previousStyle));
    form->FormCreate(form.get());
    svoboda = Find<TTabSheet>("TabSheet3");
    ShowOnPage(svoboda);
    const QImage classic = RenderPage(svoboda);
    label21 = Find<TLabel>("Label21");
    EXPECT_FALSE(label21->Transparent());
    // The label's colour 33023 as Qt sees it: low byte 255 is red, next byte 128 is green.
    EXPECT_EQ(classic.pixel(QPoint(label21->BoundsRect().right(), label21->Top())), qRgb(255, 128, 0));
    auto* label45 = Find<TLabel>("Label45");
    ShowOnPage(Find<TTabSheet>("TabSheet5"));
    const QImage voenie = RenderPage(Find<TTabSheet>("TabSheet5"));
    EXPECT_EQ(voenie.pixel(QPoint(label45->BoundsRect().right(), label45->Top())), qRgb(255, 0, 0));
}

TEST_F(MainWindow, scalesTheLayoutAndItsPicturesTogetherAtAHigherResolution)
{
    form.reset();
    {
        // The override lasts just for the building of the form, which is when the layout is
        // scaled.
        const ScopedOverride ppi(ScreenPixelsPerInchOverride(), 144);
        form = std::make_unique<ui::TForm1>(nullptr);
    }

    // The designed text size of 11 pixels times 144 / 96 is 16.5, rounded to 17; the minus sign is
    // part of the height's notation and stays.
    EXPECT_EQ(form->Font().Height, -17);
    // The layout grows by the ratio of the font's real height to the designed 13, not by the ratio
    // of the resolutions. With a height of 20, the width 425 becomes 654 and the height 481
    // becomes 740.
    const int textHeight = QFontMetrics(form->Font().ToQFont()).height();
    EXPECT_EQ(form->ClientWidth(), ScaleRounded(425, textHeight, 13));
    EXPECT_EQ(form->ClientHeight(), ScaleRounded(481, textHeight, 13));
    auto* play = Find<TImage>("Image28");
    EXPECT_EQ(play->BoundsRect(),
              QRect(ScaleRounded(340, textHeight, 13), ScaleRounded(130, textHeight, 13),
                    ScaleRounded(31, textHeight, 13), ScaleRounded(30, textHeight, 13)));
    EXPECT_EQ(Find<TLabel>("Label45")->Font().Height, ScaleRounded(-11, textHeight, 13));
    EXPECT_EQ(Find<TLabel>("Label1")->Height(), textHeight);

    // The button picture grows with its button: with the button hidden, the pixels that change
    // fill the enlarged picture's disc and lie nowhere else.
    const int side = ScaleRounded(25, textHeight, 13);
    EXPECT_EQ(play->DrawnPictureSize(), QSize(side, side));
    TTabSheet* dolg = Find<TTabSheet>("TabSheet2");
    ShowOnPage(dolg);
    const QImage withButton = RenderPage(dolg);
    // Two renderings that differ in this one button: any pixel that changes was drawn by it. It is
    // made visible again so that the window is left as it was.
    play->SetVisible(false);
    const QImage withoutButton = RenderPage(dolg);
    play->SetVisible(true);
    const QRect picture(play->BoundsRect().topLeft(), QSize(side, side));
    int changed = 0;
    // Covers the whole control, margin included, so drawing outside the enlarged picture is
    // caught.
    for (int y = play->Top(); y <= play->BoundsRect().bottom(); ++y) {
        for (int x = play->Left(); x <= play->BoundsRect().right(); ++x) {
            if (withButton.pixel(x, y) != withoutButton.pixel(x, y)) {
                ++changed;
                EXPECT_TRUE(picture.contains(x, y)) << x << "," << y;
            }
        }
    }
    // A disc covers pi / 4 of its square; a picture left at 25 x 25 would change far fewer.
    EXPECT_GT(changed, int(0.7 * side * side));

    // The background is its picture enlarged by the same scale with smooth filtering: it matches a
    // smooth enlargement made here, and not the blocks of a nearest-neighbour one.
    auto* background = Find<TImage>("Image93");
    const TResourceStream stream(*ProgramResources(), QStringLiteral("BACKGROUND_DOLG"), QStringLiteral("PICTURE"));
    TJPEGImage reference(stream.Bytes());
    // The picture's own size goes through the same rounding as the layout. One pixel of difference
    // would shift the samples compared below.
    const QSize enlarged(ScaleRounded(reference.Width(), textHeight, 13),
                         ScaleRounded(reference.Height(), textHeight, 13));
    const QImage smooth = reference.Decoded().scaled(enlarged, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage blocky = reference.Decoded().scaled(enlarged, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    // Sum of the differences of the three channels, from 0 for equal colours to 765 for black
    // against white.
    const auto distance = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
    };
    long long offSmooth = 0, offBlocky = 0;
    int samples = 0;
    // A sparse grid that keeps 20 pixels away from the edges; the uneven steps of 7 and 5 are
    // enough to meet many different spots of the picture.
    for (int y = 20; y < background->Height() - 20; y += 7) {
        for (int x = 20; x < background->Width() - 20; x += 5) {
            // Skips the button with a two-pixel rim, and points of the enlarged background that
            // fall outside the rendered page.
            if (play->BoundsRect().adjusted(-2, -2, 2, 2).contains(x, y) || !withoutButton.rect().contains(x, y))
                continue;
            const QRgb drawn = withoutButton.pixel(x, y);
            // Titles and other buttons hide the background, so points in their boxes are left out.
            // The background itself is exempt, as it contains all the points.
            bool underControl = false;
            for (TControl* control : dolg->Controls())
                underControl = underControl || (control != background && control->BoundsRect().contains(x, y));
            if (underControl)
                continue;
            ++samples;
            // Allows a small difference, for example 4 in each channel, between the page's
            // filtering and the one done here.
            EXPECT_LE(distance(drawn, smooth.pixel(x, y)), 12) << x << "," << y;
            offSmooth += distance(drawn, smooth.pixel(x, y));
            offBlocky += distance(drawn, blocky.pixel(x, y));
        }
    }
    // Guards against a grid that skipped nearly everything and would pass with hardly a
    // comparison.
    ASSERT_GT(samples, 1000);
    // In flat areas both enlargements look alike and pass the limit of 12. The sums settle it: the
    // page must be more than twice as close to the smooth one.
    EXPECT_LT(2 * offSmooth, offBlocky);
}

// A button drawn at up to 1.5 times its picture's size (120 dpi) shows its 25-pixel picture
// enlarged; above (144 dpi, whose layout grows by the font's 20 / 13), the picture drawn at 50
// pixels, shrunk to the same size and sharper. Either way the page shows exactly the chosen
// picture, smoothly resized and composited over the background, and not the other one.
TEST_F(MainWindow, fromA144DpiLayoutTheButtonsAreDrawnFromTheirPicturesAtTwiceThePixels)
{
    struct Case {
        int ppi;
        const char* drawnFrom;
        const char* notFrom;
    };
    // At 144 dpi the factor is 20 / 13, about 1.54, so this case sits just above the limit of 1.5
    // where the choice of picture changes.
    for (const Case& c : {Case{120, "BUTTON_STOP", "BUTTON_STOP_2X"}, Case{144, "BUTTON_STOP_2X", "BUTTON_STOP"},
                          Case{192, "BUTTON_STOP_2X", "BUTTON_STOP"}}) {
        SCOPED_TRACE(c.ppi);
        form.reset();
        {
            const ScopedOverride ppi(ScreenPixelsPerInchOverride(), c.ppi);
            form = std::make_unique<ui::TForm1>(nullptr);
        }
        TTabSheet* bandit = Find<TTabSheet>("TabSheet1");
        auto* stop = Find<TImage>("Image10");
        ShowOnPage(bandit);
        const QImage withButton = RenderPage(bandit);
        // Hiding the button gives the bare background on which the expected button is composed.
        stop->SetVisible(false);
        const QImage withoutButton = RenderPage(bandit);
        stop->SetVisible(true);

        const QRect picture(stop->BoundsRect().topLeft(), stop->DrawnPictureSize());
        // Rebuilds the button by hand from the named resource: scaled to the drawn size,
        // composited over the bare page, clipped to the control and cut out. `page` is a copy, so
        // `withoutButton` stays clean for the second call.
        const auto drawnFrom = [&](const QString& name) {
            const TResourceStream stream(*ProgramResources(), name, QStringLiteral("PICTURE"));
            const TPngImage png(stream.Bytes());
            QImage page = withoutButton;
            CompositePremultiplied(page, picture.topLeft(), SmoothlyScaled(png.Pixels(), picture.size()),
                                   stop->BoundsRect());
            return page.copy(picture);
        };
        const QImage shown = withButton.copy(picture);
        // Both checks are needed: the first shows that the right picture was used, the second that
        // the two pictures differ at this size, so that the first could have failed.
        EXPECT_EQ(shown, drawnFrom(QString::fromLatin1(c.drawnFrom)));
        EXPECT_NE(shown, drawnFrom(QString::fromLatin1(c.notFrom)));
    }
}

TEST_F(MainWindow, theFocusFrameStandsOutThreeToOneFromThePicturesAndThePageItTouches)
{
    // Relative luminance: channels are made linear first, then weighted, with green counting most.
    // The result runs from 0 for black to 1 for white.
    const auto luminance = [](QRgb colour) {
        const auto linear = [](int channel) {
            const double c = channel / 255.0;
            return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(qRed(colour)) + 0.7152 * linear(qGreen(colour)) + 0.0722 * linear(qBlue(colour));
    };
    // The lighter colour goes on top, so the order of the arguments does not matter. Equal colours
    // give 1, black and white give 1.05 / 0.05 = 21.
    const auto contrast = [&](QRgb a, QRgb b) {
        const double la = luminance(a), lb = luminance(b);
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    };
    for (int ppi : {96, 192}) {
        SCOPED_TRACE(ppi);
        form.reset();
        {
            const ScopedOverride resolution(ScreenPixelsPerInchOverride(), ppi);
            form = std::make_unique<ui::TForm1>(nullptr);
        }
        form->Show();
        QApplication::setActiveWindow(form->Handle());
        // Starts above the largest possible ratio of 21, so the first measured value replaces it.
        double lowest = 100;
        for (int i = 0; i < form->PageControl1()->PageCount(); ++i) {
            TTabSheet* page = form->PageControl1()->Pages(i);
            ShowOnPage(page);
            // Takes the keyboard away from the page, so that the picture grabbed next has no frame
            // in it.
            form->PageControl1()->TabWidget()->tabBar()->setFocus(Qt::OtherFocusReason);
            QApplication::processEvents();
            // Both grabs are brought to one format, so that unequal pixel values mean unequal
            // colours.
            const QImage unfocused = page->Handle()->grab().toImage().convertToFormat(QImage::Format_RGB32);
            page->Handle()->setFocus(Qt::TabFocusReason);
            // The focus has just been put on the first button, so Tab is sent from the second on.
            for (std::size_t b = 0; b < page->KeyboardOrder().size(); ++b) {
                if (b > 0)
                    QTest::keyClick(page->Handle(), Qt::Key_Tab);
                QApplication::processEvents();
                TControl* button = page->FocusedControl();
                ASSERT_NE(button, nullptr);
                const QImage focused = page->Handle()->grab().toImage().convertToFormat(QImage::Format_RGB32);
                // The frame is what the focus changed. Every pixel that borders it, on either
                // side, must find the frame standing out from it right there: some frame pixel
                // within two pixels of it (at 96 dpi; in proportion above) at 3:1 or more.
                const auto inFrame = [&](QPoint p) {
                    return focused.rect().contains(p) && focused.pixel(p) != unfocused.pixel(p);
                };
                // 2 pixels at 96 dpi and 4 at 192.
                const int reach = 2 * ppi / 96;
                int framePixels = 0;
                // Limits the search to the surroundings of the focused button and cuts it at the
                // image's edge, so that the pixel reads below stay in range.
                const QRect near = button->BoundsRect().adjusted(-16, -16, 16, 16) & focused.rect();
                for (int y = near.top(); y <= near.bottom(); ++y) {
                    for (int x = near.left(); x <= near.right(); ++x) {
                        const QPoint p(x, y);
                        if (inFrame(p)) {
                            ++framePixels;
                            continue;
                        }
                        // A pixel counts as bordering the frame when one of its four direct
                        // neighbours belongs to it; diagonal contact is not enough.
                        bool borders = false;
                        for (const QPoint step : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)})
                            borders = borders || inFrame(p + step);
                        if (!borders)
                            continue;
                        // 1 is the lowest contrast there is, so some frame pixel within reach has
                        // to raise it to 3. The frame may use several colours, as the best one
                        // counts.
                        double best = 1;
                        for (int dy = -reach; dy <= reach; ++dy) {
                            for (int dx = -reach; dx <= reach; ++dx) {
                                if (inFrame(p + QPoint(dx, dy)))
                                    best = std::max(best,
                                                    contrast(focused.pixel(p), focused.pixel(p + QPoint(dx, dy))));
                            }
                        }
                        lowest = std::min(lowest, best);
                        EXPECT_GE(best, 3.0) << button->Name().toStdString() << " at " << x << "," << y;
                    }
                }
                // At least a two-pixel line all round the button's picture.
                const QRect inner = button->FocusRect();
                EXPECT_GE(framePixels, 4 * (inner.width() + inner.height())) << button->Name().toStdString();
                // Stops at the first button that fails; otherwise one bad frame colour could
                // report thousands of pixels.
                ASSERT_FALSE(HasFailure()) << button->Name().toStdString();
            }
        }
        std::printf("lowest focus frame contrast at %d dpi: %.2f:1\n", ppi, lowest);
    }
}

// Each axis is fitted on its own: the far edge is pulled back inside, and then the near edge wins
// if the window is too large. At 1366 x 738 the top becomes 738 - 505 = 233. At 1024 x 600 the
// left is 1024 - 850 = 174, while 600 - 700 is negative and gives 0. With the panels, 40 + 700 -
// 505 = 235, and the left goes from 397 to 450. In the last case 397 + 431 = 828 and 372 + 505 =
// 877 just fit, so nothing moves.
TEST(WindowPlacement, opensWhereStoredWhereItFitsAndElseMovesUpAndLeftJustEnough)
{
    const QPoint designed(397, 372);
    const struct {
        const char* screen;
        QSize outer;
        QRect available;
        QPoint expected;
    } cases[] = {
        {"1280 x 1024, fits", {431, 505}, {0, 0, 1280, 1024}, {397, 372}},
        {"1366 x 768 less a 30-pixel panel below", {431, 505}, {0, 0, 1366, 738}, {397, 233}},
        {"1024 x 600, too narrow and too low", {850, 700}, {0, 0, 1024, 600}, {174, 0}},
        {"1920 x 1080 at 144 dpi", {646, 764}, {0, 0, 1920, 1050}, {397, 286}},
        {"a panel at the top and one at the left", {431, 505}, {450, 40, 1000, 700}, {450, 235}},
        {"exactly fitting", {431, 505}, {0, 0, 828, 877}, {397, 372}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FittedWindowPosition(designed, c.outer, c.available), c.expected) << c.screen;
}

TEST_F(MainWindow, screenReadersSeeEachButtonByItsActionAndJokeAndCanPressIt)
{
    TTabSheet* dolg = Find<TTabSheet>("TabSheet2");
    ShowOnPage(dolg);
    // The buttons and titles are not widgets, so screen readers can learn of them only as children
    // that the page itself reports.
    QAccessibleInterface* page = QAccessible::queryAccessibleInterface(dolg->Handle());
    ASSERT_NE(page, nullptr);
    QAccessibleInterface* play = nullptr;
    int buttons = 0, stops = 0, titles = 0;
    for (int i = 0; i < page->childCount(); ++i) {
        QAccessibleInterface* child = page->child(i);
        ASSERT_NE(child, nullptr);
        // Index and child must agree in both directions, as a reader may go from a child back to
        // its place in the page.
        EXPECT_EQ(page->indexOfChild(child), i);
        if (child->role() == QAccessible::Button) {
            ++buttons;
            stops += child->text(QAccessible::Name).startsWith(QStringLiteral("Остановить: "));
            if (child->text(QAccessible::Name) == QStringLiteral("Слушать: Про грибы."))
                play = child;
            EXPECT_TRUE(child->state().focusable);
        } else if (child->role() == QAccessible::StaticText) {
            ++titles;
        }
    }
    // Ten jokes on this page, each with a title, a play and a stop button.
    EXPECT_EQ(buttons, 20);
    EXPECT_EQ(stops, 10);
    EXPECT_EQ(titles, 10);
    ASSERT_NE(play, nullptr);
    // The reported area is the whole control that answers a click, not the 25 x 25 picture in it.
    EXPECT_EQ(play->rect().size(), QSize(31, 30));

    // The button under a point is found, and its press action plays its recording.
    const QPoint inside = dolg->Handle()->mapToGlobal(QPoint(345, 135));
    EXPECT_EQ(page->childAt(inside.x(), inside.y()), play);
    ASSERT_NE(play->actionInterface(), nullptr);
    // Presses the button without mouse or focus. The calls were not cleared, as nothing has been
    // played in this test.
    play->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(OpenedFile(), store::JokesRoot() + QStringLiteral("Dolg/joke_5.mp3"));
}

// What Qt's accessibility interface tells a screen reader after the keyboard has moved into a
// page (the AT-SPI end-to-end test records the events themselves): the focused object is the
// button that has the keyboard, inside the page named after its tab, and the page around it does
// not claim the focus too.
TEST_F(MainWindow, screenReadersFindTheFocusOnTheButtonThatTakesTheKeyboard_whenTabOrCtrlTabEntersAPage)
{
    TTabSheet* bandit = Find<TTabSheet>("TabSheet1");
    TTabSheet* dolg = Find<TTabSheet>("TabSheet2");
    ShowOnPage(bandit);
    QApplication::setActiveWindow(form->Handle());
    form->PageControl1()->TabWidget()->tabBar()->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();

    // A way into a page: the keys to send with their modifiers, the page that must get the focus,
    // and the category its first button comes from.
    struct Move {
        const char* keys;
        TTabSheet* page;
        const catalogue::JokeCategory& category;
        Qt::KeyboardModifiers modifiers;
    };
    // The order matters: Ctrl+Tab starts from the first page, where the plain Tab has left the
    // keyboard.
    const Move moves[] = {
        {"Tab from the tab bar", bandit, catalogue::Categories()[0], Qt::NoModifier},
        {"Ctrl+Tab", dolg, catalogue::Categories()[1], Qt::ControlModifier},
    };
    for (const Move& move : moves) {
        SCOPED_TRACE(move.keys);
        // The tab bar's scroll arrows, where the captions do not fit, come first.
        for (int i = 0; i < 4 && QApplication::focusWidget() != move.page->Handle(); ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, move.modifiers);
        ASSERT_EQ(QApplication::focusWidget(), move.page->Handle());
        QAccessibleInterface* page = QAccessible::queryAccessibleInterface(move.page->Handle());
        ASSERT_NE(page, nullptr);
        // The page widget has Qt's focus, but a reader must be led on to the button, which is what
        // `focusChild` returns.
        QAccessibleInterface* focused = page->focusChild();
        ASSERT_NE(focused, nullptr);
        const JokeEntry& first = catalogue::JokesOf(move.category)[0];
        EXPECT_EQ(focused->role(), QAccessible::Button);
        EXPECT_EQ(focused->text(QAccessible::Name), QStringLiteral("Слушать: ") + Q(first.title));
        EXPECT_TRUE(focused->state().focused);
        EXPECT_EQ(focused->parent(), page);
        EXPECT_EQ(page->role(), QAccessible::PageTab);
        EXPECT_EQ(page->text(QAccessible::Name), move.page->Caption());
        // Two objects claiming the focus at once would leave it open which of them a reader should
        // announce.
        EXPECT_FALSE(page->state().focused);
    }
    // A move inside the page moves the focused object with it.
    QTest::keyClick(dolg->Handle(), Qt::Key_Tab);
    // Ctrl+Tab left the keyboard on the first play button of this page, so one Tab leads to the
    // stop button of the same joke.
    QAccessibleInterface* focused = QAccessible::queryAccessibleInterface(dolg->Handle())->focusChild();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->text(QAccessible::Name),
              QStringLiteral("Остановить: ") + Q(catalogue::JokesOf(catalogue::Categories()[1])[0].title));
}

TEST_F(MainWindow, screenReadersSeeTheWindowAsAFrameNamedByItsCaption_andEachPageInTabOrder)
{
    form->Show();
    QApplication::processEvents();
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form->Handle());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(window->text(QAccessible::Name), QStringLiteral("Анекдоты Tulv v0.2"));

    // The pages are visited one after another in the same window, each made active before its
    // children are read.
    for (const catalogue::JokeCategory& category : catalogue::Categories()) {
        auto* sheet = Find<TTabSheet>(category.tabPage);
        SCOPED_TRACE(sheet->Caption().toStdString());
        ShowOnPage(sheet);
        QAccessibleInterface* page = QAccessible::queryAccessibleInterface(sheet->Handle());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->role(), QAccessible::PageTab);
        EXPECT_EQ(page->text(QAccessible::Name), Q(category.caption));
        // Title, play, stop, row by row: the order in which Tab meets the buttons.
        std::vector<QString> expected;
        for (const JokeEntry& joke : catalogue::JokesOf(category)) {
            expected.push_back(Q(joke.title));
            expected.push_back(QStringLiteral("Слушать: ") + Q(joke.title));
            expected.push_back(QStringLiteral("Остановить: ") + Q(joke.title));
        }
        // The lists are compared whole, so an extra child such as the background picture, a
        // missing one or a changed order fails.
        std::vector<QString> children;
        for (int i = 0; i < page->childCount(); ++i)
            children.push_back(page->child(i)->text(QAccessible::Name));
        EXPECT_EQ(children, expected);
    }
}

// Asks the controls themselves and not Qt's interface, and so covers the buttons of all pages
// without showing the window.
TEST_F(MainWindow, everyButtonIsNamedForScreenReadersByItsActionAndItsJoke)
{
    for (const JokeEntry& joke : catalogue::Jokes()) {
        EXPECT_EQ(Find<TImage>(joke.playButton)->AccessibleName(), QStringLiteral("Слушать: ") + Q(joke.title));
        EXPECT_EQ(Find<TImage>(joke.stopButton)->AccessibleName(), QStringLiteral("Остановить: ") + Q(joke.title));
    }
}

TEST_F(MainWindow, aFailedUnpackingEndsFormCreateAndLeavesTheDesignedLook)
{
    // The embedded resources without the seventh Svoboda recording.
    std::vector<ResourceTable::Entry> entries;
    // Leaves out one entry by name and keeps the others in their order, so unpacking fails partway
    // and not at the start.
    for (const ResourceTable::Entry& entry : resources::EmbeddedResources().Entries()) {
        if (entry.name != "SJOKE_7")
            entries.push_back(entry);
    }
    const ResourceTable incomplete(std::move(entries));
    // Lies on top of the fixture's own override and falls back to it when the test body ends.
    // `incomplete` is declared first, so it outlives the override.
    ScopedOverride instance(ProgramResources(), &incomplete);
    form.reset();
    form = std::make_unique<ui::TForm1>(nullptr);

    // The message has the resource name in lower case, although the table holds it in capitals.
    EXPECT_EQ(FailureOf([&] { form->FormCreate(form.get()); }),
              (Failure{"EResNotFound", QStringLiteral("Resource sjoke_7 not found")}));
    // The root is not published and neither the player nor the titles are touched: the error
    // leaves `FormCreate` before those steps, though other recordings were in the table.
    EXPECT_TRUE(store::JokesRoot().isEmpty());
    EXPECT_TRUE(form->MediaPlayer1()->Visible());
    for (int i = 1; i <= 68; ++i) {
        auto* label = Find<TLabel>("Label" + std::to_string(i));
        EXPECT_EQ(label->Font().Color, clWindowText) << i;
        EXPECT_EQ(label->Font().Style, 0u) << i;
    }
}

TEST_F(MainWindow, theApplicationIconIsTheEmbeddedIconGroup)
{
    // The fixture does not do this for the other tests; the icon is checked after this call.
    application.Initialize();
    ASSERT_FALSE(application.Icon().isNull());
    // Equal cache keys mean that the window holds the same icon and not merely a similar one.
    EXPECT_EQ(application.ApplicationWindow()->windowIcon().cacheKey(), application.Icon().cacheKey());
    // The sizes prove that the whole group was read; an icon made from a single image would offer
    // one size and be scaled for the rest.
    const QList<QSize> sizes = application.Icon().availableSizes();
    for (int side : {16, 32, 48, 64})
        EXPECT_TRUE(sizes.contains(QSize(side, side))) << side;
}
